/*
 * Lists the tachograph files in one directory and reads one of them by name. List scans the
 * directory and keeps regular files whose names pass IsTachoFileName. For each one it takes the
 * shown name and completeness from WalkDdd, reusing the cached result while the file's size and
 * modification time still match. The cache is then replaced by this listing under m_lock, so
 * entries for vanished files drop out, and the result is sorted newest first. Read applies the
 * same name check before putting the directory prefix in front of the name.
 */
#include "web/tacho_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/ddd_walk.h"

namespace {

// Files larger than this are never read, so List leaves them out of the listing instead of walking
// them.
constexpr uint64_t kLargestFile = 64 * 1024 * 1024;  // a tachograph file is far smaller

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::optional<std::string> ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Example: "a_b_12345_x.ddd" has its first '_' at 1 and its second at 3, and the serial runs to
// the next '_' or '.', giving "12345". A name with fewer than two underscores gives "".
std::string SerialOfFileName(const std::string& file) {
    // date "_" time "_" serial ["_" name] ".ddd"
    size_t first = file.find('_');
    if (first == std::string::npos) return "";
    size_t second = file.find('_', first + 1);
    if (second == std::string::npos) return "";
    size_t end = file.find_first_of("_.", second + 1);
    if (end == std::string::npos) end = file.size();
    return file.substr(second + 1, end - second - 1);
}

// size() > 4 rejects a bare ".ddd". The slash and NUL checks keep the name to a single directory
// entry, and the leading-dot check excludes hidden files.
bool IsTachoFileName(const std::string& file) {
    return EndsWith(file, ".ddd") && file.size() > 4 && file[0] != '.' &&
           file.find('/') == std::string::npos && file.find('\0') == std::string::npos;
}

std::vector<TachoFile> TachoDirectory::List() {
    namespace fs = std::filesystem;
    std::vector<TachoFile> files;
    // DRIVER_DIR is a prefix: "driver/" is a directory, "" the working one.
    std::string directory = m_prefix.empty() ? "." : m_prefix;
    std::error_code error;
    // The error_code form turns a missing or unreadable directory into an empty listing instead of
    // an exception.
    fs::directory_iterator it(directory, error);
    if (error) return files;
    std::map<std::string, Cached> seen;
    for (const fs::directory_entry& entry : it) {
        std::string file = entry.path().filename().string();
        if (!IsTachoFileName(file)) continue;
        struct stat status {};
        // stat follows symbolic links, so a link to a regular file is listed, while directories
        // and other special entries are skipped.
        if (stat(entry.path().c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        TachoFile listed;
        listed.file = file;
        listed.serial = SerialOfFileName(file);
        listed.size = static_cast<uint64_t>(status.st_size);
        listed.time = status.st_mtime;
        Cached cached;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            auto found = m_cache.find(file);
            if (found != m_cache.end() && found->second.size == listed.size &&
                found->second.time == listed.time)
                cached = found->second;
        }
        // An empty name means the cache had no entry with this size and time, so the file is
        // walked again.
        if (cached.name.empty()) {
            std::optional<std::string> bytes;
            if (listed.size <= kLargestFile) bytes = ReadWhole(entry.path().string());
            // A file that cannot be opened or is larger than kLargestFile is left out of both the
            // listing and the new cache.
            if (!bytes) continue;
            DddWalk walk = WalkDdd(*bytes);
            cached = Cached{listed.size, listed.time, ShownName(walk), walk.complete};
        }
        listed.name = cached.name;
        listed.complete = cached.complete;
        // seen holds only the files listed this time and becomes the whole cache below.
        seen[file] = cached;
        files.push_back(std::move(listed));
    }
    {
        // Files that are gone leave the cache with this listing.
        std::lock_guard<std::mutex> hold(m_lock);
        m_cache = std::move(seen);
    }
    // Files with the same time are ordered by name, so the order does not change between calls.
    std::sort(files.begin(), files.end(), [](const TachoFile& a, const TachoFile& b) {
        return a.time != b.time ? a.time > b.time : a.file < b.file;
    });
    return files;
}

std::optional<std::string> TachoDirectory::Read(const std::string& file) {
    if (!IsTachoFileName(file)) return std::nullopt;
    // The prefix is joined by plain concatenation, so a directory prefix must carry its own
    // trailing slash.
    return ReadWhole(m_prefix + file);
}
