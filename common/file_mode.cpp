#include "common/file_mode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

int OpenRetrying(const char* path, int flags, mode_t mode) {
    for (;;) {
        int fd = ::open(path, flags, mode);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

}  // namespace

int OpenWithMode(const std::string& path, int flags, mode_t mode) {
    int base = (flags & ~(O_CREAT | O_EXCL)) | O_CLOEXEC;
    // Creating exclusively tells a file made now from one that was there:
    // only a new file's mode is set. When the file appears or goes away
    // between the two attempts (another writer, a rotation), try again; a
    // dangling symbolic link at the path keeps failing both ways, so the
    // attempts are counted.
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fd = OpenRetrying(path.c_str(), base | O_CREAT | O_EXCL, mode);
        if (fd >= 0) {
            // The umask can only have taken bits away: where fchmod fails
            // (a file system without modes) the file is stricter, not looser.
            (void)::fchmod(fd, mode);
            return fd;
        }
        if (errno != EEXIST) return -1;
        fd = OpenRetrying(path.c_str(), base, 0);
        if (fd >= 0 || errno != ENOENT) return fd;
    }
    errno = ENOENT;
    return -1;
}
