#pragma once
// Which unit slot can take a queued entry (an outbox message, a download
// request) right now: the lookup the queue senders hand to the store.

#include <cstdint>

#include "server/store/queue_item.h"

// The slot through which the unit `unitId` can take a queued request right
// now: active, identified, on TCP, not a PICO unit and not claimed by any
// other waiter, with its generation. Slot -1 when there is none.
QueueTarget QueueTargetSlot(uint32_t unitId);
