/*
 * Turns a console write command's comma-separated arguments into a parameter-block frame for a
 * unit. BuildBlockWrite starts from a blank block (zeros for binary, 0xFF for text), reads the
 * device id and the optional offline flag, then writes one field per schema row and logs each
 * value, ending with the whole block in hex. A frame is returned only when FieldCursor reports
 * that every field was present and within its length.
 */
#include "server/console/block_writers.h"

#include "common/text_format.h"

namespace {

// Walks the ","-separated fields of an argument text. The fields are
// complete when every field taken was there, none was longer than
// kArgumentFieldMax, and the last one taken ended the text.
class FieldCursor {
  public:
    explicit FieldCursor(std::string_view args) : m_rest(args) {}

    // The next field, cut to kArgumentFieldMax; empty when the text is used up.
    std::string Next() {
        // Asking for a field after the text has run out marks the arguments bad, because there
        // were fewer fields than rows.
        if (m_ended) {
            m_bad = true;
            return std::string();
        }
        size_t comma = m_rest.find(',');
        std::string_view field = m_rest.substr(0, comma);
        // If commas remain after the last field that is taken, m_ended stays false and Complete
        // fails. So surplus fields are rejected as well as missing ones.
        if (comma == std::string_view::npos) {
            m_ended = true;
            m_rest = std::string_view();
        } else {
            m_rest.remove_prefix(comma + 1);
        }
        // An over-long field is still used, cut to length, but it makes the whole write
        // incomplete.
        if (field.size() > kArgumentFieldMax) {
            m_bad = true;
            field = field.substr(0, kArgumentFieldMax);
        }
        return std::string(field);
    }

    bool Complete() const { return m_ended && !m_bad; }

  private:
    std::string_view m_rest;
    bool m_ended = false;
    bool m_bad = false;
};

// A signed decimal number as C's atoi reads it (leading blanks, a sign,
// digits up to the first other character; 0 without digits), reduced to 32
// bits: a negative value comes out in two's complement.
uint32_t DecimalValue(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    // Negating in unsigned arithmetic gives two's complement, so "-1" becomes 0xFFFFFFFF. Digits
    // beyond 32 bits wrap without notice.
    return negative ? 0u - value : value;
}

// 0-9 and A-F; any other character counts as 0.
uint8_t HexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
    return 0;
}

void PutBinaryValue(std::string& block, const ParamDescriptor& row, const std::string& value) {
    if (row.binarySize <= 0 || row.binaryOffset < 0) return;
    size_t offset = static_cast<size_t>(row.binaryOffset);
    size_t size = static_cast<size_t>(row.binarySize);
    if (offset >= block.size()) return;
    if (size > block.size() - offset) size = block.size() - offset;
    switch (row.kind) {
        case kParamNumber: {
            uint32_t number = DecimalValue(value);
            for (size_t i = 0; i < size; ++i) {
                // The number is stored little-endian, and any bytes beyond the fourth are zero;
                // for example, 300 in a 2-byte field becomes 0x2C, 0x01.
                block[offset + i] = static_cast<char>(i < 4 ? (number >> (8 * i)) & 0xFF : 0);
            }
            break;
        }
        case kParamText: {
            // Text longer than the field is cut. Shorter text overwrites only its own length, so
            // the zero fill remains after it.
            size_t n = value.size() < size ? value.size() : size;
            block.replace(offset, n, value.data(), n);
            break;
        }
        case kParamHex:
            // Two digits make a byte, high nibble first, and each write keeps the other nibble. An
            // odd count therefore leaves the low nibble from the zero fill, so "A" becomes 0xA0.
            for (size_t i = 0; i < value.size() && i < 2 * size; ++i) {
                uint8_t nibble = HexDigit(value[i]);
                char& byte = block[offset + i / 2];
                byte = static_cast<char>(i % 2 == 0
                                             ? (static_cast<uint8_t>(byte) & 0x0F) | (nibble << 4)
                                             : (static_cast<uint8_t>(byte) & 0xF0) | nibble);
            }
            break;
    }
}

void PutTextValue(std::string& block, const ParamDescriptor& row, const std::string& value) {
    // An empty value leaves the 0xFF fill in place, and TextBlockValue reads a field that starts
    // with 0xFF as empty.
    if (value.empty() || row.textLength <= 0 || row.textOffset < 0) return;
    size_t offset = static_cast<size_t>(row.textOffset);
    size_t length = static_cast<size_t>(row.textLength);
    if (offset >= block.size()) return;
    if (length > block.size() - offset) length = block.size() - offset;
    std::string field = value.substr(0, length);
    // Shorter values are padded with NULs to the full field length, replacing the 0xFF fill.
    field.resize(length, '\0');
    block.replace(offset, length, field);
}

std::string HexLine(int session, const std::string& block) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out = StringPrintf("T%d: ", session);
    out.reserve(out.size() + 2 * block.size() + 1);
    for (char c : block) {
        uint8_t byte = static_cast<uint8_t>(c);
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0x0F];
    }
    out += '\n';
    return out;
}

}  // namespace

BlockWrite BuildBlockWrite(const BlockWriteCommand& command, int session, bool binaryMode,
                           std::string_view args) {
    BlockWrite out;
    const ParamSchema& schema = ParamSchemaOf(command.block);
    int values = command.values;
    if (values > static_cast<int>(schema.rows.size()))
        values = static_cast<int>(schema.rows.size());

    std::string block;
    if (command.binaryBlock) {
        block.assign(static_cast<size_t>(schema.binaryLength), '\0');
        if (command.firstByteOne && !block.empty()) block[0] = 1;
    } else {
        block.assign(kTextBlockSize, '\xFF');
    }

    FieldCursor fields(args);
    out.deviceId = fields.Next();
    // The offline field is read only in binary mode and only for commands that have one; exactly
    // "1" sets it.
    if (binaryMode && command.offlineFlag) out.offline = fields.Next() == "1";

    for (int i = 0; i < values; ++i) {
        const ParamDescriptor& row = schema.rows[i];
        std::string value = fields.Next();
        if (command.binaryBlock) {
            out.log.push_back(StringPrintf("T%d: %s=%s (%d,%d,%d)\n", session, row.name,
                                           value.c_str(), row.kind, row.binaryOffset,
                                           row.binarySize));
            PutBinaryValue(block, row, value);
        } else {
            out.log.push_back(StringPrintf("T%d: %s=%s (%d,%d)\n", session, row.name, value.c_str(),
                                           row.textOffset, row.textLength));
            PutTextValue(block, row, value);
        }
    }
    out.log.push_back(HexLine(session, block));

    out.ok = fields.Complete();
    if (!out.ok) {
        // An incomplete write returns its log lines but no frame and no offline flag.
        out.offline = false;
        return out;
    }
    out.frame = {static_cast<char>(command.frameId), 0};
    if (command.binaryBlock) {
        // The length is stored low byte first, so a 300-byte block gives 0x2C and then 0x01.
        out.frame += static_cast<char>(block.size() & 0xFF);
        out.frame += static_cast<char>((block.size() >> 8) & 0xFF);
    }
    out.frame += block;
    return out;
}

int BlockWriteMinState(const BlockWriteCommand& command, bool offline) {
    // Returns 1 only when the write is offline, the command takes an offline flag and does not
    // need an active unit; every other case returns 2.
    return offline && command.offlineFlag && !command.offlineNeedsActive ? 1 : 2;
}
