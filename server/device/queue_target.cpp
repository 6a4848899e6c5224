#include "server/device/queue_target.h"

#include <mutex>

#include "server/device/device_slot.h"

QueueTarget QueueTargetSlot(uint32_t unitId) {
    for (int i = 0; i < kMaxDevices; ++i) {
        DeviceSlot& d = tasks[i];
        // Read first: if the slot changes hands during the checks, the
        // sender's claim sees a newer generation and lets go.
        uint32_t generation = d.generation.load();
        if (d.state.load() != kSlotActive || d.dbId.load() != unitId || d.tcp.load() != 1 ||
            d.newProtocol.load() == 0 || d.pico.load() != 0 || d.owner.load() != kOwnerNone) {
            continue;
        }
        std::lock_guard<std::mutex> lock(d.textLock);
        if (d.devId[0] != '\0') return {i, generation};
    }
    return {};
}
