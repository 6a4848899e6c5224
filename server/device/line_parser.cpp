/*
 * Turns one unit line into LineFrames by reading pairs of frame id and length byte from a
 * Base64Reader and handing each frame to the handler for its id. Location frames update a copy of
 * the caller's record, which is written back only when the whole line parses; every other frame
 * fills fields of LineFrames. The helpers read a frame's declared size even when they keep less,
 * so the next id is read from the right place. A frame with no handler is skipped by its length
 * byte.
 */
#include "server/device/line_parser.h"

#include <algorithm>

#include "common/base64_reader.h"
#include "common/block_frames.h"
#include "common/location_decode.h"
#include "common/text_format.h"

namespace {

// A fixed-size text field of n bytes: read all n, keep up to the first NUL.
template <size_t N>
void ReadText(Base64Reader& r, char (&field)[N], size_t n) {
    uint8_t bytes[N] = {};
    ReadBytes(r, bytes, n);
    size_t len = 0;
    while (len < n && len < N - 1 && bytes[len] != 0) ++len;
    std::copy(bytes, bytes + len, field);
    field[len] = '\0';
}

// Reads `count` bytes, keeping at most `keep` of them; the rest of an
// oversized block is consumed and dropped so the next frame still lines up.
std::string ReadBlock(Base64Reader& r, size_t count, size_t keep) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        int byte = ReadByte(r);
        if (byte < 0) break;
        if (out.size() < keep) out += static_cast<char>(byte);
    }
    return out;
}

// The bytes of a frame left after `used` of them; a length byte smaller than `used` gives 0, not a
// wrapped size.
size_t Remaining(int length, int used) {
    return length > used ? static_cast<size_t>(length - used) : 0;
}

// Field presence follows the length byte: 15 + 16 = 31 bytes always, ccid when at least 51 (31 +
// 20), vin and vrn when 81, version when 85.
void Identification(int length, Base64Reader& r, LineFrames& f) {
    f.ident = true;
    ReadText(r, f.devId, 15);
    ReadText(r, f.description, 16);
    // Cleared first, so an earlier identification frame in the same line leaves no optional field
    // behind.
    f.ccid[0] = f.vin[0] = f.vrn[0] = '\0';
    f.version = 0;
    if (length >= 51) ReadText(r, f.ccid, 20);
    if (length >= 81) {
        ReadText(r, f.vin, 17);
        ReadText(r, f.vrn, 13);
    }
    if (length >= 85) f.version = ReadLE(r, 4);
}

// Same layout without the serial number: description 16, ccid when at least 36, vin and vrn when
// 66, version when 70.
void Reidentification(int length, Base64Reader& r, LineFrames& f) {
    f.reident = true;
    ReadText(r, f.description, 16);
    f.ccid[0] = f.vin[0] = f.vrn[0] = '\0';
    f.version = 0;
    if (length >= 36) ReadText(r, f.ccid, 20);
    if (length >= 66) {
        ReadText(r, f.vin, 17);
        ReadText(r, f.vrn, 13);
    }
    if (length >= 70) f.version = ReadLE(r, 4);
}

void TextMessage(int length, Base64Reader& r, LineFrames& f) {
    f.message = true;
    ReadText(r, f.messageAddr, 16);
    ReadText(r, f.messageText, 150);
    // A length byte of 0 means the message carries no position.
    f.messageHasPosition = length != 0;
    f.messagePosition = MessagePosition();
    if (!f.messageHasPosition) return;
    MessagePosition& p = f.messagePosition;
    p.fixstat = static_cast<int32_t>(ReadLE(r, 1));
    uint32_t time = ReadLE(r, 4);
    p.time = static_cast<int32_t>(time);
    p.day = static_cast<int32_t>(ReadLE(r, 1));
    p.month = static_cast<int32_t>(ReadLE(r, 1));
    p.year = static_cast<int32_t>(ReadLE(r, 2));
    // A bad date is queued for the log; the position is still kept.
    GpsDateError error = CheckGpsDate(time, p.day, p.month, p.year);
    if (error.bad) f.dateErrors.push_back(error);
    SplitCoordinate(static_cast<int32_t>(ReadLE(r, 4)), p.latituded, p.latitudem);
    SplitCoordinate(static_cast<int32_t>(ReadLE(r, 4)), p.longituded, p.longitudem);
}

void Answer(int id, int length, Base64Reader& r, LineFrames& f) {
    AnswerFrame answer;
    answer.id = id;
    answer.length = length;
    if (IsTextBlockFrame(id)) {
        // Always 256 bytes: a block cut short by the end of the line is padded with NUL.
        answer.bytes = ReadBlock(r, 256, 256);
        answer.bytes.resize(256, '\0');
    } else if (IsBinaryBlockFrame(id)) {
        // The count is consumed in full but at most 512 bytes are kept, and the kept count leads
        // them, low byte first; a count of 600 keeps 512 and stores 0x00 0x02 before them.
        uint32_t count = ReadLE(r, 2);
        std::string data = ReadBlock(r, count, kBinaryBlockMax);
        uint32_t kept = static_cast<uint32_t>(data.size());
        answer.bytes =
            std::string{static_cast<char>(kept & 0xFF), static_cast<char>(kept >> 8)} + data;
    } else if (id == 35) {
        // Frame 35 carries 9 bytes when its length byte says at least 9, else 5.
        answer.bytes = ReadBlock(r, length >= 9 ? 9 : 5, 9);
    } else if (id == 57) {
        answer.bytes = ReadBlock(r, 5, 5);
    } else if (id == 69) {
        answer.bytes = ReadBlock(r, 4, 4);
    } else if (id == 133) {
        answer.bytes = ReadBlock(r, 8, 8);
    }
    f.answers.push_back(std::move(answer));
}

}  // namespace

LineParse ParseDeviceLine(const char* line, LineFrames& f, LocationRecord& record) {
    Base64Reader r(line);
    int id = ReadByte(r);
    if (id < 0) return LineParse::kEmpty;

    // Location frames work on a copy, so a discarded line leaves nothing behind.
    LocationRecord location = record;
    for (; id >= 0; id = ReadByte(r)) {
        int length = ReadByte(r);
        // The line ended after the id byte; the frame is handled as if its length were 0.
        if (length < 0) length = 0;
        f.frameLog += f.frameLog.empty() ? "frameid=" : " frameid=";
        AppendDecimal(f.frameLog, static_cast<long long>(id));
        f.frameLog += " framelen=";
        AppendDecimal(f.frameLog, static_cast<long long>(length));
        // Location frames do not set otherFrames, so it stays false for a line holding only
        // location frames.
        if (IsLocationFrame(id)) {
            GpsDateError error = DecodeLocationFrame(id, length, r, location);
            if (error.bad) f.dateErrors.push_back(error);
            f.location = true;
            continue;
        }
        f.otherFrames = true;
        if (IsTextBlockFrame(id) || IsBinaryBlockFrame(id)) {
            Answer(id, length, r, f);
            continue;
        }
        switch (id) {
            case 0:
                Identification(length, r, f);
                break;
            case 64:
                f.identPico = true;
                // The frame's own length byte is ignored; 51 reads serial number, description and
                // ccid, never vin, vrn or version.
                Identification(51, r, f);
                break;
            case 42:
                Reidentification(length, r, f);
                break;
            case 65:
                f.reidentPico = true;
                // Likewise 36 reads description and ccid only.
                Reidentification(36, r, f);
                break;
            case 35:
            case 57:
            case 69:
            case 133:
                Answer(id, length, r, f);
                break;
            case 37:
                f.ack = true;
                break;
            case 44:
                f.nack = true;
                break;
            case 40:
                f.ackRequest = true;
                break;
            case 160:
                f.agps = true;
                break;
            case 45:
                TextMessage(length, r, f);
                break;
            case 56:
                f.driverBlock = true;
                f.driverBlockNo = static_cast<uint8_t>(ReadLE(r, 1));
                // A fixed 256 bytes follow the block number, whatever the length byte says.
                ReadBytes(r, f.driverData, sizeof f.driverData);
                break;
            case 112:
                f.tunnelConnect = true;
                f.tunnelKind = static_cast<uint8_t>(ReadLE(r, 1));
                ReadBytes(r, f.tunnelAddress, 4);
                f.tunnelPort = static_cast<uint16_t>(ReadLE(r, 2));
                break;
            case 113:
                f.tunnelDisconnect = true;
                break;
            case 116:
                f.tunnelData = true;
                // The two-byte count, not the length byte, sizes the data; bytes past
                // kTunnelDataMax are consumed and dropped.
                f.tunnelBytes = ReadBlock(r, ReadLE(r, 2), kTunnelDataMax);
                break;
            case 129:
                f.korvNotify = true;
                f.korvStatus = static_cast<uint8_t>(ReadLE(r, 1));
                break;
            case 130:
                f.webRequest = true;
                f.webCounter = static_cast<uint16_t>(ReadLE(r, 2));
                // The text is what follows the two-byte counter, at most 256 bytes kept.
                f.webText = ReadBlock(r, Remaining(length, 2), 256);
                break;
            case 132:
                f.korvData = true;
                f.korvCounter = static_cast<uint16_t>(ReadLE(r, 2));
                f.korvBytes = ReadBlock(r, Remaining(length, 2), 256);
                break;
            case 145:
                f.tachoNotify = true;
                f.tachoNotifyKey = ReadLE(r, 4);
                f.tachoEvent = static_cast<uint16_t>(ReadLE(r, 2));
                // Key 4 + event 2 + crcc 4 = 10 bytes; only a frame with at least that length
                // carries a link, up to kTachoLinkMax bytes.
                f.tachoHasLink = length >= 10;
                f.tachoCrcc = 0;
                f.tachoLink.clear();
                if (f.tachoHasLink) {
                    f.tachoCrcc = ReadLE(r, 4);
                    f.tachoLink = ReadBlock(r, Remaining(length, 10), kTachoLinkMax);
                }
                break;
            case 146: {
                f.tachoAuth = true;
                f.tachoAuthKey = ReadLE(r, 4);
                // The count is capped before reading, so at most kTachoBlockMax bytes are consumed
                // here.
                size_t count = std::min<size_t>(ReadLE(r, 2), kTachoBlockMax);
                f.tachoAuthBytes = ReadBlock(r, count, kTachoBlockMax);
                break;
            }
            case 148: {
                f.tachoData = true;
                f.tachoDataKey = ReadLE(r, 4);
                f.tachoMode = static_cast<uint8_t>(ReadLE(r, 1));
                size_t count = std::min<size_t>(ReadLE(r, 2), kTachoBlockMax);
                f.tachoDataBytes = ReadBlock(r, count, kTachoBlockMax);
                break;
            }
            default:
                // No handler: the payload is skipped by its length byte. Without
                // one there is no telling where the next frame starts.
                if (length == 0) return LineParse::kDiscarded;
                SkipBytes(r, static_cast<size_t>(length));
                break;
        }
    }
    // Every frame handled: the location changes take effect together.
    record = location;
    return LineParse::kParsed;
}
