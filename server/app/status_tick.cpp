/*
 * Does the main thread's work for each tick. It first copies the counters into a StatusValues
 * snapshot, then runs the housekeeping: the log clock, idle SQL connections, held unit slots, the
 * hourly sweep of the driver directory and the check for slow database workers. The snapshot is
 * taken before the sweeps, so the display shows the counts from the start of the tick.
 */
#include "server/app/status_tick.h"

#include "common/clock.h"
#include "server/console/console_slot.h"
#include "server/core/clock.h"
#include "server/core/counters.h"
#include "server/core/log.h"
#include "server/core/server_config.h"
#include "server/core/unit_workers.h"
#include "server/device/card_release.h"
#include "server/device/device_slot.h"
#include "server/device/download_sweep.h"
#include "server/device/queue_sender.h"
#include "server/store/sql_pool.h"

namespace {

void AdvanceLogClock(const std::tm& utc) {
    // The time is packed into one HHMMSS number, so 23:59:59 becomes 235959. After midnight,
    // 00:00:01 becomes 1, which is smaller than the previous value, and that drop is how a new UTC
    // day is noticed.
    uint32_t clock = static_cast<uint32_t>(utc.tm_hour * 10000 + utc.tm_min * 100 + utc.tm_sec);
    uint32_t previous = gLogClock.exchange(clock);
    if (clock < previous) {
        LogWrite("Date: %04d-%02d-%02d\n", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
    }
}

// The next time the driver directory is swept (tick thread only).
int64_t gNextDownloadSweep = 0;
constexpr int64_t kDownloadSweepSeconds = 3600;

void SweepDownloadsHourly(int64_t now) {
    // gNextDownloadSweep starts at 0, so the first tick sweeps at once. After that, sweeps come no
    // sooner than an hour apart.
    if (now < gNextDownloadSweep) return;
    gNextDownloadSweep = now + kDownloadSweepSeconds;
    if (!gConfig.driverDir.empty()) SweepStaleDownloads(gConfig.driverDir, now);
}

}  // namespace

void HeldSlotSweep(int64_t now) {
    bool expired = false;
    for (int i = 0; i < kMaxDevices; ++i) {
        DeviceSlot& slot = tasks[i];
        uint8_t state = slot.state.load();
        if (state == kSlotHeld) {
            if (now - slot.lastReceive.load() <= static_cast<int64_t>(gConfig.logTimeout)) continue;
            // The identification hand-over may free the same slot at the same
            // moment; only the one whose compare-and-set wins reports it.
            FreeHeldSlot(i);
        } else if (state == kSlotActive) {
            // Both back-offs must count down on every tick. The second CountDown is written before
            // `|| ended` so that short-circuiting cannot skip it.
            bool ended = CountDown(slot.messageBackoff);
            ended = CountDown(slot.downloadBackoff) || ended;
            if (ended) expired = true;
        }
    }
    // A unit out of back-off may have something waiting for it.
    if (expired) WakeQueueSenders();
}

StatusValues StatusTick(int64_t now) {
    StatusValues values;
    values.utc = UtcTime(now);
    values.devices = CountActiveDeviceSlots();
    values.consoles = CountConsolesInUse();
    values.sqlConnected = CountSqlConnected();
    values.sqlBusy = CountSqlBusy();
    values.received = total_received.load(std::memory_order_relaxed);
    values.sent = total_sent.load(std::memory_order_relaxed);

    AdvanceLogClock(values.utc);
    SqlIdleSweep(now);
    HeldSlotSweep(now);
    SweepDownloadsHourly(now);
    CheckSlowDatabaseWorkers(SteadyNowNs());
    return values;
}
