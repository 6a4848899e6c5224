/*
 * Stores one decoded location record of a unit. A locdata insert comes first; for live records the
 * unit's recentdata row is then pointed at the new locdata id; last, a routes row is written when
 * the route event changes. StoreLocation drives this order. InsertLocdata sends the insert and the
 * recentdata select in one round trip through SqlRunPair, and UpdateRecent reads that select's
 * answer to choose between update and insert. The caller's routeEvent is the shared state: it is
 * read to decide, and written on the first event or after a successful routes insert.
 */
#include "server/store/location_store.h"

#include "common/text_format.h"
#include "server/core/clock.h"
#include "server/core/log.h"
#include "server/core/server_config.h"
#include "server/store/locdata_sql.h"
#include "server/store/sql_escape.h"
#include "server/store/sql_run.h"
#include "server/store/status_event.h"

namespace {

constexpr int kCodeLocdataInsert = 1658;
constexpr int kCodeRecentSelect = 1672;
constexpr int kCodeRecentUpdate = 1689;
constexpr int kCodeRecentInsert = 1704;
constexpr int kCodeRecentResult = 1714;
constexpr int kCodeRoutesInsert = 1732;

std::string RecentSelect(uint32_t unitId) {
    std::string select = "select * from recentdata where device_id=";
    AppendDecimal(select, static_cast<unsigned long long>(unitId));
    return select;
}

// Points the unit's recentdata row at its newest locdata row, from the
// answer to RecentSelect that the connection holds.
int UpdateRecent(const UnitRef& unit, MYSQL* connection, const std::string& select, uint32_t unitId,
                 uint32_t locdataId) {
    // The select's result must be taken before the next statement runs, because the MySQL client
    // refuses a new statement while a result is unread. It is freed after the update or insert.
    MYSQL_RES* result = mysql_store_result(connection);
    if (result == nullptr) return SqlStatementFailed(unit, connection, select, kCodeRecentResult);
    // Only whether a row exists matters; its columns are never read.
    bool exists = mysql_num_rows(result) > 0;
    std::string sql;
    int code;
    if (exists) {
        sql = "update recentdata set locdata_id=";
        AppendDecimal(sql, static_cast<unsigned long long>(locdataId));
        sql += " where device_id=";
        AppendDecimal(sql, static_cast<unsigned long long>(unitId));
        code = kCodeRecentUpdate;
    } else {
        sql = "insert into recentdata(device_id,locdata_id) values(";
        AppendDecimal(sql, static_cast<unsigned long long>(unitId));
        sql += ',';
        AppendDecimal(sql, static_cast<unsigned long long>(locdataId));
        sql += ')';
        code = kCodeRecentInsert;
    }
    // A failed update or insert is still reported only after the result below is freed.
    int rc = SqlRun(connection, sql) ? 0 : SqlStatementFailed(unit, connection, sql, code);
    mysql_free_result(result);
    return rc;
}

// The locdata insert, with the recentdata select after it in the same round
// trip unless the record is a backlog entry. Its row's id in `locdataId`.
int InsertLocdata(const UnitRef& unit, MYSQL* connection, const std::string& insert, bool backlog,
                  uint32_t unitId, uint32_t& locdataId) {
    // Backlog entries skip recentdata, so an old stored record never replaces the pointer to the
    // unit's newest position.
    if (backlog) {
        if (!SqlRun(connection, insert))
            return SqlStatementFailed(unit, connection, insert, kCodeLocdataInsert);
        // mysql_insert_id gives the auto-increment id of this insert, because nothing else has run
        // on the connection since.
        locdataId = static_cast<uint32_t>(mysql_insert_id(connection));
        return 0;
    }
    std::string select = RecentSelect(unitId);
    unsigned long long id = 0;
    // SqlRunPair fills id with the insert's generated id, which becomes the locdata id.
    switch (SqlRunPair(connection, insert, select, id)) {
        case SqlPairResult::kFirstFailed:
            return SqlStatementFailed(unit, connection, insert, kCodeLocdataInsert);
        case SqlPairResult::kSecondFailed:
            return SqlStatementFailed(unit, connection, select, kCodeRecentSelect);
        case SqlPairResult::kBothRan:
            break;
    }
    locdataId = static_cast<uint32_t>(id);
    return UpdateRecent(unit, connection, select, unitId, locdataId);
}

}  // namespace

uint8_t RouteEventOf(const LocationRecord& record, uint8_t current) {
    uint8_t event = 0;
    // Bit 7 of present marks the alarm group. Alarm bit value 2 then picks event 1, otherwise
    // event 2: e.g. alarm 3 gives 1 and alarm 4 gives 2.
    if (record.present & (1u << 7)) event = (record.alarm & 2) ? 1 : 2;
    // Checked second, so a frame 2 record keeps the current event even when it also carries the
    // alarm group.
    if ((record.present & (1u << 6)) && record.frame == 2) event = current;
    return event;
}

int StoreLocation(MYSQL* connection, const UnitRef& unit, const LocationRecord& record,
                  uint32_t unitId, uint8_t& routeEvent) {
    // The escape lambda captures the connection and is used only within this call. The decode log
    // is written before the insert runs, whether or not the insert then succeeds.
    LocdataStatement statement = BuildLocdataInsert(
        record, unitId, UtcTime(WallClockNow()), gDecodeTable,
        [connection](std::string_view text) { return SqlEscape(connection, text); });
    LogHoldEntries(statement.decodeLog);
    // A "frame 1" record is a stored backlog entry, not the unit's latest state.
    bool backlog = (record.present & (1u << 6)) && record.frame == 1;
    uint32_t locdataId = 0;
    if (InsertLocdata(unit, connection, statement.sql, backlog, unitId, locdataId) < 0) return -1;

    uint8_t current = routeEvent;
    // E.g. current 2 and a record with neither bit 6 nor bit 7 set gives 0. That writes a routes
    // row with event 0 and sets routeEvent to 0, so the next event is only remembered.
    uint8_t event = RouteEventOf(record, current);
    if (event == current) return 0;
    if (current == 0) {
        // The first event known for the unit is only remembered.
        routeEvent = event;
        return 0;
    }
    std::string sql = StringPrintf(
        "insert into routes(id,device_id,data_id,event_id) values(DEFAULT,%lu,%lu,%d)",
        static_cast<unsigned long>(unitId), static_cast<unsigned long>(locdataId), event);
    // routeEvent is changed only after the insert succeeds, so a failed insert leaves the old
    // event in place.
    if (!SqlRun(connection, sql))
        return SqlStatementFailed(unit, connection, sql, kCodeRoutesInsert);
    routeEvent = event;
    return 0;
}
