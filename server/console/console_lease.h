#pragma once
// The database connections of console work. Every console command that
// needs the database (select, the queue inserts of writeterm and korvalen)
// takes its connection through a ConsoleLease, which holds one of
// kConsoleSqlSlots console seats besides the pool slot. However many
// operators run long statements at once, they hold at most that many of the
// pool's connections, and the rest stay for the units and the queue senders.
//
// Seats are counted under one lock by the console session threads alone;
// a session holds at most one, only while it holds its pool slot.

#include <mysql.h>

#include <optional>

#include "server/store/sql_pool.h"

// Ten of the 25: room for several operators' selects at once, and fifteen
// for a fleet's lines, whose statements take milliseconds.
inline constexpr int kConsoleSqlSlots = kSqlSlots * 2 / 5;
static_assert(kConsoleSqlSlots >= 1 && kConsoleSqlSlots < kSqlSlots);

// How long one console statement may run before the database ends it with
// "Query execution was interrupted (max_statement_time exceeded)": ample
// for a select of millions of rows, and a forgotten statement still gives
// its connection back within a minute.
inline constexpr int kConsoleStatementSeconds = 60;

// kConsoleStatementSeconds, or the whole seconds (1 or more) in the
// environment variable VIMKO_CONSOLE_STATEMENT_SECONDS, which tests set to
// see the limit at work without waiting a minute. Read once.
int ConsoleStatementSeconds();

class ConsoleLease {
  public:
    // Waits up to kSqlAcquireSeconds for a console seat (logging
    // "T<session>: All <kConsoleSqlSlots> console database connections busy"
    // when none came free), then takes a pool slot as SqlLease does, with
    // its own wait, and limits the connection's statements to
    // ConsoleStatementSeconds() (MariaDB's session max_statement_time)
    // until it goes back.
    explicit ConsoleLease(int session);
    ~ConsoleLease();
    ConsoleLease(const ConsoleLease&) = delete;
    ConsoleLease& operator=(const ConsoleLease&) = delete;

    // False when no seat or no pool slot could be had.
    explicit operator bool() const { return m_db && *m_db; }
    MYSQL* connection() const { return m_db->connection(); }

    // Gives the slot and the seat back, the connection open and its
    // statements no longer limited, so unit work on it runs as before. The
    // result of the last statement must have been read whole.
    void Release();
    // Gives them back with the connection closed (it saw an error, or was
    // left with a result pending).
    void ReleaseClosing();

  private:
    void GiveBack(bool close);

    bool m_seat = false;
    std::optional<SqlLease> m_db;  // taken only with a seat
};
