// The session's tachograph exchanges in-process, against small peers on
// 127.0.0.1 that stand for the outside services: what is held while they are
// waited on, how long a connect may take, and answers longer than a unit's
// reply can carry.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "common/card_message.h"
#include "common/unique_fd.h"
#include "server/core/file_ops.h"
#include "server/device/card_release.h"
#include "server/device/device_session.h"
#include "server/device/download_sweep.h"
#include "server/device/korvalen_http.h"
#include "server/device/korvalen_server.h"
#include "server/device/tacho_frames.h"
#include "tests/support/frame_bytes.h"
#include "tests/support/store_fixture.h"
#include "tests/support/test_config.h"
#include "tests/support/unit_session_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// One connection of a peer: reads until `until` is in what came (or `count`
// bytes came), notes how many pooled database connections are in use at that
// moment, answers `answer` and closes.
struct Peer {
    // Members are initialised in declaration order, so port is chosen before listener binds to it;
    // the listen backlog is 4.
    int port = FreePort();
    UniqueFd listener = ListenOnLoopback(port, 4);
    std::string received;
    // Stays -1 until the serving thread has answered; read it only after Join.
    int sqlBusyWhileWaited = -1;
    std::thread thread;

    // Reading stops once `count` bytes have come or `until` is seen; an empty `until` leaves only
    // the count. A five-second poll timeout or a failed read also stops it. Reading one byte at a
    // time never reads past the stop point before the answer goes out.
    void Serve(size_t count, std::string until, std::string answer) {
        // count, until and answer are captured by copy because the thread outlives this call.
        // `this` is captured too, so the Peer must outlive the thread, which the destructor
        // ensures by joining.
        thread = std::thread([this, count, until, answer] {
            UniqueFd c(accept(listener.get(), nullptr, nullptr));
            char byte;
            while (received.size() < count &&
                   (until.empty() || received.find(until) == std::string::npos)) {
                pollfd p{c.get(), POLLIN, 0};
                if (poll(&p, 1, 5000) <= 0 || recv(c.get(), &byte, 1, 0) != 1) break;
                received += byte;
            }
            // Sampled after the request is complete and before the answer is sent, while the
            // caller is still waiting for the reply.
            sqlBusyWhileWaited = CountSqlBusy();
            // MSG_NOSIGNAL keeps a peer that has already closed from raising SIGPIPE in the test
            // process. The connection closes when `c` leaves scope.
            send(c.get(), answer.data(), answer.size(), MSG_NOSIGNAL);
        });
    }
    void Join() {
        if (thread.joinable()) thread.join();
    }
    ~Peer() { Join(); }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port); }
};

// A unit that has identified itself, with the driver directory in the test's folder.
class TachoSessionTest : public UnitSessionTest {
  protected:
    // driverDir ends in a slash because Driver() appends bare file names to it. Slot 0 is logged
    // in with dbId 1, which matches device_id 1 in the korvalen rows the tests insert.
    void SetUp() override {
        UnitSessionTest::SetUp();
        gConfig.driverDir = m_dir.path() + "/";
        tasks[0].loggedIn = 1;
        tasks[0].dbId = 1;
    }
    // A download of request 12 under way on slot 0, its file named `name`.
    void Downloading(const std::string& name) {
        // Row 12 belongs to device 1, the unit on slot 0.
        m_db.Exec("insert into korvalen(id,device_id,request) values(12,1,5)");
        tasks[0].downloadId = 12;
        CopyText(tasks[0].downloadFile, name);
    }
    std::string Driver(const std::string& name) const { return gConfig.driverDir + name; }
};

const std::string kNack = "KQA=";  // frame 41, as the unit reads it

// With loggedIn cleared, each of the five tachograph frames (56, 129, 132, 145 and 146) is
// answered with the nack alone. Nothing else happens: the korvalen row's status stays NULL and no
// .ddd or .tmp file appears.
TEST_F(TachoSessionTest, UnidentifiedConnectionIsRefusedEveryTachographFrame) {
    tasks[0].loggedIn = 0;
    m_db.Exec("insert into korvalen(id,device_id,request) values(12,1,5)");
    // Block 0's payload is one zero byte followed by 256 'b' bytes.
    std::string block0 = Frame(56, 0, std::string(1, '\0') + std::string(256, 'b'));
    for (const std::string& frame :
         {block0, Frame(129, 1, Le(1, 1)), Frame(132, 6, Le(2, 2) + "data"),
          Frame(145, 6, Le(12, 4) + Le(3, 2)), Frame(146, 0, Le(9, 4) + Le(4, 2) + "AUTH")}) {
        EXPECT_EQ(Line(frame), 1);
        EXPECT_EQ(ReplyLines(), std::vector<std::string>{kNack});
    }
    // Query shows an SQL NULL as the text "NULL".
    EXPECT_EQ(m_db.Query("select status from korvalen")[0][0], "NULL");
    EXPECT_TRUE(FilesEndingIn(gConfig.driverDir, ".ddd").empty());
    EXPECT_TRUE(FilesEndingIn(gConfig.driverDir, ".tmp").empty());
}

// Row 13 belongs to device 2, so a notify for it from device 1 changes nothing, while row 12, its
// own request, gets status 3.
TEST_F(TachoSessionTest, TachoNotifyChangesOnlyTheUnitsOwnRequest) {
    m_db.Exec("insert into korvalen(id,device_id,request) values(12,1,5),(13,2,5)");
    EXPECT_EQ(Line(Frame(145, 6, Le(13, 4) + Le(3, 2))), 1);
    EXPECT_EQ(Line(Frame(145, 6, Le(12, 4) + Le(3, 2))), 1);
    EXPECT_EQ(m_db.Query("select id,status from korvalen order by id"),
              (std::vector<SqlRow>{{"12", "3"}, {"13", "NULL"}}));
}

// The temporary file is sized 4 bytes below kDownloadMaxBytes, so "abcd" reaches the limit exactly
// and is accepted. The next byte, "e", would pass it, so that frame is nacked, the file removed,
// the row marked too large and downloadId cleared.
TEST_F(TachoSessionTest, DownloadPastTheLimitIsRefusedAndItsFileRemoved) {
    Downloading("big");
    ASSERT_TRUE(FileReplace(Driver("big.tmp"), "x"));
    // truncate grows the one-byte file to kDownloadMaxBytes - 4 without writing the data.
    ASSERT_EQ(truncate(Driver("big.tmp").c_str(), kDownloadMaxBytes - 4), 0);
    // Up to the limit exactly is still taken.
    EXPECT_EQ(Line(Frame(132, 6, Le(2, 2) + "abcd")), 1);
    EXPECT_EQ(FileSize(Driver("big.tmp")), kDownloadMaxBytes);
    EXPECT_EQ(ReplyLines(), std::vector<std::string>{"JgA="});
    EXPECT_EQ(Line(Frame(132, 3, Le(3, 2) + "e")), 1);
    EXPECT_EQ(ReplyLines(), std::vector<std::string>{kNack});
    EXPECT_FALSE(FilePresent(Driver("big.tmp")));
    EXPECT_EQ(m_db.Query("select status from korvalen")[0][0],
              std::to_string(kDownloadStatusTooLarge));
    EXPECT_EQ(tasks[0].downloadId.load(), 0u);
    // Later data of the refused download goes nowhere.
    EXPECT_EQ(Line(Frame(132, 3, Le(4, 2) + "f")), 1);
    // With downloadId cleared, the later frame recreates no file.
    EXPECT_FALSE(FilePresent(Driver("big.tmp")));
}

// same.ddd already exists, so finishing the download writes same_2.ddd and records that name in
// the row.
TEST_F(TachoSessionTest, CompletedDownloadNeverReplacesAnEarlierFile) {
    Downloading("same");
    // Drivers' data is for the server and its group, whatever the umask.
    {
        // With umask 0 the mode is not narrowed by the umask, so the 0640 checked below has to be
        // set when the finished file is written.
        ScopedUmask open(0);
        ASSERT_TRUE(FileAppend(Driver("same.tmp"), "second"));
    }
    ASSERT_TRUE(FileReplace(Driver("same.ddd"), "first"));
    // This frame ends the download, turning same.tmp into the final .ddd file.
    EXPECT_EQ(Line(Frame(129, 1, Le(2, 1))), 1);
    EXPECT_EQ(ReadFile(Driver("same.ddd")), "first");
    EXPECT_EQ(ReadFile(Driver("same_2.ddd")), "second");
    EXPECT_EQ(FileMode(Driver("same_2.ddd")), 0640);
    EXPECT_EQ(m_db.Query("select filename from korvalen")[0][0], "same_2.ddd");
}

// Held slots 0 and 1 of unit 1 reserve the cards of companies 7 and 8. FreeHeldSlot reports true
// for each slot and false on a second call for slot 1, which is already free.
TEST_F(TachoSessionTest, CardOfAVanishedUnitIsGivenBackUnlessTakenSince) {
    // card_busy holds the unit that has the card: company 7 shows unit 1, and company 8 shows unit
    // 5.
    m_db.Exec("insert into companies(id,name,card_busy) values(7,'A',1),(8,'B',5)");
    for (int slot : {0, 1}) {
        tasks[slot].state = kSlotHeld;
        tasks[slot].dbId = 1;
        tasks[slot].companyId = 7 + slot;
        tasks[slot].cardReserved = 1;
    }
    EXPECT_TRUE(FreeHeldSlot(0));
    EXPECT_TRUE(FreeHeldSlot(1));
    EXPECT_FALSE(FreeHeldSlot(1));
    // Company 7's card goes back to 0, since unit 1 still holds it; company 8's stays with unit 5.
    ReleaseLeftCards(Connection());
    // Company 8's card was taken by unit 5 meanwhile and stays taken.
    EXPECT_EQ(m_db.Query("select id,card_busy from companies order by id"),
              (std::vector<SqlRow>{{"7", "0"}, {"8", "5"}}));
    EXPECT_NE(Log().find("KORV: Card of company 7 given back, unit 1 is gone\n"),
              std::string::npos);
}

TEST_F(TachoSessionTest, SweepRemovesOnlyDownloadsSilentForADay) {
    int64_t now = time(nullptr);
    for (const char* name : {"old.tmp", "new.tmp", "old.ddd"})
        ASSERT_TRUE(FileReplace(Driver(name), "x"));
    for (const char* name : {"old.tmp", "old.ddd"}) {
        // Both the access and modification times are set 5 seconds beyond kStaleDownloadSeconds.
        timeval times[2] = {{now - kStaleDownloadSeconds - 5, 0},
                            {now - kStaleDownloadSeconds - 5, 0}};
        ASSERT_EQ(utimes(Driver(name).c_str(), times), 0);
    }
    // Only the old .tmp is removed; the equally old .ddd and the recent .tmp stay.
    SweepStaleDownloads(gConfig.driverDir, now);
    EXPECT_FALSE(FilePresent(Driver("old.tmp")));
    EXPECT_TRUE(FilePresent(Driver("new.tmp")));
    EXPECT_TRUE(FilePresent(Driver("old.ddd")));
    EXPECT_NE(Log().find("Removed " + Driver("old.tmp") + ": nothing received for 24 hours\n"),
              std::string::npos);
}

TEST_F(TachoSessionTest, CardServerIsWaitedOnWithoutADatabaseConnection) {
    Peer card;
    // The session finds the card server through this environment variable, which points it at the
    // peer. The last argument, 1, overwrites any earlier value.
    setenv("VIMKO_CARD_SERVER", card.Address().c_str(), 1);
    // The peer reads the card header plus the 4 bytes of "AUTH" and answers with an auth-mode
    // message carrying "ANSWER".
    card.Serve(kCardHeaderSize + 4, "", BuildCardMessage(kCardModeAuth, "ANSWER"));
    EXPECT_EQ(Line(Frame(146, 0, Le(9, 4) + Le(4, 2) + "AUTH")), 1);
    card.Join();
    EXPECT_EQ(card.received, BuildCardMessage(kCardModeAuth, "AUTH"));
    // Only the test's own connection was in use while the answer was awaited.
    EXPECT_EQ(card.sqlBusyWhileWaited, 1);
    // The unit gets "ANSWER" after a four-byte frame head, encoded with B64.
    EXPECT_EQ(ReplyLines(),
              std::vector<std::string>{B64(std::string("\x93\x00\x06\x00", 4) + "ANSWER")});
    EXPECT_NE(Log().find(" D0: KorvalenServer data_out=DEADBEEF31040041555448\n"),
              std::string::npos);
    EXPECT_NE(Log().find(" D0: KorvalenServer size=6 counter=20033\n"), std::string::npos);
}

TEST_F(TachoSessionTest, StatementsAfterAWaitTakeAConnectionAgain) {
    // The web service is down; the status update after the relay still runs.
    setenv("VIMKO_TACHO_WEB", ("127.0.0.1:" + std::to_string(FreePort())).c_str(), 1);
    m_db.Exec("insert into korvalen(id,device_id,request) values(12,1,5)");
    std::string web = Frame(130, 4, Le(7, 2) + "hi");
    std::string notify = Frame(145, 6, Le(12, 4) + Le(3, 2));
    // Both frames come in one Line call: the relay fails, yet the following notify still gets a
    // connection and sets status 3.
    EXPECT_EQ(Line(web + notify), 1);
    // The first reply answers the web frame and the second acknowledges the notify.
    EXPECT_EQ(ReplyLines(),
              (std::vector<std::string>{B64(std::string("\x83\x02\x08\x00", 4)), "JgA="}));
    EXPECT_EQ(m_db.Query("select status from korvalen")[0][0], "3");
    EXPECT_EQ(Log().find("ackkorvalen error"), std::string::npos);
}

TEST_F(TachoSessionTest, ConnectsGiveUpAfterSndTimeout) {
    // A listener that accepts nobody and whose queue is full: connects hang.
    int port = FreePort();
    // A backlog of 0 and no accept: once the two connects below fill the queue, later connects
    // hang instead of being refused.
    UniqueFd listener = ListenOnLoopback(port, 0);
    std::vector<UniqueFd> queued;
    for (int i = 0; i < 2; ++i) {
        // Non-blocking, so these connects return at once instead of stalling the test; their
        // results are not checked.
        UniqueFd c(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(c.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
        queued.push_back(std::move(c));
    }
    ServiceEndpoint endpoint{"127.0.0.1", port};
    auto start = Clock::now();
    std::string data = "AUTH";
    EXPECT_FALSE(KorvalenServer(0, data, kCardModeAuth, endpoint));
    std::string body;
    EXPECT_EQ(KorvalenHttp(0, "x", body, endpoint), 0);
    // Both calls together must give up within 4 seconds, which shows each connect stops on its own
    // send timeout.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(4000));
    EXPECT_NE(Log().find(" D0: KorvalenServer connect failed\n"), std::string::npos);
    EXPECT_NE(Log().find(" D0: KorvalenHttp connect failed\n"), std::string::npos);
}

TEST_F(TachoSessionTest, LongAnswersAreCutToWhatAUnitReplyCarries) {
    Peer card;
    std::string big(600, 'c');
    // The answer carries 600 bytes, more than a unit's reply can take.
    card.Serve(kCardHeaderSize + 4, "", BuildCardMessage(kCardModeData, big));
    std::string data = "DATA";
    ASSERT_TRUE(KorvalenServer(0, data, kCardModeData, ServiceEndpoint{"127.0.0.1", card.port}));
    card.Join();
    // The data is cut to kTachoAnswerMax bytes, and both the overflow and the mismatched header
    // length are logged.
    EXPECT_EQ(data, std::string(kTachoAnswerMax, 'c'));
    EXPECT_NE(Log().find(" D0: KorvalenServer recv overflow\n"), std::string::npos);
    EXPECT_NE(Log().find(" D0: KorvalenServer header length incorrect (512,600)\n"),
              std::string::npos);

    Peer web;
    // The body is 1000 bytes and Content-Length says so.
    std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(1000, 'w');
    // The first boundary of the process ends the request.
    web.Serve(100000, "5135917241032395--", answer);
    std::string body;
    // The call returns the announced length, 1000, while the body kept holds only 250 bytes; the
    // overflow is logged.
    EXPECT_EQ(KorvalenHttp(0, "hello", body, ServiceEndpoint{"127.0.0.1", web.port}, 2000), 1000);
    EXPECT_EQ(body, std::string(250, 'w'));
    EXPECT_NE(Log().find(" D0: KorvalenHttp recv overflow\n"), std::string::npos);
}

}  // namespace
