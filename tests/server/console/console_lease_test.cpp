/*
 * Checks that a console lease places a per-statement time limit on its pooled SQL connection, and
 * that releasing it restores the setting for the next plain lease of that slot. The fixture logs
 * into a temporary directory, points the configuration at a test database and empties the slot
 * pool before each test. Afterwards it releases any slot still connected.
 */
#include "server/console/console_lease.h"

#include <gtest/gtest.h>

#include <string>

#include "server/core/log.h"
#include "server/core/server_config.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_db.h"

namespace {

class ConsoleLeaseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        LogSetPath(m_dir.File("srv.log"));
        m_db.Configure(gConfig);
        ClearSqlSlots();
    }
    void TearDown() override {
        for (int i = 0; i < kSqlSlots; ++i) {
            if (sqlSlots[i].connected) {
                sqlSlots[i].busy = true;
                SqlRelease(i, true);
            }
        }
    }
    static std::string StatementLimit(MYSQL* connection) {
        // The limit is read back as text from the first row's first column, e.g. "5.000000" for a
        // five-second setting.
        return QueryRows(connection, "select @@max_statement_time")[0][0];
    }

    TempDir m_dir;
    TestDatabase m_db;
};

// The console's limit holds on the connection while the console has it,
// and the unit that takes the same connection next runs without it.
TEST_F(ConsoleLeaseTest, StatementLimitHoldsOnlyWhileTheConsoleHasTheConnection) {
    std::string unlimited;
    {
        SqlLease unit;
        // Both plain leases must land on slot 0, so the last one reuses the very connection the
        // console held.
        ASSERT_EQ(unit.slot(), 0);
        unlimited = StatementLimit(unit.connection());
    }
    {
        ConsoleLease console(0);
        ASSERT_TRUE(console);
        EXPECT_EQ(StatementLimit(console.connection()),
                  std::to_string(ConsoleStatementSeconds()) + ".000000");
        console.Release();
    }
    SqlLease unit;
    ASSERT_EQ(unit.slot(), 0);
    EXPECT_EQ(StatementLimit(unit.connection()), unlimited);
}

}  // namespace
