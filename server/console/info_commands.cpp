#include "server/console/info_commands.h"

#include <cstdio>
#include <mutex>
#include <string_view>
#include <vector>

#include "server/console/console_slot.h"
#include "server/console/help_text.h"
#include "server/console/info_text.h"
#include "server/core/log.h"
#include "server/core/server_config.h"
#include "server/core/socket_ops.h"
#include "server/device/device_slot.h"
#include "server/device/slot_table.h"

namespace {

std::vector<DeviceListRow> DeviceRows() {
    std::vector<DeviceListRow> rows;
    for (int i = 0; i < kMaxDevices; ++i) {
        DeviceSlot& d = tasks[i];
        uint8_t state = d.state.load();
        if (state == kSlotFree) continue;
        DeviceListRow row;
        row.index = i;
        row.state = state;
        row.tcp = d.tcp.load() != 0;
        row.typeCode = DeviceTypeCode(i);
        // The text list names a unit with an unknown terminator as the third family.
        const char* family = ProtocolFamily(i);
        row.protocol = *family != '\0' ? family : "S-3";
        row.loginTime = d.loginTime;
        row.received = d.bytesReceived.load();
        row.sent = d.bytesSent.load();
        row.offlineStatus = d.offlineStatus.load();
        {
            std::lock_guard<std::mutex> lock(d.textLock);
            row.devId = d.devId;
            row.description = d.description;
            row.address = AddressText(d.peer);
            row.port = AddressPort(d.peer);
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<ConsoleListRow> ConsoleRows() {
    std::vector<ConsoleListRow> rows;
    for (int i = 0; i < kMaxConsoles; ++i) {
        ConsoleSlot& c = consoles[i];
        if (!c.inUse.load()) continue;
        ConsoleListRow row;
        row.index = i;
        row.binary = c.binaryMode.load() != 0;
        {
            std::lock_guard<std::mutex> lock(c.textLock);
            row.user = c.userName;
            row.address = AddressText(c.peer);
            row.port = AddressPort(c.peer);
        }
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

void HelpCommand(int session) {
    SendText(session, HelpScreen());
}

void ListCommand(int session) {
    std::vector<DeviceListRow> devices = DeviceRows();
    SendText(session, IsBinary(session) ? FormatListBinary(devices)
                                        : FormatListText(devices, ConsoleRows()));
}

namespace {

// Output is sent in pieces of about this size, so memory stays bounded
// whatever the size of the log.
constexpr size_t kSendChunk = 64 * 1024;

// Calls `chunk` with the file's bytes in order; false when it cannot be opened.
template <typename OnChunk>
bool ReadFileChunks(const std::string& path, OnChunk&& chunk) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    std::vector<char> buffer(kSendChunk);
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
        chunk(std::string_view(buffer.data(), n));
    }
    std::fclose(file);
    return true;
}

void Flush(int session, std::string& out, size_t atLeast) {
    if (out.size() >= atLeast && !out.empty()) {
        SendText(session, out);
        out.clear();
    }
}

}  // namespace

void ReadLogCommand(int session) {
    // Two passes over the file, as a reader that counts and rewinds does:
    // the pieces are counted, then the last MAX_LOG of them are sent.
    LogFlush();  // the tail includes every entry made so far
    std::string out;
    bool opened = StreamLogTail(
        [&](auto&& bytes) { return ReadFileChunks(gConfig.logFile, bytes); }, gConfig.maxLog,
        [&](const std::string& text) {
            out += text;
            Flush(session, out, kSendChunk);
        });
    if (!opened) {
        SendText(session, "Blad otwarcia pliku\r\n");
        return;
    }
    Flush(session, out, 0);
}

void ClearLogCommand(int session) {
    LogFlush();  // gathered entries belong to the file being deleted
    std::remove(gConfig.logFile.c_str());
    SendText(session, "OK\r\n");
}
