/*
 * Tests the global `tasks` table of device slots. It covers allocation of TCP and UDP slots into
 * the lowest free index with their fields reset, giving up a held slot when no slot is free,
 * protocol classification, lookup by serial, release of an owner's claims, and the hand-over of
 * pending work between slots that share a serial. Each test starts from a cleared table, with a
 * fresh log file in a temporary directory and the log clock at zero, so expected log lines begin
 * with "000000". Tests write slot fields directly, call the table functions, then read the same
 * global slots back.
 */
#include "server/device/slot_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "server/core/log.h"
#include "server/device/device_slot.h"
#include "tests/support/temp_dir.h"

namespace {

class SlotTableTest : public ::testing::Test {
  protected:
    // `tasks` is global and shared by every test, so clearing it here keeps slots set by one test
    // from reaching the next.
    void SetUp() override {
        LogSetPath(m_dir.File("srv.log"));
        gLogClock = 0;
        ClearDeviceSlots();
    }
    // Builds an IPv4 loopback address for the given port, in network byte order; the allocation
    // tests use it only as the client address.
    static sockaddr_in Peer(uint16_t port) {
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(port);
        peer.sin_addr.s_addr = htonl(0x7F000001);
        return peer;
    }
    // Copies the serial while holding the slot's textLock. The serial must fit in devId, since
    // strcpy does no bounds check.
    static void SetSerial(int slot, const char* serial) {
        std::lock_guard<std::mutex> lock(tasks[slot].textLock);
        std::strcpy(tasks[slot].devId, serial);
    }
    // Rereads the whole log file on each call, so a search sees everything written so far.
    std::string Log() const { return ReadFile(m_dir.File("srv.log")); }

    TempDir m_dir;
};

// Slots 0 and 2 are taken, one active and one held, so the first TCP allocation lands in slot 1
// and must reset what an earlier user left there. The UDP allocation then skips slots 0 to 2 and
// takes slot 3.
TEST_F(SlotTableTest, AllocationTakesTheLowestFreeSlotWithFreshValues) {
    tasks[0].state = kSlotActive;
    tasks[2].state = kSlotHeld;
    // `old` refers to tasks[1] itself, so the checks below read the slot as allocation left it.
    DeviceSlot& old = tasks[1];
    old.owner = 7;
    old.dbId = 99;
    old.location.present = 5;
    old.offlineStatus = 3;
    old.terminate = 1;
    // Arguments: socket 42, the peer, and time 1000, which becomes lastReceive.
    ASSERT_EQ(AllocateTcpSlot(42, Peer(5000), 1000), 1);
    EXPECT_EQ(old.state, kSlotActive);
    EXPECT_EQ(old.tcp, 1);
    EXPECT_EQ(old.socket, 42);
    EXPECT_EQ(old.owner, kOwnerNone);
    EXPECT_EQ(old.dbId, 0u);
    EXPECT_EQ(old.location.present, 0u);
    EXPECT_EQ(old.offlineStatus, 0);
    EXPECT_EQ(old.terminate, 0);
    // A freshly allocated TCP slot gets a newline terminator, blockno kDriverBlocks, the
    // description "unknown" and an empty devId.
    EXPECT_EQ(old.terminator, '\n');
    EXPECT_EQ(old.blockno, kDriverBlocks);
    EXPECT_EQ(old.lastReceive, 1000);
    EXPECT_STREQ(old.description, "unknown");
    EXPECT_STREQ(old.devId, "");

    // Arguments: socket 9, the peer, serial "12345", 40 bytes already received, terminator ';' and
    // time 2000. Unlike TCP, the serial, byte count and terminator come from the caller.
    ASSERT_EQ(AllocateUdpSlot(9, Peer(6000), "12345", 40, ';', 2000), 3);
    EXPECT_EQ(tasks[3].tcp, 0);
    EXPECT_STREQ(tasks[3].devId, "12345");
    EXPECT_EQ(tasks[3].bytesReceived, 40u);
    EXPECT_EQ(tasks[3].terminator, ';');
}

// With every slot active, allocation returns -1. Freeing only index 1999 shows the search runs to
// the end of the table; the test assumes `tasks` has at least 2000 entries.
TEST_F(SlotTableTest, TableOfActiveUnitsRefusesAllocation) {
    for (DeviceSlot& slot : tasks) slot.state = kSlotActive;
    EXPECT_EQ(AllocateTcpSlot(1, Peer(1), 0), -1);
    tasks[1999].state = kSlotFree;
    EXPECT_EQ(AllocateTcpSlot(1, Peer(1), 0), 1999);
}

// A table without a free slot gives up the held slot silent longest,
// preferring one with no offline configuration waiting.
TEST_F(SlotTableTest, FullTableFreesTheLongestHeldSlot) {
    // Even slots are active and odd slots are held, and lastReceive rises with the index, so a
    // lower held slot has been silent longer.
    for (int i = 0; i < kMaxDevices; ++i) {
        tasks[i].state = i % 2 == 0 ? kSlotActive : kSlotHeld;
        tasks[i].lastReceive = 1000 + i;
    }
    tasks[3].lastReceive = 10;  // silent longest, but its offline configuration waits
    tasks[3].offlineStatus = 2;
    tasks[7].lastReceive = 20;
    tasks[8].lastReceive = 5;  // active: never given up
    // Held slot 3 has the smallest lastReceive among the held slots, 10, but it is skipped because
    // its offline configuration waits. Slot 7, at 20, beats slot 1, at 1001. Slot 8, at 5, is
    // active and is never considered. Slot 7 is freed and reused, and its offlineStatus is reset
    // to 0.
    EXPECT_EQ(AllocateTcpSlot(1, Peer(1), 5000), 7);
    EXPECT_EQ(tasks[7].state, kSlotActive);
    EXPECT_EQ(tasks[7].offlineStatus, 0);
    // Giving up a held slot is logged as "D7: Deleted".
    EXPECT_NE(Log().find("D7: Deleted\n"), std::string::npos);
    // With only waiting configurations left among the held, the oldest of them goes.
    for (int i = 1; i < kMaxDevices; i += 2) {
        // Every slot that is still held now has a waiting configuration. Slot 7 became active
        // above and is not touched.
        if (tasks[i].state == kSlotHeld) tasks[i].offlineStatus = 1;
    }
    // Among the waiting held slots, slot 3, at lastReceive 10, is the oldest, so the fallback
    // takes it.
    EXPECT_EQ(AllocateUdpSlot(1, Peer(2), "42", 10, '\n', 5000), 3);
}

// The terminator picks the generation: '\n' gives S-1, '.' gives S-2 and ';' gives S-3, and tcp
// picks the TCP or UDP code. pico overrides the terminator. An unknown terminator such as 'x'
// gives code 0 but family "S-3". newProtocol 0 gives code 0, with family "PICO" when pico is set
// and "OLD" otherwise.
TEST_F(SlotTableTest, ProtocolFamilyAndTypeCode) {
    const struct {
        uint8_t tcp, pico, newProtocol;
        char terminator;
        int code;
        const char* family;
    } cases[] = {
        {1, 0, 1, '\n', kProtoGen1Tcp, "S-1"},
        {0, 0, 1, '\n', kProtoGen1Udp, "S-1"},
        {1, 0, 1, '.', kProtoGen2Tcp, "S-2"},
        {0, 0, 1, '.', kProtoGen2Udp, "S-2"},
        {1, 0, 1, ';', kProtoGen3Tcp, "S-3"},
        {0, 0, 1, ';', kProtoGen3Udp, "S-3"},
        {1, 1, 1, ';', kProtoPicoTcp, "PICO"},
        {0, 1, 1, '\n', kProtoPicoUdp, "PICO"},
        {1, 0, 1, 'x', 0, "S-3"},
        {1, 1, 0, '\n', 0, "PICO"},
        {1, 0, 0, ';', 0, "OLD"},
    };
    for (const auto& c : cases) {
        // The same slot 10 is reused for every case, and only these four fields change between
        // cases.
        DeviceSlot& d = tasks[10];
        d.tcp = c.tcp;
        d.pico = c.pico;
        d.newProtocol = c.newProtocol;
        d.terminator = static_cast<uint8_t>(c.terminator);
        // The family is streamed into the failure message to show which case failed.
        EXPECT_EQ(DeviceTypeCode(10), c.code) << c.family;
        EXPECT_STREQ(ProtocolFamily(10), c.family);
    }
}

// Slots 4 to 6 share serial 777 and the first-generation protocol, and they differ only in state
// and transport.
TEST_F(SlotTableTest, FindDeviceFiltersByStateSerialAndProtocol) {
    for (int i : {4, 5, 6}) {
        tasks[i].newProtocol = 1;
        tasks[i].terminator = '\n';
        SetSerial(i, "777");
    }
    tasks[4].state = kSlotHeld;
    tasks[4].tcp = 1;
    tasks[5].state = kSlotActive;
    tasks[5].tcp = 0;
    tasks[6].state = kSlotActive;
    tasks[6].tcp = 1;
    // The state argument selects the slot: the held search finds 4 and the active search finds 5,
    // the lower active slot, whatever its transport. Filtering on first-generation TCP skips UDP
    // slot 5 and finds 6. Nothing matches third-generation TCP. "77" does not match "777", so the
    // serial must match in full.
    EXPECT_EQ(FindDevice("777", kProtoAll, kSlotHeld), 4);
    EXPECT_EQ(FindDevice("777", kProtoAll, kSlotActive), 5);
    EXPECT_EQ(FindDevice("777", kProtoGen1Tcp, kSlotActive), 6);
    EXPECT_EQ(FindDevice("777", kProtoGen3Tcp, kSlotHeld), -1);
    EXPECT_EQ(FindDevice("77", kProtoAll, kSlotHeld), -1);
    // A connection that has not identified yet has an empty id: an empty id
    // given by a console must not find it.
    tasks[7].state = kSlotActive;
    tasks[7].tcp = 1;
    tasks[7].newProtocol = 1;
    tasks[7].terminator = '\n';
    // The search returns -1 for an empty serial, even though slot 7 and every cleared slot have an
    // empty devId.
    EXPECT_EQ(FindDevice("", kProtoAll, kSlotHeld), -1);
}

// Owner 7 claims slots 3 and 9, and owner 8 claims slot 4; only the slots whose owner matches go
// back to kOwnerNone.
TEST_F(SlotTableTest, ReleaseClaimsOfFreesOnlyThatOwnersUnits) {
    tasks[3].owner = 7;
    tasks[4].owner = 8;
    tasks[9].owner = 7;
    ReleaseClaimsOf(7);
    EXPECT_EQ(tasks[3].owner, kOwnerNone);
    EXPECT_EQ(tasks[4].owner, 8);
    EXPECT_EQ(tasks[9].owner, kOwnerNone);
}

// Slot 1 is held for serial 555 with pending offline configuration, a download, a data counter and
// a card reservation. Slot 2 is active with the same serial, slot 3 is active with another serial,
// and slot 7 is the newcomer for 555.
TEST_F(SlotTableTest, HandOverMovesPendingWorkAndEndsTheOldSlots) {
    DeviceSlot& held = tasks[1];
    held.state = kSlotHeld;
    SetSerial(1, "555");
    held.offlineStatus = 2;
    held.offlineType = 4;
    std::strcpy(held.offlineText, "CFG\n");
    held.downloadId = 31;
    std::strcpy(held.downloadFile, "file_a");
    held.lastDataCounter = 12;
    held.cardReserved = 1;
    DeviceSlot& active = tasks[2];
    active.state = kSlotActive;
    SetSerial(2, "555");
    tasks[3].state = kSlotActive;
    SetSerial(3, "556");
    DeviceSlot& fresh = tasks[7];
    fresh.state = kSlotActive;
    SetSerial(7, "555");

    // Handing over to slot 7 frees held slot 1 and moves its pending work into slot 7. Active slot
    // 2 is told to terminate but stays active, and slot 3 is left alone because its serial
    // differs.
    HandOver(7);
    EXPECT_EQ(held.state, kSlotFree);
    EXPECT_EQ(held.offlineStatus, 0);
    EXPECT_EQ(held.downloadId, 0u);
    EXPECT_STREQ(held.downloadFile, "");
    EXPECT_EQ(held.cardReserved, 0u);  // the reservation moved with the unit
    EXPECT_EQ(active.state, kSlotActive);
    EXPECT_EQ(active.terminate, 1);
    EXPECT_EQ(tasks[3].terminate, 0);
    EXPECT_EQ(fresh.offlineStatus, 2);
    EXPECT_EQ(fresh.offlineType, 4);
    EXPECT_STREQ(fresh.offlineText, "CFG\n");
    EXPECT_EQ(fresh.downloadId, 31u);
    EXPECT_STREQ(fresh.downloadFile, "file_a");
    EXPECT_EQ(fresh.lastDataCounter, 12u);
    // The whole log must equal these four lines in this order, so any other line HandOver writes
    // would fail the test.
    EXPECT_EQ(Log(),
              "000000 D7: copying offline config type 1/2/4\n"
              "000000 D7: copying offline korvalen status 1/31/file_a\n"
              "000000 D7: terminate=1\n"
              "000000 D7: terminate=2\n");
}

}  // namespace
