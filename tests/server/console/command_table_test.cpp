// The console's command table: every row reached by its own word, its
// handler and block agreeing, and the help screen printed from the rows.

#include "server/console/command_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/param_blocks.h"
#include "server/console/help_text.h"
#include "server/console/unit_commands.h"
#include "tests/support/temp_dir.h"

namespace {

// Yields the word of the row the dispatcher matched, or an empty string when it matched none
// (kEmpty, kUnknown), so expected words can be compared as plain strings.
std::string WordOf(const ConsoleDispatch& d) {
    return d.command != nullptr ? d.command->word : "";
}

// ---- dispatch -------------------------------------------------------------

TEST(ConsoleDispatch, ExactWordsPrefixCommandsAndTheRest) {
    // Each case gives an input line, the kind expected, the matched row's word ("" for none) and
    // the argument text. Only the single separating space is dropped: "select  1" keeps " 1". A
    // prefix word followed by anything but a space is kMissingArgs: "readcfgx 1" and "writecfg4 a"
    // both land on the longest word that begins them. "List" fails because matching is
    // case-sensitive.
    const struct {
        const char* line;
        ConsoleDispatch::Kind kind;
        const char* word;
        const char* args;
    } cases[] = {
        {"exit", ConsoleDispatch::kExact, "exit", ""},
        {"list", ConsoleDispatch::kExact, "list", ""},
        {"help me", ConsoleDispatch::kUnknown, "", ""},
        {"List", ConsoleDispatch::kUnknown, "", ""},
        {"", ConsoleDispatch::kEmpty, "", ""},
        {"readcfg 123", ConsoleDispatch::kPrefix, "readcfg", "123"},
        {"readcfg 1,2 3", ConsoleDispatch::kPrefix, "readcfg", "1,2 3"},
        {"readcfg", ConsoleDispatch::kMissingArgs, "readcfg", ""},
        {"readcfg ", ConsoleDispatch::kMissingArgs, "readcfg", ""},
        {"readcfgx 1", ConsoleDispatch::kMissingArgs, "readcfg", ""},
        {"writecfg3 a,b", ConsoleDispatch::kPrefix, "writecfg3", "a,b"},
        {"writecfg3", ConsoleDispatch::kMissingArgs, "writecfg3", ""},
        {"writecfg a", ConsoleDispatch::kPrefix, "writecfg", "a"},
        {"writecfg4 a", ConsoleDispatch::kMissingArgs, "writecfg", ""},
        {"writecal 1,2", ConsoleDispatch::kUnknown, "", ""},
        {"writecal", ConsoleDispatch::kUnknown, "", ""},
        {"writecal3 1,2", ConsoleDispatch::kPrefix, "writecal3", "1,2"},
        {"readcan2 9", ConsoleDispatch::kPrefix, "readcan2", "9"},
        {"readcan 9", ConsoleDispatch::kPrefix, "readcan", "9"},
        {"readcane 9", ConsoleDispatch::kPrefix, "readcane", "9"},
        {"readcan3 9", ConsoleDispatch::kMissingArgs, "readcan", ""},
        {"select  1", ConsoleDispatch::kPrefix, "select", " 1"},
        {"selection", ConsoleDispatch::kMissingArgs, "select", ""},
    };
    // Each expectation streams the input line so a failure names its case.
    for (const auto& c : cases) {
        ConsoleDispatch d = DispatchConsoleLine(c.line);
        EXPECT_EQ(d.kind, c.kind) << c.line;
        EXPECT_EQ(WordOf(d), c.word) << c.line;
        EXPECT_EQ(d.args, c.args) << c.line;
    }
}

// The prefix words in the order clients have always had them tried, the
// first that begins the line winning.
const char* const kTriedInOrder[] = {
    "select",     "readcfg",   "writecfg3", "writecfg", "writepcfg",  "readfirm",   "writedata",
    "readoffln",  "writefirm", "writeterm", "recovery", "distance",   "readcal",    "writecal3",
    "readfms",    "writefms3", "writefms",  "readcane", "writecane3", "writecane",  "readcan2",
    "readcan",    "writecan3", "writecan2", "writecan", "readstat",   "writestat3", "writestat",
    "readtfrm",   "writetfrm", "readbtn",   "writebtn", "readmask",   "writemask",  "readntwk",
    "writentwk3", "writentwk", "korvalen",  "readdfrm", "writedfrm",  "wrfirmex",
};

// The prefix rows of the table must be exactly the words of kTriedInOrder, and the whole-line rows
// exactly these five; help-only rows fall into neither set.
TEST(ConsoleDispatch, LongestWordPicksWhatTheOrderedListPicked) {
    std::set<std::string> prefixWords;
    std::set<std::string> wholeLineWords;
    for (const ConsoleCommand& row : ConsoleCommands()) {
        if (row.match == CommandMatch::kPrefix) prefixWords.insert(row.word);
        if (row.match == CommandMatch::kWholeLine) wholeLineWords.insert(row.word);
    }
    EXPECT_EQ(prefixWords,
              std::set<std::string>(std::begin(kTriedInOrder), std::end(kTriedInOrder)));
    EXPECT_EQ(wholeLineWords,
              (std::set<std::string>{"exit", "help", "list", "readlog", "clearlog"}));

    // Every word and every word with one more character, with and without
    // arguments, reaches the word the ordered list reached first.
    std::vector<std::string> lines;
    // Builds lines from each word and from its first four characters, each followed by "", "2",
    // "3", "e" or "x", with and without " 1,2". For example "writecan" + "e" must reach writecane,
    // which comes before writecan in the list, and "read" + "x" begins no word and must reach
    // nothing.
    for (const char* word : kTriedInOrder) {
        for (std::string stem : {std::string(word), std::string(word).substr(0, 4)}) {
            for (const char* more : {"", "2", "3", "e", "x"}) {
                lines.push_back(stem + more);
                lines.push_back(stem + more + " 1,2");
            }
        }
    }
    // The expected word is the first in list order that begins the line; break keeps that first
    // match even when later words also match, and no match leaves it empty.
    for (const std::string& line : lines) {
        std::string expected;
        for (const char* word : kTriedInOrder) {
            if (line.starts_with(word)) {
                expected = word;
                break;
            }
        }
        // WordOf also returns the row for kMissingArgs, so bare words and words with a trailing
        // character are checked as well as lines with arguments.
        EXPECT_EQ(WordOf(DispatchConsoleLine(line)), expected) << line;
    }
}

// ---- rows -----------------------------------------------------------------

TEST(ConsoleCommands, EveryRowIsReachedByItsOwnWordOnly) {
    // Counts whole-line rows that end the session; exactly one is allowed, and it must be exit.
    int sessionEnders = 0;
    for (const ConsoleCommand& row : ConsoleCommands()) {
        std::string word = row.word;
        SCOPED_TRACE(word);
        // An empty word would make the lookups below meaningless, so this row is abandoned at
        // once.
        ASSERT_FALSE(word.empty());
        // Comparing addresses catches duplicate words: a second row with the same word would get
        // the first row back.
        EXPECT_EQ(FindConsoleCommand(word), &row) << "words must be unique";
        ConsoleDispatch alone = DispatchConsoleLine(word);
        ConsoleDispatch withArgs = DispatchConsoleLine(word + " 7,a");
        switch (row.match) {
            // A prefix row must have a handler and never end the session. With arguments it yields
            // exactly the text after the space, and the bare word is still tied to the row as
            // kMissingArgs.
            case CommandMatch::kPrefix:
                EXPECT_NE(row.handler, nullptr);
                EXPECT_FALSE(row.endsSession);
                EXPECT_EQ(withArgs.kind, ConsoleDispatch::kPrefix);
                EXPECT_EQ(withArgs.command, &row);
                EXPECT_EQ(withArgs.args, "7,a");
                EXPECT_EQ(alone.kind, ConsoleDispatch::kMissingArgs);
                EXPECT_EQ(alone.command, &row);
                break;
            case CommandMatch::kWholeLine:
                // A whole-line row either has a handler or ends the session, never both and never
                // neither.
                EXPECT_EQ(row.handler == nullptr, row.endsSession);
                sessionEnders += row.endsSession ? 1 : 0;
                EXPECT_EQ(alone.kind, ConsoleDispatch::kExact);
                EXPECT_EQ(alone.command, &row);
                // Arguments after a whole-line word make the line unknown, as "help me" in the
                // dispatch cases.
                EXPECT_EQ(withArgs.kind, ConsoleDispatch::kUnknown);
                break;
            // Help-only rows exist only for the help screen: dispatch never reaches them, with or
            // without arguments.
            case CommandMatch::kHelpOnly:
                EXPECT_EQ(row.handler, nullptr);
                EXPECT_NE(row.help, nullptr);
                EXPECT_EQ(alone.kind, ConsoleDispatch::kUnknown);
                EXPECT_EQ(withArgs.kind, ConsoleDispatch::kUnknown);
                break;
        }
    }
    EXPECT_EQ(sessionEnders, 1);
    EXPECT_TRUE(FindConsoleCommand("exit")->endsSession);
}

// The handler and the optional block must agree in both directions: only rows run by
// UnitReadCommand carry a read, and only rows run by UnitBlockWriteCommand carry a write. The
// counts of 13 and 17 also pin how many there are.
TEST(ConsoleCommands, ReadsAndBlockWritesCarryTheirBlock) {
    int reads = 0;
    int writes = 0;
    for (const ConsoleCommand& row : ConsoleCommands()) {
        SCOPED_TRACE(row.word);
        EXPECT_EQ(row.handler == UnitReadCommand, row.read.has_value());
        EXPECT_EQ(row.handler == UnitBlockWriteCommand, row.write.has_value());
        reads += row.read ? 1 : 0;
        writes += row.write ? 1 : 0;
    }
    EXPECT_EQ(reads, 13);
    EXPECT_EQ(writes, 17);
}

// Each block write's frame is one above the read of the same block, for the
// unit family the block belongs to, and both ask the same units for it.
TEST(ConsoleCommands, EveryBlockWriteHasTheReadOfItsBlock) {
    // For each block write, every read is tried, and exactly one must have a frame one below the
    // write's frameId.
    for (const ConsoleCommand& row : ConsoleCommands()) {
        if (!row.write) continue;
        SCOPED_TRACE(row.word);
        int found = 0;
        for (const ConsoleCommand& other : ConsoleCommands()) {
            if (!other.read) continue;
            const ReadCommand& read = *other.read;
            // Binary writes pair with the read's gen3Frame when it is nonzero, and otherwise with
            // its plain frame.
            int readFrame =
                row.write->binaryBlock && read.gen3Frame != 0 ? read.gen3Frame : read.frame;
            // Writes whose deviceMask is exactly 0x030 use the read's picoFrame instead,
            // overriding the choice above.
            if (row.write->deviceMask == 0x030) readFrame = read.picoFrame;
            if (readFrame + 1 != row.write->frameId) continue;
            ++found;
            // Every unit bit the write targets must also be set in the read's mask; bits set only
            // in the read are allowed.
            EXPECT_EQ(row.write->deviceMask & ~read.deviceMask, 0) << other.word;
        }
        // Zero would mean a write with no matching read, and two would mean the pairing is
        // ambiguous.
        EXPECT_EQ(found, 1);
    }
}

TEST(ConsoleCommands, BlockWriteValuesFitTheBlockSize) {
    const struct {
        const char* word;
        int blockSize;
    } sizes[] = {
        {"writecfg", 256},   {"writepcfg", 256}, {"writefms", 256},  {"writecan", 256},
        {"writestat", 256},  {"writecane", 256}, {"writemask", 256}, {"writentwk", 256},
        {"writecfg3", 212},  {"writecal3", 68},  {"writefms3", 98},  {"writecan3", 216},
        {"writestat3", 363}, {"writecane3", 92}, {"writebtn", 481},  {"writentwk3", 244},
        {"writecan2", 212},
    };
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.word);
        const ConsoleCommand* row = FindConsoleCommand(s.word);
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(row->write);
        const BlockWriteCommand& write = *row->write;
        const ParamSchema& schema = ParamSchemaOf(write.block);
        // Binary writes use the schema's binaryLength and text writes the fixed kTextBlockSize, so
        // the expected sizes above check which form each row uses.
        int blockSize = write.binaryBlock ? schema.binaryLength : kTextBlockSize;
        EXPECT_EQ(blockSize, s.blockSize);
        // values is how many leading schema rows the write sends. It must be at least one and no
        // more than the rows its form has: all rows for binary, textRows for text.
        ASSERT_GT(write.values, 0);
        ASSERT_LE(write.values,
                  write.binaryBlock ? static_cast<int>(schema.rows.size()) : schema.textRows);
        // Each sent row must fit inside the block. For example, a row at binary offset 250 with
        // size 8 ends at 258 and fails against a 256-byte block.
        for (int i = 0; i < write.values; ++i) {
            const ParamDescriptor& p = schema.rows[static_cast<size_t>(i)];
            if (write.binaryBlock) {
                EXPECT_LE(p.binaryOffset + p.binarySize, blockSize) << p.name;
                EXPECT_GT(p.binarySize, 0) << p.name;
            } else {
                EXPECT_LE(p.textOffset + p.textLength, blockSize) << p.name;
                EXPECT_GT(p.textLength, 0) << p.name;
            }
        }
    }
}

// ---- help screen ----------------------------------------------------------

// The help screen as clients have always received it, one line per line of
// the file; on the wire every line ends in CR LF.
std::string RecordedHelpScreen() {
    // Inserting CR before each LF turns the file's LF line ends into the CR LF the screen is sent
    // with.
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
    // The whole screen is compared byte for byte, so any change to a row's help text, a column
    // width or the row order fails here.
    EXPECT_EQ(HelpScreen(), recorded);
}

// Every row's help lines fit the two columns, and together with the title,
// the heading and the borders they are every line of the screen.
TEST(ConsoleHelp, EveryHelpLineComesFromOneRow) {
    // Counts help lines over all rows, splitting each help string at LF; a string without LF
    // counts as one line.
    size_t helpLines = 0;
    for (const ConsoleCommand& row : ConsoleCommands()) {
        if (row.help == nullptr) continue;
        SCOPED_TRACE(row.word);
        // The limits of 10 and 60 characters are the widths of the word column and the help
        // column.
        EXPECT_LE(std::string_view(row.word).size(), 10u);
        std::string_view help = row.help;
        for (size_t start = 0;;) {
            size_t end = help.find('\n', start);
            // On the last line find returns npos, and substr clamps the oversized count to the
            // rest of the string.
            std::string_view line = help.substr(start, end - start);
            // An empty piece would come from "\n\n" or from a trailing LF in the help text.
            EXPECT_FALSE(line.empty());
            EXPECT_LE(line.size(), 60u);
            ++helpLines;
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
    }
    std::string screen = HelpScreen();
    size_t screenLines = 0;
    // Counts CR LF pairs, resuming the search just past each pair found.
    for (size_t at = screen.find("\r\n"); at != std::string::npos; at = screen.find("\r\n", at + 2))
        ++screenLines;
    // The screen has 109 CR LF lines (the title plus 108 table lines), so the rows must supply 104
    // help lines and five lines come from elsewhere.
    EXPECT_EQ(screenLines, helpLines + 5);
}

}  // namespace
