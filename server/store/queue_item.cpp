/*
 * Shared walk of a pending-queue select: runs it, stores the result, reads the rows in order and
 * asks the caller's lookup which slot can take each one.
 */
#include "server/store/queue_item.h"

#include "server/store/sql_run.h"
#include "server/store/status_event.h"

int NextQueueItem(MYSQL* connection, const std::string& sql, const char* who, int selectCode,
                  int resultCode, QueueRowReader read, QueueTargetLookup target, QueueItem& item) {
    if (!SqlRun(connection, sql)) {
        return SqlSenderStatementFailed(who, connection, sql, selectCode);
    }
    MYSQL_RES* result = mysql_store_result(connection);
    if (result == nullptr) return SqlSenderStatementFailed(who, connection, sql, resultCode);
    int found = 0;
    // item is reused across rows, so a skipped row's values stay in it; the caller should use item
    // only when 1 is returned.
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        read(row, mysql_fetch_lengths(result), item);
        QueueTarget found_target = target(item.unitId);
        item.slot = found_target.slot;
        item.generation = found_target.generation;
        // E.g. units 4 and 7 pending with only unit 7 reachable: the row of unit 4 is skipped, and
        // the row of unit 7 is returned.
        if (item.slot >= 0) {
            found = 1;
            break;
        }
    }
    mysql_free_result(result);
    return found;
}
