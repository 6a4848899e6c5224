#pragma once
// The decoder's work, one step per one-second tick, all on the one thread:
// connect, load the progress, decode the next batch of locdata rows, store
// the progress. The states fall through within one step:
//   0 not connected: connect ("ConnectToDatabase"); failure ends the step
//     and the next tick tries again;
//   1 connected: load record_no from the decoder table;
//   2 working: decode the rows from the current record id on, at most
//     SQL_REQUESTS; store the new record id when it moved; when it did not
//     (no new rows) the next step reloads record_no first, so a value set
//     by hand takes effect.
// Any statement failure disconnects and starts over from state 0. A failed
// row update stops the batch with the current record id naming that row, so
// the row is decoded again after reconnecting, with the unit memory it had
// before its first attempt. When storing the record id itself fails, it is
// stored first thing after reconnecting instead of being lost, so rows
// already written are not decoded a second time.
//
// Late commits. The server inserts from several connections at once, and
// an id is handed out when its insert runs, not when it commits: a row
// with a lower id can become visible after rows with higher ids were read
// and the record id had passed it. So every id the batch steps over (the
// ids between the current record id and the first row read, and between
// two rows read) is remembered as missing, and each step, before its
// batch, looks the missing ids up once more and decodes those that are
// there now. An id still missing at a look-up kLateRowSteps steps (a
// minute) after it was first missed is given up with a log entry: its
// insert was rolled back, or the row was deleted, or it commits too late.
// A row is decoded by the batch or by a look-up, never both: missing ids
// lie below the current record id, which the batch starts from; a record
// id moved back by hand forgets the missing ids from there on, which the
// batch reads again anyway. The record id stored in `decoder` keeps its
// meaning (the next id the batch reads); the missing ids live only in the
// process, so a restart forgets them, as it forgets the unit memory.
// A late row is decoded with the unit memory as it is, and leaves it as it
// was: the memory stays that of the unit's newest row.
//
// A run of more than kMissingRunMax consecutive missing ids is a jump of
// the ids (a record id moved by hand, deleted rows, an auto-increment
// step), not rows in flight, and is not awaited; nor is anything beyond
// kMissingMax ids awaited at once. Both are logged.

#include <mysql.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "decoder/decoder_config.h"
#include "decoder/decoder_device.h"
#include "decoder/decoder_log.h"
#include "decoder/row_decoder.h"

enum DecoderState { kNotConnected = 0, kConnected = 1, kWorking = 2 };

// Steps (one a second) a missing id is awaited after it was first missed.
inline constexpr uint64_t kLateRowSteps = 60;
// Longer runs of consecutive missing ids are not awaited.
inline constexpr uint64_t kMissingRunMax = 1000;
// At most this many ids are awaited at once (one look-up statement).
inline constexpr size_t kMissingMax = 10000;

class DecoderStep {
  public:
    DecoderStep(const DecoderConfig& config, const DecoderRules& rules, DecoderDeviceTable& devices,
                DecoderLog& log);

    // `ProcessDatabaseData`: one step.
    void ProcessDatabaseData();

    int state() const { return m_state; }
    uint64_t recordNo() const { return m_recordNo; }         // current record id
    unsigned long processed() const { return m_processed; }  // rows updated
    size_t missing() const { return m_missing.size(); }      // ids awaited

    // Called with the row's id right before each row update is run; lets a
    // test stop the database in the middle of a batch.
    void SetBeforeRowUpdate(std::function<void(uint64_t)> hook) { m_beforeRowUpdate = hook; }

  private:
    struct Closer {
        void operator()(MYSQL* connection) const { mysql_close(connection); }
    };

    bool ConnectToDatabase();
    void DisconnectFromDatabase();
    bool StoreUnsavedProgress();
    bool LoadRecordNo();
    int RunBatch();
    // Decodes the missing rows that are there now: their count, or -1 when
    // a statement failed.
    int RunLateRows();
    // Runs `sql` and gives its result, or null after logging the failure.
    MYSQL_RES* Select(const std::string& sql);
    // Decodes one row and runs its update; false when the update failed.
    // `keepMemory`: the unit's memory becomes the one after this row.
    bool DecodeOne(const DecoderRow& row, bool keepMemory);
    // Remembers the ids [from, to) as missing, as of this step.
    void NoteMissing(uint64_t from, uint64_t to);
    // Forgets the missing ids awaited kLateRowSteps steps, with a log entry.
    void GiveUpMissing();
    // Runs `sql`; on failure logs the statement and the error text.
    bool Run(const std::string& sql);
    void LogFailure(const std::string& sql);

    const DecoderConfig& m_config;
    const DecoderRules& m_rules;
    DecoderDeviceTable& m_devices;
    DecoderLog& m_log;
    std::unique_ptr<MYSQL, Closer> m_connection;
    int m_state = kNotConnected;
    uint64_t m_recordNo = 0;
    unsigned long m_processed = 0;
    bool m_progressUnsaved = false;  // m_recordNo is newer than the stored record_no
    uint64_t m_steps = 0;            // ProcessDatabaseData calls so far
    // The missing ids, all below m_recordNo, each with the step in which it
    // was first missed.
    std::map<uint64_t, uint64_t> m_missing;
    std::function<void(uint64_t)> m_beforeRowUpdate;
};
