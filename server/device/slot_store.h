#pragma once
// The store's entry points for a unit slot: each reads what the slot knows
// (identity, location, route event), calls the store with those values and
// keeps in the slot what the store gives back. Run on the unit's own
// connection thread, the only writer of those fields.

#include <mysql.h>

#include <cstdint>
#include <string>

#include "common/location_record.h"
#include "server/store/status_event.h"

// The serial number of a unit slot, read under the slot's text lock; empty
// for a number outside the table.
std::string DeviceSerial(int slot);

// The slot as the log and statdata name it: its number and serial number
// (slot -1 and no serial for a number outside the table).
UnitRef UnitOf(int slot);

// A statdata row about the unit in `slot` (or about no unit, for -1), with
// its own pooled connection.
int StatusEvent(int slot, int event, long param1, long param2);

// At identification: registers the unit's identity in devices and keeps its
// dbId, companyId and routeEvent in the slot. 0 on success, -1 after a
// failed statement.
int writetodevices(int slot, MYSQL* connection);

// Stores `record` as unit `unitId`'s location row and keeps the unit's route
// event in the slot. 0 on success, -1 after a failed statement.
int writetolocdata(int slot, MYSQL* connection, const LocationRecord& record, uint32_t unitId);
