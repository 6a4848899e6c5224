#include "server/store/status_event.h"

#include "common/text_format.h"
#include "server/core/clock.h"
#include "server/core/log.h"
#include "server/core/safe_text.h"
#include "server/store/sql_escape.h"
#include "server/store/sql_pool.h"
#include "server/store/sql_run.h"
#include "server/store/statdata_sql.h"

namespace {

// Inserts the event on `connection`; false after a failure, which is logged
// (no event is written about a failed event).
bool InsertEvent(MYSQL* connection, const UnitRef& unit, int event, long param1, long param2) {
    bool hasDevice = unit.slot >= 0;
    std::string sn = hasDevice ? SqlEscape(connection, unit.serial) : std::string();
    std::string sql = BuildStatusEventSql(UtcTime(WallClockNow()), hasDevice ? sn.c_str() : nullptr,
                                          event, param1, param2);
    if (SqlRun(connection, sql)) {
        return true;
    }
    // The statement holds the unit's serial, escaped for SQL but not for a
    // log line; the server's error text may quote it.
    LogWrite("D%d: %s\n", hasDevice ? unit.slot : -1, SafeText(sql).c_str());
    LogWrite("%s\n", SafeText(mysql_error(connection)).c_str());
    return false;
}

}  // namespace

int StatusEvent(const UnitRef& unit, int event, long param1, long param2) {
    SqlLease lease;
    if (!lease) {
        if (unit.slot < 0) {
            LogWrite("D%d: SQL status overflow %d %ld %ld\n", -1, event, param1, param2);
        } else {
            LogWrite("D%d: SQL status overflow %s %d %ld %ld\n", unit.slot,
                     SafeText(unit.serial).c_str(), event, param1, param2);
        }
        return -1;
    }
    if (InsertEvent(lease.connection(), unit, event, param1, param2)) return 0;
    lease.ReleaseClosing();
    return -1;
}

int StatusEventOn(MYSQL* connection, const UnitRef& unit, int event, long param1, long param2) {
    return InsertEvent(connection, unit, event, param1, param2) ? 0 : -1;
}

namespace {

int StatementFailed(const UnitRef& unit, const std::string& firstEntry, MYSQL* connection,
                    int code) {
    LogWrite("%s", firstEntry.c_str());
    LogWrite("%s\n", SafeText(mysql_error(connection)).c_str());
    StatusEvent(unit, kEventSqlError, code, static_cast<long>(mysql_errno(connection)));
    return -1;
}

}  // namespace

int SqlStatementFailed(const UnitRef& unit, MYSQL* connection, const std::string& statement,
                       int code) {
    // Statements carry units' texts (serials, descriptions, messages),
    // escaped for SQL but not for a log line.
    return StatementFailed(unit, StringPrintf("D%d: %s\n", unit.slot, SafeText(statement).c_str()),
                           connection, code);
}

int SqlSenderStatementFailed(const char* who, MYSQL* connection, const std::string& statement,
                             int code) {
    return StatementFailed(UnitRef{}, StringPrintf("%s: %s\n", who, SafeText(statement).c_str()),
                           connection, code);
}

int SqlSenderRun(const char* who, MYSQL* connection, const std::string& statement, int code) {
    if (SqlRun(connection, statement)) return 1;
    SqlSenderStatementFailed(who, connection, statement, code);
    return 0;
}
