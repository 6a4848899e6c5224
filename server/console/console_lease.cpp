#include "server/console/console_lease.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "server/core/log.h"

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

}  // namespace

ConsoleLease::ConsoleLease(int session) : m_seat(TakeSeat()) {
    if (!m_seat) {
        LogWrite("T%d: All %d console database connections busy\n", session, kConsoleSqlSlots);
        return;
    }
    m_db.emplace();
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
    if (m_db) {
        if (close) m_db->ReleaseClosing();
        m_db.reset();
    }
    if (m_seat) GiveSeat();
    m_seat = false;
}
