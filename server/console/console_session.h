#pragma once
// The operator console: the listener (worker thread #2) on TELNET_PORT and
// one session thread per client, with the login dialogue, the command loop
// and the dispatch of every command.

#include <cstdint>
#include <string>

// Thread entry of the console listener; never returns. A socket that cannot
// be set up ends the process ("Bind error #2" and so on).
void ConsoleListener();

// Reads one line from the session's client into `line`: 1 when complete; 0
// when the client closed, a read failed, RCV_TIMEOUT seconds passed without
// a byte, or the steady clock reached `deadlineNs` (0: no deadline).
int ReadConsoleLine(int session, std::string& line, int64_t deadlineNs = 0);
