#include "server/console/console_lease.h"

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "server/core/log.h"
#include "server/store/sql_run.h"

namespace {

std::mutex gSeatLock;
std::condition_variable gSeatFreed;
int gSeatsTaken = 0;  // gSeatLock; 0..kConsoleSqlSlots

bool TakeSeat() {
    std::unique_lock<std::mutex> lock(gSeatLock);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kSqlAcquireSeconds);
    if (!gSeatFreed.wait_until(lock, deadline, [] { return gSeatsTaken < kConsoleSqlSlots; })) {
        return false;
    }
    ++gSeatsTaken;
    return true;
}

void GiveSeat() {
    {
        std::lock_guard<std::mutex> lock(gSeatLock);
        --gSeatsTaken;
    }
    gSeatFreed.notify_one();
}

int StatementSecondsFromEnvironment() {
    const char* text = std::getenv("VIMKO_CONSOLE_STATEMENT_SECONDS");
    if (text == nullptr) return kConsoleStatementSeconds;
    int seconds = 0;
    const char* end = text + std::strlen(text);
    auto [stop, error] = std::from_chars(text, end, seconds);
    if (error != std::errc() || stop != end || seconds < 1) return kConsoleStatementSeconds;
    return seconds;
}

}  // namespace

int ConsoleStatementSeconds() {
    static const int seconds = StatementSecondsFromEnvironment();
    return seconds;
}

ConsoleLease::ConsoleLease(int session) : m_seat(TakeSeat()) {
    if (!m_seat) {
        LogWrite("T%d: All %d console database connections busy\n", session, kConsoleSqlSlots);
        return;
    }
    m_db.emplace();
    if (!*m_db) return;
    // A session variable rather than a clause on each statement: it holds
    // for every statement of the lease, the operator's select as well as
    // the queue inserts, whatever their text.
    std::string limit =
        "set session max_statement_time=" + std::to_string(ConsoleStatementSeconds());
    if (!SqlRun(connection(), limit)) {
        LogWrite("T%d: %s\n", session, mysql_error(connection()));
        GiveBack(true);
    }
}

ConsoleLease::~ConsoleLease() {
    GiveBack(false);
}

void ConsoleLease::Release() {
    GiveBack(false);
}

void ConsoleLease::ReleaseClosing() {
    GiveBack(true);
}

void ConsoleLease::GiveBack(bool close) {
    // The pool slot goes back before the seat, so the seats taken are never
    // fewer than the slots console work holds.
    if (m_db && *m_db) {
        // The limit is the console's alone: a connection that cannot drop it
        // is closed rather than handed to a unit with it.
        if (!close && !SqlRun(connection(), "set session max_statement_time=default")) close = true;
        if (close) m_db->ReleaseClosing();
    }
    m_db.reset();
    if (m_seat) GiveSeat();
    m_seat = false;
}
