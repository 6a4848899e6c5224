/*
 * Runs the decoder's per-tick state machine against one MySQL connection. ProcessDatabaseData
 * connects, stores any progress left unsaved, reloads record_no, decodes late rows, runs the batch
 * and stores the new record id. Any failure disconnects and drops back to the not-connected state.
 * The step counter, the in-memory record id and the missing-id map outlive a disconnect. The
 * missing ids are noted by the batch and aged and cleared by the late-row look-up.
 */
#include "decoder/decoder_step.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <string>
#include <vector>

#include "decoder/decoder_sql.h"

namespace {

struct ResultFree {
    void operator()(MYSQL_RES* result) const { mysql_free_result(result); }
};
using Result = std::unique_ptr<MYSQL_RES, ResultFree>;

}  // namespace

DecoderStep::DecoderStep(const DecoderConfig& config, const DecoderRules& rules,
                         DecoderDeviceTable& devices, DecoderLog& log)
    : m_config(config), m_rules(rules), m_devices(devices), m_log(log) {}

void DecoderStep::ProcessDatabaseData() {
    // Counted before connecting, so ticks without a connection still age the missing ids toward
    // giving up.
    ++m_steps;
    if (m_state == kNotConnected) {
        if (!ConnectToDatabase()) return;
        m_state = kConnected;
    }
    if (m_state == kConnected) {
        if (!StoreUnsavedProgress() || !LoadRecordNo()) {
            DisconnectFromDatabase();
            m_state = kNotConnected;
            return;
        }
        m_state = kWorking;
    }

    int late = RunLateRows();
    if (late < 0) {
        DisconnectFromDatabase();
        m_state = kNotConnected;
        return;
    }
    if (late > 0) m_log.Write("ProcessDatabaseData: LateRecords=%d\n", late);

    uint64_t old = m_recordNo;
    int batch = RunBatch();
    // RunBatch leaves the id of the last row read; the increment makes it the next id to read.
    // Example: record id 10, rows 10 and 12 read, so 11 is noted missing and 13 is stored.
    if (batch == 1) ++m_recordNo;
    bool failed = batch == -1;
    // After a failed row update, the record id names that row; if it moved, that id is stored so
    // the row is read again after reconnecting.
    if (m_recordNo == old) {
        m_state = kConnected;
    } else {
        m_log.Write("ProcessDatabaseData: CurrRecordNo=%" PRIu64 " Records=%d\n", m_recordNo,
                    static_cast<int>(m_recordNo - old));
        if (!Run(ProgressUpdateSql(m_recordNo))) {
            // StoreUnsavedProgress writes this id after reconnecting, before LoadRecordNo would
            // replace it with the older stored value.
            m_progressUnsaved = true;
            failed = true;
        }
    }
    if (failed) {
        DisconnectFromDatabase();
        m_state = kNotConnected;
    }
}

bool DecoderStep::ConnectToDatabase() {
    m_log.Write("ConnectToDatabase\n");
    // A failed connect closes the handle through Closer; only a connected handle is moved into
    // m_connection.
    std::unique_ptr<MYSQL, Closer> handle(mysql_init(nullptr));
    if (!handle) {
        m_log.Write("%s\n", "out of memory");
        return false;
    }
    if (mysql_real_connect(handle.get(), m_config.sqlHost.c_str(), m_config.sqlUser.c_str(),
                           m_config.sqlPasswd.c_str(), m_config.sqlDatabase.c_str(),
                           static_cast<unsigned>(m_config.sqlPort), nullptr, 0) == nullptr) {
        m_log.Write("%s\n", mysql_error(handle.get()));
        return false;
    }
    m_connection = std::move(handle);
    return true;
}

void DecoderStep::DisconnectFromDatabase() {
    m_log.Write("DisconnectFromDatabase\n");
    // Only the connection is dropped; the record id and the missing ids are kept for the next
    // connect.
    m_connection.reset();
}

bool DecoderStep::StoreUnsavedProgress() {
    if (!m_progressUnsaved) return true;
    if (!Run(ProgressUpdateSql(m_recordNo))) return false;
    m_progressUnsaved = false;
    return true;
}

bool DecoderStep::LoadRecordNo() {
    Result result(Select(ProgressSelectSql()));
    if (!result) return false;
    MYSQL_ROW row = mysql_fetch_row(result.get());
    // No progress row: one is made, or every later update would land
    // nowhere and a restart would begin from the first row again.
    m_recordNo = row == nullptr || row[0] == nullptr ? 0 : std::strtoull(row[0], nullptr, 10);
    // A record id moved back by hand: the batch reads those ids again.
    m_missing.erase(m_missing.lower_bound(m_recordNo), m_missing.end());
    // When there was no row, the result is that of the insert.
    return row != nullptr || Run(ProgressInsertSql(m_recordNo));
}

namespace {

DecoderRow RowOf(MYSQL_ROW fields) {
    const char* const columns[kDecoderRowColumns] = {fields[0], fields[1], fields[2],
                                                     fields[3], fields[4], fields[5]};
    return ParseDecoderRow(columns);
}

}  // namespace

int DecoderStep::RunBatch() {
    Result result(Select(BatchSelectSql(m_recordNo, m_config.sqlRequests)));
    if (!result) return -1;
    bool any = false;
    // Starting at the record id marks the ids before the first row read as missing too.
    uint64_t next = m_recordNo;  // the id that follows the last one read
    while (MYSQL_ROW fields = mysql_fetch_row(result.get())) {
        any = true;
        DecoderRow row = RowOf(fields);
        NoteMissing(next, row.id);
        next = row.id + 1;
        m_recordNo = row.id;
        // On failure, m_recordNo is left at this row's id.
        if (!DecodeOne(row, true)) return -1;
    }
    return any ? 1 : 0;
}

int DecoderStep::RunLateRows() {
    if (m_missing.empty()) return 0;
    std::vector<uint64_t> ids;
    ids.reserve(m_missing.size());
    // The map gives the ids in ascending order.
    for (const auto& missing : m_missing) ids.push_back(missing.first);
    Result result(Select(LateRowsSelectSql(ids)));
    if (!result) return -1;
    int decoded = 0;
    while (MYSQL_ROW fields = mysql_fetch_row(result.get())) {
        DecoderRow row = RowOf(fields);
        // A failed update keeps the id missing: it is tried again after
        // reconnecting.
        if (!DecodeOne(row, false)) return -1;
        // An id is forgotten only after its update succeeded.
        m_missing.erase(row.id);
        ++decoded;
    }
    // Aging runs after the look-up, so each id gets its last look-up before it is given up.
    GiveUpMissing();
    return decoded;
}

MYSQL_RES* DecoderStep::Select(const std::string& sql) {
    if (mysql_query(m_connection.get(), sql.c_str()) != 0) {
        LogFailure(sql);
        return nullptr;
    }
    MYSQL_RES* result = mysql_store_result(m_connection.get());
    if (result == nullptr) LogFailure(sql);
    return result;
}

bool DecoderStep::DecodeOne(const DecoderRow& row, bool keepMemory) {
    RowDecode decoded = DecodeRow(row, m_rules, m_devices);
    m_log.WriteEntries(decoded.log);
    if (!decoded.statement.empty()) {
        if (m_beforeRowUpdate) m_beforeRowUpdate(row.id);
        if (!Run(decoded.statement)) return false;
        ++m_processed;
    }
    // Late rows pass false, and a negative device stores nothing, so the unit memory only follows
    // batch rows.
    if (keepMemory && decoded.device >= 0) m_devices.entry(decoded.device) = decoded.memory;
    return true;
}

void DecoderStep::NoteMissing(uint64_t from, uint64_t to) {
    // The record id can be 0, and id 0 is never inserted.
    from = std::max<uint64_t>(from, 1);  // auto-increment ids start at 1
    if (from >= to) return;
    uint64_t count = to - from;
    // A run that is too long is skipped as a whole. Example: from 5 to 2000 is 1995 ids, more than
    // 1000, so none are added.
    if (count > kMissingRunMax || m_missing.size() + count > kMissingMax) {
        m_log.Write("ProcessDatabaseData: Missing=%" PRIu64 "-%" PRIu64 " not awaited\n", from,
                    to - 1);
        return;
    }
    // emplace keeps an existing entry, so an id keeps the step of its first miss.
    for (uint64_t id = from; id < to; ++id) m_missing.emplace(id, m_steps);
}

void DecoderStep::GiveUpMissing() {
    uint64_t first = 0;
    uint64_t last = 0;
    int count = 0;
    for (auto it = m_missing.begin(); it != m_missing.end();) {
        // Example: an id missed in step 100 is given up at the first look-up in step 160, since
        // 160 - 100 is not below 60.
        if (m_steps - it->second < kLateRowSteps) {
            ++it;
            continue;
        }
        // The log shows the lowest and highest ids given up, even when the range has gaps.
        if (count++ == 0) first = it->first;
        last = it->first;
        it = m_missing.erase(it);
    }
    if (count > 0) {
        m_log.Write("ProcessDatabaseData: Missing=%" PRIu64 "-%" PRIu64
                    " given up: %d record(s) not there after %d s\n",
                    first, last, count, static_cast<int>(kLateRowSteps));
    }
}

bool DecoderStep::Run(const std::string& sql) {
    if (mysql_query(m_connection.get(), sql.c_str()) == 0) return true;
    LogFailure(sql);
    return false;
}

void DecoderStep::LogFailure(const std::string& sql) {
    m_log.Write("%s\n", sql.c_str());
    // The error is read before any disconnect, while the connection still holds it.
    m_log.Write("%s\n", mysql_error(m_connection.get()));
}
