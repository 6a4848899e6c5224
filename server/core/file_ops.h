#pragma once
// The file system calls of the server's tachograph files and optional
// start-up files, in one place: whole-file writes, appends, renames and the
// presence check, each returning whether it worked.

#include <string>
#include <string_view>

// Creates or replaces `path` with `bytes` (binary).
bool FileReplace(const std::string& path, std::string_view bytes);
// Appends `bytes` to `path`, creating it when missing.
bool FileAppend(const std::string& path, std::string_view bytes);
// Renames `from` to `to`, replacing `to`.
bool FileRename(const std::string& from, const std::string& to);
// False only when nothing is at `path` (or a folder on the way is missing):
// an optional file the operator has not written. Any other failure of the
// look-up (no permission) counts as present, so reading it then fails loudly.
bool FilePresent(const std::string& path);
