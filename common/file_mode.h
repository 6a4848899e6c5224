#pragma once
// Files that hold what others on the machine must not read (logs with
// tunnel payloads, card data and operators' SQL; tachograph downloads): they
// are created with the mode the program names, whatever the process umask.
// open(2) alone cannot promise that: the umask takes bits away from the
// mode given, and a umask of 0 would leave a 0644 request world-readable.

#include <sys/types.h>

#include <string>

// Opens `path` with `flags` (O_WRONLY, O_APPEND, O_TRUNC...; O_CREAT and
// O_CLOEXEC are added, O_EXCL is ignored), creating it when it is missing.
// A file this call creates gets exactly `mode` (a umask that took bits away
// is undone, one that let more through cannot have); an existing file keeps
// its mode and owner, which are the operator's. Returns the descriptor, or
// -1 with errno set.
int OpenWithMode(const std::string& path, int flags, mode_t mode);
