/*
 * Checks that two entries are written in order to a new log file, each with a time prefix, and
 * that the file is created with mode 0640.
 */
#include "web/web_log.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

TEST(WebLog, EntriesAreAppendedAndANewFileIsReadableByOwnerAndGroupOnly) {
    TempDir dir;
    // With umask 0 nothing is masked, so the 0640 checked below is the mode the log itself asks
    // for.
    ScopedUmask umask(0);
    WebLogOpen(dir.File("web.log"));
    WebLog("USER: added demo (dispatcher)");
    WebLog("HTTP: 200 /api/units");
    EXPECT_EQ(FileMode(dir.File("web.log")), 0640);
    std::string log = ReadFile(dir.File("web.log"));
    // "hhmmss " before each entry, a line end after it.
    ASSERT_EQ(log.size(), 37u + 28u) << log;
    // Offset 6 skips the six time digits; the first entry is 7 + 29 + 1 = 37 bytes and the second
    // 7 + 20 + 1 = 28.
    EXPECT_EQ(log.substr(6, 31), " USER: added demo (dispatcher)\n");
    EXPECT_EQ(log.substr(37 + 6), " HTTP: 200 /api/units\n");
    WebLogOpen("");
}

}  // namespace
