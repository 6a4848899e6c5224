/*
 * Copies outside text byte for byte, replacing control bytes with kControlStandIn and, in field
 * mode, commas with kCommaStandIn. The four public calls differ only in returning a new string or
 * appending to one, and in whether commas are replaced.
 */
#include "server/core/safe_text.h"

namespace {

bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// True when the bytes at `i` are the UTF-8 form of a C1 control.
bool IsUtf8C1(std::string_view text, size_t i) {
    return static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size() &&
           static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
           static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

void Append(std::string& out, std::string_view text, bool field) {
    out.reserve(out.size() + text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Tested first: for C2 9B both bytes become '?' and ++i skips the second, so the output
        // stays as long as the input. A C2 as the very last byte is kept.
        if (IsUtf8C1(text, i)) {
            out += kControlStandIn;
            out += kControlStandIn;
            ++i;
        } else if (IsControl(c)) {
            out += kControlStandIn;
        } else if (field && c == ',') {
            out += kCommaStandIn;
        } else {
            out += static_cast<char>(c);
        }
    }
}

}  // namespace

std::string SafeText(std::string_view text) {
    std::string out;
    Append(out, text, false);
    return out;
}

std::string SafeAnswerField(std::string_view text) {
    std::string out;
    Append(out, text, true);
    return out;
}

void AppendSafeText(std::string& out, std::string_view text) {
    Append(out, text, false);
}

void AppendSafeAnswerField(std::string& out, std::string_view text) {
    Append(out, text, true);
}
