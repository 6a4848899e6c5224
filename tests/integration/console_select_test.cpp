// The console's select against the real server and database: rows printed
// as the database sends them, with the output and the row count of a whole
// result, a client that leaves mid-result, and the consoles' share of the
// database connections.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "server/console/console_lease.h"
#include "tests/support/console_client.h"
#include "tests/support/running_server.h"
#include "tools/unit_sim/sim_unit.h"
#include "tools/unit_sim/unit_frames.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const char* const kPassword = "vimko";  // TELNET_PASSWD of the sample configuration
const std::string kRule = std::string(79, '-') + "\r\n";

// Statements of the server's connections whose text holds `marker`.
size_t RunningStatements(TestDatabase& db, const std::string& marker) {
    std::string sql =
        "select id from information_schema.processlist where id <> connection_id() and "
        "db = database() and info like '%" +
        marker + "%'";
    return db.Query(sql).size();
}

// The rows of "select seq, ... from seq_1_to_N" as the console prints them,
// each with 100 x's.
std::string Rows(int first, int last) {
    std::string out;
    for (int i = first; i <= last; ++i)
        out += std::to_string(i) + "," + std::string(100, 'x') + "\r\n";
    return out;
}

// The test holds a named lock that the result's last row waits for, so the
// rows before it must reach the client while the statement still runs.
// Rows past MAX_SELECT + 1 are read only to be counted, and the text is the
// one a whole result prints.
TEST(SelectCommand, RowsArriveWhileTheStatementRunsAndTheCountIsTheWholeResults) {
    RunningServer server(ConfigValues{{"MAX_SELECT", "1500"}});
    const std::string lock = server.db().name() + "_last_row";
    ASSERT_EQ(server.db().Query("select get_lock('" + lock + "', 0)")[0][0], "1");
    ConsoleClient client(server.telnetPort());
    ASSERT_TRUE(client.Login(kPassword, "text"));
    client.Send("select seq, if(seq = 3000, get_lock('" + lock +
                "', 60), repeat('x', 100)) as v from seq_1_to_3000\n");
    EXPECT_TRUE(client.ReadUntil(Rows(1000, 1000), seconds(5)));
    EXPECT_EQ(RunningStatements(server.db(), "seq_1_to_3000"), 1u);
    server.db().Query("select release_lock('" + lock + "')");
    ASSERT_TRUE(client.ReadUntil("command\r\n"));
    EXPECT_EQ(client.Take(), kRule + "seq,v\r\n" + kRule + Rows(1, 1501) +
                                 "Zatrzymano dalsze wyswietlanie\r\n" + kRule +
                                 "3000 wierszy\r\ncommand\r\n");
}

// A client that leaves while a large result streams: the server stops
// reading it and drops that connection (the statement ends in the database
// instead of waiting at its last row), and the next select runs whole.
TEST(SelectCommand, ClientLeavingMidResultLeavesTheServerAndPoolWhole) {
    RunningServer server(ConfigValues{{"MAX_SELECT", "-1"}});
    const std::string lock = server.db().name() + "_last_row";
    ASSERT_EQ(server.db().Query("select get_lock('" + lock + "', 0)")[0][0], "1");
    {
        ConsoleClient leaving(server.telnetPort());
        ASSERT_TRUE(leaving.Login(kPassword, "text"));
        leaving.Send("select seq, if(seq = 100000, get_lock('" + lock +
                     "', 60), repeat('x', 1000)) from seq_1_to_100000\n");
        ASSERT_TRUE(leaving.ReadUntil("\r\n100,"));
        // Closed with unread rows: the server's next send fails.
    }
    EXPECT_TRUE(server.WaitForLog("T0: Disconnected"));
    EXPECT_TRUE(WaitUntil([&] { return RunningStatements(server.db(), "seq_1_to_100000") == 0; },
                          seconds(10)));

    ConsoleClient next(server.telnetPort());
    ASSERT_TRUE(next.Login(kPassword, "text"));
    EXPECT_EQ(next.Command("select seq, repeat('x', 100) as v from seq_1_to_2000"),
              kRule + "seq,v\r\n" + kRule + Rows(1, 2000) + kRule + "2000 wierszy\r\n");
}

// As many consoles as the pool has connections run long selects at once:
// only the consoles' share of the connections runs them, and a unit's line
// is stored and acknowledged while every console still waits for its answer.
TEST(SelectCommand, ConsolesHoldOnlyTheirShareOfTheConnections) {
    RunningServer server;
    unit_sim::UnitConfig config;
    config.port = static_cast<uint16_t>(server.devicePort());
    config.identity.serial = "356000000000741";
    unit_sim::SimUnit unit(config);
    auto acks = [&](uint64_t count) {
        return WaitUntil(
            [&] {
                unit.ReceiveLine(milliseconds(20));
                return unit.Stats().acks >= count;
            },
            seconds(10));
    };
    ASSERT_TRUE(unit.Connect());
    ASSERT_TRUE(unit.SendLine({unit.IdentificationFrame()}));
    ASSERT_TRUE(acks(1));

    const std::string select = "select sleep(5) as s";
    std::vector<std::unique_ptr<ConsoleClient>> consoles;
    for (int i = 0; i < kSqlSlots; ++i) {
        consoles.push_back(std::make_unique<ConsoleClient>(server.telnetPort()));
        ASSERT_TRUE(consoles.back()->Login(kPassword, "text"));
        consoles.back()->Send(select + "\n");
    }
    ASSERT_TRUE(server.WaitUntilCount(": " + select + "\n", kSqlSlots));
    ASSERT_TRUE(WaitUntil(
        [&] { return RunningStatements(server.db(), "sleep(5)") >= size_t{kConsoleSqlSlots}; },
        seconds(10)));
    EXPECT_EQ(RunningStatements(server.db(), "sleep(5)"), size_t{kConsoleSqlSlots});

    ASSERT_TRUE(unit.SendLine({unit_sim::AlarmFrame(0)}));
    EXPECT_TRUE(acks(2));
    EXPECT_EQ(server.db().Query("select count(*) from recentdata")[0][0], "1");
    for (auto& console : consoles) EXPECT_FALSE(console->ReadUntil("\r\n", milliseconds(1)));
}

// A console statement ends at the consoles' time limit, shortened to a
// second for this server, with the database's answer; within the limit the
// connection runs the operator's statements limited.
TEST(SelectCommand, StatementEndsAtTheConsoleTimeLimit) {
    setenv("VIMKO_CONSOLE_STATEMENT_SECONDS", "1", 1);
    RunningServer server;
    unsetenv("VIMKO_CONSOLE_STATEMENT_SECONDS");
    ConsoleClient client(server.telnetPort());
    ASSERT_TRUE(client.Login(kPassword, "text"));
    EXPECT_EQ(client.Command("select sleep(3) as s"),
              "Query execution was interrupted (max_statement_time exceeded)\r\n");
    EXPECT_EQ(client.Command("select @@max_statement_time as t"),
              kRule + "t\r\n" + kRule + "1.000000\r\n" + kRule + "1 wierszy\r\n");
}

}  // namespace
