/*
 * Receives unit datagrams on one socket and treats each as one line of the unit session.
 * HandleDatagram strips the terminator, decodes the identifier and frames, and finds the unit's
 * active UDP slot or allocates one. It then copies the frames into the slot's line and runs
 * ProcessDeviceLine with a pooled SQL connection. The slot table `tasks` and the `total_received`
 * counter are shared with the rest of the server. UdpDeviceServer calls UdpSilenceSweep after
 * every wait, whether or not a datagram came, so silent units time out even when no traffic
 * arrives.
 */
#include "server/device/udp_server.h"
#include "server/device/slot_store.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <mutex>
#include <string>

#include "common/text_format.h"
#include "server/core/clock.h"
#include "server/core/counters.h"
#include "server/core/fatal.h"
#include "server/core/log.h"
#include "server/core/safe_text.h"
#include "server/core/server_config.h"
#include "server/core/server_socket.h"
#include "server/core/socket_ops.h"
#include "server/device/device_session.h"
#include "server/device/device_slot.h"
#include "server/device/owner_wait.h"
#include "server/device/slot_table.h"
#include "server/device/udp_packet.h"
#include "server/store/sql_pool.h"
#include "server/store/statdata_sql.h"
#include "server/store/status_event.h"

namespace {

// At most this many bytes are received per datagram; the buffer in UdpDeviceServer has one byte
// more.
constexpr size_t kDatagramMax = 1024;

// The active UDP slot of this unit, or -1. The slot keeps as much of the
// identifier as its devId holds, so a longer identifier is compared by that
// much; compared whole it would never match and every datagram would take a
// new slot.
int FindUdpSlot(const std::string& identifier) {
    // The minus one leaves room for devId's NUL; the comparison with devId reads the slot's text
    // only up to that NUL.
    const std::string kept = identifier.substr(0, sizeof(DeviceSlot::devId) - 1);
    for (int i = 0; i < kMaxDevices; ++i) {
        DeviceSlot& d = tasks[i];
        // TCP slots and slots that are not active never match, so a UDP unit cannot take over a
        // TCP connection's slot.
        if (d.state.load() != kSlotActive || d.tcp.load() != 0) continue;
        std::lock_guard<std::mutex> lock(d.textLock);
        if (kept == d.devId) return i;
    }
    return -1;
}

void HandleDatagram(int socket, char* data, size_t length, const sockaddr_in& from) {
    // The last byte is the line's terminator (a line feed for an empty datagram).
    char terminator = '\n';
    if (length > 0) {
        terminator = data[length - 1];
        // Overwriting the terminator with NUL makes the buffer a C string for the decoder; the
        // empty case writes into the spare byte.
        data[length - 1] = '\0';
    } else {
        data[0] = '\0';
    }
    std::string address = AddressText(from);
    int port = AddressPort(from);
    std::string shown = SafeText(data);
    LogWrite("UDP: %s:%d <- %s\n", address.c_str(), port, shown.c_str());

    std::string identifier;
    std::string frames;
    // An undecodable datagram gets no slot, no answer and no count.
    if (!DecodeUdpDatagram(data, identifier, frames)) {
        LogWrite("UDP: unknown packet %s:%d %s\n", address.c_str(), port, shown.c_str());
        return;
    }
    LogWrite("UDP: %s\n", identifier.c_str());
    int64_t now = WallClockNow();
    // The size counts the whole datagram, terminator included.
    uint32_t size = static_cast<uint32_t>(length);

    int slot = FindUdpSlot(identifier);
    if (slot >= 0) {
        DeviceSlot& d = tasks[slot];
        {
            std::lock_guard<std::mutex> lock(d.textLock);
            // The slot keeps the address of the latest datagram, under textLock like the other
            // texts.
            d.peer = from;
        }
        d.lastReceive = now;
        d.bytesReceived += size;
        total_received += size;
        d.terminator = static_cast<uint8_t>(terminator);
    } else {
        slot = AllocateUdpSlot(socket, from, identifier, size, terminator, now);
        // A negative slot means no slot could be allocated; the datagram is dropped.
        if (slot < 0) {
            LogWrite("UDP: serwer overflow, reject: %s:%d %s\n", address.c_str(), port,
                     identifier.c_str());
            return;
        }
        total_received += size;
        LogWrite("UDP: Connected %s:%d %s -> D%d\n", address.c_str(), port, identifier.c_str(),
                 slot);
        HandOver(slot);
    }

    CopyText(tasks[slot].line, frames);
    SqlLease db;
    // Without a pool connection the line is left unprocessed.
    if (!db) return;
    // A negative result gives the connection back closed rather than reused.
    if (ProcessDeviceLine(slot, db) < 0) db.ReleaseClosing();
}

}  // namespace

void UdpSilenceSweep(int64_t now) {
    for (int i = 0; i < kMaxDevices; ++i) {
        DeviceSlot& d = tasks[i];
        // Only active UDP slots of units with newProtocol set are swept.
        if (d.state.load() != kSlotActive || d.tcp.load() != 0 || d.newProtocol.load() == 0)
            continue;
        unsigned long received = d.bytesReceived.load();
        unsigned long sent = d.bytesSent.load();
        if (d.terminate.load()) {
            LogWrite("D%d: Disconnected (terminate) %lu %lu\n", i, received, sent);
            StatusEvent(i, kEventConnectionEnd, static_cast<long>(received),
                        static_cast<long>(sent));
            d.state = kSlotFree;
        } else if (now - d.lastReceive.load() > static_cast<int64_t>(gConfig.rcvTimeout)) {
            LogWrite("D%d: Disconnected (timeout) %lu %lu\n", i, received, sent);
            StatusEvent(i, kEventConnectionEnd, static_cast<long>(received),
                        static_cast<long>(sent));
            d.state = kSlotHeld;
        }
        // Waiters are told after either change, once per slot that left the active state.
        if (d.state.load() != kSlotActive) NotifyOwnerReleased();
    }
}

void UdpDeviceServer() {
    // The 3 is this thread's number, as it appears in the bind error.
    UniqueFd server = OpenServerSocketOrExit(false, gConfig.devicePort, 3);
    char data[kDatagramMax + 1];
    for (;;) {
        if (SockWaitReadable(server.get(), 1000) > 0) {
            sockaddr_in from{};
            // Reading kDatagramMax leaves the buffer's last byte for HandleDatagram's NUL.
            ssize_t n = SockRecvFrom(server.get(), data, kDatagramMax, from);
            // A failed receive (an ICMP error reported on the socket) is skipped.
            if (n >= 0) HandleDatagram(server.get(), data, static_cast<size_t>(n), from);
        }
        UdpSilenceSweep(WallClockNow());
    }
}
