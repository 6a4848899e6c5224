// The API's answers built from rows: coordinates, states, routes with their
// stops, GPX and CSV, message and download states.

#include "web/api_format.h"

#include <gtest/gtest.h>

namespace {

// Builds a row with fixstat 1 and a position at latd degrees latm minutes north and a constant 19
// degrees 56.25 minutes east, course 90; only time, speed and latitude change from call to call.
PositionRow At(const std::string& time, double kph, int latd = 50, double latm = 3.5) {
    PositionRow row;
    row.time = time;
    row.fixstat = 1;
    row.hasPosition = true;
    row.latituded = latd;
    row.latitudem = latm;
    row.longituded = 19;
    row.longitudem = 56.25;
    row.kph = kph;
    row.course = 90;
    return row;
}

// The "now" passed to UnitState and UnitJson; every row age below is measured against it.
constexpr int64_t kNoon = 1709208000;  // 2024-02-29 12:00:00

TEST(ApiFormat, DecimalDegreesKeepTheStoredSign) {
    // 50 + 3.5/60 is 50.0583333…, and EXPECT_DOUBLE_EQ only allows a few ULPs, so the expected
    // 50.058333 shows the result is rounded to six decimals.
    EXPECT_DOUBLE_EQ(DecimalDegrees(50, 3.5), 50.058333);
    EXPECT_DOUBLE_EQ(DecimalDegrees(-12, -30.0), -12.5);  // minutes signed like the degrees
    // With zero degrees the sign can only live in the minutes: -0.6/60 = -0.01.
    EXPECT_DOUBLE_EQ(DecimalDegrees(0, -0.6), -0.01);
    EXPECT_DOUBLE_EQ(DecimalDegrees(19, 56.25), 19.9375);
}

TEST(ApiFormat, UnitStates) {
    // No row at all is offline, not nofix.
    EXPECT_EQ(UnitState(std::nullopt, kNoon), "offline");
    // A row exactly 900 seconds before kNoon is still current and moving, while one 901 seconds
    // old is offline, so the age limit is inclusive at 15 minutes.
    EXPECT_EQ(UnitState(At("2024-02-29 11:45:00", 50), kNoon), "moving");
    EXPECT_EQ(UnitState(At("2024-02-29 11:44:59", 50), kNoon), "offline");
    // A current row at 4.9 kph is standing, so the moving threshold lies above that speed.
    EXPECT_EQ(UnitState(At("2024-02-29 11:59:00", 4.9), kNoon), "standing");
    PositionRow noFix = At("2024-02-29 11:59:00", 0);
    // Clearing both fixstat and hasPosition gives nofix even though the row is one minute old.
    noFix.fixstat = 0;
    noFix.hasPosition = false;
    EXPECT_EQ(UnitState(noFix, kNoon), "nofix");

    // The description holds HTML metacharacters and must come back unchanged in the JSON.
    UnitSummary unit{UnitRow{3, "356", "Van <b>&", "VIN", "KR 1", 2}, At("2024-02-29 11:59:00", 0)};
    nlohmann::json json = UnitJson(unit, kNoon);
    EXPECT_EQ(json["description"], "Van <b>&");
    // A standing unit whose row is a minute old is still online: online follows the row's age, not
    // its speed.
    EXPECT_EQ(json["online"], true);
    EXPECT_EQ(json["last"]["lat"], 50.058333);
    EXPECT_EQ(json["last"]["time"], "2024-02-29T11:59:00Z");
    unit.last = std::nullopt;
    EXPECT_TRUE(UnitJson(unit, kNoon)["last"].is_null());
}

TEST(ApiFormat, StopsFromSlowRunsAndSilences) {
    // Expected stops: the slow run from 08:01 ends at the fast point at 08:07 (6 min); the slow
    // point at 08:08 lasts only until 08:10 (2 min) and is too short; the gap between the points
    // at 08:10 and 08:40 counts as one stop; the final slow run from 08:41 is closed by the last
    // point at 09:00 (19 min).
    std::vector<PositionRow> route = {
        At("2024-02-29 08:00:00", 60),    At("2024-02-29 08:01:00", 2, 51),  // slow from 08:01
        At("2024-02-29 08:04:00", 0, 51), At("2024-02-29 08:07:00", 40),     // 6 min: a stop
        At("2024-02-29 08:08:00", 1),     At("2024-02-29 08:10:00", 50),     // 2 min: none
        At("2024-02-29 08:40:00", 50),                                       // 30 min silence
        At("2024-02-29 08:41:00", 3, 52), At("2024-02-29 09:00:00", 0, 52),  // ends still: 19 min
    };
    std::vector<Stop> stops = FindStops(route);
    ASSERT_EQ(stops.size(), 3u);
    EXPECT_EQ(stops[0].to - stops[0].from, 6 * 60);
    // The stop takes the position of its first slow point (51 degrees 3.5 minutes), not that of
    // the moving point before it.
    EXPECT_DOUBLE_EQ(stops[0].lat, DecimalDegrees(51, 3.5));
    EXPECT_EQ(stops[1].to - stops[1].from, 30 * 60);
    EXPECT_EQ(stops[2].to - stops[2].from, 19 * 60);
    EXPECT_TRUE(FindStops({}).empty());
}

TEST(ApiFormat, RouteFilesCarryEveryPointEscaped) {
    // The first point lies in the south: -33 degrees and -52.2 minutes give -33.87; the second
    // keeps At's default latitude.
    std::vector<PositionRow> route = {At("2024-02-29 08:00:00", 60, -33, -52.2),
                                      At("2024-02-29 08:00:30", 61.25)};
    route[1].course = std::nullopt;
    // Lines end in CRLF, a missing course leaves the last field empty, and speed shows at least
    // one decimal (60.0) but 61.25 in full.
    EXPECT_EQ(PositionsCsv(route),
              "time,lat,lon,kph,course\r\n"
              "2024-02-29T08:00:00Z,-33.870000,19.937500,60.0,90.0\r\n"
              "2024-02-29T08:00:30Z,50.058333,19.937500,61.25,\r\n");
    nlohmann::json json = nlohmann::json::parse(PositionsJson(route));
    ASSERT_EQ(json.size(), 2u);
    EXPECT_EQ(json[0]["lat"], -33.87);
    EXPECT_TRUE(json[1]["course"].is_null());
    EXPECT_EQ(PositionsJson({}), "[]");
    // All five XML metacharacters in the name are escaped.
    std::string gpx = PositionsGpx(route, "Van <\"&'>");
    EXPECT_NE(gpx.find("<name>Van &lt;&quot;&amp;&apos;&gt;</name>"), std::string::npos);
    EXPECT_NE(gpx.find("<trkpt lat=\"-33.870000\" lon=\"19.937500\"><time>2024-02-29T08:00:00Z"),
              std::string::npos);
}

TEST(ApiFormat, MessageAndDownloadStates) {
    // The rows differ in the outbound flag, the two small counts and the delivery time: an
    // outbound row with 9 in the sixth field waits, with 10 it is given up, and one with 1 in the
    // fifth field is delivered.
    MessageRow in{1, false, "2024-02-29 08:00:00", "7", "hi", 2, 0, ""};
    MessageRow waiting{1, true, "2024-02-29 07:00:00", "anna", "go", 0, 9, ""};
    MessageRow givenUp{2, true, "2024-02-29 09:00:00", "anna", "go", 0, 10, ""};
    MessageRow delivered{3, true, "2024-02-29 08:00:00", "anna", "go", 1, 1, "2024-02-29 08:01:00"};
    EXPECT_EQ(MessageStatus(in), "received");
    EXPECT_EQ(MessageStatus(waiting), "waiting");
    EXPECT_EQ(MessageStatus(givenUp), "given up");
    EXPECT_EQ(MessageStatus(delivered), "delivered");
    nlohmann::json list = MessagesJson({givenUp, in, waiting, delivered});
    ASSERT_EQ(list.size(), 4u);  // time order, inbox before outbox at the same second by id
    // The row from 07:00 comes first; at 08:00 the inbox row with id 1 goes before the outbox row
    // with id 3; the row from 09:00 is last, whatever the input order.
    EXPECT_EQ(list[0]["status"], "waiting");
    EXPECT_EQ(list[1]["direction"], "in");
    EXPECT_EQ(list[2]["delivered"], "2024-02-29T08:01:00Z");
    EXPECT_EQ(list[3]["status"], "given up");

    // Below 10 tries and without a sent date the download waits, and 10 tries gives up; a sent
    // date makes it acknowledged, and status 1, 2 or 5 then reads as downloading, complete or
    // failed.
    DownloadRow row;
    row.tries = 3;
    EXPECT_EQ(DownloadState(row), "waiting");
    row.tries = 10;
    EXPECT_EQ(DownloadState(row), "given up");
    row.sentDate = "2024-02-29 08:00:00";
    EXPECT_EQ(DownloadState(row), "acknowledged");
    row.status = 1;
    EXPECT_EQ(DownloadState(row), "downloading");
    row.status = 2;
    EXPECT_EQ(DownloadState(row), "complete");
    row.status = 5;
    EXPECT_EQ(DownloadState(row), "failed");
}

}  // namespace
