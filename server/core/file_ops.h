#pragma once
// The file system calls of the server's tachograph files and optional
// start-up files, in one place: whole-file writes, appends, renames and the
// presence check, each returning whether it worked.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Files are created 0640 whatever the umask: tachograph files carry
// drivers' personal data and are for the server and its group only.

// Creates or replaces `path` with `bytes` (binary).
bool FileReplace(const std::string& path, std::string_view bytes);
// Appends `bytes` to `path`, creating it when missing.
bool FileAppend(const std::string& path, std::string_view bytes);
// Renames `from` to `to`, replacing `to`.
bool FileRename(const std::string& from, const std::string& to);
// Renames `from` to `to` only if nothing is at `to`; false (and `from`
// left alone) when something is.
bool FileRenameNoReplace(const std::string& from, const std::string& to);
// Removes `path`; false when it could not be removed (or was not there).
bool FileRemove(const std::string& path);
// The size of `path` in bytes, or -1 when nothing is there.
int64_t FileSize(const std::string& path);

struct FileAge {
    std::string name;      // inside the folder, without it
    int64_t modified = 0;  // seconds since 1970
};
// The regular files of folder `dir` whose names end in `suffix`, with the
// time they were last written; empty when the folder cannot be read.
std::vector<FileAge> FilesEndingIn(const std::string& dir, std::string_view suffix);
// False only when nothing is at `path` (or a folder on the way is missing):
// an optional file the operator has not written. Any other failure of the
// look-up (no permission) counts as present, so reading it then fails loudly.
bool FilePresent(const std::string& path);
