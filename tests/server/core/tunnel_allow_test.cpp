/*
 * Tests the tunnel allow-list: parsing address[/prefix]:port entries and whole list files,
 * deciding which IPv4 addresses are guarded, and deciding whether a destination is allowed given
 * the entries and the host's own addresses. It also covers where the list file sits beside the
 * configuration and what loading does with missing or bad files. Every expected address goes
 * through ParseTunnelAllowEntry via Address, so address values here come from the same parser
 * under test.
 */
#include "server/core/tunnel_allow.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace {

// The parser refuses an entry without a port and refuses port 0, so ":1" is appended to make the
// smallest accepted entry. A refused address shows up as a test failure naming the text.
uint32_t Address(const char* text) {
    TunnelAllowEntry entry;
    std::string withPort = std::string(text) + ":1";
    EXPECT_TRUE(ParseTunnelAllowEntry(withPort, entry)) << text;
    return entry.address;
}

// Each guarded range at both of its ends, and the public neighbours just
// outside them.
TEST(TunnelAllow, GuardedRangesEndExactlyAtTheirBounds) {
    struct Case {
        const char* address;
        bool guarded;
    };
    const Case cases[] = {
        {"0.0.0.0", true},          {"0.255.255.255", true},   {"1.0.0.0", false},
        {"9.255.255.255", false},   {"10.0.0.0", true},        {"10.255.255.255", true},
        {"11.0.0.0", false},        {"100.63.255.255", false}, {"100.64.0.0", true},
        {"100.127.255.255", true},  {"100.128.0.0", false},    {"126.255.255.255", false},
        {"127.0.0.1", true},        {"127.255.255.255", true}, {"128.0.0.0", false},
        {"169.253.255.255", false}, {"169.254.0.0", true},     {"169.254.169.254", true},
        {"169.255.0.0", false},     {"172.15.255.255", false}, {"172.16.0.0", true},
        {"172.31.255.255", true},   {"172.32.0.0", false},     {"192.167.255.255", false},
        {"192.168.0.0", true},      {"192.168.255.255", true}, {"192.169.0.0", false},
        {"223.255.255.255", false}, {"224.0.0.0", true},       {"239.255.255.255", true},
        {"240.0.0.0", true},        {"255.255.255.255", true}, {"8.8.8.8", false},
        {"93.184.216.34", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TunnelAddressGuarded(Address(c.address)), c.guarded) << c.address;
    }
}

// The first byte goes into the top of the value, as in dotted text, so these bytes equal
// 0xC0A801C8.
TEST(TunnelAllow, AddressBytesAreReadInOrder) {
    const uint8_t bytes[4] = {192, 168, 1, 200};
    EXPECT_EQ(TunnelAddressFromBytes(bytes), Address("192.168.1.200"));
}

TEST(TunnelAllow, WellFormedEntriesAndTheirText) {
    struct Case {
        const char* text;
        uint32_t address;
        int prefix;
        uint16_t port;
        const char* shown;
    };
    const Case cases[] = {
        {"127.0.0.1:5432", 0x7F000001, 32, 5432, "127.0.0.1:5432"},
        {"127.0.0.1/32:1", 0x7F000001, 32, 1, "127.0.0.1:1"},
        {"10.20.0.0/16:502", 0x0A140000, 16, 502, "10.20.0.0/16:502"},
        {"0.0.0.0/0:65535", 0, 0, 65535, "0.0.0.0/0:65535"},
        {"255.255.255.255:80", 0xFFFFFFFF, 32, 80, "255.255.255.255:80"},
        {"172.16.0.0/12:8080", 0xAC100000, 12, 8080, "172.16.0.0/12:8080"},
    };
    for (const Case& c : cases) {
        TunnelAllowEntry entry;
        ASSERT_TRUE(ParseTunnelAllowEntry(c.text, entry)) << c.text;
        EXPECT_EQ(entry.address, c.address) << c.text;
        EXPECT_EQ(entry.prefix, c.prefix) << c.text;
        EXPECT_EQ(entry.port, c.port) << c.text;
        EXPECT_EQ(TunnelAllowEntryText(entry), c.shown);
    }
}

TEST(TunnelAllow, MalformedEntriesAreRefused) {
    const char* const cases[] = {
        "",
        "127.0.0.1",         // no port
        "127.0.0.1:",        // empty port
        "127.0.0.1:0",       // port 0
        "127.0.0.1:65536",   // port beyond 16 bits
        "127.0.0.1:123456",  // six digits
        "127.0.0.1:-1",      // sign
        "127.0.0.1:+80",     // sign
        "127.0.0.1:080",     // leading zero
        "127.0.0:80",        // three octets
        "127.0.0.1.1:80",    // five octets
        "256.0.0.1:80",      // octet beyond 255
        "1000.0.0.1:80",     // four digits
        "010.0.0.1:80",      // leading zero (octal to some parsers)
        "127..0.1:80",       // empty octet
        "127.0.0.1/33:80",   // prefix beyond 32
        "127.0.0.1/:80",     // empty prefix
        "127.0.0.1/08:80",   // leading zero
        "10.1.2.3/8:80",     // host bits beyond the prefix
        "127.0.0.1: 80",     // blank inside
        "127.0.0.1 :80",     // blank inside
        "127.0.0.1:80 x",    // trailing text
        "127.0.0.1:80:81",   // two ports
        "localhost:80",      // names are not resolved
        "::1:80",            // IPv6 has no tunnels
        "127.0.0.1:80-90",   // no port ranges
    };
    for (const char* text : cases) {
        TunnelAllowEntry entry;
        EXPECT_FALSE(ParseTunnelAllowEntry(text, entry)) << "'" << text << "'";
    }
}

TEST(TunnelAllow, EntriesOpenOnlyTheirGuardedAddressesAndPort) {
    TunnelAllowList list;
    std::string error;
    ASSERT_TRUE(ParseTunnelAllowList("127.0.0.1:6000\n10.20.0.0/16:502\n", list, error));
    struct Case {
        const char* address;
        uint16_t port;
        bool allowed;
    };
    const Case cases[] = {
        {"127.0.0.1", 6000, true},     {"127.0.0.1", 6001, false},  // another port
        {"127.0.0.2", 6000, false},                                 // another host
        {"10.20.0.0", 502, true},      {"10.20.255.255", 502, true}, {"10.21.0.0", 502, false},
        {"10.19.255.255", 502, false}, {"10.20.1.1", 503, false},    {"192.168.1.1", 502, false},
        {"8.8.8.8", 53, true},  // public: open without an entry
        {"8.8.8.8", 6000, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TunnelDestinationAllowed(list, Address(c.address), c.port), c.allowed)
            << c.address << ":" << c.port;
    }
    // Without a list every guarded destination is refused.
    EXPECT_FALSE(TunnelDestinationAllowed(TunnelAllowList{}, Address("127.0.0.1"), 6000));
    EXPECT_TRUE(TunnelDestinationAllowed(TunnelAllowList{}, Address("1.1.1.1"), 443));
    // This host's own public address is guarded too.
    TunnelAllowList own;
    // A host address makes an otherwise public address guarded, so it then needs an entry of its
    // own.
    own.hostAddresses = {Address("203.0.113.9")};
    EXPECT_FALSE(TunnelDestinationAllowed(own, Address("203.0.113.9"), 3306));
    EXPECT_TRUE(TunnelDestinationAllowed(own, Address("203.0.113.10"), 3306));
    // Parsing a list into the same object keeps hostAddresses: port 3306 on the host address is
    // still refused afterwards.
    ASSERT_TRUE(ParseTunnelAllowList("203.0.113.9:8080\n", own, error));
    EXPECT_TRUE(TunnelDestinationAllowed(own, Address("203.0.113.9"), 8080));
    EXPECT_FALSE(TunnelDestinationAllowed(own, Address("203.0.113.9"), 3306));
    // A /0 entry opens one port on every guarded address.
    ASSERT_TRUE(ParseTunnelAllowList("0.0.0.0/0:7\n", list, error));
    EXPECT_TRUE(TunnelDestinationAllowed(list, Address("255.255.255.255"), 7));
    EXPECT_FALSE(TunnelDestinationAllowed(list, Address("255.255.255.255"), 8));
}

TEST(TunnelAllow, FileSkipsCommentsAndBlanksAndNamesTheBadLine) {
    TunnelAllowList list;
    std::string error;
    // This list exercises whole-line comments, blank and whitespace-only lines, leading blanks,
    // trailing comments, a CR before the LF, and a last line with no line feed. Only the three
    // entries survive.
    const std::string file =
        "# tunnels the units may open inside our network\n"
        "\n"
        "   \t\n"
        "  192.168.1.7:8080   # the depot's gateway\r\n"
        "10.0.0.0/8:502\n"
        "#127.0.0.1:3306\n"
        "127.0.0.1:9000";  // no line feed after the last line
    ASSERT_TRUE(ParseTunnelAllowList(file, list, error)) << error;
    ASSERT_EQ(list.entries.size(), 3u);
    EXPECT_EQ(TunnelAllowEntryText(list.entries[0]), "192.168.1.7:8080");
    EXPECT_EQ(TunnelAllowEntryText(list.entries[1]), "10.0.0.0/8:502");
    EXPECT_EQ(TunnelAllowEntryText(list.entries[2]), "127.0.0.1:9000");

    // Parsing empty text succeeds and leaves no entries, even though the list held three.
    EXPECT_TRUE(ParseTunnelAllowList("", list, error));
    EXPECT_TRUE(list.entries.empty());

    // Line numbers count comment lines too. The quoted entry has its trailing comment and blanks
    // removed.
    EXPECT_FALSE(ParseTunnelAllowList("# ok\n10.0.0.1:80\n10.1.2.3/8:80 # oops\n", list, error));
    EXPECT_EQ(error, "line 3: '10.1.2.3/8:80' is not address[/prefix]:port");
    EXPECT_FALSE(ParseTunnelAllowList("10.0.0.1:80\n" + std::string(256, ' ') + "\n", list, error));
    EXPECT_EQ(error, "line 2: longer than 255 characters");
    // A 255-character line is still read.
    EXPECT_TRUE(ParseTunnelAllowList("10.0.0.1:80" + std::string(244, ' ') + "\n", list, error));
}

TEST(TunnelAllow, ListPathIsBesideTheConfiguration) {
    // The file name is always VimkoSrv.tunnels, whatever the configuration file is called; only
    // its directory is taken from the configuration path.
    EXPECT_EQ(TunnelAllowListPath("VimkoSrv.cfg"), "VimkoSrv.tunnels");
    EXPECT_EQ(TunnelAllowListPath("/etc/vimko/VimkoSrv.cfg"), "/etc/vimko/VimkoSrv.tunnels");
    EXPECT_EQ(TunnelAllowListPath("my fleet/srv.cfg"), "my fleet/VimkoSrv.tunnels");
    EXPECT_EQ(TunnelAllowListPath("/srv.cfg"), "/VimkoSrv.tunnels");
}

TEST(TunnelAllow, LoadingAMissingFileGivesAnEmptyListAndABadOneFails) {
    TempDir dir;
    TunnelAllowList list;
    // A pre-filled entry shows that loading a missing file empties the list rather than leaving it
    // as it was.
    list.entries.push_back(TunnelAllowEntry{});
    std::string error;
    EXPECT_TRUE(LoadTunnelAllowList(dir.File("VimkoSrv.tunnels"), list, error));
    EXPECT_TRUE(list.entries.empty());
    // A missing directory counts as a missing file, not as an error.
    EXPECT_TRUE(LoadTunnelAllowList(dir.File("none/VimkoSrv.tunnels"), list, error));

    WriteFile(dir.File("good"), "127.0.0.1:6000\n");
    EXPECT_TRUE(LoadTunnelAllowList(dir.File("good"), list, error));
    EXPECT_EQ(list.entries.size(), 1u);

    WriteFile(dir.File("bad"), "127.0.0.1\n");
    EXPECT_FALSE(LoadTunnelAllowList(dir.File("bad"), list, error));
    // Loading reports the same error text as ParseTunnelAllowList, with the line number.
    EXPECT_EQ(error, "line 1: '127.0.0.1' is not address[/prefix]:port");
}

}  // namespace
