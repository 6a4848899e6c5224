#pragma once
// The devices table: one row per unit ever seen, keyed by serial number.

#include <mysql.h>

#include <cstdint>
#include <string>

#include "server/store/status_event.h"

// What a unit reports of itself when it identifies.
struct DeviceIdentity {
    std::string devId;  // serial number (devices.sn)
    std::string description, ccid, vin, vrn;
    int32_t version = 0;
};

// What the registry gives back for the unit's slot to keep. The caller
// passes the values it holds; a value the database does not know (no
// company, no route yet) is left as passed.
struct DeviceRecord {
    uint32_t dbId = 0;       // devices.id
    uint32_t companyId = 0;  // devices.company_id
    uint8_t routeEvent = 0;  // event of the unit's newest routes row
};

// At identification: makes sure the unit's row exists and carries its latest
// description, SIM, vehicle numbers and firmware version (updating only when
// something changed), and fills `record`. 0 on success, -1 after a failed
// statement (`record` then holds what was learnt before it).
int RegisterDevice(MYSQL* connection, const UnitRef& unit, const DeviceIdentity& id,
                   DeviceRecord& record);
