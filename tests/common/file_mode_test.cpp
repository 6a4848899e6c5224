/*
 * Checks that OpenWithMode creates a missing file even though the flags passed here never include
 * O_CREAT, and that a created file gets exactly the requested mode whatever the umask. It also
 * checks that an existing file keeps its own mode while O_APPEND or O_TRUNC decide what happens to
 * its content. The descriptor carries close-on-exec, a missing folder fails with ENOENT, and a
 * dangling link fails. WriteThrough is the one write path the first two tests share.
 */
#include "common/file_mode.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "common/unique_fd.h"
#include "tests/support/temp_dir.h"

namespace {

// Writes `text` through a descriptor OpenWithMode gave.
bool WriteThrough(const std::string& path, int flags, mode_t mode, const std::string& text) {
    // UniqueFd closes the descriptor when the helper returns; a -1 from OpenWithMode makes it test
    // false.
    UniqueFd fd(OpenWithMode(path, flags, mode));
    if (!fd) return false;
    // A short write counts as a failure, so a true result means every byte of `text` landed.
    return ::write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

TEST(FileMode, NewFileGetsExactlyTheModeWhateverTheUmask) {
    TempDir dir;
    // The masks run from none to every bit: with 0777 a mode set only through open would end as
    // 0000, so 0640 surviving shows the mode is applied regardless of the umask.
    for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}, mode_t{0777}}) {
        ScopedUmask umask(mask);
        std::string path = dir.File("new-" + std::to_string(mask));
        ASSERT_TRUE(WriteThrough(path, O_WRONLY | O_APPEND, 0640, "a\n")) << mask;
        EXPECT_EQ(FileMode(path), 0640) << "umask " << std::oct << mask;
        std::string secret = dir.File("secret-" + std::to_string(mask));
        ASSERT_TRUE(WriteThrough(secret, O_WRONLY | O_TRUNC, 0600, "b")) << mask;
        EXPECT_EQ(FileMode(secret), 0600) << "umask " << std::oct << mask;
    }
}

TEST(FileMode, ExistingFileKeepsItsModeAndIsAppendedOrReplaced) {
    TempDir dir;
    ScopedUmask umask(0);
    std::string path = dir.File("kept");
    WriteFile(path, "one\n");
    // 0604 differs from both requested modes, so an unchanged 0604 afterwards shows neither open
    // rewrote the mode.
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
    ASSERT_TRUE(WriteThrough(path, O_WRONLY | O_APPEND, 0640, "two\n"));
    EXPECT_EQ(ReadFile(path), "one\ntwo\n");
    EXPECT_EQ(FileMode(path), 0604);
    ASSERT_TRUE(WriteThrough(path, O_WRONLY | O_TRUNC, 0600, "three\n"));
    EXPECT_EQ(ReadFile(path), "three\n");
    EXPECT_EQ(FileMode(path), 0604);
}

TEST(FileMode, DescriptorIsClosedOnExecAndAMissingFolderFails) {
    TempDir dir;
    UniqueFd fd(OpenWithMode(dir.File("log"), O_WRONLY | O_APPEND, 0640));
    ASSERT_TRUE(fd);
    EXPECT_NE(::fcntl(fd.get(), F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(OpenWithMode(dir.File("missing/log"), O_WRONLY | O_APPEND, 0640), -1);
    // errno is read straight after the failing call, before anything else can overwrite it.
    EXPECT_EQ(errno, ENOENT);
    // A dangling symbolic link neither creates its target nor loops.
    ASSERT_EQ(::symlink(dir.File("missing/target").c_str(), dir.File("link").c_str()), 0);
    EXPECT_EQ(OpenWithMode(dir.File("link"), O_WRONLY | O_APPEND, 0640), -1);
}

}  // namespace
