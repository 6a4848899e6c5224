/*
 * Builds the SQL texts for the korvalen download-request queue and the companies card_busy flag,
 * and the byte frame that asks a unit for a download. Each function only formats. Numbers are
 * widened to unsigned long for %lu, and dates come from SqlDateTime of the time the caller passes.
 * Any text must arrive already escaped, since it is pasted between quotes. The store layer runs
 * the statements built here.
 */
#include "server/store/korvalen_sql.h"

#include "common/text_format.h"
#include "server/store/locdata_sql.h"

// A new request starts with no sent_date and sent_tries 0, which is exactly what
// BuildKorvalenNextSelect looks for. The row id comes from the database through DEFAULT.
std::string BuildKorvalenInsert(const std::tm& now, uint32_t unitId, int request) {
    return StringPrintf(
        "insert into korvalen(id,add_date,device_id,request,sent_tries) "
        "values(DEFAULT,'%s',%lu,%d,0)",
        SqlDateTime(now).c_str(), static_cast<unsigned long>(unitId), request);
}

std::string BuildKorvalenStatus(const std::tm& now, uint32_t id, uint32_t unitId, int status,
                                const char* file, uint32_t checksum) {
    unsigned long row = id;
    unsigned long unit = unitId;
    std::string date = SqlDateTime(now);
    // Checked first, so a negative status never writes the status column. Only sent_date changes,
    // which takes the row out of the pending select (sent_date is NULL).
    if (status < 0) {
        return StringPrintf("update korvalen set sent_date='%s' where id=%lu and device_id=%lu",
                            date.c_str(), row, unit);
    }
    // Without a file name, status 1 or 2 falls through to the plain status update. The file name
    // is quoted as given, so the caller must have escaped it.
    if ((status == 1 || status == 2) && file != nullptr) {
        return StringPrintf(
            "update korvalen set status=%d,filename='%s',crcc=%u,update_date='%s' where id=%lu "
            "and device_id=%lu",
            status, file, checksum, date.c_str(), row, unit);
    }
    return StringPrintf(
        "update korvalen set status=%d,update_date='%s' where id=%lu and device_id=%lu", status,
        date.c_str(), row, unit);
}

std::string BuildCardBusySelect(uint32_t company) {
    return StringPrintf("select card_busy from companies where id=%lu",
                        static_cast<unsigned long>(company));
}

std::string BuildCardBusyUpdate(uint32_t company, uint32_t value) {
    return StringPrintf("update companies set card_busy=%lu where id=%lu",
                        static_cast<unsigned long>(value), static_cast<unsigned long>(company));
}

// The card_busy condition makes the release conditional. E.g. company 5 held by unit 12: a release
// by unit 12 clears the flag, a release by unit 9 matches no row and changes nothing.
std::string BuildCardBusyRelease(uint32_t company, uint32_t unitId) {
    return StringPrintf("update companies set card_busy=0 where id=%lu and card_busy=%lu",
                        static_cast<unsigned long>(company), static_cast<unsigned long>(unitId));
}

// Ordering by device_id then id, with device_id > lastUnit, lets the caller walk units in turn.
// Passing the last served unit resumes with the next unit's oldest request, and
// sent_tries<maxTries leaves out requests that reached the limit.
std::string BuildKorvalenNextSelect(int maxTries, uint32_t lastUnit) {
    return StringPrintf(
        "select id,device_id,request,sent_tries from korvalen where sent_date is NULL and "
        "sent_tries<%d and device_id>%lu order by device_id,id",
        maxTries, static_cast<unsigned long>(lastUnit));
}

std::string BuildKorvalenSetTries(uint32_t id, int tries) {
    return StringPrintf("update korvalen set sent_tries=%d where id=%lu", tries,
                        static_cast<unsigned long>(id));
}

std::string DownloadRequestFrame(uint32_t id, int request) {
    std::string frame;
    // Short form, three bytes: e.g. request 17 gives 128, 1, 17.
    if (request < 256) {
        frame = {static_cast<char>(128), 1, static_cast<char>(request & 0xFF)};
        return frame;
    }
    // Long form, eight bytes, with only the low 16 bits of the code. E.g. id 0x01020304 and
    // request 300 (0x012C) give 144, 6, 0x04, 0x03, 0x02, 0x01, 0x2C, 0x01.
    frame = {static_cast<char>(144), 6};
    for (int i = 0; i < 4; ++i) frame += static_cast<char>((id >> (8 * i)) & 0xFF);
    uint32_t code = static_cast<uint32_t>(request);
    frame += static_cast<char>(code & 0xFF);
    frame += static_cast<char>((code >> 8) & 0xFF);
    return frame;
}
