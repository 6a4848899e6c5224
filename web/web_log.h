#pragma once
// VimkoWeb's log: one line per entry, "hhmmss " (UTC) and the text, opened,
// appended and closed per entry like the server's, so rotation needs no
// signal. A file it creates is 0640 whatever the umask. Safe from any
// thread (one lock around the append).

#include <string>

void WebLogOpen(const std::string& path);
void WebLog(const std::string& text);
