/*
 * Checks the periodic server work on shared global state. HeldSlotSweep frees held slots once
 * their last receive is older than gConfig.logTimeout, logging each deletion once, and counts down
 * the back-offs of active slots. StatusTick sets gLogClock as HHMMSS, logs a date entry when a day
 * boundary is crossed after the first tick, and returns the StatusValues drawn on screen.
 */
#include "server/app/status_tick.h"

#include <gtest/gtest.h>

#include "server/core/counters.h"
#include "server/core/log.h"
#include "server/core/server_config.h"
#include "server/device/device_slot.h"
#include "tests/support/temp_dir.h"

namespace {

// 2026-12-09 23:59:59 UTC
constexpr int64_t kBeforeMidnight = 1796860799;

class StatusTickTest : public ::testing::Test {
  protected:
    // The log path, clock, timeouts and device slots are process-wide, so each test resets them to
    // start from the same state.
    void SetUp() override {
        LogSetPath(m_dir.File("srv.log"));
        gLogClock = 0;
        gConfig.logTimeout = 60;
        gConfig.sqlTimeout = 60;
        ClearDeviceSlots();
    }
    std::string Log() const { return ReadFile(m_dir.File("srv.log")); }

    TempDir m_dir;
};

TEST_F(StatusTickTest, HeldSlotSurvivesExactlyLogTimeoutAndGoesOneSecondLater) {
    DeviceSlot& slot = tasks[5];
    slot.state = kSlotHeld;
    slot.lastReceive = 1000;
    // 1060 - 1000 = 60 equals logTimeout, so the slot is kept; at 1061 the age exceeds it and the
    // slot is freed.
    HeldSlotSweep(1060);
    EXPECT_EQ(slot.state, kSlotHeld);
    EXPECT_EQ(Log(), "");
    HeldSlotSweep(1061);
    EXPECT_EQ(slot.state, kSlotFree);
    // The "000000" prefix is gLogClock 0, and D5 is the index of the slot in tasks.
    EXPECT_EQ(Log(), "000000 D5: Deleted\n");
    // A freed slot is not reported again.
    HeldSlotSweep(5000);
    EXPECT_EQ(Log(), "000000 D5: Deleted\n");
}

TEST_F(StatusTickTest, ActiveSlotsAreNeverDeletedAndTheirBackoffsStopAtZero) {
    DeviceSlot& active = tasks[0];
    active.state = kSlotActive;
    active.lastReceive = 0;
    active.messageBackoff = 2;
    active.downloadBackoff = 0;
    DeviceSlot& held = tasks[1];
    held.state = kSlotHeld;
    held.lastReceive = 100;
    held.messageBackoff = 7;

    // Each sweep lowers an active slot's back-off by one and never below zero: 2, 1, 0, 0.
    HeldSlotSweep(100);
    EXPECT_EQ(active.messageBackoff, 1u);
    EXPECT_EQ(active.downloadBackoff, 0u);
    HeldSlotSweep(101);
    HeldSlotSweep(102);
    EXPECT_EQ(active.messageBackoff, 0u);
    EXPECT_EQ(active.downloadBackoff, 0u);
    EXPECT_EQ(active.state, kSlotActive);
    // Held slots keep their back-off until they are active again.
    EXPECT_EQ(held.messageBackoff, 7u);
}

TEST_F(StatusTickTest, DayChangeIsLoggedOnceWithTheNewDate) {
    StatusValues first = StatusTick(kBeforeMidnight - 1);
    // One second before the last second of the day reads as 23:59:58, giving 235958.
    EXPECT_EQ(gLogClock, 235958u);
    EXPECT_EQ(first.utc.tm_hour, 23);
    StatusTick(kBeforeMidnight);
    LogWrite("before\n");
    // This tick crosses midnight and logs the date line; the next tick is on the same day and logs
    // nothing.
    StatusTick(kBeforeMidnight + 1);
    EXPECT_EQ(gLogClock, 0u);
    StatusTick(kBeforeMidnight + 2);
    LogWrite("after\n");
    EXPECT_EQ(Log(),
              "235959 before\n"
              "000000 Date: 2026-12-10\n"
              "000001 after\n");
}

TEST_F(StatusTickTest, FirstTickAfterStartWritesNoDateEntry) {
    // The clock was 0 from SetUp, so the first tick sets 01:00:00 (10000) without treating the
    // jump as a day change.
    StatusTick(kBeforeMidnight + 1 + 3600);  // 01:00:00, clock was 0
    EXPECT_EQ(gLogClock, 10000u);
    EXPECT_EQ(Log(), "");
}

TEST_F(StatusTickTest, ValuesCountActiveSlotsAndTotals) {
    StatusValues idle = StatusTick(kBeforeMidnight);
    EXPECT_EQ(idle.devices, 0);
    EXPECT_EQ(idle.received, 0u);
    EXPECT_EQ(idle.sent, 0u);
    tasks[3].state = kSlotActive;
    // Slot 1999 is counted, while the held slot in tasks[4] is not, giving two devices.
    tasks[1999].state = kSlotActive;
    tasks[4].state = kSlotHeld;
    tasks[4].lastReceive = kBeforeMidnight;
    total_received += 100;
    total_sent += 7;
    StatusValues busy = StatusTick(kBeforeMidnight);
    EXPECT_EQ(busy.devices, 2);
    EXPECT_EQ(busy.received, 100u);
    EXPECT_EQ(busy.sent, 7u);
    EXPECT_EQ(busy.sqlConnected, 0);
}

}  // namespace
