/*
 * Runs the korvalen and card_busy statements from korvalen_sql on a connection the caller holds.
 * The calls tied to a unit's line (insert, status, acknowledge) report a failure through
 * SqlStatementFailed with the unit and return what it gives. The sender-side calls (card flag,
 * queue walk, tries) log as "KORV" through the SqlSender helpers. Each statement site has its own
 * code, so a logged failure names where it came from. The queue walk reuses NextQueueItem, with
 * ReadKorvalenRow as its row reader.
 */
#include "server/store/korvalen_store.h"

#include <cstdlib>

#include "server/core/clock.h"
#include "server/store/korvalen_sql.h"
#include "server/store/sql_escape.h"
#include "server/store/sql_run.h"
#include "server/store/status_event.h"

namespace {

constexpr int kCodeInsert = 1847;
constexpr int kCodeStatus = 1871;
constexpr int kCodeCardSelect = 1893;
constexpr int kCodeCardResult = 1909;
constexpr int kCodeCardUpdate = 1928;
constexpr int kCodeCardRelease = 1929;
constexpr int kCodeNextSelect = 9119;
constexpr int kCodeNextResult = 9147;
constexpr int kCodeTries = 9165;

}  // namespace

int writetokorvalen(const UnitRef& unit, MYSQL* connection, uint32_t unitId, int request) {
    std::string sql = BuildKorvalenInsert(UtcTime(WallClockNow()), unitId, request);
    if (!SqlRun(connection, sql)) return SqlStatementFailed(unit, connection, sql, kCodeInsert);
    return 0;
}

int KorvalenStatus(const UnitRef& unit, MYSQL* connection, uint32_t id, uint32_t unitId, int status,
                   const char* file, uint32_t checksum) {
    // The escaped copy must outlive the builder call, since only its c_str() is passed on. A null
    // file stays null, so the builder picks a form without the file.
    std::string escaped = file != nullptr ? SqlEscape(connection, file) : std::string();
    std::string sql = BuildKorvalenStatus(UtcTime(WallClockNow()), id, unitId, status,
                                          file != nullptr ? escaped.c_str() : nullptr, checksum);
    if (!SqlRun(connection, sql)) return SqlStatementFailed(unit, connection, sql, kCodeStatus);
    return 0;
}

int ackkorvalen(const UnitRef& unit, MYSQL* connection, uint32_t id, uint32_t unitId) {
    // Status -1 selects the sent_date stamp in BuildKorvalenStatus; the file and checksum are not
    // used on that path.
    return KorvalenStatus(unit, connection, id, unitId, -1, nullptr, 0);
}

uint32_t CardBusyGet(MYSQL* connection, uint32_t company) {
    // Company 0 runs no statement, and its card reads as free.
    if (company == 0) return 0;
    std::string sql = BuildCardBusySelect(company);
    if (!SqlRun(connection, sql)) {
        SqlSenderStatementFailed("KORV", connection, sql, kCodeCardSelect);
        return 0;
    }
    MYSQL_RES* result = mysql_store_result(connection);
    if (result == nullptr) {
        SqlSenderStatementFailed("KORV", connection, sql, kCodeCardResult);
        return 0;
    }
    uint32_t value = 0;
    MYSQL_ROW row = mysql_fetch_row(result);
    // No row for the company, or a NULL card_busy, leaves value 0, the same as a free card.
    if (row != nullptr && row[0] != nullptr) {
        value = static_cast<uint32_t>(std::strtoul(row[0], nullptr, 10));
    }
    // Freed on every path that obtained a result set, before returning.
    mysql_free_result(result);
    return value;
}

int CardBusySet(MYSQL* connection, uint32_t company, uint32_t value) {
    // Company 0 reports success without touching the table, matching CardBusyGet, which reads it
    // as free.
    if (company == 0) return 1;
    return SqlSenderRun("KORV", connection, BuildCardBusyUpdate(company, value), kCodeCardUpdate);
}

int CardBusyRelease(MYSQL* connection, uint32_t company, uint32_t unitId) {
    return SqlSenderRun("KORV", connection, BuildCardBusyRelease(company, unitId),
                        kCodeCardRelease);
}

// One row of the korvalen select: id, device_id, request, sent_tries.
static void ReadKorvalenRow(MYSQL_ROW row, const unsigned long*, QueueItem& item) {
    if (row[0] != nullptr) item.id = static_cast<uint32_t>(std::strtoul(row[0], nullptr, 10));
    if (row[1] != nullptr) item.unitId = static_cast<uint32_t>(std::strtoul(row[1], nullptr, 10));
    if (row[2] != nullptr) item.request = std::atoi(row[2]);
    if (row[3] != nullptr) item.attempts = std::atoi(row[3]);
}

// kQueueMaxTries bounds the select. Here sent_tries only rises through KorvalenSetTries, so a
// request is offered until that has recorded the limit.
int KorvalenNext(MYSQL* connection, uint32_t lastUnit, QueueTargetLookup target, QueueItem& item) {
    return NextQueueItem(connection, BuildKorvalenNextSelect(kQueueMaxTries, lastUnit), "KORV",
                         kCodeNextSelect, kCodeNextResult, ReadKorvalenRow, target, item);
}

// Stores the total the caller passes, not an increment.
int KorvalenSetTries(MYSQL* connection, uint32_t id, int attempts) {
    return SqlSenderRun("KORV", connection, BuildKorvalenSetTries(id, attempts), kCodeTries);
}
