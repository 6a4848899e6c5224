/*
 * Notes the company card of a unit whose slot is freed and later gives it back through the
 * database. FreeHeldSlot adds the card under gLeftLock and wakes the queue senders.
 * ReleaseLeftCards takes the whole list, releases each card, and puts back those whose release did
 * not return 1.
 */
#include "server/device/card_release.h"

#include <mutex>
#include <vector>

#include "server/core/log.h"
#include "server/device/queue_sender.h"
#include "server/store/korvalen_store.h"

namespace {

struct LeftCard {
    uint32_t company = 0;
    uint32_t unit = 0;  // devices.id of the unit that held it
};

std::mutex gLeftLock;
std::vector<LeftCard> gLeft;  // gLeftLock

}  // namespace

bool FreeHeldSlot(int slot) {
    DeviceSlot& d = tasks[slot];
    // Read while the slot is still held: once free it may be taken and reset.
    LeftCard card{d.companyId.load(), d.dbId.load()};
    bool reserved = d.cardReserved.load() != 0;
    uint8_t held = kSlotHeld;
    // Only the caller whose compare-and-set succeeds logs and notes the card, so a slot freed
    // twice at once yields one entry.
    if (!d.state.compare_exchange_strong(held, kSlotFree)) return false;
    LogWrite("D%d: Deleted\n", slot);
    if (reserved && card.company != 0) {
        {
            std::lock_guard<std::mutex> lock(gLeftLock);
            gLeft.push_back(card);
        }
        WakeQueueSenders();
    }
    return true;
}

void ReleaseLeftCards(MYSQL* connection) {
    std::vector<LeftCard> cards;
    {
        std::lock_guard<std::mutex> lock(gLeftLock);
        // Swapped out so the lock is not held during the database calls; cards noted meanwhile go
        // into the emptied list.
        cards.swap(gLeft);
    }
    std::vector<LeftCard> failed;
    for (const LeftCard& card : cards) {
        if (CardBusyRelease(connection, card.company, card.unit) == 1) {
            LogWrite("KORV: Card of company %lu given back, unit %lu is gone\n",
                     static_cast<unsigned long>(card.company),
                     static_cast<unsigned long>(card.unit));
        } else {
            failed.push_back(card);
        }
    }
    if (failed.empty()) return;
    // Tried again on the next round.
    std::lock_guard<std::mutex> lock(gLeftLock);
    gLeft.insert(gLeft.end(), failed.begin(), failed.end());
}
