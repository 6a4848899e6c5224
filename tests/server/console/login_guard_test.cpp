#include "server/console/login_guard.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kAlice = 0x0100007F;
constexpr uint32_t kBob = 0x0200007F;

TEST(LoginGuard, FiveFailuresWithinAMinuteRefuseTheAddressForAMinute) {
    LoginGuard guard;
    for (int64_t t : {100, 110, 120, 130}) EXPECT_FALSE(guard.RecordFailure(kAlice, t));
    EXPECT_FALSE(guard.Refused(kAlice, 130));
    EXPECT_TRUE(guard.RecordFailure(kAlice, 159));  // the fifth within 60 s
    EXPECT_TRUE(guard.Refused(kAlice, 159));
    EXPECT_TRUE(guard.Refused(kAlice, 218));
    EXPECT_FALSE(guard.Refused(kAlice, 219));  // a minute later
    EXPECT_FALSE(guard.Refused(kBob, 160));    // other addresses are not concerned
    // Failures while refused start nothing new, and counting starts afresh.
    EXPECT_FALSE(guard.RecordFailure(kAlice, 170));
    for (int64_t t : {220, 221, 222, 223}) EXPECT_FALSE(guard.RecordFailure(kAlice, t));
    EXPECT_TRUE(guard.RecordFailure(kAlice, 224));
}

TEST(LoginGuard, FailuresSpreadOverMoreThanAMinuteAreNotRefused) {
    LoginGuard guard;
    // Every window of five consecutive failures spans at least 60 s.
    for (int64_t t = 0; t < 600; t += 15) {
        EXPECT_FALSE(guard.RecordFailure(kAlice, t)) << t;
        EXPECT_FALSE(guard.Refused(kAlice, t)) << t;
    }
}

TEST(LoginGuard, ManyAddressesKeepTheTableBoundedAndARefusalStands) {
    LoginGuard guard;
    for (int64_t t : {0, 1, 2, 3}) guard.RecordFailure(kAlice, t);
    EXPECT_TRUE(guard.RecordFailure(kAlice, 4));
    for (uint32_t a = 1; a <= 3 * kLoginGuardAddresses; ++a) guard.RecordFailure(a << 8, 5);
    EXPECT_EQ(guard.AddressCount(), kLoginGuardAddresses);
    EXPECT_TRUE(guard.Refused(kAlice, 6));  // the refused address was not forgotten
}

TEST(PasswordMatches, OnlyTheWholePasswordMatches) {
    EXPECT_TRUE(PasswordMatches("vimko", "vimko"));
    EXPECT_TRUE(PasswordMatches("", ""));  // an empty setting accepts an empty line
    for (const char* wrong : {"", "vimk", "vimkoo", "Vimko", "vimkp"}) {
        EXPECT_FALSE(PasswordMatches(wrong, "vimko")) << wrong;
    }
    EXPECT_FALSE(PasswordMatches(std::string("vimko\0", 6), "vimko"));
    EXPECT_FALSE(PasswordMatches("x", ""));
}

}  // namespace
