#pragma once
// The download request queue (korvalen) and the company card flag.

#include <mysql.h>

#include <cstdint>
#include <string>

#include "server/store/queue_item.h"
#include "server/store/status_event.h"

// Queues download request `request` for unit `unitId`. 0 or -1.
int writetokorvalen(const UnitRef& unit, MYSQL* connection, uint32_t unitId, int request);

// Updates request `id` if it is one of unit `unitId` (devices.id): a
// negative status stamps the unit's acknowledgement; status 1 or 2 with a
// file name (`file` non-null) records the stored file and its checksum;
// otherwise only the status. 0 or -1.
int KorvalenStatus(const UnitRef& unit, MYSQL* connection, uint32_t id, uint32_t unitId, int status,
                   const char* file, uint32_t checksum);

// Unit `unitId` acknowledged request `id`. 0 or -1.
int ackkorvalen(const UnitRef& unit, MYSQL* connection, uint32_t id, uint32_t unitId);

// The company card flag: 0 when free (and for company 0, a missing row or a
// failed statement, which never runs for company 0).
uint32_t CardBusyGet(MYSQL* connection, uint32_t company);
// 1 on success or for company 0, 0 after a failed statement.
int CardBusySet(MYSQL* connection, uint32_t company, uint32_t value);
// Frees the card of `company` if unit `unitId` still holds it: 1 on success
// (whether or not it was still held), 0 after a failed statement.
int CardBusyRelease(MYSQL* connection, uint32_t company, uint32_t unitId);

// As OutboxNext, for requests never acknowledged.
int KorvalenNext(MYSQL* connection, uint32_t lastUnit, QueueTargetLookup target, QueueItem& item);
int KorvalenSetTries(MYSQL* connection, uint32_t id, int attempts);
