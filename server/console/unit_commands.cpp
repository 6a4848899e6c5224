/*
 * Console commands that act on one unit. Each parses comma-separated arguments and finds the
 * unit's slot with FindUnit, which records the slot's generation for the session. It then sends a
 * Base64 request line through SendAndWait, inserts a queue row over a pooled connection, stores
 * the line as the unit's offline configuration, or prints that stored configuration. Commands that
 * read slot fields and then act without claiming the unit check StillFound first, so nothing read
 * from a slot that another unit took is used.
 */
#include "server/console/unit_commands.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "common/base64_writer.h"
#include "common/text_format.h"
#include "server/console/block_writers.h"
#include "server/console/command_table.h"
#include "server/console/console_lease.h"
#include "server/console/console_slot.h"
#include "server/console/request_protocol.h"
#include "server/console/unit_masks.h"
#include "server/core/clock.h"
#include "server/core/log.h"
#include "server/device/device_slot.h"
#include "server/device/queue_sender.h"
#include "server/device/slot_store.h"
#include "server/device/slot_table.h"
#include "server/store/korvalen_store.h"
#include "server/store/message_store.h"

namespace {

// WriteTermCommand cuts the address and the message to these lengths rather than refusing longer
// ones.
constexpr size_t kTermAddrMax = 16;
constexpr size_t kTermMsgMax = 150;

void ParameterError(int session) {
    SendAnswer(session, "error\r\n", "Podane parametry sa bledne\r\n");
}

void UnknownDevice(int session) {
    SendAnswer(session, "error\r\n", "Podany identyfikator urzadzenia nie jest wlasciwy\r\n");
}

// The request line for unit `device`: the frame in Base64 with its terminator.
std::string CommandText(int device, const std::string& frame) {
    return EncodeLine(frame, static_cast<char>(tasks[device].terminator.load()));
}

bool StartsWithDigit(const std::string& text) {
    return !text.empty() && std::isdigit(static_cast<unsigned char>(text[0]));
}

// Splits argument text at ",": exactly `count` fields, none longer than
// kArgumentFieldMax characters. False otherwise.
bool SplitFields(const std::string& args, size_t count, std::vector<std::string>& fields) {
    // Example: "12,,7" gives "12", "" and "7"; an empty text gives one empty field, and a trailing
    // comma adds an empty last field.
    fields.clear();
    size_t start = 0;
    for (;;) {
        size_t comma = args.find(',', start);
        std::string field =
            args.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (field.size() > kArgumentFieldMax) return false;
        fields.push_back(field);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return fields.size() == count;
}

// False, with the unknown-device answer, when the unit found has left its
// slot since: what was read from the slot may be another unit's.
bool StillFound(int session, int device) {
    if (SameUnit(session, device)) return true;
    UnknownDevice(session);
    return false;
}

}  // namespace

// ---- reads ----------------------------------------------------------------

void UnitReadCommand(const ConsoleCommand& row, int session, const std::string& args) {
    // The row must describe a read: value() throws std::bad_optional_access when it does not.
    const ReadCommand& read = row.read.value();
    int device = FindUnit(session, args, read.deviceMask, kSlotActive);
    if (device < 0) {
        UnknownDevice(session);
        return;
    }
    int frame = read.frame;
    // A zero frame in the row means that variant does not exist. The pico frame is chosen before
    // the one for units whose terminator is ';'.
    if (read.picoFrame != 0 && tasks[device].pico.load()) {
        frame = read.picoFrame;
    } else if (read.gen3Frame != 0 && tasks[device].terminator.load() == ';') {
        frame = read.gen3Frame;
    }
    // The request is two bytes: the chosen code followed by a zero.
    SendAndWait(device, session, CommandText(device, std::string{static_cast<char>(frame), 0}),
                read.requestKind);
}

// ---- recovery, distance ---------------------------------------------------

namespace {

// "device,number": the unit and the number, or -1 after a parameter error.
int DeviceAndNumber(int session, const std::string& args, unsigned long long& value) {
    std::vector<std::string> fields;
    if (!SplitFields(args, 2, fields) || !StartsWithDigit(fields[1])) {
        ParameterError(session);
        return -1;
    }
    // The field must start with a digit, so signs are refused. strtoull reads the leading digits
    // and saturates at ULLONG_MAX on overflow.
    value = std::strtoull(fields[1].c_str(), nullptr, 10);
    int device = FindUnit(session, fields[0], kMaskAll, kSlotActive);
    if (device < 0) UnknownDevice(session);
    return device;
}

}  // namespace

void RecoveryCommand(int session, const std::string& args) {
    unsigned long long count = 0;
    int device = DeviceAndNumber(session, args, count);
    if (device < 0) return;
    // Only the low 16 bits of count are sent, low byte first; for example, 300 becomes 0x2C, 0x01.
    std::string frame{0x2E, 0, static_cast<char>(count & 0xFF),
                      static_cast<char>((count >> 8) & 0xFF)};
    SendAndWait(device, session, CommandText(device, frame), 7);
}

void DistanceCommand(int session, const std::string& args) {
    unsigned long long value = 0;
    int device = DeviceAndNumber(session, args, value);
    if (device < 0) return;
    std::string frame{0x2F, 0};
    // Four bytes, least significant first, with higher bits dropped; for example, 70000 becomes
    // 0x70, 0x11, 0x01, 0x00.
    for (int i = 0; i < 4; ++i) frame += static_cast<char>((value >> (8 * i)) & 0xFF);
    SendAndWait(device, session, CommandText(device, frame), 8);
}

// ---- queued work: messages and download requests ---------------------------

namespace {

void QueueResult(int session, bool ok) {
    if (ok) {
        SendAnswer(session, "done\r\n", "OK\r\n");
        // Senders are woken only when a row was inserted.
        WakeQueueSenders();
    } else {
        SendAnswer(session, "error\r\n", "Blad\r\n");
    }
}

// Inserts a queue row with a pooled connection and reports the result; the
// senders deliver it.
template <typename Insert>
void Queue(int session, Insert insert) {
    ConsoleLease db(session);
    if (!db) {
        QueueResult(session, false);
        return;
    }
    // A negative result closes the connection instead of pooling it. Zero reports success, and a
    // positive result reports an error but keeps the connection.
    int rc = insert(db.connection());
    if (rc < 0) {
        db.ReleaseClosing();
    } else {
        db.Release();
    }
    QueueResult(session, rc == 0);
}

}  // namespace

void WriteTermCommand(int session, const std::string& args) {
    std::vector<std::string> fields;
    if (!SplitFields(args, 3, fields) || fields[2].empty()) {
        ParameterError(session);
        return;
    }
    int device = FindUnit(session, fields[0], kMaskTcpGen123, kSlotActive);
    if (device < 0) {
        UnknownDevice(session);
        return;
    }
    // Every field is already bounded by kArgumentFieldMax in SplitFields; these cuts shorten it
    // further.
    std::string addr = fields[1].substr(0, kTermAddrMax);
    std::string msg = fields[2].substr(0, kTermMsgMax);
    uint32_t unitId = tasks[device].dbId.load();
    UnitRef unit = UnitOf(device);
    // dbId and UnitOf are read before this check, so it confirms that both belong to the unit that
    // was found.
    if (!StillFound(session, device)) return;
    Queue(session, [&](MYSQL* db) { return writetooutbox(unit, db, unitId, addr, msg); });
}

void KorvalenCommand(int session, const std::string& args) {
    std::vector<std::string> fields;
    if (!SplitFields(args, 2, fields) || !StartsWithDigit(fields[1])) {
        ParameterError(session);
        return;
    }
    int device = FindUnit(session, fields[0], kMaskTcpGen23, kSlotActive);
    if (device < 0) {
        UnknownDevice(session);
        return;
    }
    // Only the leading digits count; the field is known to start with one.
    int code = std::atoi(fields[1].c_str());
    uint32_t unitId = tasks[device].dbId.load();
    UnitRef unit = UnitOf(device);
    if (!StillFound(session, device)) return;
    Queue(session, [&](MYSQL* db) { return writetokorvalen(unit, db, unitId, code); });
}

// ---- block writes ---------------------------------------------------------

// A write of a parameter block: checked, then sent at once or stored as the
// unit's offline configuration.
void UnitBlockWriteCommand(const ConsoleCommand& row, int session, const std::string& args) {
    const BlockWriteCommand& command = row.write.value();
    BlockWrite write = BuildBlockWrite(command, session, IsBinary(session), args);
    // The builder's log lines are written even when the arguments are refused.
    for (const std::string& entry : write.log) LogWrite("%s", entry.c_str());
    if (!write.ok) {
        ParameterError(session);
        return;
    }
    // BlockWriteMinState decides which slot states are acceptable, by whether the write is
    // offline.
    int device = FindUnit(session, write.deviceId, command.deviceMask,
                          BlockWriteMinState(command, write.offline));
    if (device < 0) {
        UnknownDevice(session);
        return;
    }
    std::string text = CommandText(device, write.frame);
    // An online write claims the unit and waits for its answer. An offline one stores the same
    // encoded line without contacting the unit.
    if (!write.offline) {
        SendAndWait(device, session, text, command.requestKind);
        return;
    }
    if (!StillFound(session, device)) return;
    StoreOfflineConfig(device, text, command.offlineType);
    SendText(session, "done\r\n");
}

// ---- the stored offline configuration ----------------------------------

void ReadOfflineCommand(int session, const std::string& args) {
    int device = FindUnit(session, args, kMaskGen123, kSlotHeld);
    if (device < 0) {
        SendText(session, "error\r\n");
        return;
    }
    DeviceSlot& d = tasks[device];
    int status = d.offlineStatus.load();
    // A status of 0 is answered with the zero alone, without type or time.
    if (status == 0) {
        SendText(session, "answer 0\r\ndone\r\n");
        return;
    }
    std::tm time;
    {
        // offlineTime is a plain struct, so it is copied under the slot's textLock and its fields
        // come from one locked moment.
        std::lock_guard<std::mutex> lock(d.textLock);
        time = d.offlineTime;
    }
    // std::tm counts years from 1900 and months from 0; for example, tm_year 124 with tm_mon 0
    // prints 2024-01.
    SendText(session, StringPrintf("answer %d,%d,%02d:%02d:%02d,%04d-%02d-%02d\r\ndone\r\n", status,
                                   d.offlineType.load(), time.tm_hour, time.tm_min, time.tm_sec,
                                   time.tm_year + 1900, time.tm_mon + 1, time.tm_mday));
}
