#pragma once
// Storing a unit's location record: the locdata row, the unit's recentdata
// pointer to its newest row, and a routes row when its route event changes.

#include <mysql.h>

#include <cstdint>

#include "common/location_record.h"
#include "server/store/status_event.h"

// Stores `record` as a locdata row of unit `unitId` (devices.id), points the
// unit's recentdata row at it unless it is a backlog entry, and writes a
// routes row when the record's route event differs from `routeEvent`, the
// unit's current one, which it then updates. Runs with the connection the
// unit's line holds. 0 on success; -1 after a failed statement (already
// logged and recorded as event 3), upon which the caller closes the
// connection.
int StoreLocation(MYSQL* connection, const UnitRef& unit, const LocationRecord& record,
                  uint32_t unitId, uint8_t& routeEvent);

// The route event a record carries: 1 alarm bit set, 2 alarm bit clear, 0 no
// alarm group; a "frame 2" record keeps the unit's current event.
uint8_t RouteEventOf(const LocationRecord& record, uint8_t current);
