// The exchanges with the two outside tachograph services when they do not
// answer, or answer and then the connection fails: run with the production
// waits (30 s per answer byte) on a clock of the test's own.

#include "server/device/korvalen_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <thread>

#include "common/card_message.h"
#include "server/core/log.h"
#include "server/device/korvalen_http.h"
#include "tests/support/scripted_calls.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_config.h"

namespace {

class ServiceWaitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        LogSetPath(m_dir.File("srv.log"));
        m_port = FreePort();
        m_listener = ListenOnLoopback(m_port, 4);
        ASSERT_TRUE(m_listener);
    }
    std::string Log() const {
        LogFlush();
        return ReadFile(m_dir.File("srv.log"));
    }
    bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }
    ServiceEndpoint Endpoint() const { return ServiceEndpoint{"127.0.0.1", m_port}; }

    TempDir m_dir;
    int m_port = 0;
    UniqueFd m_listener;  // connections wait in its backlog, never answered
};

TEST_F(ServiceWaitTest, SilentCardServerTimesOutAfterThirtySecondsForAnAnswer) {
    ScriptedCalls calls;
    std::string data(20, 'a');
    EXPECT_FALSE(KorvalenServer(7, data, kCardModeAuth, Endpoint()));
    EXPECT_EQ(calls.LongestWaitMs(), 30000);
    EXPECT_TRUE(Logged(" D7: KorvalenServer recv timeout\n")) << Log();
    EXPECT_TRUE(Logged(" D7: KorvalenServer message to short (0)\n")) << Log();
    EXPECT_EQ(data, std::string(20, 'a'));  // nothing came: the unit's data is left alone
}

TEST_F(ServiceWaitTest, MessageWithoutAnswerWaitsFiveSecondsAndSucceeds) {
    ScriptedCalls calls;
    std::string data(20, 'b');
    EXPECT_TRUE(KorvalenServer(7, data, kCardModeDataNoAnswer, Endpoint()));
    EXPECT_EQ(calls.LongestWaitMs(), 5000);
    EXPECT_TRUE(Logged(" D7: KorvalenServer mode=NoRecv\n")) << Log();
}

// The card server sends its whole answer; when the connection breaks after
// two bytes of it, only what arrived counts, and that is too short.
TEST_F(ServiceWaitTest, CardAnswerCutByAFailedReceiveCountsOnlyWhatArrived) {
    const std::string answer = BuildCardMessage(kCardModeAuth, std::string(12, 'z'));
    for (int failing : {0, 3}) {
        ScriptedCalls calls;
        calls.realWaits = true;
        calls.failFd = ScriptedCalls::kAnySocket;
        calls.failRecvNumber = failing;
        std::thread cardServer([&] {
            UniqueFd client(accept(m_listener.get(), nullptr, nullptr));
            char request[128];
            recv(client.get(), request, sizeof request, 0);
            send(client.get(), answer.data(), answer.size(), MSG_NOSIGNAL);
        });
        std::string data(20, 'c');
        bool ok = KorvalenServer(7, data, kCardModeAuth, Endpoint());
        cardServer.join();
        if (failing == 0) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(data, std::string(12, 'z'));
        } else {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(Logged(" D7: KorvalenServer message to short (2)\n")) << Log();
            EXPECT_EQ(data, std::string(20, 'c'));
        }
    }
}

TEST_F(ServiceWaitTest, SilentWebServiceTimesOutAfterThirtySecondsWithNothingRead) {
    ScriptedCalls calls;
    std::string buffer = "left from before";
    EXPECT_EQ(KorvalenHttp(3, std::string_view("TEXT"), buffer, Endpoint()), 0);
    EXPECT_EQ(calls.LongestWaitMs(), 30000);
    EXPECT_TRUE(Logged(" D3: KorvalenHttp recv timeout\n")) << Log();
    EXPECT_TRUE(Logged(" D3: KorvalenHttp len=0 data=\n")) << Log();
    EXPECT_EQ(buffer, "");
}

}  // namespace
