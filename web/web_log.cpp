#include "web/web_log.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace {

std::mutex g_lock;
std::string g_path;  // guarded by g_lock

}  // namespace

void WebLogOpen(const std::string& path) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_path = path;
}

void WebLog(const std::string& text) {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_path.empty()) return;
    std::FILE* file = std::fopen(g_path.c_str(), "a");
    if (file == nullptr) return;
    std::fprintf(file, "%02d%02d%02d %s\n", utc.tm_hour, utc.tm_min, utc.tm_sec, text.c_str());
    std::fclose(file);
}
