#pragma once
// The tachograph files the server writes into DRIVER_DIR, listed with the
// name VimkoInfo gives them (the shared walk of common/ddd_walk.h).
//
// The server names a file "YYYYMMDD_hhmmss_<serial>.ddd"; VimkoInfo's rename
// adds "_<name>" before ".ddd". The serial number says whose file it is, so
// a company's users see only their own units' files.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct TachoFile {
    std::string file;    // the name in the directory
    std::string name;    // card number and holder, or vehicle; "unknown"
    std::string serial;  // from the file name; "" when it has none
    uint64_t size = 0;
    int64_t time = 0;  // last change, seconds since 1970
    bool complete = false;
};

// The unit serial number in a file name, or "".
std::string SerialOfFileName(const std::string& file);
// A plain ".ddd" name inside the directory: no path, no hidden file.
bool IsTachoFileName(const std::string& file);

// Safe from any thread: the cache is guarded by m_lock.
class TachoDirectory {
  public:
    explicit TachoDirectory(std::string prefix) : m_prefix(std::move(prefix)) {}

    // Every ".ddd" file, newest first. A file is walked once for each size
    // and time it has.
    std::vector<TachoFile> List();
    // The bytes of one listed file; nothing when it is not there.
    std::optional<std::string> Read(const std::string& file);

  private:
    struct Cached {
        uint64_t size = 0;
        int64_t time = 0;
        std::string name;
        bool complete = false;
    };
    const std::string m_prefix;  // DRIVER_DIR, used as a path prefix
    std::mutex m_lock;
    std::map<std::string, Cached> m_cache;  // guarded by m_lock
};
