#pragma once
// Company cards left behind. A unit holds its company's card (card_busy)
// between KorvNotify 0 and 1; one that vanishes in between would block every
// download of its company for good. When its slot is freed the card is noted
// here, and the download sender, which has a database connection at hand,
// gives it back: only while that unit still holds it, so a card another unit
// took meanwhile stays taken.

#include <mysql.h>

#include <cstdint>

#include "server/device/device_slot.h"

// Frees held slot `slot` by compare-and-set (the sweep or a hand-over may
// free it at the same moment), logs "D%d: Deleted" and notes a card it held.
// True when this call freed it.
bool FreeHeldSlot(int slot);

// Gives back every noted card. Called by the download sender.
void ReleaseLeftCards(MYSQL* connection);
