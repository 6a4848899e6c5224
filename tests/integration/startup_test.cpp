// The real VimkoSrv binary against a real database: start-up, its log, the
// start event, start-up failures, the status display and stopping.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include "common/unique_fd.h"
#include "tests/support/server_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_config.h"
#include "tests/support/test_db.h"

namespace {

using std::chrono::seconds;

// Runs the server executable end to end, each test in a fresh temporary directory with a
// configuration written by the helpers and the process started through ServerProcess. A test waits
// for something it can see: a statdata row with event 0, a log line, terminal text or the process
// exit. It then checks the log, the exit code and the output streams, and stops the server by
// signal. A stored start event marks readiness, so log checks run only once it exists. Start-up
// failures are checked by exit code 1 and exact standard error text, with no log file where
// nothing may be logged.
ConfigValues WithLog(const TestDatabase& db, const std::string& log) {
    return ServerValues(db, log);
}

// A socket of `type` bound to `port` on every address (TCP ones listening),
// so the server cannot have it.
UniqueFd Occupy(int type, int port) {
    UniqueFd fd(socket(AF_INET, type, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    // EXPECT rather than ASSERT because gtest's ASSERT macros need a void function; a failed bind
    // is recorded and the descriptor is still returned.
    EXPECT_EQ(bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    if (type == SOCK_STREAM) {
        EXPECT_EQ(listen(fd.get(), 1), 0);
    }
    return fd;
}

// True once any statdata row has event 0, which the server stores at start; tests poll this to
// know start-up has finished.
bool StartEventStored(TestDatabase& db) {
    return !db.Query("select id from statdata where event = 0").empty();
}

TEST(Startup, LogsTheEchoRecordsTheStartAndEndsCleanlyOnSigterm) {
    TempDir dir;
    TestDatabase db;
    WriteFile(dir.File("srv.cfg"), SampleConfigWith(WithLog(db, "srv.log")));
    ServerProcess server({dir.path(), {"srv.cfg"}});
    // ASSERT ends the test if no start event appears within 20 seconds, so the log checks below
    // never read a half-written start-up.
    ASSERT_TRUE(WaitUntil([&] { return StartEventStored(db); }, seconds(20)));

    std::string log = ReadFile(dir.File("srv.log"));
    ServerConfig config;
    db.Configure(config);
    // Entries written before the first tick carry the prefix 000000, and the log must open with
    // the start message followed by the DEVICE_PORT echo.
    const std::string head = "000000 Uruchomienie programu\n000000 DEVICE_PORT=";
    EXPECT_NE(log.find("000000 LOG_FILE=srv.log\n000000 SQL_DATABASE=" + db.name() + "\n"),
              std::string::npos);
    EXPECT_EQ(log.substr(0, head.size()), head);
    // Both passwords are echoed masked as *** and never in clear.
    EXPECT_NE(log.find("000000 SQL_PASSWD=***\n"), std::string::npos);
    EXPECT_NE(log.find("000000 TELNET_PASSWD=***\n"), std::string::npos);
    // The decode rule is echoed field by field, with its last two values printed with six
    // decimals.
    EXPECT_NE(log.find("000000 DECODE1=fms_vehicle_speed,1,1,1,0,2,0,16,0.000000,0.003906\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("000000 DECODE4="), std::string::npos);
    EXPECT_NE(log.find(" S0: Connected\n"), std::string::npos);

    // Exactly one row is expected, the start event, with sn and both params NULL.
    auto rows = db.Query("select event, sn, param1, param2 from statdata");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (SqlRow{"0", "NULL", "NULL", "NULL"}));

    // Snapshot taken before the signal so that the comparison below proves shutdown appends
    // nothing.
    std::string before = ReadFile(dir.File("srv.log"));
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(seconds(10)), 0);
    // Nothing is logged at the end, and nothing goes to standard output
    // when it is not a terminal.
    EXPECT_EQ(ReadFile(dir.File("srv.log")), before);
    EXPECT_EQ(server.Stdout(), "");
    EXPECT_EQ(server.Stderr(), "");
}

TEST(Startup, EntriesAfterTheFirstTickCarryTheTimeOfDay) {
    TempDir dir;
    TestDatabase db;
    ConfigValues values = WithLog(db, "srv.log");
    values["SQL_TIMEOUT"] = "0";  // the start event's connection closes a tick later
    WriteFile(dir.File("srv.cfg"), SampleConfigWith(values));
    ServerProcess server({dir.path(), {"srv.cfg"}});
    ASSERT_TRUE(WaitUntil(
        [&] { return ReadFile(dir.File("srv.log")).find("S0: Disconnected") != std::string::npos; },
        seconds(20)));
    std::string log = ReadFile(dir.File("srv.log"));
    size_t at = log.find("S0: Disconnected");
    // Guards the substr below: the prefix is six digits and a blank, seven characters before the
    // message.
    ASSERT_GE(at, 7u);
    std::string prefix = log.substr(at - 7, 7);
    EXPECT_NE(prefix, "000000 ") << log;
    // A time-of-day prefix such as "134502 " has its first non-digit at index 6, and the line
    // above rules out 000000.
    EXPECT_EQ(prefix.find_first_not_of("0123456789"), 6u) << prefix;
    // SIGINT ends the server with code 0, as SIGTERM does.
    server.Signal(SIGINT);
    EXPECT_EQ(server.Wait(seconds(10)), 0);
}

TEST(Startup, DefaultConfigComesFromTheWorkingDirectory) {
    TempDir dir;
    TestDatabase db;
    WriteFile(dir.File("VimkoSrv.cfg"), SampleConfigWith(WithLog(db, "default.log")));
    // With no arguments the server reads VimkoSrv.cfg from its working directory.
    ServerProcess server({dir.path(), {}});
    ASSERT_TRUE(WaitUntil([&] { return StartEventStored(db); }, seconds(20)));
    // rfind with position 0 is a starts-with check: the log must open with the start message.
    EXPECT_EQ(ReadFile(dir.File("default.log")).rfind("000000 Uruchomienie programu\n", 0), 0u);
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(seconds(10)), 0);
}

TEST(Startup, CommandLineWithBlanksIsOnePath) {
    TempDir dir;
    TestDatabase db;
    // The file name holds two blanks, so the test passes only if the arguments are joined into it.
    WriteFile(dir.File("my  fleet.cfg"), SampleConfigWith(WithLog(db, "fleet.log")));
    // Two arguments are joined with one blank: "my" + " " + " fleet.cfg".
    ServerProcess server({dir.path(), {"my", " fleet.cfg"}});
    ASSERT_TRUE(WaitUntil([&] { return StartEventStored(db); }, seconds(20)));
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(seconds(10)), 0);
}

TEST(Startup, ConfigurationFailuresEndWithCodeOneAndLogNothing) {
    TempDir dir;
    {
        // Empty directory and no arguments: the default file is missing, and the message names it.
        ServerProcess server({dir.path(), {}});
        EXPECT_EQ(server.Wait(seconds(10)), 1);
        EXPECT_EQ(server.Stderr(), "Error in config file (VimkoSrv.cfg)\n");
    }
    {
        // A missing named file gives the message without a file name.
        ServerProcess server({dir.path(), {"missing.cfg"}});
        EXPECT_EQ(server.Wait(seconds(10)), 1);
        EXPECT_EQ(server.Stderr(), "Error in config file\n");
    }
    {
        // A valid file but for one blank line after the last rule.
        WriteFile(dir.File("blank.cfg"),
                  SampleConfigWith({{"LOG_FILE", "blank.log"},
                                    {"DEVICE_PORT", std::to_string(FreePort())},
                                    {"TELNET_PORT", std::to_string(FreePort())}}) +
                      "\n");
        ServerProcess server({dir.path(), {"blank.cfg"}});
        EXPECT_EQ(server.Wait(seconds(10)), 1);
        EXPECT_EQ(server.Stderr(), "Error in config file\n");
        // The log was never created, so the configuration is rejected before the log is opened.
        EXPECT_FALSE(FileExists(dir.File("blank.log")));
    }
}

// The tunnel allow-list is the one beside the configuration named on the
// command line (not the working directory's) and its entries are echoed;
// a malformed line ends the start with code 1 before anything is logged.
TEST(Startup, TunnelAllowListBesideTheConfigurationAndItsErrors) {
    TempDir dir;
    TestDatabase db;
    ASSERT_EQ(mkdir(dir.File("conf").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.File("bad").c_str(), 0755), 0);
    // Malformed list in the working directory; the good case below still starts, so this file is
    // not the one read.
    WriteFile(dir.File("VimkoSrv.tunnels"), "not an entry\n");
    {
        WriteFile(dir.File("bad/srv.cfg"),
                  SampleConfigWith({{"LOG_FILE", "bad.log"},
                                    {"DEVICE_PORT", std::to_string(FreePort())},
                                    {"TELNET_PORT", std::to_string(FreePort())}}));
        WriteFile(dir.File("bad/VimkoSrv.tunnels"), "# depot\n10.0.0.1/33:80\n");
        ServerProcess server({dir.path(), {"bad/srv.cfg"}});
        EXPECT_EQ(server.Wait(seconds(10)), 1);
        EXPECT_EQ(server.Stderr(),
                  "Error in tunnel list bad/VimkoSrv.tunnels: line 2: '10.0.0.1/33:80' is not "
                  "address[/prefix]:port\n");
        EXPECT_FALSE(FileExists(dir.File("bad.log")));
    }
    WriteFile(dir.File("conf/srv.cfg"), SampleConfigWith(WithLog(db, "conf.log")));
    // The trailing "# PLCs" is dropped from the echo, as the expected log text below shows.
    WriteFile(dir.File("conf/VimkoSrv.tunnels"), "10.20.0.0/16:502 # PLCs\n127.0.0.1:6000\n");
    ServerProcess server({dir.path(), {"conf/srv.cfg"}});
    ASSERT_TRUE(WaitUntil([&] { return StartEventStored(db); }, seconds(20))) << server.Stderr();
    std::string log = ReadFile(dir.File("conf.log"));
    EXPECT_NE(
        log.find("000000 TUNNEL_ALLOW=10.20.0.0/16:502\n000000 TUNNEL_ALLOW=127.0.0.1:6000\n"),
        std::string::npos)
        << log;
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(seconds(10)), 0);
}

TEST(Startup, UnusableLogPathStillStarts) {
    TempDir dir;
    TestDatabase db;
    // The log's directory does not exist, yet the start event is stored and the server keeps
    // running.
    WriteFile(dir.File("srv.cfg"), SampleConfigWith(WithLog(db, "no/such/dir/srv.log")));
    ServerProcess server({dir.path(), {"srv.cfg"}});
    ASSERT_TRUE(WaitUntil([&] { return StartEventStored(db); }, seconds(20)));
    EXPECT_TRUE(server.Running());
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(seconds(10)), 0);
}

TEST(Startup, UnreachableDatabaseIsLoggedAndTheServerRuns) {
    TempDir dir;
    // No test database; the SQL connection goes to port 1 on loopback.
    ConfigValues values{{"LOG_FILE", "srv.log"},
                        {"SQL_HOST", "127.0.0.1"},
                        {"SQL_PORT", "1"},
                        {"DEVICE_PORT", std::to_string(FreePort())},
                        {"TELNET_PORT", std::to_string(FreePort())}};
    WriteFile(dir.File("srv.cfg"), SampleConfigWith(values));
    ServerProcess server({dir.path(), {"srv.cfg"}});
    ASSERT_TRUE(WaitUntil(
        [&] {
            // Waits for this exact line, which the server logs when it cannot reach the database.
            return ReadFile(dir.File("srv.log")).find("D-1: SQL status overflow 0 -1 -1\n") !=
                   std::string::npos;
        },
        seconds(20)));
    EXPECT_TRUE(server.Running());
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(seconds(10)), 0);
}

// A port that another program holds ends the server at start-up with the
// listener's bind error, on standard error and in the log.
TEST(Startup, PortAlreadyInUseEndsTheServerWithItsBindError) {
    struct Case {
        const char* key;
        int type;
        const char* error;
    };
    // Each listener has its own numbered bind error; DEVICE_PORT shows up with both socket types,
    // so the device port is bound as TCP and as UDP.
    const Case cases[] = {{"DEVICE_PORT", SOCK_STREAM, "Bind error #1"},
                          {"TELNET_PORT", SOCK_STREAM, "Bind error #2"},
                          {"DEVICE_PORT", SOCK_DGRAM, "Bind error #3"}};
    TestDatabase db;
    for (const Case& c : cases) {
        // A fresh directory for each case, while one database serves all three.
        TempDir dir;
        ConfigValues values = WithLog(db, "srv.log");
        // The port comes from the generated configuration; taken holds it for the whole iteration,
        // so the server's bind fails.
        UniqueFd taken = Occupy(c.type, std::stoi(values[c.key]));
        WriteFile(dir.File("srv.cfg"), SampleConfigWith(values));
        ServerProcess server({dir.path(), {"srv.cfg"}});
        // The case's error text is streamed into the failure message to show which case failed.
        EXPECT_EQ(server.Wait(seconds(20)), 1) << c.error;
        EXPECT_EQ(server.Stderr(), std::string(c.error) + "\n");
        EXPECT_NE(ReadFile(dir.File("srv.log")).find(std::string(c.error) + "\n"),
                  std::string::npos)
            << c.error;
    }
}

TEST(Startup, StatusDisplayShowsTheEightValuesOnATerminal) {
    TempDir dir;
    TestDatabase db;
    WriteFile(dir.File("srv.cfg"), SampleConfigWith(WithLog(db, "srv.log")));
    // The trailing true runs the server with a terminal, which ReadTerminalUntil reads below.
    ServerProcess server({dir.path(), {"srv.cfg"}, true});
    // Reads until "SQL requests:", shown last, so the screen text also holds the labels checked
    // below.
    std::string screen = server.ReadTerminalUntil("SQL requests:", seconds(20));
    for (const char* label :
         {"Current date:", "Current time:", "Logged devices", "Logged configs:",
          "Total received bytes:", "Total send bytes:", "Database connections:"}) {
        EXPECT_NE(screen.find(label), std::string::npos) << label << "\n" << screen;
    }
    // The spacing matches the display's column layout; no device has connected, so both counters
    // read 0.
    EXPECT_NE(screen.find("Logged devices          0   "), std::string::npos) << screen;
    EXPECT_NE(screen.find("Total received bytes:   0"), std::string::npos) << screen;
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(seconds(10)), 0);
}

}  // namespace
