#include "server/device/slot_table.h"

#include <cstring>
#include <mutex>

#include "common/text_format.h"
#include "server/core/clock.h"
#include "server/core/log.h"
#include "server/core/safe_text.h"
#include "server/device/card_release.h"
#include "server/device/device_slot.h"
#include "server/device/owner_wait.h"

namespace {

bool OfflineConfigPending(const DeviceSlot& d) {
    int8_t status = d.offlineStatus.load();
    return status >= 1 && status <= 4;
}

// The held slot to give up when no slot is free: the one silent longest,
// preferring one without an offline configuration waiting. -1: none held.
int LongestHeldSlot() {
    int best = -1;
    bool bestPending = true;
    int64_t bestSeen = 0;
    for (int i = 0; i < kMaxDevices; ++i) {
        const DeviceSlot& d = tasks[i];
        if (d.state.load() != kSlotHeld) continue;
        bool pending = OfflineConfigPending(d);
        int64_t seen = d.lastReceive.load();
        if (best < 0 || (bestPending && !pending) || (pending == bestPending && seen < bestSeen)) {
            best = i;
            bestPending = pending;
            bestSeen = seen;
        }
    }
    return best;
}

// With no free slot, the held slot silent longest is given up (as the
// held-slot sweep would give it up later): a table full of units that went
// away, say after a network cut, must not lock the returning fleet out for
// LOG_TIMEOUT. Only a table of active units refuses. Called under
// gSlotTableLock. -1: none held.
int FreeLongestHeldSlot() {
    int best = LongestHeldSlot();
    if (best < 0) return -1;
    // The sweep or a hand-over may free it first; then it is simply free.
    FreeHeldSlot(best);
    return tasks[best].state.load() == kSlotFree ? best : -1;
}

// Finds the lowest free slot (or frees the longest-held one) and fills it
// through `fill`, all under the slot table lock; -1 when every slot is active.
template <typename Fill>
int TakeFreeSlot(Fill fill) {
    std::lock_guard<std::mutex> lock(gSlotTableLock);
    int slot = -1;
    for (int i = 0; i < kMaxDevices && slot < 0; ++i) {
        if (tasks[i].state.load() == kSlotFree) slot = i;
    }
    if (slot < 0) slot = FreeLongestHeldSlot();
    if (slot < 0) return -1;
    fill(tasks[slot]);
    tasks[slot].generation.fetch_add(1);
    tasks[slot].state.store(kSlotActive);
    return slot;
}

}  // namespace

int AllocateTcpSlot(int socket, const sockaddr_in& peer, int64_t now) {
    return TakeFreeSlot([&](DeviceSlot& d) {
        ResetDeviceSlot(d, socket, peer, now);
        d.tcp = 1;
    });
}

int AllocateUdpSlot(int socket, const sockaddr_in& peer, const std::string& devId, uint32_t length,
                    char terminator, int64_t now) {
    return TakeFreeSlot([&](DeviceSlot& d) {
        ResetDeviceSlot(d, socket, peer, now);
        {
            std::lock_guard<std::mutex> lock(d.textLock);
            CopyText(d.devId, devId);
        }
        d.tcp = 0;
        d.bytesReceived = length;
        d.terminator = static_cast<uint8_t>(terminator);
    });
}

int DeviceTypeCode(int slot) {
    const DeviceSlot& d = tasks[slot];
    bool tcp = d.tcp.load() != 0;
    if (d.newProtocol.load() == 0) return 0;
    if (d.pico.load() != 0) return tcp ? kProtoPicoTcp : kProtoPicoUdp;
    switch (d.terminator.load()) {
        case '\n':
            return tcp ? kProtoGen1Tcp : kProtoGen1Udp;
        case '.':
            return tcp ? kProtoGen2Tcp : kProtoGen2Udp;
        case ';':
            return tcp ? kProtoGen3Tcp : kProtoGen3Udp;
        default:
            return 0;
    }
}

const char* ProtocolFamily(int slot) {
    const DeviceSlot& d = tasks[slot];
    // The PICO flag comes first, and every terminator but LF and "." counts
    // as the third family: the listing names every unit.
    if (d.pico.load() != 0) return "PICO";
    if (d.newProtocol.load() == 0) return "OLD";
    switch (d.terminator.load()) {
        case '\n':
            return "S-1";
        case '.':
            return "S-2";
        default:
            return "S-3";
    }
}

int FindDevice(const std::string& devId, int mask, int minState, uint32_t* generation) {
    // An empty id would match every connection that has not identified yet.
    if (devId.empty()) return -1;
    for (int i = 0; i < kMaxDevices; ++i) {
        DeviceSlot& d = tasks[i];
        // Read before and after the checks: unchanged, everything checked
        // belonged to the unit of that generation.
        uint32_t seen = d.generation.load();
        if (d.state.load() < minState) continue;
        {
            std::lock_guard<std::mutex> lock(d.textLock);
            if (devId != d.devId) continue;
        }
        if ((DeviceTypeCode(i) & mask) == 0 || d.generation.load() != seen) continue;
        if (generation != nullptr) *generation = seen;
        return i;
    }
    return -1;
}

namespace {

// What an earlier slot of a unit hands to the slot the unit identified on:
// its offline configuration and its remote download.
struct PendingWork {
    int8_t offlineStatus = 0;  // 0: no offline configuration
    int8_t offlineType = 0;
    std::tm offlineTime{};
    std::string offlineText;
    uint32_t downloadId = 0;
    std::string downloadFile;
    uint32_t lastDataCounter = 0;
    uint32_t cardReserved = 0;

    bool HasDownload() const { return downloadId != 0 || !downloadFile.empty(); }
};

// The next slot after `from` that is in use and belongs to the unit `devId`,
// other than `except`, with the state it was seen in (read before its serial
// number, so a slot freed meanwhile still hands its work on); kMaxDevices
// when there is none.
int NextSlotOfUnit(const std::string& devId, int from, int except, uint8_t& state) {
    for (int i = from + 1; i < kMaxDevices; ++i) {
        if (i == except) continue;
        DeviceSlot& d = tasks[i];
        state = d.state.load();
        if (state == kSlotFree) continue;
        std::lock_guard<std::mutex> lock(d.textLock);
        if (devId == d.devId) return i;
    }
    return kMaxDevices;
}

// Reads the pending work of `old` and clears it there.
PendingWork TakePendingWork(DeviceSlot& old) {
    PendingWork work;
    work.offlineStatus = old.offlineStatus.load();
    work.downloadId = old.downloadId.load();
    {
        std::lock_guard<std::mutex> lock(old.textLock);
        if (work.offlineStatus != 0) {
            work.offlineTime = old.offlineTime;
            work.offlineText = old.offlineText;
        }
        work.downloadFile = old.downloadFile;
        if (work.HasDownload()) old.downloadFile[0] = '\0';
    }
    if (work.offlineStatus != 0) {
        work.offlineType = old.offlineType.load();
        old.offlineStatus = 0;
    }
    if (work.HasDownload()) {
        work.lastDataCounter = old.lastDataCounter.load();
        work.cardReserved = old.cardReserved.load();
        old.cardReserved = 0;
        old.downloadId = 0;
        old.lastDataCounter = 0;
    }
    return work;
}

// Gives `work`, taken from slot `from`, to `slot`, logging what moved.
void GivePendingWork(int slot, int from, const PendingWork& work) {
    DeviceSlot& fresh = tasks[slot];
    if (work.offlineStatus != 0) {
        LogWrite("D%d: copying offline config type %d/%d/%d\n", slot, from, work.offlineStatus,
                 work.offlineType);
        {
            std::lock_guard<std::mutex> lock(fresh.textLock);
            fresh.offlineTime = work.offlineTime;
            CopyText(fresh.offlineText, work.offlineText);
        }
        fresh.offlineType = work.offlineType;
        fresh.offlineStatus = work.offlineStatus;
    }
    if (work.HasDownload()) {
        LogWrite("D%d: copying offline korvalen status %d/%lu/%s\n", slot, from,
                 static_cast<unsigned long>(work.downloadId), SafeText(work.downloadFile).c_str());
        fresh.downloadId = work.downloadId;
        {
            std::lock_guard<std::mutex> lock(fresh.textLock);
            CopyText(fresh.downloadFile, work.downloadFile);
        }
        fresh.lastDataCounter = work.lastDataCounter;
        fresh.cardReserved = work.cardReserved;
    }
}

// Ends an earlier slot of the unit, seen in `state`: an active one is told
// to terminate, a held one is freed.
void EndEarlierSlot(DeviceSlot& old, uint8_t state) {
    if (state == kSlotActive) {
        old.terminate = 1;
        // Its connection may have ended meanwhile, leaving it held.
        uint8_t held = kSlotHeld;
        old.state.compare_exchange_strong(held, kSlotFree);
    } else {
        // A held slot; the held-slot sweep may free it at the same moment.
        old.state.compare_exchange_strong(state, kSlotFree);
    }
}

}  // namespace

void HandOver(int slot) {
    std::string devId;
    {
        std::lock_guard<std::mutex> lock(tasks[slot].textLock);
        devId = tasks[slot].devId;
    }
    uint8_t state = kSlotFree;
    for (int i = NextSlotOfUnit(devId, -1, slot, state); i < kMaxDevices;
         i = NextSlotOfUnit(devId, i, slot, state)) {
        DeviceSlot& old = tasks[i];
        GivePendingWork(slot, i, TakePendingWork(old));
        EndEarlierSlot(old, state);
        LogWrite("D%d: terminate=%d\n", slot, i);
    }
}

void ReleaseClaimsOf(int owner) {
    bool released = false;
    for (int i = 0; i < kMaxDevices; ++i) {
        int32_t expected = owner;
        if (tasks[i].owner.compare_exchange_strong(expected, kOwnerNone)) released = true;
    }
    if (released) NotifyOwnerReleased();
}

void StoreOfflineConfig(int slot, const std::string& text, int type) {
    DeviceSlot& d = tasks[slot];
    int32_t inFlight = kOwnerOfflineConfig;
    if (d.owner.compare_exchange_strong(inFlight, kOwnerNone)) NotifyOwnerReleased();
    {
        std::lock_guard<std::mutex> lock(d.textLock);
        CopyText(d.offlineText, text);
        d.offlineTime = UtcTime(WallClockNow());
    }
    d.offlineType = static_cast<int8_t>(type);
    d.offlineStatus = 1;
}
