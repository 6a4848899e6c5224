// The pure pieces of VimkoWeb: the code page, times, the configuration file,
// addresses and query strings, sign-in bookkeeping and cookies.

#include <gtest/gtest.h>

#include "web/auth.h"
#include "web/tacho_files.h"
#include "web/text_1250.h"
#include "web/web_api.h"
#include "web/web_config.h"
#include "web/web_time.h"

namespace {

TEST(Text1250, PolishLettersBothWays) {
    // "Zażółć gęślą jaźń" as a Central European unit stores it.
    const std::string bytes = "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1";
    EXPECT_EQ(Utf8From1250(bytes), "Zażółć gęślą jaźń");
    EXPECT_EQ(Utf8To1250("Zażółć gęślą jaźń"), bytes);
    // Upper half round trip: every defined byte comes back as itself.
    for (int b = 0x80; b <= 0xFF; ++b) {
        std::string one(1, static_cast<char>(b));
        // Utf8To1250 gives an empty optional when any character has no byte, so the round trip
        // also shows which bytes map to a real character.
        std::optional<std::string> back = Utf8To1250(Utf8From1250(one));
        if (b == 0x81 || b == 0x83 || b == 0x88 || b == 0x90 || b == 0x98) {
            EXPECT_FALSE(back) << b;  // undefined bytes show as U+FFFD, which has no byte
        } else {
            EXPECT_EQ(back, one) << b;
        }
    }
}

// Utf8To1250 refuses malformed UTF-8 as well as characters outside the code page, and it does no
// escaping: quotes, angle brackets, semicolons and dashes pass through as they are.
TEST(Text1250, RefusesWhatAUnitCannotShow) {
    EXPECT_FALSE(Utf8To1250("日本"));          // no byte for it
    EXPECT_FALSE(Utf8To1250("\xC3"));          // cut short
    EXPECT_FALSE(Utf8To1250("\xC0\xAF"));      // overlong "/"
    EXPECT_FALSE(Utf8To1250("\xED\xA0\x80"));  // a surrogate
    EXPECT_EQ(Utf8To1250("a'b\"<c>;--"), "a'b\"<c>;--");
    // An embedded NUL survives, so the conversion goes by the string's length and not by a
    // terminating zero.
    EXPECT_EQ(Utf8From1250(std::string("a\0b", 3)), std::string("a\0b", 3));
}

// 2024-02-29 at midnight is 1709164800, and adding 12 h 34 min 56 s (45296 seconds) gives
// 1709210096. Fractions are dropped, missing seconds count as zero, and a date alone means
// midnight UTC.
TEST(WebTime, IsoFormsAndRefusals) {
    EXPECT_EQ(ParseIsoUtc("1970-01-01T00:00:00Z"), 0);
    EXPECT_EQ(ParseIsoUtc("2024-02-29T12:34:56Z"), 1709210096);
    EXPECT_EQ(ParseIsoUtc("2024-02-29T12:34:56.789Z"), 1709210096);
    EXPECT_EQ(ParseIsoUtc("2024-02-29T12:34Z"), 1709210040);
    EXPECT_EQ(ParseIsoUtc("2024-02-29T12:34:56+00:00"), 1709210096);
    EXPECT_EQ(ParseIsoUtc("2024-02-29"), 1709164800);
    for (const char* bad :
         {"", "2023-02-29T00:00:00Z", "2024-13-01T00:00:00Z", "2024-01-01T24:00:00Z",
          "2024-01-01T10:00:00", "2024-01-01T10:00:00+01:00", "2024-01-01 10:00:00Z",
          "2024-1-01T10:00:00Z", "yesterday", "2024-01-01T10:00:00Zjunk",
          "2024-01-01T10:00:00.Z"}) {
        // Refused: an impossible date or hour, no zone or a non-zero offset, a space instead of T,
        // a one-digit month, trailing text and an empty fraction.
        EXPECT_FALSE(ParseIsoUtc(bad)) << bad;
    }
    EXPECT_EQ(IsoOf(1709210096), "2024-02-29T12:34:56Z");
    EXPECT_EQ(SqlDateTimeOf(1709210096), "2024-02-29 12:34:56");
    EXPECT_EQ(IsoFromSql("2024-02-29 12:34:56"), "2024-02-29T12:34:56Z");
    EXPECT_EQ(ParseSqlDateTime("2024-02-29 12:34:56"), 1709210096);
    // A zero SQL datetime has no instant and gives an empty optional.
    EXPECT_FALSE(ParseSqlDateTime("0000-00-00 00:00:00"));
}

// The keys must come in one fixed order and all of them must be present, and a port above 65535 is
// refused.
TEST(WebConfig, FixedOrderAndPorts) {
    const std::string good =
        "HTTP_ADDRESS=127.0.0.1\nHTTP_PORT=8080\nPROXY_ADDRESS=none\nLOG_FILE=w.log\n"
        "SQL_DATABASE=vimko\nSQL_HOST=db\nSQL_USER=u\nSQL_PASSWD=p\nSQL_PORT=3306\n"
        "DRIVER_DIR=driver/\nTILE_URL=https://{s}.tile.example.org/{z}/{x}/{y}.png\n"
        "LEAFLET_DIR=/usr/share/javascript/leaflet\nPAGE_DIR=/usr/share/vimko/web\n";
    WebConfig config;
    ASSERT_TRUE(ParseWebConfig(good, config));
    EXPECT_EQ(config.httpPort, 8080);
    EXPECT_EQ(config.sqlHost, "db");
    EXPECT_EQ(config.driverDir, "driver/");
    EXPECT_EQ(config.pageDir, "/usr/share/vimko/web");
    // The origin keeps only the scheme and host, with the {s} placeholder turned into a wildcard;
    // the value none gives an empty origin.
    EXPECT_EQ(TileOrigin(config.tileUrl), "https://*.tile.example.org");
    EXPECT_EQ(TileOrigin("https://tile.openstreetmap.org/{z}/{x}/{y}.png"),
              "https://tile.openstreetmap.org");
    EXPECT_EQ(TileOrigin("none"), "");

    std::string swapped = good;
    // Replaces everything before PROXY with the same two lines in swapped order and unchanged
    // values, so only the order differs.
    swapped.replace(0, swapped.find("PROXY"), "HTTP_PORT=8080\nHTTP_ADDRESS=127.0.0.1\n");
    EXPECT_FALSE(ParseWebConfig(swapped, config));
    std::string badPort = good;
    badPort.replace(badPort.find("8080"), 4, "70000");
    EXPECT_FALSE(ParseWebConfig(badPort, config));
    // Cutting the text before PAGE_DIR drops the last key.
    EXPECT_FALSE(ParseWebConfig(good.substr(0, good.find("PAGE_DIR")), config));
    // The sample the package installs reads.
    EXPECT_TRUE(LoadWebConfig(std::string(VIMKO_SOURCE_DIR) + "/web/VimkoWeb.cfg", config));
}

TEST(WebAddress, TargetsAndIds) {
    std::string path;
    std::vector<std::pair<std::string, std::string>> query;
    // Percent escapes are decoded, + becomes a space and a key without = is kept. A truncated or
    // non-hex escape fails the whole split.
    ASSERT_TRUE(SplitTarget("/api/units/7/positions?from=2024-01-01T00%3A00%3A00Z&to=x+y&flag",
                            path, query));
    EXPECT_EQ(path, "/api/units/7/positions");
    ASSERT_EQ(query.size(), 3u);
    EXPECT_EQ(query[0].second, "2024-01-01T00:00:00Z");
    EXPECT_EQ(query[1].second, "x y");
    EXPECT_EQ(query[2].first, "flag");
    EXPECT_FALSE(SplitTarget("/a?x=%4", path, query));
    EXPECT_FALSE(SplitTarget("/a?x=%zz", path, query));
    // Empty segments from doubled or trailing slashes are dropped.
    EXPECT_EQ(PathParts("//api//units/"), (std::vector<std::string>{"api", "units"}));

    // ParseId takes only plain digits from 1 up to 4294967295, the largest 32-bit unsigned value.
    // Zero, a sign, an exponent, trailing letters and anything larger are refused.
    EXPECT_EQ(ParseId("42"), 42u);
    EXPECT_EQ(ParseId("4294967295"), 4294967295u);
    for (const char* bad : {"", "0", "-1", "4294967296", "1e3", "12a", "99999999999"})
        EXPECT_FALSE(ParseId(bad)) << bad;

    // Refused: empty, parent steps, a leading dot, absolute paths, empty segments, spaces and
    // percent signs.
    EXPECT_TRUE(IsSafeRelativePath("images/marker-icon.png"));
    for (const char* bad :
         {"", "../etc/passwd", "a/../../b", ".hidden", "/abs", "a//b", "a b", "a%2e"})
        EXPECT_FALSE(IsSafeRelativePath(bad)) << bad;
    // Only the last extension counts, so leaflet.esm.js is served as JavaScript.
    EXPECT_EQ(ContentTypeOf("x/leaflet.esm.js"), "text/javascript; charset=utf-8");
}

TEST(WebAddress, RouteRanges) {
    int64_t from = 0, to = 0;
    // ParseRange returns true when it refuses the range, and false means from and to were filled.
    // Exactly 31 days (2678400 seconds) passes, while one second more, a reversed or empty range,
    // or an unparseable bound is refused.
    EXPECT_FALSE(ParseRange("2024-01-01T00:00:00Z", "2024-02-01T00:00:00Z", from, to));  // 31 days
    EXPECT_EQ(to - from, 31 * 86400);
    EXPECT_TRUE(ParseRange("2024-01-01T00:00:00Z", "2024-02-01T00:00:01Z", from, to));
    EXPECT_TRUE(ParseRange("2024-01-02T00:00:00Z", "2024-01-01T00:00:00Z", from, to));
    EXPECT_TRUE(ParseRange("2024-01-01T00:00:00Z", "2024-01-01T00:00:00Z", from, to));
    EXPECT_TRUE(ParseRange("garbage", "2024-01-01T00:00:00Z", from, to));
}

TEST(WebAuth, SessionsEndAndExpire) {
    SessionTable sessions;
    SessionUser anna{7, "anna", Role::kDispatcher, 3};
    std::string token = sessions.Create(anna, 1000);
    // Tokens are 64 characters long, and each Create gives a new one, even for the same user at
    // the same time.
    EXPECT_EQ(token.size(), 64u);
    EXPECT_NE(sessions.Create(anna, 1000), token);
    std::optional<SessionUser> found = sessions.Find(token, 1000 + 3600);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "anna");
    EXPECT_EQ(found->company, 3u);
    // Idle time restarts with each use.
    EXPECT_TRUE(sessions.Find(token, 1000 + 3600 + SessionTable::kSessionIdle));
    // The use at 4600 + kSessionIdle restarts the clock, so the next lookup must come within
    // kSessionIdle of it; one second later the session is gone.
    EXPECT_FALSE(sessions.Find(token, 1000 + 3600 + 2 * SessionTable::kSessionIdle + 1));
    std::string other = sessions.Create(anna, 5000);
    // End removes the token at once, and an empty token finds nothing.
    sessions.End(other);
    EXPECT_FALSE(sessions.Find(other, 5000));
    EXPECT_FALSE(sessions.Find("", 5000));
}

TEST(WebAuth, FiveFailuresWithinAMinuteCloseSignInForAMinute) {
    SignInLimiter limiter;
    for (int i = 0; i < 4; ++i) limiter.Failed("10.0.0.1", 100 + i * 10);
    EXPECT_EQ(limiter.BlockedFor("10.0.0.1", 140), 0);
    // The first failure left the window: four in the last minute only.
    limiter.Failed("10.0.0.1", 160);
    EXPECT_EQ(limiter.BlockedFor("10.0.0.1", 160), 0);
    limiter.Failed("10.0.0.1", 165);
    // Failures at 110, 120, 130, 160 and 165 make five within a minute, so sign-in closes for 60
    // seconds counted from the fifth failure.
    EXPECT_EQ(limiter.BlockedFor("10.0.0.1", 165), 60);
    EXPECT_EQ(limiter.BlockedFor("10.0.0.2", 165), 0);  // other addresses may still try
    // Blocked until 165 + 60 = 225, so one second remains at 224 and none at 225.
    EXPECT_EQ(limiter.BlockedFor("10.0.0.1", 224), 1);
    EXPECT_EQ(limiter.BlockedFor("10.0.0.1", 225), 0);
}

TEST(WebAuth, PasswordHashesAndCookies) {
    // InitCrypto has to succeed before any hashing.
    ASSERT_TRUE(InitCrypto());
    std::optional<std::string> hash = HashPassword("correct horse");
    ASSERT_TRUE(hash);
    EXPECT_EQ(hash->rfind("$argon2id$", 0), 0u);
    // A fresh random salt makes each hash of the same password a different string.
    EXPECT_NE(HashPassword("correct horse"), hash);  // salted
    EXPECT_TRUE(CheckPassword(*hash, "correct horse"));
    EXPECT_FALSE(CheckPassword(*hash, "correct horse "));
    // A malformed hash string is simply a failed check.
    EXPECT_FALSE(CheckPassword("not a hash", "correct horse"));

    EXPECT_EQ(SessionTokenOf("a=1; vimko_session=abc; b=2"), "abc");
    // The cookie name must match as a whole, so a longer name that ends in vimko_session does not
    // count.
    EXPECT_EQ(SessionTokenOf("xvimko_session=abc"), "");
    EXPECT_EQ(SessionTokenOf(""), "");
    EXPECT_EQ(SessionCookie("t", false), "vimko_session=t; Path=/; HttpOnly; SameSite=Strict");
    // Secure is appended only when it is asked for.
    EXPECT_EQ(SessionCookie("t", true),
              "vimko_session=t; Path=/; HttpOnly; SameSite=Strict; Secure");
}

TEST(WebTacho, FileNamesAndSerials) {
    // The serial is the third underscore-separated field, and any fields after it are ignored; a
    // name without that field gives an empty serial.
    EXPECT_EQ(SerialOfFileName("20240307_123456_356000000000101.ddd"), "356000000000101");
    EXPECT_EQ(SerialOfFileName("20240307_123456_356000000000101_1000000012345678_KOWALSKI.ddd"),
              "356000000000101");
    EXPECT_EQ(SerialOfFileName("card.ddd"), "");
    EXPECT_TRUE(IsTachoFileName("20240307_123456_356.ddd"));
    // A tacho name needs a .ddd ending after a non-empty stem that does not start with a dot, and
    // it may contain no slash.
    for (const char* bad : {".ddd", ".x.ddd", "a/b.ddd", "x.tmp", "ddd"})
        EXPECT_FALSE(IsTachoFileName(bad)) << bad;
}

}  // namespace
