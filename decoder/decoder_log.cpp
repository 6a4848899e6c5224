/*
 * Appends counter-prefixed messages to the decoder's log file. Tick is called once per step: it
 * bumps the counter, and every kLogTimeEntryTicks calls it writes a UTC time entry and resets the
 * counter to 0. Append opens the file for each write, so a log that was removed or rotated
 * reappears with mode 0640.
 */
#include "decoder/decoder_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>

#include "common/file_mode.h"
#include "common/unique_fd.h"

namespace {

constexpr mode_t kDecoderLogMode = 0640;

}  // namespace

void DecoderLog::Write(const char* format, ...) {
    // Zero-padded to five digits; a counter of 42 gives "+00042 ".
    std::string text = StringPrintf("+%05u ", m_counter);
    va_list args;
    va_start(args, format);
    text += StringPrintfV(format, args);
    va_end(args);
    Append(text);
}

void DecoderLog::WriteEntries(const std::vector<std::string>& messages) {
    if (messages.empty()) return;
    // All messages share one prefix and one Append, so they land together.
    std::string prefix = StringPrintf("+%05u ", m_counter);
    std::string text;
    for (const std::string& message : messages) text += prefix + message;
    Append(text);
}

void DecoderLog::Tick(const std::tm& utc) {
    if (m_ticksToTimeEntry > 0) {
        --m_ticksToTimeEntry;
        ++m_counter;
        return;
    }
    // With kLogTimeEntryTicks 10: a time entry at +00000, then nine ticks counting 1..9, then the
    // next time entry.
    m_ticksToTimeEntry = kLogTimeEntryTicks - 1;
    m_counter = 0;
    Write("%02d:%02d:%02d %04d-%02d-%02d\n", utc.tm_hour, utc.tm_min, utc.tm_sec,
          utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
}

void DecoderLog::Append(const std::string& text) {
    UniqueFd file(OpenWithMode(m_path, O_WRONLY | O_APPEND, kDecoderLogMode));
    // If the file cannot be opened, the text is dropped.
    if (!file) return;
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(file.get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A zero or failed write abandons whatever text remains.
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}
