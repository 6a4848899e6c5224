/*
 * Tests the device registry and the location store against a real database through the StoreTest
 * fixture, where writetodevices registers a slot's identity and writetolocdata stores a record for
 * slot 3 as device 17. Registry tests set a slot's identity with Identity, register it, then check
 * the devices row and what the slot took from it: dbId, companyId and routeEvent. The session's
 * update count shows whether an update statement ran. Location tests check the locdata rows, the
 * recentdata pointer, route rows written when the event changes, and how a failed statement is
 * logged and recorded in statdata.
 */
#include "server/device/slot_store.h"

#include "tests/support/store_fixture.h"

namespace {

class RegistryTest : public StoreTest {
  protected:
    // The slot's identity must already be set with Identity; every test here expects 0 back.
    int Register(int slot) { return writetodevices(slot, Connection()); }
    std::vector<SqlRow> Devices() {
        return m_db.Query("select id, sn, dscr, ccid, vin, vrn, company_id, version from devices");
    }
    // Updates the registry's connection has run so far. The session's own
    // count: the server-wide one also counts the tests running beside this one.
    long Updates() {
        std::vector<SqlRow> rows = QueryRows(Connection(), "show session status like 'Com_update'");
        // Gives -1 unless the status query returns exactly one two-column row, so callers assert
        // the count is not negative before comparing it.
        return rows.size() == 1 && rows[0].size() == 2 ? std::stol(rows[0][1]) : -1;
    }
};

TEST_F(RegistryTest, NewUnitIsInsertedAndAnUnchangedOneNotUpdated) {
    Identity(0, "356000111", "Truck 7", "8948", "VIN1", "WX 1", 20401);
    ASSERT_EQ(Register(0), 0);
    auto rows = Devices();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (SqlRow{rows[0][0], "356000111", "Truck 7", "8948", "VIN1", "WX 1", "NULL",
                               "20401"}));
    // The slot takes the new row's id as its dbId.
    EXPECT_EQ(tasks[0].dbId, std::stoul(rows[0][0]));

    long before = Updates();
    ASSERT_GE(before, 0);
    // With dbId cleared, slot 1 can only reach the row through its identity; an unchanged update
    // count then shows that no update statement ran.
    tasks[1].dbId = 0;
    Identity(1, "356000111", "Truck 7", "8948", "VIN1", "WX 1", 20401);
    ASSERT_EQ(Register(1), 0);
    EXPECT_EQ(Updates(), before);
    EXPECT_EQ(tasks[1].dbId, tasks[0].dbId);
    EXPECT_EQ(Devices().size(), 1u);
}

TEST_F(RegistryTest, ChangedVersionOrMissingColumnUpdatesAllValues) {
    // The stored row has version 1, so registering version 2 must update it; company_id 5 comes
    // from the row, not from the identity.
    m_db.Exec(
        "insert into devices(sn,dscr,ccid,vin,vrn,company_id,version) "
        "values('777','Van','89','V','R',5,1)");
    Identity(2, "777", "Van", "89", "V", "R", 2);
    ASSERT_EQ(Register(2), 0);
    EXPECT_EQ(Devices()[0][7], "2");
    EXPECT_EQ(tasks[2].companyId, 5u);

    // Identity unchanged but ccid now NULL in the row: exactly one update must run, and it writes
    // ccid back.
    m_db.Exec("update devices set ccid=NULL");
    long before = Updates();
    ASSERT_GE(before, 0);
    ASSERT_EQ(Register(2), 0);
    EXPECT_EQ(Updates(), before + 1);
    EXPECT_EQ(Devices()[0][3], "89");
}

TEST_F(RegistryTest, QuotesAndBackslashesAreStoredVerbatim) {
    // A single quote, a backslash and a double quote, all of which must come back byte for byte.
    Identity(4, "q'1", "O'Brien \\ Sons", "x\"y", "", "", 0);
    ASSERT_EQ(Register(4), 0);
    auto rows = Devices();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1], "q'1");
    EXPECT_EQ(rows[0][2], "O'Brien \\ Sons");
    EXPECT_EQ(rows[0][3], "x\"y");
    // Found again by the same serial number.
    long before = Updates();
    ASSERT_GE(before, 0);
    ASSERT_EQ(Register(4), 0);
    EXPECT_EQ(Updates(), before);
}

TEST_F(RegistryTest, RouteEventComesFromTheNewestRouteRow) {
    Identity(5, "900", "Bus", "", "", "", 0);
    // A preset routeEvent of 9 stays as it is while the device has no route rows.
    tasks[5].routeEvent = 9;
    ASSERT_EQ(Register(5), 0);
    EXPECT_EQ(tasks[5].routeEvent, 9);  // no routes: kept
    std::string id = std::to_string(tasks[5].dbId.load());
    // The second row for this device has the highest id and data_id and carries event 1; the row
    // for device 999 must not count.
    m_db.Exec("insert into routes(device_id,data_id,event_id) values(" + id + ",1,2),(" + id +
              ",2,1),(999,3,2)");
    ASSERT_EQ(Register(5), 0);
    EXPECT_EQ(tasks[5].routeEvent, 1);
}

class LocationStoreTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        // Slot 3 is made an active unit whose dbId matches the 17 that Store passes in.
        tasks[3].dbId = 17;
        tasks[3].state = kSlotActive;
    }
    int Store(const LocationRecord& rec) { return writetolocdata(3, Connection(), rec, 17); }
    std::vector<SqlRow> Routes() {
        return m_db.Query("select device_id, data_id, event_id from routes order by id");
    }
};

// Bit 7 of present marks the alarm field; Alarm(true) sets alarm to 2.
LocationRecord Alarm(bool on) {
    LocationRecord rec{};
    rec.present = 1u << 7;
    rec.alarm = on ? 2 : 0;
    return rec;
}

TEST_F(LocationStoreTest, RowIsStoredAndRecentdataFollowsTheNewest) {
    LocationRecord rec{};
    // Bits 0 and 1 mark position and time as present; time 12345678 is stored as 12:34:56, so its
    // last two digits are dropped.
    rec.present = 1 | (1u << 1);
    rec.fixstat = 1;
    rec.latituded = 52;
    rec.latitudem = 12.34567f;
    rec.year = 2024;
    rec.month = 3;
    rec.day = 7;
    rec.time = 12345678;
    rec.rawdin = 5;
    ASSERT_EQ(Store(rec), 0);
    rec.rawdin = 6;
    ASSERT_EQ(Store(rec), 0);
    auto rows = m_db.Query(
        "select id, device_id, latituded, latitudem, gpsdatetime, rawdin, "
        "abs(timestampdiff(second, locdatetime, utc_timestamp())) < 60 from locdata order by id");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1], "17");
    EXPECT_EQ(rows[0][2], "52");
    EXPECT_EQ(rows[0][3], "12.34567");  // printed with six decimals
    EXPECT_EQ(rows[0][4], "2024-03-07 12:34:56");
    EXPECT_EQ(rows[1][5], "6");
    // The last column is 1 when locdatetime lies within 60 seconds of the current UTC time.
    EXPECT_EQ(rows[1][6], "1");
    EXPECT_EQ(m_db.Query("select device_id, locdata_id from recentdata"),
              (std::vector<SqlRow>{{"17", rows[1][0]}}));
}

TEST_F(LocationStoreTest, BacklogRecordDoesNotMoveRecentdata) {
    LocationRecord rec{};
    // Bit 6 marks the frame field; the frame 1 record is still stored, but recentdata keeps
    // pointing at the frame 0 row.
    rec.present = 1u << 6;
    rec.frame = 0;
    ASSERT_EQ(Store(rec), 0);
    std::string newest = m_db.Query("select max(id) from locdata")[0][0];
    rec.frame = 1;
    ASSERT_EQ(Store(rec), 0);
    EXPECT_EQ(m_db.Query("select count(*) from locdata")[0][0], "2");
    EXPECT_EQ(m_db.Query("select locdata_id from recentdata")[0][0], newest);
}

TEST_F(LocationStoreTest, RouteEventsAreRememberedThenRecordedOnChange) {
    ASSERT_EQ(Store(Alarm(true)), 0);  // first event of a unit without routes: remembered only
    EXPECT_EQ(tasks[3].routeEvent, 1);
    EXPECT_TRUE(Routes().empty());
    ASSERT_EQ(Store(Alarm(true)), 0);
    EXPECT_TRUE(Routes().empty());
    // Turning the alarm off changes the event, so a route row is written with this record's
    // locdata id and event 2.
    ASSERT_EQ(Store(Alarm(false)), 0);
    std::string changed = m_db.Query("select max(id) from locdata")[0][0];
    EXPECT_EQ(Routes(), (std::vector<SqlRow>{{"17", changed, "2"}}));

    // A record without the alarm bit counts as event 0: it writes a route row and resets the
    // slot's routeEvent.
    LocationRecord noAlarm{};
    noAlarm.present = 1u << 1;
    ASSERT_EQ(Store(noAlarm), 0);
    EXPECT_EQ(Routes().size(), 2u);
    EXPECT_EQ(Routes()[1][2], "0");
    EXPECT_EQ(tasks[3].routeEvent, 0);

    // A "frame 2" record keeps the current event whatever its alarm says.
    tasks[3].routeEvent = 2;
    LocationRecord keep = Alarm(true);
    keep.present |= 1u << 6;
    keep.frame = 2;
    ASSERT_EQ(Store(keep), 0);
    EXPECT_EQ(Routes().size(), 2u);
}

TEST_F(LocationStoreTest, FailedInsertIsLoggedRecordedAndReported) {
    {
        // While the rule is in scope, the fmsconfig field (bit 18) makes the insert name
        // no_such_column, so Store returns -1.
        MissingColumnRule rule;
        LocationRecord rec{};
        rec.present = 1u << 18;
        rec.fmsconfig = 1;
        EXPECT_EQ(Store(rec), -1);
    }
    // The fixture's connection is released with the true flag and m_sql set to -1 before the log
    // and tables are read.
    SqlRelease(m_sql, true);
    m_sql = -1;

    std::string log = Log();
    EXPECT_NE(log.find("000000 DecodeCount(1) = 1\n000000 DecodeName(0,1) = no_such_column\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("000000 D3: insert into locdata(id,device_id,locdatetime,fmsstatus"),
              std::string::npos);
    EXPECT_NE(log.find("Unknown column 'no_such_column'"), std::string::npos) << log;
    auto events = m_db.Query("select event, param1 from statdata");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (SqlRow{"3", "1658"}));
    // The failure is recorded once in statdata, and no recentdata row is made.
    EXPECT_TRUE(m_db.Query("select * from recentdata").empty());
}

// The recentdata select goes out with the insert: when it fails, the row is
// stored, the select is logged and recorded under its own code, and the
// connection serves the next line.
TEST_F(LocationStoreTest, FailedRecentSelectIsRecordedAndTheConnectionGoesOn) {
    LocationRecord rec{};
    rec.present = 1u << 1;
    // With recentdata renamed, the select fails while the locdata insert still succeeds.
    m_db.Exec("rename table recentdata to recentdata_away");
    EXPECT_EQ(Store(rec), -1);
    m_db.Exec("rename table recentdata_away to recentdata");
    EXPECT_EQ(m_db.Query("select count(*) from locdata")[0][0], "1");
    EXPECT_EQ(m_db.Query("select event, param1 from statdata"),
              (std::vector<SqlRow>{{"3", "1672"}}));
    EXPECT_NE(Log().find("000000 D3: select * from recentdata where device_id=17\n"),
              std::string::npos)
        << Log();

    // The same connection stores the next record, and recentdata now points at the newest row.
    ASSERT_EQ(Store(rec), 0);
    EXPECT_EQ(m_db.Query("select device_id, locdata_id from recentdata"),
              (std::vector<SqlRow>{{"17", m_db.Query("select max(id) from locdata")[0][0]}}));
}

}  // namespace
