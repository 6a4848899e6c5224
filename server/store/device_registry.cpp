/*
 * Finds the devices row for a unit's serial number, or inserts one. It keeps the row's dscr, ccid,
 * vin, vrn and version in step with what the unit reported, and fills the record with the row id
 * and company. It then reads the latest route event of that device. Each statement that fails
 * returns through SqlStatementFailed with a code of its own.
 */
#include "server/store/device_registry.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/text_format.h"
#include "server/store/sql_escape.h"
#include "server/store/sql_run.h"
#include "server/store/status_event.h"

namespace {

// Each statement and result fetch has a distinct code, so a failure entry tells which step failed.
constexpr int kCodeSelect = 1017;
constexpr int kCodeUpdate = 1044;
constexpr int kCodeInsert = 1060;
constexpr int kCodeSelectResult = 1071;
constexpr int kCodeRouteSelect = 1082;
constexpr int kCodeRouteResult = 1099;

// A NULL column never matches, so a row with gaps is completed.
bool SameText(const char* column, unsigned long length, const std::string& value) {
    // Example: a NULL ccid column against an empty ccid gives false, so the row gets updated.
    return column != nullptr && length == value.size() &&
           std::memcmp(column, value.data(), length) == 0;
}

int LoadRouteEvent(MYSQL* connection, const UnitRef& unit, DeviceRecord& record) {
    std::string sql =
        StringPrintf("select event_id from routes where device_id=%lu order by id desc limit 1",
                     static_cast<unsigned long>(record.dbId));
    if (!SqlRun(connection, sql))
        return SqlStatementFailed(unit, connection, sql, kCodeRouteSelect);
    MYSQL_RES* result = mysql_store_result(connection);
    if (result == nullptr) return SqlStatementFailed(unit, connection, sql, kCodeRouteResult);
    MYSQL_ROW row = mysql_fetch_row(result);
    if (row != nullptr && row[0] != nullptr) {
        // Without a routes row, or with a NULL event_id, routeEvent keeps its earlier value; the
        // value is truncated to uint8_t.
        record.routeEvent = static_cast<uint8_t>(std::strtol(row[0], nullptr, 10));
    }
    mysql_free_result(result);
    return 0;
}

}  // namespace

int RegisterDevice(MYSQL* connection, const UnitRef& unit, const DeviceIdentity& id,
                   DeviceRecord& record) {
    // The serial is escaped once and reused by the select, the insert and the update.
    std::string sn = SqlEscape(connection, id.devId);
    std::string select = StringPrintf(
        "select id,dscr,ccid,vin,vrn,company_id,version from devices where sn='%s'", sn.c_str());
    if (!SqlRun(connection, select))
        return SqlStatementFailed(unit, connection, select, kCodeSelect);
    MYSQL_RES* result = mysql_store_result(connection);
    if (result == nullptr) return SqlStatementFailed(unit, connection, select, kCodeSelectResult);

    // Built before the fetch but used only by the insert.
    std::string texts =
        StringPrintf("'%s','%s','%s','%s'", SqlEscape(connection, id.description).c_str(),
                     SqlEscape(connection, id.ccid).c_str(), SqlEscape(connection, id.vin).c_str(),
                     SqlEscape(connection, id.vrn).c_str());
    MYSQL_ROW row = mysql_fetch_row(result);
    if (row == nullptr) {
        std::string insert = StringPrintf(
            "insert into devices(id,sn,dscr,ccid,vin,vrn,version) values(DEFAULT,'%s',%s,%d)",
            sn.c_str(), texts.c_str(), id.version);
        if (!SqlRun(connection, insert)) {
            mysql_free_result(result);
            return SqlStatementFailed(unit, connection, insert, kCodeInsert);
        }
        // The new id comes from the DEFAULT id column; companyId is left as it was for a new row.
        record.dbId = static_cast<uint32_t>(mysql_insert_id(connection));
    } else {
        unsigned long* lengths = mysql_fetch_lengths(result);
        // A NULL id or company_id leaves that record field unchanged.
        if (row[0] != nullptr)
            record.dbId = static_cast<uint32_t>(std::strtoul(row[0], nullptr, 10));
        if (row[5] != nullptr) {
            record.companyId = static_cast<uint32_t>(std::strtoul(row[5], nullptr, 10));
        }
        // Version is compared as a number, so a column text of "07" matches version 7.
        bool upToDate =
            SameText(row[1], lengths[1], id.description) && SameText(row[2], lengths[2], id.ccid) &&
            SameText(row[3], lengths[3], id.vin) && SameText(row[4], lengths[4], id.vrn) &&
            row[6] != nullptr && std::strtoll(row[6], nullptr, 10) == id.version;
        if (!upToDate) {
            std::string dscr = SqlEscape(connection, id.description);
            // The update is keyed by sn, the same key as the select.
            std::string update = StringPrintf(
                "update devices set dscr='%s',ccid='%s',vin='%s',vrn='%s',version=%d where sn='%s'",
                dscr.c_str(), SqlEscape(connection, id.ccid).c_str(),
                SqlEscape(connection, id.vin).c_str(), SqlEscape(connection, id.vrn).c_str(),
                id.version, sn.c_str());
            if (!SqlRun(connection, update)) {
                // The result set is freed on every path once it was stored.
                mysql_free_result(result);
                return SqlStatementFailed(unit, connection, update, kCodeUpdate);
            }
        }
    }
    mysql_free_result(result);
    // The route event is read only after the devices row is settled; its result becomes the
    // function's result.
    return LoadRouteEvent(connection, unit, record);
}
