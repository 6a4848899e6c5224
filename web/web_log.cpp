/*
 * Appends UTC-stamped lines to the file that WebLogOpen named, reopening it for each entry under
 * one mutex so that concurrent entries never interleave. Until a non-empty path is set, or when
 * the open fails, entries are dropped without notice.
 */
#include "web/web_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>

#include "common/file_mode.h"
#include "common/text_format.h"
#include "common/unique_fd.h"

namespace {

// Request paths and user names: not for everyone on the machine.
constexpr mode_t kWebLogMode = 0640;

std::mutex g_lock;
std::string g_path;  // guarded by g_lock

}  // namespace

void WebLogOpen(const std::string& path) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_path = path;
}

void WebLog(const std::string& text) {
    // The clock is read before the lock is taken, so the stamp is the time of the call, not the
    // time the lock was won.
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_path.empty()) return;
    UniqueFd file(OpenWithMode(g_path, O_WRONLY | O_APPEND, kWebLogMode));
    if (!file) return;
    std::string entry = StringPrintf("%02d%02d%02d ", utc.tm_hour, utc.tm_min, utc.tm_sec);
    entry += text;
    entry += '\n';
    size_t done = 0;
    // Loops over short writes and retries on EINTR. Any other error, or a write of zero bytes,
    // drops the rest of the entry.
    while (done < entry.size()) {
        ssize_t n = ::write(file.get(), entry.data() + done, entry.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}
