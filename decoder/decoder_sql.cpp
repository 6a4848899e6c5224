/*
 * Builds the text of each statement the decoder runs: reading, updating and inserting the progress
 * row, the batch and late-row selects on locdata, and the per-row update. Record ids are printed
 * as unsigned 64-bit decimals; besides numbers, only the quoted column name and the value given by
 * the caller go into a statement.
 */
#include "decoder/decoder_sql.h"

#include <cinttypes>

#include "common/text_format.h"

std::string ProgressSelectSql() {
    return "select record_no from decoder";
}

std::string ProgressUpdateSql(uint64_t recordNo) {
    return StringPrintf("update decoder set record_no=%" PRIu64, recordNo);
}

std::string ProgressInsertSql(uint64_t recordNo) {
    return StringPrintf("insert into decoder(record_no) values(%" PRIu64 ")", recordNo);
}

std::string BatchSelectSql(uint64_t recordNo, int limit) {
    return StringPrintf(
        "select id,device_id,frame,fmsconfig,fmsdata,fmsdataex from locdata where id>=%" PRIu64
        " order by id limit %d",
        recordNo, limit);
}

std::string LateRowsSelectSql(const std::vector<uint64_t>& ids) {
    std::string sql =
        "select id,device_id,frame,fmsconfig,fmsdata,fmsdataex from locdata where id in (";
    // The ids are joined by commas alone, so {3,5} gives "in (3,5)".
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) sql += ',';
        sql += StringPrintf("%" PRIu64, ids[i]);
    }
    sql += ") order by id";
    return sql;
}

std::string AssignmentSql(const char* column, const std::string& value) {
    std::string out = "`";
    // A back-tick in the name is doubled, so the name a`b becomes `a``b`= and cannot end the
    // identifier early.
    for (const char* c = column; *c != '\0'; ++c) {
        if (*c == '`') out += '`';  // a back-tick inside is doubled
        out += *c;
    }
    out += "`=";
    out += value;
    return out;
}

std::string RowUpdateSql(const std::string& assignments, uint64_t id) {
    return "update locdata set " + assignments + StringPrintf(" where id=%" PRIu64, id);
}
