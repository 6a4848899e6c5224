// The manager's console client against the real server (login, refusal,
// the device list in both sort orders, a socket error) and against a
// scripted peer for what the server never sends (prompts without a line
// break, final keywords in odd orders, a silent server).

#include "manager/logic/console_client.h"

#include <gtest/gtest.h>

#include "tests/manager/qt_printers.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <csignal>

#include "manager/logic/device_refresh.h"
#include "tests/manager/logic/console_peer.h"
#include "tests/manager/logic/live_unit.h"
#include "tests/manager/logic/scripted_prompt.h"
#include "tests/support/running_server.h"

namespace {

// Password the test server accepts on its console; the refused-login test uses a different one to
// get the incorrect-password warning.
const char* const kPassword = "vimko";  // TELNET_PASSWD of the sample configuration

// ConsoleConnect and ServerSettings take the address as one "host:port" text, so every test builds
// it here on the loopback host.
QString Address(int port) {
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

// The three descriptions differ in case and in word order, so the plain and the grouped sort give
// different orders.
TEST(ConsoleClient, LoginListAndBothSortOrders) {
    RunningServer server;
    LiveUnit a(server.devicePort(), "356000000000901", '\n', "Bravo east");
    LiveUnit b(server.devicePort(), "356000000000902", '.', "alpha west");
    LiveUnit c(server.devicePort(), "356000000000903", ';', "Solo");
    // Refreshing before each unit's log line appears could list fewer than three units.
    ASSERT_TRUE(server.WaitForLog(" 356000000000903 Solo"));
    ASSERT_TRUE(server.WaitForLog(" 356000000000901 Bravo east"));
    ASSERT_TRUE(server.WaitForLog(" 356000000000902 alpha west"));

    ManagerState state;
    ScriptedPrompt prompt;
    ConsoleClient console(state, prompt);
    ServerSettings settings;
    settings.address = Address(server.telnetPort());
    settings.user = "operator";
    settings.password = kPassword;
    // RefreshDeviceList logs in through the console, fills state.deviceList and returns the tree
    // nodes built from it.
    QList<TreeNode> nodes = RefreshDeviceList(state, console, prompt, settings);
    EXPECT_TRUE(prompt.warnings.isEmpty()) << prompt.warnings.join("|").toStdString();
    EXPECT_TRUE(state.consoleConnected);
    EXPECT_FALSE(state.busy);
    // The sort ignores case: "alpha west" comes first although a byte-wise sort would put both
    // capitalised descriptions before it.
    ASSERT_EQ(state.deviceList.size(), 3);
    EXPECT_EQ(FieldOf(state.deviceList[0], 1), "alpha west");
    EXPECT_EQ(FieldOf(state.deviceList[1], 1), "Bravo east");
    EXPECT_EQ(FieldOf(state.deviceList[2], 1), "Solo");
    // Field 4 moves with its own row, so sorting kept whole rows together.
    EXPECT_EQ(FieldOf(state.deviceList[0], 4), "4");
    EXPECT_EQ(FieldOf(state.deviceList[2], 4), "256");
    // Node 0 is not a unit: the first unit, "alpha west", sits at index 1.
    ASSERT_EQ(nodes.size(), 4);
    EXPECT_EQ(nodes[1].text, "alpha west (356000000000902)");
    EXPECT_EQ(nodes[1].image, 4);  // logged in
    EXPECT_TRUE(UnitStatusText(state.deviceList[0])
                    .startsWith("Desc: alpha west, Imei: 356000000000902, Mode: Vimko-2 TCP, IP: "
                                "127.0.0.1, Port: "));
    // The server logs the user name the client logged in with.
    EXPECT_TRUE(server.WaitForLog(": operator\n"));

    // Grouping: "Solo" (no second word: "@Solo") first, then "eastBravo", "westalpha".
    settings.grouping = true;
    // The same client and state are reused; the list is replaced, not appended to, so it still has
    // three rows.
    RefreshDeviceList(state, console, prompt, settings);
    ASSERT_EQ(state.deviceList.size(), 3);
    EXPECT_EQ(FieldOf(state.deviceList[0], 1), "Solo");
    EXPECT_EQ(FieldOf(state.deviceList[1], 1), "Bravo east");
    EXPECT_EQ(FieldOf(state.deviceList[2], 1), "alpha west");

    // An unknown command and one answered by the prompt alone.
    QStringList answers{"stale"};
    // The answers passed in are cleared first, so "stale" is gone even though the command fails.
    EXPECT_EQ(console.ConsoleExecute("bogus", answers, true), kResultError);
    EXPECT_TRUE(answers.isEmpty());
    // An empty command gets only the prompt back and no final keyword, which gives kResultNone.
    EXPECT_EQ(console.ConsoleExecute("", answers, true), kResultNone);
}

TEST(ConsoleClient, RefusedLoginAndUnreachableServer) {
    RunningServer server;
    ManagerState state;
    ScriptedPrompt prompt;
    ConsoleClient console(state, prompt);
    // A wrong password fails the connect and raises exactly one warning.
    EXPECT_FALSE(console.ConsoleConnect(Address(server.telnetPort()), "operator", "wrong"));
    EXPECT_EQ(prompt.TakeWarnings(),
              QStringList{"You have entered an incorrect password for data server"});
    QStringList answers;
    // After a refused login there is no session, so a command ends as terminated without waiting.
    EXPECT_EQ(console.ConsoleExecute("list", answers, false), kResultTerminated);

    // A port with no listener, a missing port, a non-numeric port and an empty address all end
    // with the same single warning.
    for (const QString& address :
         {Address(FreePort()), QString("127.0.0.1"), QString("127.0.0.1:x"), QString("")}) {
        EXPECT_FALSE(console.ConsoleConnect(address, "operator", kPassword));
        EXPECT_EQ(prompt.TakeWarnings(), QStringList{"I can not connect to server data"})
            << address.toStdString();
    }
    // The same client logs in afterwards.
    EXPECT_TRUE(console.ConsoleConnect(Address(server.telnetPort()), "operator", kPassword));
    EXPECT_EQ(console.ConsoleExecute("list", answers, false), kResultDone);
    EXPECT_TRUE(prompt.warnings.isEmpty());
}

TEST(ConsoleClient, SocketErrorFailsTheRunningAndLaterCommands) {
    RunningServer server;
    ManagerState state;
    ScriptedPrompt prompt;
    ConsoleClient console(state, prompt);
    ASSERT_TRUE(console.ConsoleConnect(Address(server.telnetPort()), "operator", kPassword));
    // Killing the server closes the socket; the client only notices while events are pumped, hence
    // PumpUntil.
    server.process().Signal(SIGKILL);
    ASSERT_TRUE(PumpUntil([&] { return state.consoleFailed; }));
    // The warning carries the Qt socket error code as a number.
    EXPECT_EQ(prompt.TakeWarnings(),
              QStringList{"Error #" + QString::number(QAbstractSocket::RemoteHostClosedError)});
    QElapsedTimer timer;
    timer.start();
    QStringList answers;
    // Once consoleFailed is set, a command returns terminated at once instead of waiting out its
    // window; the one-second bound checks this.
    EXPECT_EQ(console.ConsoleExecute("list", answers, true), kResultTerminated);
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_TRUE(state.consoleFailed);
}

TEST(ConsoleClient, PromptsWithoutLineBreakAreAnsweredAfterASecond) {
    ConsolePeer peer;
    QElapsedTimer sinceUsername;
    qint64 answeredAfter = -1;
    peer.onConnect = [&] {
        // "username" has no line break, so the client cannot see a complete line and must
        // recognise the prompt some other way.
        peer.Send("Telnet console ver. 2.004.256\r\nusername");
        sinceUsername.start();
    };
    peer.onLine = [&](const QByteArray& line) {
        if (line == "manager") {
            answeredAfter = sinceUsername.elapsed();
            peer.Send("password");
        } else if (line == "secret") {
            peer.Send("mode");
        } else if (line == "binary") {
            peer.Send("command");
        }
    };
    ManagerState state;
    ScriptedPrompt prompt;
    ConsoleClient console(state, prompt);
    EXPECT_TRUE(console.ConsoleConnect(Address(peer.port), "manager", "secret"));
    // The client answers the mode prompt with "binary" after the user name and password.
    EXPECT_EQ(peer.lines, (QStringList{"manager", "secret", "binary"}));
    // The bounds of 900 to 3000 ms allow for timer slack around the one-second wait.
    EXPECT_GE(answeredAfter, 900);
    EXPECT_LT(answeredAfter, 3000);
}

TEST(ConsoleClient, SilentServerAndLoginWindow) {
    ConsolePeer peer;
    peer.onConnect = [&] { peer.Send("Telnet console ver. 2.004.256\r\n"); };
    ManagerState state;
    ScriptedPrompt prompt;
    ConsoleClient console(state, prompt);
    // The first window governs the login: with only a banner and no username prompt, the connect
    // fails after at least 1400 ms.
    console.SetWindows(1500, 2000);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(console.ConsoleConnect(Address(peer.port), "u", "p"));
    EXPECT_GE(timer.elapsed(), 1400);
    EXPECT_EQ(prompt.TakeWarnings(), QStringList{"The server is not responding as expected"});
}

// A "list" row of more or fewer than ten fields is refused whole: its
// fields would be read from the wrong places (an IMEI from a description).
TEST(ConsoleClient, ListRowsWithoutTenFieldsAreRefused) {
    ConsolePeer peer;
    AnswerLogin(peer, [&](const QByteArray& line) {
        if (line != "list") return;
        // The first row has ten fields; the second has eleven because its description contains a
        // comma; the third stops at nine. "done" and "command" end the reply.
        peer.Send(
            "answer Bus 7,356000000000701,1,256,10.0.0.7,40001,12:30:00,2026-12-09,15,32\r\n"
            "answer Bus, 8,356000000000801,1,256,10.0.0.8,40002,12:31:00,2026-12-09,16,33\r\n"
            "answer Bus 9,356000000000901,1,256,10.0.0.9,40003,12:32:00,2026-12-09,17\r\n"
            "done\r\ncommand\r\n");
    });
    ManagerState state;
    ScriptedPrompt prompt;
    ConsoleClient console(state, prompt);
    ServerSettings settings;
    settings.address = Address(peer.port);
    // Only the address is set, so the login uses the default user and password, which AnswerLogin
    // accepts.
    QList<TreeNode> nodes = RefreshDeviceList(state, console, prompt, settings);
    // Only the ten-field row is kept, stored without its "answer " prefix.
    EXPECT_EQ(state.deviceList,
              QStringList{"Bus 7,356000000000701,1,256,10.0.0.7,40001,12:30:00,2026-12-09,15,32"});
    // Two bad rows give one warning, not one per row.
    EXPECT_EQ(prompt.TakeWarnings(),
              QStringList{"An error occurred while reading the list of devices"});
    // One node that is not a unit, plus the single accepted unit.
    ASSERT_EQ(nodes.size(), 2);
    EXPECT_EQ(nodes[1].text, "Bus 7 (356000000000701)");
}

TEST(ConsoleClient, FinalKeywordsInfoAndProgressLines) {
    ConsolePeer peer;
    AnswerLogin(peer, [&](const QByteArray& line) {
        // "done" and then "error" arrive before the prompt; the result is kResultError, so the
        // later final keyword wins.
        if (line == "two") peer.Send("answer a,b\r\ndone\r\nerror\r\ncommand\r\n");
        if (line == "info") {
            // "answer " with nothing after it gives an empty answer, while "answerless" is not
            // taken as an answer line.
            peer.Send(
                "info Wysylam polecenie...\r\nprogress  42\r\nanswer x\r\nanswer \r\n"
                "answerless\r\nreject\r\ncommand\r\n");
        }
        if (line == "stall") peer.Send("answer partial\r\ndone\r\n");
        if (line == "silent") peer.Send("answer only\r\n");
    });
    ManagerState state;
    ScriptedPrompt prompt;
    ConsoleClient console(state, prompt);
    // The second window bounds a command: "stall" below waits at least 1100 ms of its 1200.
    console.SetWindows(3000, 1200);
    ASSERT_TRUE(console.ConsoleConnect(Address(peer.port), "u", "p"));
    QStringList answers;
    EXPECT_EQ(console.ConsoleExecute("two", answers, true), kResultError);
    EXPECT_EQ(answers, QStringList{"a,b"});

    QString progressSeen;
    // The progress is reset to "0" at the prompt, so the test keeps the last other value it sees
    // while the command runs.
    QObject::connect(&console, &ConsoleClient::statusChanged, [&] {
        if (state.progress != "0") progressSeen = state.progress;
    });
    EXPECT_EQ(console.ConsoleExecute("info", answers, true), kResultReject);
    EXPECT_EQ(answers, (QStringList{"x", ""}));
    // The status text is the rest of the "info" line after its keyword.
    EXPECT_EQ(state.statusText, "Wysylam polecenie...");
    EXPECT_EQ(state.statusCountdown, 50);
    // "progress  42" keeps everything after the first space, including the second space.
    EXPECT_EQ(progressSeen, " 42");
    EXPECT_EQ(state.progress, "0");  // reset at the prompt

    // The window runs out after a final keyword: no "terminate", the result so far.
    QElapsedTimer timer;
    timer.start();
    // "done" came but no prompt followed, so the window runs out and the answers gathered so far
    // are returned.
    EXPECT_EQ(console.ConsoleExecute("stall", answers, true), kResultDone);
    EXPECT_GE(timer.elapsed(), 1100);
    EXPECT_EQ(answers, QStringList{"partial"});
    // Without a final keyword "terminate" is sent.
    EXPECT_EQ(console.ConsoleExecute("silent", answers, true), kResultNone);
    // "terminate" reaches the peer after ConsoleExecute has returned, so the test pumps events for
    // up to two seconds.
    ASSERT_TRUE(PumpUntil([&] { return peer.lines.contains("terminate"); }, 2000));
    // The first three lines the peer received are the login answers.
    EXPECT_EQ(peer.lines.mid(3), (QStringList{"two", "info", "stall", "silent", "terminate"}));
}

TEST(ConsoleClient, TerminateRequestedSendsTerminateOrReturnsAtOnce) {
    ConsolePeer peer;
    AnswerLogin(peer, [&](const QByteArray& line) {
        if (line == "terminate") peer.Send("terminated\r\ncommand\r\n");
    });
    ManagerState state;
    ScriptedPrompt prompt;
    ConsoleClient console(state, prompt);
    ASSERT_TRUE(console.ConsoleConnect(Address(peer.port), "u", "p"));
    QStringList answers;
    // The flag is raised 200 ms into the command; with the third argument true, the client sends
    // "terminate" and waits for "terminated" and the prompt.
    QTimer::singleShot(200, [&] { state.terminateRequested = true; });
    EXPECT_EQ(console.ConsoleExecute("readcfg 1", answers, true), kResultTerminated);
    EXPECT_EQ(peer.lines.mid(3), (QStringList{"readcfg 1", "terminate"}));

    state.terminateRequested = false;
    QTimer::singleShot(200, [&] { state.terminateRequested = true; });
    QElapsedTimer timer;
    timer.start();
    // With the third argument false, the client returns at once and sends no "terminate".
    EXPECT_EQ(console.ConsoleExecute("readoffln 1", answers, false), kResultTerminated);
    EXPECT_LT(timer.elapsed(), 1000);
    // Gives a possible late "terminate" time to arrive; the result is ignored because the check
    // below is what matters.
    PumpUntil([&] { return peer.lines.size() >= 6; }, 300);
    EXPECT_EQ(peer.lines.mid(3), (QStringList{"readcfg 1", "terminate", "readoffln 1"}));
}

}  // namespace
