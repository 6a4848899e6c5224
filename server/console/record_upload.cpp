/*
 * Sends firmware to a unit through SendAndWaitOnce, one awaited line at a time.
 * WriteAdapterFirmCommand takes the image from the session's binary upload buffer or from a file
 * named in the arguments. It finds the unit, then sends a start record, a name record carrying the
 * size, one data record per chunk and an activation record, and stops at the first record that
 * fails or is reported. WriteFirmExCommand builds raw records from two decimal fields and a hex
 * field, and sends them joined as one text in a single wait.
 */
#include "server/console/record_upload.h"

#include <cstdlib>

#include "common/base64_writer.h"
#include "common/text_format.h"
#include "server/console/console_slot.h"
#include "server/console/firmware_frames.h"
#include "server/console/firmware_image.h"
#include "server/console/request_protocol.h"
#include "server/console/unit_masks.h"
#include "server/core/log.h"
#include "server/device/device_slot.h"
#include "server/device/slot_table.h"

namespace {

constexpr int kKindAdapterRecord = 27;  // acknowledged silently, record by record
constexpr int kKindAdapterActivate = 26;
constexpr int kKindRawRecords = 28;

void ParameterError(int session) {
    SendAnswer(session, "error\r\n", "Podane parametry sa bledne\r\n");
}

std::string CommandText(int device, const std::string& frame) {
    return EncodeLine(frame, static_cast<char>(tasks[device].terminator.load()));
}

// One record, awaited. False when the upload is to stop: the reason has been
// reported, by the request protocol or here when the line could not be sent.
bool SendRecord(int device, int session, const std::string& frame, int kind) {
    int rc = SendAndWaitOnce(device, session, CommandText(device, frame), kind);
    if (rc == kOnceNotSent) SendAnswer(session, "error\r\n", "\nBlad komunikacji\r\n");
    return rc == kOnceAnswered;
}

// A decimal field, as the console has always read them: leading digits,
// 0 when there are none; clamped so no value overflows.
int DecimalField(const std::string& text) {
    // Example: "12abc" gives 12 and "abc" gives 0; anything above 0xFFFFFF, including the LONG_MAX
    // that strtol returns on overflow, becomes 16777215.
    long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > 0xFFFFFF) return 0xFFFFFF;
    if (value < -0xFFFFFF) return -0xFFFFFF;
    return static_cast<int>(value);
}

}  // namespace

// In binary mode the whole argument is the device id, and the upload buffer holds the name
// followed by the image. In text mode the arguments are "device,name", and the file is opened by
// name only once the unit is found.
void WriteAdapterFirmCommand(int session, const std::string& args) {
    ConsoleSlot& c = consoles[session];
    bool binary = IsBinary(session);
    std::string deviceId = args;
    std::string name;
    FirmwareImage image;
    if (binary) {
        size_t offset = 0;
        size_t length = static_cast<size_t>(c.uploadLength);
        if (!SplitUploadName(c.uploadBuffer, length, name, offset) ||
            name.size() > kAdapterNameMax) {
            ParameterError(session);
            return;
        }
        // The image is the buffer's remaining length - offset bytes after the name.
        image.UseBuffer(c.uploadBuffer + offset, length - offset);
    } else {
        std::vector<std::string> fields;
        if (!SplitArguments(args, 2, fields) || fields[1].empty() ||
            fields[1].size() > kAdapterNameMax) {
            ParameterError(session);
            return;
        }
        deviceId = fields[0];
        name = fields[1];
    }
    int device = FindUnit(session, deviceId, kMaskTcpGen3, kSlotActive);
    if (device < 0) {
        SendAnswer(session, "error\r\n", "Podany identyfikator urzadzenia nie jest wlasciwy\r\n");
        return;
    }
    if (!binary && !image.OpenFile(name)) {
        SendText(session, "Blad otwarcia pliku\r\n");
        return;
    }
    // An empty image would activate nothing as new firmware; one too long
    // for 16-bit record numbers cannot be numbered.
    if (image.size() == 0 || image.size() > kAdapterImageMax) {
        ParameterError(session);
        return;
    }
    // The check above bounds the size by kAdapterImageMax, which is what lets it narrow to 32
    // bits.
    auto size = static_cast<uint32_t>(image.size());

    SendAnswer(session, "info Inicjalizuje firmware...\r\n", "Inicjalizuje firmware...\r\n");
    if (!SendRecord(device, session, AdapterStartRecord(), kKindAdapterRecord)) return;
    SendAnswer(session, "info Wysylam nazwe pliku...\r\n", "Wysylam nazwe pliku...\r\n");
    LogWrite("TelnetWriteFirm: file=%s size=%u\n", name.c_str(), size);
    if (!SendRecord(device, session, AdapterNameRecord(name, size), kKindAdapterRecord)) return;

    SendAnswer(session, "info Wysylam firmware...\r\n", "Wysylam firmware...\r\n");
    // Example: with 3 records, binary mode prints progress 33, 66 and 100. Text mode rewrites one
    // line, "- 1/3" and so on, ending with a bare carriage return.
    int records = AdapterDataRecordCount(size);
    for (int k = 0; k < records; ++k) {
        SendText(session, binary ? StringPrintf("progress %d\r\n", 100 * (k + 1) / records)
                                 : StringPrintf("- %d/%d\r", k + 1, records));
        size_t want = AdapterDataRecordBytes(k, size);
        // Each record reads its length from where the previous read stopped, so the records must
        // go out in index order.
        std::string bytes = image.Read(want);
        bytes.resize(want, '?');  // a file that shrank meanwhile reads as "?"
        LogWrite("TelnetWriteFirm: record=%d data=%s\n", k, AdapterRecordLogText(bytes).c_str());
        if (!SendRecord(device, session, AdapterDataRecord(k, bytes), kKindAdapterRecord)) return;
    }
    SendAnswer(session, "info Aktywuje firmware...\r\n", "*\r\nAktywuje firmware...\r\n");
    // SendRecord has already reported any failure of this last record, so its result is not
    // needed.
    SendRecord(device, session, AdapterActivateRecord(records), kKindAdapterActivate);
}

void WriteFirmExCommand(int session, const std::string& args) {
    std::vector<std::string> fields;
    bool complete = SplitArguments(args, 4, fields);
    size_t digits = complete ? fields[3].size() : 0;
    LogWrite("TelnetWriteFirmEx: id=%s arg=%d len=%d\n", fields[0].c_str(), complete ? 1 : 0,
             static_cast<int>(digits));
    // Fewer than two hex characters are refused before the unit is looked up.
    if (!complete || digits < 2) {
        SendText(session, "error\r\n");
        return;
    }
    int device = FindUnit(session, fields[0], kMaskTcpGen123, kSlotActive);
    if (device < 0) {
        SendText(session, "error\r\n");
        return;
    }
    // All records are encoded with the unit's terminator and concatenated, so the unit receives
    // them as one text awaited once.
    std::vector<RawRecord> records =
        RawRecords(DecimalField(fields[1]), DecimalField(fields[2]), HexPairsOrZero(fields[3]));
    std::string text;
    for (const RawRecord& r : records) {
        LogWrite("TelnetWriteFirmEx: index=%d flag=%d items=%d\n", r.index, r.flag, r.items);
        text += CommandText(device, r.frame);
    }
    LogWrite("TelnetWriteFirmEx: records=%d length=%d\n", static_cast<int>(records.size()),
             static_cast<int>(text.size()));
    // Only a send failure is answered here; busy, time-out, cancellation and a lost unit were
    // reported inside SendAndWaitOnce.
    if (SendAndWaitOnce(device, session, text, kKindRawRecords) == kOnceNotSent) {
        SendText(session, "error\r\n");
    }
}
