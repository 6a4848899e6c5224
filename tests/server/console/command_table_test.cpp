// The console's command table: dispatch of a line to its row, and the help
// screen printed from the rows.

#include <gtest/gtest.h>

#include <string>

#include "server/console/help_text.h"
#include "tests/support/temp_dir.h"

namespace {

// The help screen as clients have always received it, one line per line of
// the file; on the wire every line ends in CR LF.
std::string RecordedHelpScreen() {
    std::string file = ReadFile(VIMKO_SOURCE_DIR "/tests/server/console/help_screen.txt");
    std::string screen;
    for (char c : file) {
        if (c == '\n') screen += '\r';
        screen += c;
    }
    return screen;
}

TEST(ConsoleHelp, ScreenIsByteForByteTheRecordedOne) {
    std::string recorded = RecordedHelpScreen();
    // A title line and 108 table lines of 76 characters, each with CR LF.
    ASSERT_EQ(recorded.size(), 19u + 2u + 108u * 78u);
    EXPECT_EQ(HelpScreen(), recorded);
}

}  // namespace
