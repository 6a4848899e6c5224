/*
 * Connects unit slots in tasks to the store. Each function copies what it needs from the slot
 * (text fields under the slot's textLock, the rest by atomic load), calls the store with those
 * copies, and writes back the values the store returns. UnitOf names a slot by its number and
 * serial for the log and statdata rows.
 */
#include "server/device/slot_store.h"

#include <mutex>

#include "server/device/device_slot.h"
#include "server/store/device_registry.h"
#include "server/store/location_store.h"

std::string DeviceSerial(int slot) {
    if (slot < 0 || slot >= kMaxDevices) return std::string();
    std::lock_guard<std::mutex> lock(tasks[slot].textLock);
    return tasks[slot].devId;
}

UnitRef UnitOf(int slot) {
    if (slot < 0 || slot >= kMaxDevices) return UnitRef{};
    return UnitRef{slot, DeviceSerial(slot)};
}

int StatusEvent(int slot, int event, long param1, long param2) {
    return StatusEvent(UnitOf(slot), event, param1, param2);
}

int writetodevices(int slot, MYSQL* connection) {
    DeviceSlot& device = tasks[slot];
    DeviceIdentity id;
    {
        // The fields are copied under the lock, which is released before the database call, so the
        // statement never runs while the lock is held.
        std::lock_guard<std::mutex> lock(device.textLock);
        id = {device.devId, device.description, device.ccid,
              device.vin,   device.vrn,         static_cast<int32_t>(device.version.load())};
    }
    UnitRef unit{slot, id.devId};
    DeviceRecord record{device.dbId.load(), device.companyId.load(), device.routeEvent.load()};
    int rc = RegisterDevice(connection, unit, id, record);
    // What was learnt before a failed statement is kept, as the unit's next
    // line may still be stored under it.
    device.dbId.store(record.dbId);
    device.companyId.store(record.companyId);
    device.routeEvent.store(record.routeEvent);
    return rc;
}

int writetolocdata(int slot, MYSQL* connection, const LocationRecord& record, uint32_t unitId) {
    DeviceSlot& device = tasks[slot];
    // StoreLocation may change this local copy, which goes back to the slot whatever the result.
    uint8_t routeEvent = device.routeEvent.load();
    int rc = StoreLocation(connection, UnitOf(slot), record, unitId, routeEvent);
    device.routeEvent.store(routeEvent);
    return rc;
}
