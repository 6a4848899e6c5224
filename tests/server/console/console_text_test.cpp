// The console's pure parts: the line reader and the texts of the
// information commands.

#include <gtest/gtest.h>

#include "server/console/info_text.h"
#include "server/console/line_reader.h"

namespace {

// Feeds bytes; returns the completed lines and collects the replies.
std::vector<std::string> Feed(ConsoleLineReader& reader, const std::string& bytes,
                              std::string& reply) {
    // The reader returns true once a line is complete and has filled `line`. `reply` is never
    // cleared here, so answers build up across calls.
    std::vector<std::string> lines;
    std::string line;
    for (char c : bytes) {
        if (reader.Feed(static_cast<uint8_t>(c), line, reply)) {
            lines.push_back(line);
            line.clear();
        }
    }
    return lines;
}

TEST(ConsoleLineReader, TelnetOptionsAreRefused) {
    ConsoleLineReader reader;
    std::string reply;
    // DO ECHO, WILL NAWS, WONT x, DONT y, IAC IAC, IAC NOP.
    std::vector<std::string> lines = Feed(reader,
                                          "\xFF\xFD\x01"
                                          "a\xFF\xFB\x1F"
                                          "b\xFF\xFC\x05\xFF\xFE\x06\xFF\xFF"
                                          "c\xFF\xF1"
                                          "d\n",
                                          reply);
    // The escaped IAC and the NOP add nothing to the line, and option bytes are consumed rather
    // than printed.
    EXPECT_EQ(lines, (std::vector<std::string>{"abcd"}));
    // Each offer is refused: DO is answered by WONT, WILL by DONT, WONT by DONT and DONT by WONT.
    // IAC IAC and NOP get no answer, which leaves 12 bytes.
    EXPECT_EQ(reply, std::string("\xFF\xFC\x01\xFF\xFE\x1F\xFF\xFE\x05\xFF\xFC\x06", 12));
}

TEST(ConsoleLineReader, EditingAndControlBytes) {
    ConsoleLineReader reader;
    std::string reply;
    // A backspace on an empty line does nothing, the second one removes "b", and CR is ignored
    // before the ending LF.
    EXPECT_EQ(Feed(reader, "\bab\bc\r\n", reply), (std::vector<std::string>{"ac"}));
    // Tab, ESC, DEL and the high byte are dropped, and a bare LF still yields an empty line.
    EXPECT_EQ(Feed(reader, "x\ty\x1B\x7F\x80z\n\n", reply), (std::vector<std::string>{"xyz", ""}));
    std::string longLine(5000, 'q');
    // An overlong line is cut to kConsoleLineMax rather than rejected, and nothing is sent back
    // for it.
    std::vector<std::string> lines = Feed(reader, longLine + "\n", reply);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), kConsoleLineMax);
    EXPECT_TRUE(reply.empty());
    // A negotiation cut by the end of a line goes on in the next one.
    Feed(reader, "\xFF", reply);
    // After a lone IAC at the end of a chunk, the reader stays mid-negotiation until the next
    // call.
    EXPECT_EQ(reader.state, 1);
    Feed(reader, "\xFD\x03", reply);
    // `reply` was empty before this call, so it now holds only the refusal of the DO split across
    // the two calls.
    EXPECT_EQ(reply, "\xFF\xFC\x03");
}

DeviceListRow Unit(int index, int state, const char* protocol, int code) {
    DeviceListRow row;
    row.index = index;
    row.state = state;
    row.protocol = protocol;
    row.typeCode = code;
    row.devId = "35600000000000" + std::to_string(index);
    row.description = "Truck " + std::to_string(index);
    row.address = "10.1.2.3";
    row.port = 40000 + index;
    // Uses struct tm conventions: year 126 and month 11 print as 2026-12 in the expected texts.
    row.loginTime.tm_year = 126;
    row.loginTime.tm_mon = 11;
    row.loginTime.tm_mday = 9;
    row.loginTime.tm_hour = 5;
    row.loginTime.tm_min = 4;
    row.loginTime.tm_sec = 3;
    row.received = 1234;
    row.sent = 56;
    return row;
}

TEST(ConsoleList, BinaryAnswersNameStateAndWaitingConfiguration) {
    // An empty list still ends with the done line.
    EXPECT_EQ(FormatListBinary({}), "done\r\n");
    DeviceListRow held = Unit(3, 1, "S-1", 1);
    DeviceListRow active = Unit(7, 2, "S-3", 0x100);
    active.tcp = false;
    DeviceListRow waiting = Unit(9, 1, "S-2", 4);
    waiting.offlineStatus = 1;
    // Each answer carries description, devId, a status code, the type code in decimal (0x100
    // prints as 256), address, port, time, date and the two counters. The status code is 0 for the
    // held unit, 1 for the active one and 2 for the one with offlineStatus set; protocol and
    // transport are not printed.
    EXPECT_EQ(FormatListBinary({held, active, waiting}),
              "answer Truck 3,356000000000003,0,1,10.1.2.3,40003,05:04:03,2026-12-09,1234,56\r\n"
              "answer Truck 7,356000000000007,1,256,10.1.2.3,40007,05:04:03,2026-12-09,1234,56\r\n"
              "answer Truck 9,356000000000009,2,4,10.1.2.3,40009,05:04:03,2026-12-09,1234,56\r\n"
              "done\r\n");
}

TEST(ConsoleList, TextTablesShowActiveUnitsAndSessions) {
    DeviceListRow a = Unit(0, 2, "S-1", 1);
    DeviceListRow held = Unit(1, 1, "S-1", 1);
    DeviceListRow b = Unit(12, 2, "PICO", 0x20);
    b.tcp = false;
    ConsoleListRow session{4, std::string(31, 'u'), "127.0.0.1", 5555, true};
    // The held unit (state 1) is left out. Each shown unit takes two rows, with a blank row
    // between units, and the transport shows as TCP or UDP.
    std::string text = FormatListText({a, held, b}, {session});
    const std::string expected =
        "devices:\r\n"
        "+-----+----------+------------------+-----------------------+------------+\r\n"
        "| id  | protocol | devid            | ip:port               | receive    |\r\n"
        "|     |          | description      | login time            | send       |\r\n"
        "+-----+----------+------------------+-----------------------+------------+\r\n"
        "| 0   | S-1      | 356000000000000  | 10.1.2.3       :40000 | 1234       |\r\n"
        "|     | TCP      | Truck 0          | 05:04:03 2026-12-09   | 56         |\r\n"
        "|     |          |                  |                       |            |\r\n"
        "| 12  | PICO     | 3560000000000012 | 10.1.2.3       :40012 | 1234       |\r\n"
        "|     | UDP      | Truck 12         | 05:04:03 2026-12-09   | 56         |\r\n"
        "+-----+----------+------------------+-----------------------+------------+\r\n"
        "configs:\r\n"
        "+-----+---------------------------------+-----------------------+------+\r\n"
        "| id  | user                            | ip:port               | mode |\r\n"
        "+-----+---------------------------------+-----------------------+------+\r\n"
        "| 4   | uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu | 127.0.0.1      :5555  | BIN  |\r\n"
        "+-----+---------------------------------+-----------------------+------+\r\n";
    EXPECT_EQ(text, expected);
}

TEST(ConsoleReadLog, LastLinesWithTheSkipNotice) {
    // LF and CR LF endings both become CR LF, and a last line without LF gets one.
    EXPECT_EQ(FormatLogTail("a\nb\r\nc", 3), "a\r\nb\r\nc\r\n");
    // With more lines than requested, the skip notice comes first and then only the last two
    // lines.
    EXPECT_EQ(FormatLogTail("a\nb\nc\nd\n", 2), "Pominieto pierwsze linie pliku\r\nc\r\nd\r\n");
    EXPECT_EQ(FormatLogTail("", 5), "");
    // A line longer than 4095 characters counts as two.
    std::string log = std::string(5000, 'x') + "\nlast\n";
    std::string tail = FormatLogTail(log, 2);
    // The 5000-character line splits into 4095 and 905 characters, so the two lines kept are the
    // 905-character rest and "last".
    EXPECT_EQ(tail, "Pominieto pierwsze linie pliku\r\n" + std::string(905, 'x') + "\r\nlast\r\n");
}

// The file is streamed in chunks: however the bytes are cut, the pieces are
// the same as those of the whole text, including a 4095-character piece
// that ends exactly at a chunk boundary and a last line without LF.
TEST(ConsoleReadLog, PiecesDoNotDependOnHowTheFileIsRead) {
    // Whole-text pieces: "a\n"; the 4095 y's cut just before their LF, which becomes the piece
    // "\n"; the 8191 z's as 4095, 4095 and "z\r\n"; then "end" without LF, seven pieces in all.
    std::string log = "a\n" + std::string(4095, 'y') + "\n" + std::string(8191, 'z') + "\r\nend";
    auto pieces = [&](size_t chunk) {
        std::vector<std::string> out;
        LogPieceSplitter splitter;
        auto take = [&](std::string_view piece) { out.emplace_back(piece); };
        for (size_t at = 0; at < log.size(); at += chunk)
            splitter.Feed(std::string_view(log).substr(at, chunk), take);
        splitter.Finish(take);
        return out;
    };
    std::vector<std::string> whole = pieces(log.size());
    ASSERT_EQ(whole.size(), 7u);
    EXPECT_EQ(whole[1], std::string(4095, 'y'));
    EXPECT_EQ(whole[2], "\n");
    EXPECT_EQ(whole[5], "z\r\n");
    EXPECT_EQ(whole[6], "end");
    // The chunk sizes straddle the 4095 and 4096 boundaries, where a carried partial line could
    // otherwise be cut differently.
    for (size_t chunk : {1u, 2u, 7u, 4095u, 4096u, 65536u})
        EXPECT_EQ(pieces(chunk), whole) << chunk;
    EXPECT_EQ(FormatLogPiece("\r\n"), "\r\n");
    // A trailing CR is completed to CR LF, while a piece that already ends in CR LF is unchanged.
    EXPECT_EQ(FormatLogPiece("x\r"), "x\r\n");
}

TEST(ConsoleSelect, RowsStopAfterMaxSelectPlusOne) {
    SelectResult result;
    result.columns = {"id", "sn"};
    result.rows = {{"1", "a"}, {"2", std::nullopt}, {"3", "c"}};
    const std::string rule = std::string(79, '-') + "\r\n";
    // Null values print as empty fields, and with a limit above the row count no stop notice is
    // printed.
    EXPECT_EQ(FormatSelectResult(result, 100),
              rule + "id,sn\r\n" + rule + "1,a\r\n2,\r\n3,c\r\n" + rule + "3 wierszy\r\n");
    // The limit counts rows after the first: 0 prints one row before the stop notice, and the
    // count line still reports all three.
    EXPECT_EQ(FormatSelectResult(result, 0), rule + "id,sn\r\n" + rule +
                                                 "1,a\r\nZatrzymano dalsze wyswietlanie\r\n" +
                                                 rule + "3 wierszy\r\n");
    // The stop notice also follows a last row that reaches the limit.
    EXPECT_EQ(FormatSelectResult(result, 2),
              rule + "id,sn\r\n" + rule + "1,a\r\n2,\r\n3,c\r\nZatrzymano dalsze wyswietlanie\r\n" +
                  rule + "3 wierszy\r\n");
    // A negative MAX_SELECT prints every row.
    EXPECT_EQ(FormatSelectResult(result, -1),
              rule + "id,sn\r\n" + rule + "1,a\r\n2,\r\n3,c\r\n" + rule + "3 wierszy\r\n");
}

}  // namespace
