#include "server/core/safe_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

// Every byte that ends a line or starts a terminal sequence is replaced one
// for one; the text keeps its length.
TEST(SafeText, ControlBytesBecomeStandInsOneForOne) {
    EXPECT_EQ(SafeText("ab\r\ncommand\r\n"), "ab??command??");
    EXPECT_EQ(SafeText("\x1b[2J\x1b]0;x\x07"), "?[2J?]0;x?");
    EXPECT_EQ(SafeText("a\0b\x7f\x1f\t"s), "a?b???");
    // UTF-8 C1 controls (CSI is C2 9B): both bytes go.
    EXPECT_EQ(SafeText("x\xc2\x9b[31m"), "x??[31m");
}

// Printable text and the letters of CP1250 and UTF-8 pass untouched, so a
// benign description, serial or log line reads as before.
TEST(SafeText, PrintableAndEightBitLettersKept) {
    std::string printable;
    for (int c = 0x20; c < 0x7F; ++c) printable += static_cast<char>(c);
    EXPECT_EQ(SafeText(printable), printable);
    const std::string letters = "\x9c\x8c\x9f\xb9 \xc5\x9b\xc4\x85\xc5\xbc \xc2\xa0\xc2";
    EXPECT_EQ(SafeText(letters), letters);
}

// A field of an "answer " line: commas cannot split it, control bytes
// cannot end the line.
TEST(SafeText, AnswerFieldLosesCommasAndControls) {
    EXPECT_EQ(SafeAnswerField("Bus 12, Depot\r\n"), "Bus 12; Depot??");
    std::string out = "answer ";
    AppendSafeAnswerField(out, "a,b");
    out += ',';
    AppendSafeText(out, "c,\n");
    EXPECT_EQ(out, "answer a;b,c,?");
}
