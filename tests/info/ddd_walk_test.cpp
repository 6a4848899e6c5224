// VimkoInfo's walk: names and states of card files, vehicle unit transfers
// of every type, cut files and unknown records; the command-line rules.

#include "common/ddd_walk.h"

#include <gtest/gtest.h>

#include "info/info_command.h"
#include "tools/unit_sim/tacho_files.h"

namespace {

using namespace unit_sim;

// The vehicle identification number given to every simulated transfer; a type 1 transfer's name
// begins with it.
constexpr char kVin[] = "WVWZZZ1JZXW000001";

// A driver card download whose identification record holds the card number and a surname with
// spaces, so the name tests can see the spaces dropped.
std::string Card() {
    return DriverDdd(DriverCardFiles("1000000012345678", "DE LA CRUZ"));
}

// Builds one record the way the walk reads it: a big-endian two-byte id, one appendix byte, a
// big-endian two-byte data length, then the data. For example, id 0x0520, appendix 1 and 143 bytes
// give the header 05 20 01 00 8F. The length must stay under 65536, or the two length bytes no
// longer hold it.
std::string Record(uint16_t id, uint8_t appendix, const std::string& data) {
    std::string out = {static_cast<char>(id >> 8), static_cast<char>(id & 0xFF),
                       static_cast<char>(appendix), static_cast<char>(data.size() >> 8),
                       static_cast<char>(data.size() & 0xFF)};
    return out + data;
}

// The name of a card file is the card number, an underscore, then the surname with every space
// removed, so "DE LA CRUZ" becomes "DELACRUZ".
TEST(DddWalk, CardFileGivesNumberAndSurnameWithoutSpaces) {
    DddWalk w = WalkDdd(Card());
    EXPECT_EQ(w.name, "1000000012345678_DELACRUZ");
    EXPECT_TRUE(w.complete);
    // The signature record of the identification (appendix 1) adds nothing.
    std::string onlySignature = Record(0x0520, 1, std::string(143, 'S'));
    // A lone signature record ends cleanly: the walk is complete but has found no name.
    EXPECT_EQ(WalkDdd(onlySignature).name, "");
    EXPECT_TRUE(WalkDdd(onlySignature).complete);
}

// Each of the three count sets is walked with each transfer type from 1 to 5. Every transfer must
// end exactly at its last byte, must fail when cut or extended, and must be accepted twice in a
// row.
TEST(DddWalk, EveryTransferTypeEndsWhereItsCountsSay) {
    // Every count is set to zero by name; the loop below also runs a default-constructed VuCounts
    // with whatever values its defaults give.
    VuCounts none{};
    none.company_locks = none.controls = 0;
    none.card_insertions = none.activity_changes = 0;
    none.places = 0;
    none.specific_conditions = 0;
    none.faults = none.events = none.over_speeding = none.time_adjustments = 0;
    none.speed_blocks = 0;
    none.calibrations = 0;
    // Larger counts, several of them above 255 (300, 1440, 1000), sit beside small ones.
    VuCounts many{};
    many.company_locks = 3;
    many.controls = 255;
    many.card_insertions = 300;
    many.activity_changes = 1440;
    many.places = 7;
    many.specific_conditions = 2;
    many.faults = 4;
    many.events = 5;
    many.over_speeding = 6;
    many.time_adjustments = 7;
    many.speed_blocks = 1000;
    many.calibrations = 3;
    for (const VuCounts& counts : {none, VuCounts{}, many}) {
        for (int type = 1; type <= 5; ++type) {
            std::string transfer = VuTransfer(type, counts, kVin, "WX 12345");
            DddWalk whole = WalkDdd(transfer);
            EXPECT_TRUE(whole.complete) << type;
            // Only type 1 carries a name: the VIN, an underscore and the plate with its space
            // dropped, "WX 12345" giving "WX12345".
            EXPECT_EQ(whole.name, type == 1 ? std::string(kVin) + "_WX12345" : "") << type;
            // One byte short, or one byte more (a record that cannot start): ERROR.
            EXPECT_FALSE(WalkDdd(transfer.substr(0, transfer.size() - 1)).complete) << type;
            EXPECT_FALSE(WalkDdd(transfer + "\x01").complete) << type;
            // Two transfers in a row.
            EXPECT_TRUE(WalkDdd(transfer + transfer).complete) << type;
        }
    }
    // A whole download of all types in one file is complete, and its name comes from the VIN and
    // the plate "KR 1A", giving "KR1A".
    DddWalk all = WalkDdd(VuDownload(kVin, "KR 1A", many));
    EXPECT_TRUE(all.complete);
    EXPECT_EQ(all.name, std::string(kVin) + "_KR1A");
}

TEST(DddWalk, CutFilesKeepTheNameFoundSoFar) {
    std::string card = Card();
    // The identification record's header is id 05 20 with appendix 0; its data starts after the 5
    // header bytes, the layout Record builds.
    size_t identification = card.find(std::string("\x05\x20\x00", 3));
    ASSERT_NE(identification, std::string::npos);
    size_t data = identification + 5;
    struct Case {
        size_t length;
        std::string name;
    } cases[] = {
        {data + 10, "100000001"},                   // inside the card number
        {data + 66, "1000000012345678"},            // before the surname
        {data + 69, "1000000012345678_DE"},         // inside the surname ("DE " + "L")
        {data + 101, "1000000012345678_DELACRUZ"},  // surname complete, record not
    };
    // Each cut keeps the part of the name read so far, and no cut file counts as complete. The
    // underscore appears only once surname bytes are read, so the cut at data + 66 still gives the
    // bare number.
    for (const Case& c : cases) {
        DddWalk w = WalkDdd(card.substr(0, c.length));
        EXPECT_EQ(w.name, c.name) << c.length;
        EXPECT_FALSE(w.complete) << c.length;
    }
    std::string vu = VuTransfer(1, VuCounts{}, kVin, "WX 12345");
    // The first 400 bytes hold the first 10 VIN characters. At 413 bytes the whole VIN and "WX 1"
    // have been read, and the space is dropped to give "WX1".
    EXPECT_EQ(WalkDdd(vu.substr(0, 400)).name, "WVWZZZ1JZX");
    EXPECT_EQ(WalkDdd(vu.substr(0, 413)).name, std::string(kVin) + "_WX1");
    // A record header cut after one or two bytes is not complete, although it yields no data.
    EXPECT_FALSE(WalkDdd(std::string("\x76", 1)).complete);
    EXPECT_FALSE(WalkDdd(std::string("\x05\x20", 2)).complete);
}

TEST(DddWalk, UnknownRecordsStopTheWalkAsAnError) {
    std::string card = Card();
    // Three tails the walk does not know: a card record with id 0x0523, and two two-byte starts
    // beginning 0x76. Each stops the walk as an error, and the name found before the tail is kept.
    for (const std::string& tail :
         {Record(0x0523, 0, "xx"), std::string("\x76\x06", 2), std::string("\x76\x00", 2)}) {
        DddWalk w = WalkDdd(card + tail + card);
        EXPECT_FALSE(w.complete);
        EXPECT_EQ(w.name, "1000000012345678_DELACRUZ");
    }
    // Empty input is complete with no name, and ShownName reports it as "unknown".
    DddWalk empty = WalkDdd("");
    EXPECT_TRUE(empty.complete);
    EXPECT_EQ(ShownName(empty), "unknown");
}

TEST(InfoCommand, ActionsByArguments) {
    using A = std::vector<std::string>;
    // No arguments give usage and a file alone gives the report. One known flag picks name or
    // rename, an unknown flag such as "-R" does nothing, and two flags fall back to the report.
    EXPECT_EQ(ChooseInfoAction(A{}), InfoAction::kUsage);
    EXPECT_EQ(ChooseInfoAction(A{"f"}), InfoAction::kReport);
    EXPECT_EQ(ChooseInfoAction(A{"f", "-n"}), InfoAction::kName);
    EXPECT_EQ(ChooseInfoAction(A{"f", "-r"}), InfoAction::kRename);
    EXPECT_EQ(ChooseInfoAction(A{"f", "-R"}), InfoAction::kNothing);
    EXPECT_EQ(ChooseInfoAction(A{"f", "-r", "-n"}), InfoAction::kReport);
}

// RenamedPath keeps the directory part, cuts the file name at its first dot, adds an underscore
// and the name with each '/' turned into '_', then ".ddd". So "a.b.ddd" with "N" gives "a_N.ddd",
// and "plain" gains ".ddd". The dots of "./" are not cut, because only the file name is searched.
TEST(InfoCommand, RenamedPathCutsTheFileNameAtItsFirstDot) {
    struct Case {
        const char* argument;
        const char* name;
        const char* path;
    } cases[] = {
        {"20261209_101500_356.ddd", "N_S", "20261209_101500_356_N_S.ddd"},
        {"a.b.ddd", "N", "a_N.ddd"},
        {"plain", "unknown", "plain_unknown.ddd"},
        {"/var/vimko.d/drv/x.ddd", "N", "/var/vimko.d/drv/x_N.ddd"},
        {"./x.ddd", "N", "./x_N.ddd"},
        {"dir/x", "A/B", "dir/x_A_B.ddd"},
    };
    for (const Case& c : cases) EXPECT_EQ(RenamedPath(c.argument, c.name), c.path) << c.argument;
    // Text output stops at a NUL byte of the name.
    DddWalk w;
    w.name = std::string("AB\0CD", 5);
    // A default DddWalk is not complete, so the File line reads ERROR; "AB\0CD" prints only "AB".
    EXPECT_EQ(ReportText(&w), "Name: AB\nFile: ERROR\n");
}

}  // namespace
