/*
 * Wraps the POSIX calls behind the server's file helpers, each reporting success as a bool or, for
 * the size, as -1. Replace and append share one open-and-write path that differs only in the flag
 * passed. The no-replace rename falls back to linking when the kernel or file system lacks the
 * flag.
 */
#include "server/core/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "common/file_mode.h"
#include "common/unique_fd.h"

namespace {

// Loops because write may take fewer bytes than asked; an interrupted call is retried, and a zero
// or failed write returns false with the file left partly written.
bool WriteAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Tachograph files carry drivers' personal data: for the server and its
// group only.
constexpr mode_t kTachoFileMode = 0640;

// Opens write-only with the caller's O_TRUNC or O_APPEND added, under kTachoFileMode, and hands
// the descriptor to UniqueFd for the whole write.
bool WriteFile(const std::string& path, std::string_view bytes, int flags) {
    UniqueFd fd(OpenWithMode(path, O_WRONLY | flags, kTachoFileMode));
    if (!fd) return false;
    return WriteAll(fd.get(), bytes);
}

}  // namespace

bool FileReplace(const std::string& path, std::string_view bytes) {
    return WriteFile(path, bytes, O_TRUNC);
}

bool FileAppend(const std::string& path, std::string_view bytes) {
    return WriteFile(path, bytes, O_APPEND);
}

bool FileRename(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool FilePresent(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0) return true;
    // Only ENOENT and ENOTDIR mean absent, so a stat failing with EACCES returns true.
    return errno != ENOENT && errno != ENOTDIR;
}

bool FileRenameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // EINVAL or ENOSYS means the flag is unsupported; any other error, such as EEXIST when `to`
    // exists, ends here with false.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a hard link fails on an existing name
    // just the same, and the old name goes once the new one is there.
    if (link(from.c_str(), to.c_str()) != 0) return false;
    // Once the link exists the call returns true, whatever the unlink returns.
    unlink(from.c_str());
    return true;
}

bool FileRemove(const std::string& path) {
    return unlink(path.c_str()) == 0;
}

int64_t FileSize(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return -1;
    return static_cast<int64_t>(info.st_size);
}

std::vector<FileAge> FilesEndingIn(const std::string& dir, std::string_view suffix) {
    std::vector<FileAge> files;
    std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir(dir.c_str()), closedir);
    if (!folder) return files;
    while (dirent* entry = readdir(folder.get())) {
        std::string_view name = entry->d_name;
        if (!name.ends_with(suffix)) continue;
        struct stat info;
        // AT_SYMLINK_NOFOLLOW makes a symlink report itself, so S_ISREG skips it; a name that
        // vanished after readdir is skipped too.
        if (fstatat(dirfd(folder.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode)) {
            continue;
        }
        files.push_back({std::string(name), static_cast<int64_t>(info.st_mtim.tv_sec)});
    }
    return files;
}
