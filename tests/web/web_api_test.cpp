// VimkoWeb's API end to end: the real binary on a real MariaDB, spoken to
// over real sockets. Every endpoint, every refusal, and the texts a user or
// a unit can set carried through unchanged and harmless.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/web/running_web.h"
#include "tools/unit_sim/tacho_files.h"
#include "web/web_time.h"

using nlohmann::json;

namespace {

// Reaches VimkoWeb through a proxy at 127.0.0.1, so a test can speak for
// several browser addresses with X-Forwarded-For.
class WebApiTest : public testing::Test {
  protected:
    void SetUp() override {
        db.Exec("insert into companies(id,name) values(1,'North'),(2,'South')");
        // The description is split into several literals because a hex escape would otherwise read
        // on into following letters that are hex digits.
        db.Exec(
            "insert into devices(id,sn,dscr,vin,vrn,company_id) values"
            "(1,'356000000000101','Ci\xEA\xBF"
            "ar\xF3"
            "wka','VIN0000000000001','KR 1234',1),"
            "(2,'356000000000202','South van','','WA 1',2),"
            "(3,'356000000000303','Spare','','',NULL)");
        web = std::make_unique<RunningWeb>(db, "127.0.0.1");
        // A dispatcher and a viewer of company 1 and an admin of no company; AddUser's company is
        // the numeric id.
        ASSERT_EQ(web->AddUser("anna", "dispatcher", "anna-password", "1"), 0);
        ASSERT_EQ(web->AddUser("victor", "viewer", "victor-password", "1"), 0);
        ASSERT_EQ(web->AddUser("root", "admin", "root-password"), 0);
    }

    // A locdata row of `unit` `age` seconds ago, pointed at by recentdata.
    uint32_t AddRow(int unit, int64_t seconds, int latd, double latm, int lond, double lonm,
                    double kph, bool recent = true) {
        // `seconds` is an absolute Unix time that SqlDateTimeOf turns into a SQL datetime; satuse
        // 7, course 180 and fms_vehicle_speed 61.5 are the same on every row and are asserted
        // later.
        db.Exec(
            "insert into locdata(device_id,locdatetime,fixstat,satuse,latituded,latitudem,"
            "longituded,longitudem,kph,cogt,fms_vehicle_speed) values(" +
            std::to_string(unit) + ",'" + SqlDateTimeOf(seconds) + "',1,7," + std::to_string(latd) +
            "," + std::to_string(latm) + "," + std::to_string(lond) + "," + std::to_string(lonm) +
            "," + std::to_string(kph) + ",180,61.5)");
        // Reads back the new locdata id so that recentdata can point at it and the caller can use
        // it.
        uint32_t id = static_cast<uint32_t>(std::stoul(db.Query("select last_insert_id()")[0][0]));
        // With recent false the row exists only in locdata, as route history, and the unit's
        // newest-row pointer is left untouched.
        if (recent)
            db.Exec("replace into recentdata(device_id,locdata_id) values(" + std::to_string(unit) +
                    "," + std::to_string(id) + ")");
        return id;
    }

    // Whole Unix seconds from the wall clock, for rows that must look current to the server.
    static int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

    TestDatabase db;
    std::unique_ptr<RunningWeb> web;
};

// The first address is the same on every call and only the last differs, so a limit that separates
// two callers shows that the server keys on the last entry.
std::map<std::string, std::string> From(const std::string& address) {
    return {{"X-Forwarded-For", "203.0.113.9, " + address}};
}

TEST_F(WebApiTest, SignInSessionsAndTheFailureLimit) {
    // A wrong password is a 401 with a JSON error text.
    HttpAnswer wrong =
        HttpCall(web->port(), "POST", "/api/session", "", R"({"user":"anna","password":"nope"})");
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(json::parse(wrong.body)["error"], "wrong user name or password");
    // An unknown user gets the same 401 as a wrong password.
    EXPECT_EQ(
        HttpCall(web->port(), "POST", "/api/session", "", R"({"user":"nobody","password":"x"})")
            .status,
        401);
    // A missing password, a body that is not JSON, and correct JSON sent as text/plain are each
    // 400, not 401.
    EXPECT_EQ(HttpCall(web->port(), "POST", "/api/session", "", R"({"user":"anna"})").status, 400);
    EXPECT_EQ(HttpCall(web->port(), "POST", "/api/session", "", "not json").status, 400);
    EXPECT_EQ(HttpCall(web->port(), "POST", "/api/session", "",
                       R"({"user":"anna","password":"anna-password"})", "text/plain")
                  .status,
              400);

    // Five failures from one browser address close sign-in there for a
    // minute, even for the right password; another address still signs in.
    const std::string right = R"({"user":"anna","password":"anna-password"})";
    // Five wrong attempts are each still 401; the next one, even with the right password, is 429.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(
            HttpCall(web->port(), "POST", "/api/session", "", R"({"user":"anna","password":"bad"})",
                     "application/json", From("198.51.100.7"))
                .status,
            401);
    }
    HttpAnswer closed = HttpCall(web->port(), "POST", "/api/session", "", right, "application/json",
                                 From("198.51.100.7"));
    EXPECT_EQ(closed.status, 429);
    // A Retry-After above 50 seconds shows that the block lasts close to its full minute.
    EXPECT_GT(std::stoi(closed.Header("retry-after")), 50);
    HttpAnswer other = HttpCall(web->port(), "POST", "/api/session", "", right, "application/json",
                                From("198.51.100.8"));
    EXPECT_EQ(other.status, 204);
    // Without X-Forwarded-Proto https the cookie has no Secure flag, but it carries HttpOnly and
    // SameSite=Strict.
    EXPECT_EQ(other.Header("set-cookie").find("; Secure"), std::string::npos);
    EXPECT_NE(other.Header("set-cookie").find("; HttpOnly; SameSite=Strict"), std::string::npos);

    // Through TLS at the proxy the cookie is Secure.
    HttpAnswer tls = HttpCall(web->port(), "POST", "/api/session", "", right, "application/json",
                              {{"X-Forwarded-Proto", "https"}});
    EXPECT_EQ(tls.status, 204);
    EXPECT_NE(tls.Header("set-cookie").find("; Secure"), std::string::npos);

    std::string cookie = web->SignIn("anna", "anna-password");
    json me = json::parse(web->Get("/api/session", cookie).body);
    EXPECT_EQ(me["user"], "anna");
    EXPECT_EQ(me["role"], "dispatcher");
    EXPECT_EQ(me["company"], 1);
    // With TILE_URL=none in the written configuration, tiles comes back null.
    EXPECT_TRUE(me["tiles"].is_null());

    // Signing out ends the session on the server: the old cookie is refused.
    HttpAnswer out = HttpCall(web->port(), "DELETE", "/api/session", cookie);
    EXPECT_EQ(out.status, 204);
    EXPECT_NE(out.Header("set-cookie").find("Max-Age=0"), std::string::npos);
    // After DELETE the same cookie gets 401, so the session has ended on the server and not only
    // in the browser.
    EXPECT_EQ(web->Get("/api/units", cookie).status, 401);
    EXPECT_EQ(web->Get("/api/session", cookie).status, 401);
}

TEST_F(WebApiTest, EveryCallWithoutASessionIs401AndTheDocumentListsThem) {
    // Each endpoint with each method it serves; every call is tried with no cookie and with a
    // made-up session value.
    const std::vector<std::pair<std::string, std::string>> calls = {
        {"GET", "/api/session"},
        {"DELETE", "/api/session"},
        {"GET", "/api/units"},
        {"GET", "/api/units/1"},
        {"GET", "/api/units/1/positions?from=2024-01-01T00:00:00Z&to=2024-01-02T00:00:00Z"},
        {"GET", "/api/units/1/stops?from=2024-01-01T00:00:00Z&to=2024-01-02T00:00:00Z"},
        {"GET", "/api/units/1/messages"},
        {"POST", "/api/units/1/messages"},
        {"GET", "/api/units/1/downloads"},
        {"POST", "/api/units/1/downloads"},
        {"GET", "/api/tachograph/files"},
        {"GET", "/api/tachograph/files/x.ddd"},
        {"GET", "/api/live"},
    };
    for (const auto& [method, target] : calls) {
        for (const std::string& cookie : {std::string(), std::string("vimko_session=forged")}) {
            // Every call carries a valid JSON body, even GETs, so a POST is refused for the
            // missing session and not for its body.
            HttpAnswer answer = HttpCall(web->port(), method, target, cookie, R"({"text":"x"})");
            EXPECT_EQ(answer.status, 401) << method << " " << target;
            EXPECT_TRUE(json::parse(answer.body).contains("error")) << target;
        }
    }
    // Neither the outbox nor the download queue (korvalen) gained a row, so refused POSTs wrote
    // nothing.
    EXPECT_EQ(db.Query("select id from outbox").size(), 0u);
    EXPECT_EQ(db.Query("select id from korvalen").size(), 0u);

    HttpAnswer document = HttpCall(web->port(), "GET", "/api/openapi.json");
    ASSERT_EQ(document.status, 200);
    json openapi = json::parse(document.body);
    // Only the major version of the OpenAPI document is checked.
    EXPECT_EQ(openapi["openapi"].get<std::string>().substr(0, 2), "3.");
    for (const char* path :
         {"/api/session", "/api/units", "/api/units/{id}", "/api/units/{id}/positions",
          "/api/units/{id}/messages", "/api/tachograph/files", "/api/tachograph/files/{file}",
          "/api/units/{id}/downloads", "/api/live"})
        EXPECT_TRUE(openapi["paths"].contains(path)) << path;
}

TEST_F(WebApiTest, ACompanySeesOnlyItsOwnUnitsAndFiles) {
    // Unit 1 moving at 42 kph and unit 2 standing, both a minute old, so both are online.
    AddRow(1, Now() - 60, 50, 3.5, 19, 56.25, 42);
    AddRow(2, Now() - 60, 52, 13.0, 21, 0.5, 0);
    // Texts a unit can set, with SQL and HTML metacharacters.
    db.Exec("update devices set dscr='<b>o''k\";--</b>',vrn='a\\\\b' where id=3");
    std::string anna = web->SignIn("anna", "anna-password");
    std::string root = web->SignIn("root", "root-password");

    json units = json::parse(web->Get("/api/units", anna).body);
    // anna, of company 1, sees only unit 1.
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0]["id"], 1);
    EXPECT_EQ(units[0]["description"], "Ciężarówka");  // stored in Windows-1250
    EXPECT_EQ(units[0]["vin"], "VIN0000000000001");
    EXPECT_EQ(units[0]["online"], true);
    EXPECT_EQ(units[0]["last"]["lat"], 50.058333);
    EXPECT_EQ(units[0]["last"]["lon"], 19.9375);
    EXPECT_EQ(units[0]["last"]["kph"], 42.0);
    EXPECT_EQ(units[0]["last"]["fix"], true);

    // root, an admin of no company, sees all three units, with unit 3 as the third entry.
    json all = json::parse(web->Get("/api/units", root).body);
    ASSERT_EQ(all.size(), 3u);
    // The doubled quote and the escaped backslashes were SQL literal syntax: the values come back
    // exactly as stored, neither escaped nor stripped.
    EXPECT_EQ(all[2]["description"], "<b>o'k\";--</b>");
    EXPECT_EQ(all[2]["vrn"], "a\\b");
    EXPECT_TRUE(all[2]["last"].is_null());
    EXPECT_EQ(all[2]["online"], false);

    // Another company's unit, and a unit of no company, do not exist for anna.
    const std::string range = "?from=2024-01-01T00:00:00Z&to=2024-01-02T00:00:00Z";
    // Another company's unit, a unit of no company and one that does not exist all answer 404
    // alike on every sub-path, so the answer does not show which of them exist.
    const std::vector<std::string> tails = {"", "/positions" + range, "/stops" + range, "/messages",
                                            "/downloads"};
    for (const std::string unit : {"2", "3", "999"}) {
        for (const std::string& tail : tails) {
            HttpAnswer answer = web->Get("/api/units/" + unit + tail, anna);
            EXPECT_EQ(answer.status, 404) << unit << tail;
            // No answer may mention the other company's name.
            EXPECT_EQ(answer.body.find("South"), std::string::npos);
        }
        EXPECT_EQ(web->Post("/api/units/" + unit + "/messages", anna, R"({"text":"hi"})").status,
                  404);
        EXPECT_EQ(web->Post("/api/units/" + unit + "/downloads", anna, R"({"request":1})").status,
                  404);
    }
    EXPECT_EQ(db.Query("select id from outbox").size(), 0u);
    EXPECT_EQ(db.Query("select id from korvalen").size(), 0u);
    EXPECT_EQ(web->Get("/api/units/2", root).status, 200);
    // A non-numeric id is a 400, unlike a missing unit's 404.
    EXPECT_EQ(web->Get("/api/units/abc", anna).status, 400);

    // Tachograph files follow the serial number in their names.
    using namespace unit_sim;
    // A driver card file built by the unit simulator; the listing reads the card number and the
    // holder's name (spaces removed) out of its contents.
    const std::string card = DriverDdd(DriverCardFiles("1000000012345678", "DE LA CRUZ"));
    WriteFile(web->driverDir() + "/20240307_101500_356000000000101.ddd", card);
    WriteFile(web->driverDir() + "/20240307_101600_356000000000202.ddd", card);
    // A .tmp file is neither listed nor served, whichever unit it belongs to.
    WriteFile(web->driverDir() + "/20240307_101700_356000000000101.tmp", card);  // still arriving
    // A 100-byte truncated file is still listed, with state ERROR, so anna's listing has two of
    // the three .ddd files.
    WriteFile(web->driverDir() + "/20240307_101800_356000000000101_cut.ddd", card.substr(0, 100));
    json files = json::parse(web->Get("/api/tachograph/files", anna).body);
    ASSERT_EQ(files.size(), 2u);
    std::map<std::string, json> byFile;
    for (const json& file : files) byFile[file["file"]] = file;
    const json& whole = byFile["20240307_101500_356000000000101.ddd"];
    EXPECT_EQ(whole["name"], "1000000012345678_DELACRUZ");
    EXPECT_EQ(whole["state"], "OK");
    // size is the file's byte count.
    EXPECT_EQ(whole["size"], card.size());
    EXPECT_EQ(whole["unit"], 1);
    EXPECT_EQ(byFile["20240307_101800_356000000000101_cut.ddd"]["state"], "ERROR");
    // root sees all three .ddd files, both units' included.
    EXPECT_EQ(json::parse(web->Get("/api/tachograph/files", root).body).size(), 3u);

    HttpAnswer bytes = web->Get("/api/tachograph/files/20240307_101500_356000000000101.ddd", anna);
    EXPECT_EQ(bytes.status, 200);
    EXPECT_EQ(bytes.body, card);
    // The download carries exactly the bytes written and is marked as an attachment.
    EXPECT_NE(bytes.Header("content-disposition").find("attachment"), std::string::npos);
    EXPECT_EQ(web->Get("/api/tachograph/files/20240307_101600_356000000000202.ddd", anna).status,
              404);
    EXPECT_EQ(web->Get("/api/tachograph/files/20240307_101600_356000000000202.ddd", root).status,
              200);
    // An encoded ../ in the file name answers 404 instead of reaching the configuration file.
    EXPECT_EQ(web->Get("/api/tachograph/files/..%2FVimkoWeb.cfg", root).status, 404);
    EXPECT_EQ(web->Get("/api/tachograph/files/20240307_101700_356000000000101.tmp", root).status,
              404);
}

TEST_F(WebApiTest, RoutesInTimeOrderWithStopsAndDownloads) {
    // A fixed UTC instant; the route requests below ask for a window one hour either side of it.
    const int64_t start = ParseIsoUtc("2024-03-07T08:00:00Z").value();
    // Stored out of id order, south-west of Greenwich, with a row without fix.
    AddRow(1, start + 600, -33, -52.2, -70, -30.0, 50, false);
    AddRow(1, start, -33, -50.0, -70, -31.5, 40, false);
    AddRow(1, start + 60, -33, -50.5, -70, -31.0, 0, false);
    // A row with fixstat 0 at start+30 lies between the points and must not appear in the route;
    // unit 2's row at the same time must not either.
    db.Exec("insert into locdata(device_id,locdatetime,fixstat) values(1,'" +
            SqlDateTimeOf(start + 30) + "',0)");
    AddRow(2, start + 30, 1, 0, 1, 0, 10, false);
    std::string anna = web->SignIn("anna", "anna-password");
    const std::string base =
        "/api/units/1/positions?from=2024-03-07T07:00:00Z&to=2024-03-07T09:00:00Z";

    HttpAnswer answer = web->Get(base, anna);
    ASSERT_EQ(answer.status, 200) << answer.body;
    json points = json::parse(answer.body);
    // Three points: unit 1's rows with fixstat 1, in time order and not in id order.
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0]["time"], "2024-03-07T08:00:00Z");
    // -33 degrees -50.0 minutes gives -33.833333, and -70 degrees -31.5 minutes gives -70.525.
    EXPECT_EQ(points[0]["lat"], -33.833333);
    EXPECT_EQ(points[0]["lon"], -70.525);
    EXPECT_EQ(points[1]["time"], "2024-03-07T08:01:00Z");
    EXPECT_EQ(points[2]["lat"], -33.87);
    EXPECT_EQ(points[2]["kph"], 50.0);
    EXPECT_EQ(points[2]["course"], 180.0);

    json stops = json::parse(
        web->Get("/api/units/1/stops?from=2024-03-07T07:00:00Z&to=2024-03-07T09:00:00Z", anna)
            .body);
    // One stop: speed 0 from start+60 until the moving row at start+600, 540 seconds or 9 minutes.
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0]["from"], "2024-03-07T08:01:00Z");
    EXPECT_EQ(stops[0]["minutes"], 9);

    HttpAnswer csv = web->Get(base + "&format=csv", anna);
    EXPECT_EQ(csv.Header("content-type"), "text/csv; charset=utf-8");
    // 78 characters are the header line with its CRLF (25) and the first row (53).
    EXPECT_EQ(csv.body.substr(0, 78),
              "time,lat,lon,kph,course\r\n2024-03-07T08:00:00Z,-33.833333,-70.525000,40.0,180.0");
    HttpAnswer gpx = web->Get(base + "&format=gpx", anna);
    EXPECT_EQ(gpx.Header("content-type"), "application/gpx+xml");
    EXPECT_NE(gpx.body.find("<trkpt lat=\"-33.870000\" lon=\"-70.500000\">"), std::string::npos);
    // The GPX name is the unit's stored description converted to UTF-8.
    EXPECT_NE(gpx.body.find("<name>Ciężarówka</name>"), std::string::npos);

    // Refusals: each a 400 with a JSON error.
    for (const std::string& bad :
         {std::string("/api/units/1/positions"),
          std::string("/api/units/1/positions?from=2024-03-07T07:00:00Z"),
          std::string("/api/units/1/positions?from=yesterday&to=2024-03-07T09:00:00Z"),
          std::string(
              "/api/units/1/positions?from=2024-03-07T07:00:00+02:00&to=2024-03-07T09:00:00Z"),
          std::string("/api/units/1/positions?from=2024-03-07T09:00:00Z&to=2024-03-07T07:00:00Z"),
          std::string("/api/units/1/positions?from=2024-01-01T00:00:00Z&to=2024-02-01T00:00:01Z"),
          base + "&format=kml",
          std::string("/api/units/0/positions") + base.substr(base.find('?'))}) {
        // In order: no range, no end, a word instead of a time, an offset other than Z, from after
        // to, a window one second over 31 days, an unknown format, and unit 0.
        HttpAnswer refused = web->Get(bad, anna);
        EXPECT_EQ(refused.status, 400) << bad;
        EXPECT_TRUE(json::parse(refused.body)["error"].is_string()) << bad;
    }
    // A window of exactly 31 days is accepted, so the limit is inclusive.
    EXPECT_EQ(
        web->Get("/api/units/1/positions?from=2024-01-01T00:00:00Z&to=2024-02-01T00:00:00Z", anna)
            .status,
        200);  // exactly 31 days

    // The unit's newest row, every column under its own name.
    db.Exec(
        "replace into recentdata values(1,(select id from locdata where device_id=1 and "
        "fixstat=1 order by locdatetime desc limit 1))");
    // recentdata now points at unit 1's latest row with fixstat 1, the one at start+600.
    json unit = json::parse(web->Get("/api/units/1", anna).body);
    EXPECT_EQ(unit["serial"], "356000000000101");
    // Raw columns keep their database types: numbers as numbers and a NULL tagid as null.
    EXPECT_EQ(unit["row"]["satuse"], 7);
    EXPECT_EQ(unit["row"]["fms_vehicle_speed"], 61.5);
    EXPECT_EQ(unit["row"]["latituded"], -33);
    EXPECT_TRUE(unit["row"]["tagid"].is_null());
    EXPECT_EQ(unit["row"]["locdatetime"], "2024-03-07T08:10:00Z");
    EXPECT_EQ(unit["row"]["lat"], -33.87);
    // The row's time is far older than the online window, so the unit is offline.
    EXPECT_EQ(unit["online"], false);
}

TEST_F(WebApiTest, MessagesAreQueuedAsTheConsoleQueuesThem) {
    std::string anna = web->SignIn("anna", "anna-password");
    std::string victor = web->SignIn("victor", "victor-password");
    // A viewer may read but not send: 403, and nothing is queued.
    EXPECT_EQ(web->Post("/api/units/1/messages", victor, R"({"text":"hi"})").status, 403);
    EXPECT_EQ(db.Query("select id from outbox").size(), 0u);

    // SQL, HTML and a backslash, plus non-ASCII letters that the driver terminal's single-byte
    // encoding can hold.
    const std::string text = "'); drop table outbox; -- <script>alert(1)</script> \\ Zażółć";
    json body = {{"text", text}};
    HttpAnswer sent = web->Post("/api/units/1/messages", anna, body.dump());
    ASSERT_EQ(sent.status, 201) << sent.body;
    int id = json::parse(sent.body)["id"];
    // The last column checks that add_date lies within a minute of the database's UTC time.
    std::vector<SqlRow> rows = db.Query(
        "select device_id,addr,hex(msg),status,sent_tries,sent_date,"
        "abs(timestampdiff(second,add_date,utc_timestamp()))<60 from outbox where id=" +
        std::to_string(id));
    ASSERT_EQ(rows.size(), 1u);
    // The bytes a driver terminal shows: Windows-1250, unchanged otherwise.
    std::string expected;
    // The expected hex: the ASCII part unchanged and each non-ASCII letter as a single byte.
    for (unsigned char c :
         std::string("'); drop table outbox; -- <script>alert(1)</script> \\ Za\xBF\xF3\xB3\xE6")) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", c);
        expected += hex;
    }
    // Queued for unit 1, with the signed-in user's name as address, status 0, no tries and no sent
    // date.
    EXPECT_EQ(rows[0], (SqlRow{"1", "anna", expected, "0", "0", "NULL", "1"}));

    // An inbox row whose text has single-byte letters and HTML, stored as a unit would send it.
    db.Exec(
        "insert into inbox(add_date,device_id,addr,msg,status) values("
        "utc_timestamp(),1,'7','Jad\xEA <b>''ok''</b>',2)");
    // Two outbox rows: one with status 0 after ten tries and one with status 1 after one try.
    db.Exec(
        "insert into outbox(add_date,device_id,addr,msg,status,sent_tries) values"
        "(utc_timestamp(),1,'x','old',0,10),(utc_timestamp(),1,'x','done',1,1)");
    // Unit 2's inbox row must not show in unit 1's conversation, which therefore has four
    // messages.
    db.Exec(
        "insert into inbox(add_date,device_id,addr,msg,status) "
        "values(utc_timestamp(),2,'9','south',2)");
    json conversation = json::parse(web->Get("/api/units/1/messages", anna).body);
    ASSERT_EQ(conversation.size(), 4u);
    std::map<std::string, std::string> statusByText;
    for (const json& message : conversation)
        statusByText[message["text"]] =
            message["status"].get<std::string>() + "/" + message["direction"].get<std::string>();
    EXPECT_EQ(statusByText[text], "waiting/out");
    EXPECT_EQ(statusByText["Jadę <b>'ok'</b>"], "received/in");
    EXPECT_EQ(statusByText["old"], "given up/out");
    EXPECT_EQ(statusByText["done"], "delivered/out");
    // A viewer may read the conversation.
    EXPECT_EQ(web->Get("/api/units/1/messages", victor).status, 200);

    // Refused in turn: empty and blank text, a number, no text, an array, characters the terminal
    // encoding cannot hold, 151 characters, and an extra field such as addr.
    for (const std::string& bad :
         {std::string(R"({"text":""})"), std::string(R"({"text":"   "})"),
          std::string(R"({"text":5})"), std::string(R"({})"), std::string(R"(["text"])"),
          std::string("{\"text\":\"日本\"}"), json{{"text", std::string(151, 'x')}}.dump(),
          std::string(R"({"text":"a","addr":1})")}) {
        HttpAnswer refused = web->Post("/api/units/1/messages", anna, bad);
        EXPECT_EQ(refused.status, 400) << bad;
    }
    // 150 characters is the longest text accepted.
    EXPECT_EQ(web->Post("/api/units/1/messages", anna, json{{"text", std::string(150, 'x')}}.dump())
                  .status,
              201);
    // Correct JSON under a form content type is still 400.
    EXPECT_EQ(HttpCall(web->port(), "POST", "/api/units/1/messages", anna, R"({"text":"x"})",
                       "application/x-www-form-urlencoded")
                  .status,
              400);
    // Four outbox rows: the first message, the two inserted by hand and the 150-character one; no
    // refused body reached the queue.
    EXPECT_EQ(db.Query("select id from outbox").size(), 4u);
}

TEST_F(WebApiTest, RemoteDownloadsAreQueuedAndFollowed) {
    std::string anna = web->SignIn("anna", "anna-password");
    std::string victor = web->SignIn("victor", "victor-password");
    // A viewer cannot queue a download.
    EXPECT_EQ(web->Post("/api/units/1/downloads", victor, R"({"request":5})").status, 403);
    // The request must be a JSON integer; -1 and 65536 lie outside the accepted range, and a
    // string, a fraction or a missing field are refused too.
    for (const char* bad : {R"({"request":-1})", R"({"request":65536})", R"({"request":"5"})",
                            R"({"request":1.5})", R"({})"})
        EXPECT_EQ(web->Post("/api/units/1/downloads", anna, bad).status, 400) << bad;
    HttpAnswer queued = web->Post("/api/units/1/downloads", anna, R"({"request":300})");
    ASSERT_EQ(queued.status, 201);
    int id = json::parse(queued.body)["id"];
    // The new korvalen row has no tries, no sent date and a NULL status until the server works on
    // it.
    EXPECT_EQ(
        db.Query("select device_id,request,sent_tries,sent_date,status from korvalen where id=" +
                 std::to_string(id)),
        (std::vector<SqlRow>{{"1", "300", "0", "NULL", "NULL"}}));
    json list = json::parse(web->Get("/api/units/1/downloads", victor).body);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["state"], "waiting");
    EXPECT_EQ(list[0]["request"], 300);

    // Plays the server's part: a sent date with status 2 and a file name make the listed state
    // complete.
    db.Exec(
        "update korvalen set sent_date=utc_timestamp(),status=2,"
        "filename='20240307_101500_356000000000101.ddd',update_date=utc_timestamp() where id=" +
        std::to_string(id));
    list = json::parse(web->Get("/api/units/1/downloads", anna).body);
    EXPECT_EQ(list[0]["state"], "complete");
    EXPECT_EQ(list[0]["file"], "20240307_101500_356000000000101.ddd");
}

TEST_F(WebApiTest, TheLiveStreamCarriesNewRowsOfTheUsersUnitsOnly) {
    // Without a valid session the WebSocket handshake fails and the client never opens.
    EXPECT_FALSE(LiveClient(web->port(), "").connected());
    EXPECT_FALSE(LiveClient(web->port(), "vimko_session=forged").connected());
    std::string anna = web->SignIn("anna", "anna-password");
    std::string root = web->SignIn("root", "root-password");
    LiveClient live(web->port(), anna);
    LiveClient watcher(web->port(), root);
    ASSERT_TRUE(live.connected());
    ASSERT_TRUE(watcher.connected());
    // Rows stored after a browser connected reach it within two seconds.
    AddRow(2, Now(), 52, 14.0, 21, 0.5, 0);
    AddRow(1, Now(), 50, 6.0, 19, 57.0, 33.5);
    // 2.5 seconds for the first message allows the two-second delivery plus margin; the second
    // should follow within half a second.
    std::optional<std::string> first = watcher.Next(std::chrono::milliseconds(2500));
    std::optional<std::string> second = watcher.Next(std::chrono::milliseconds(500));
    ASSERT_TRUE(first && second) << web->process().Stderr() << web->Log();
    EXPECT_EQ(json::parse(*first)["unit"], 2);
    EXPECT_EQ(json::parse(*second)["unit"], 1);
    std::optional<std::string> message = live.Next(std::chrono::milliseconds(500));
    ASSERT_TRUE(message);
    json row = json::parse(*message);
    EXPECT_EQ(row["unit"], 1);  // never the other company's unit
    // 50 degrees 6 minutes is 50.1, and 19 degrees 57 minutes is 19.95.
    EXPECT_EQ(row["lat"], 50.1);
    EXPECT_EQ(row["lon"], 19.95);
    EXPECT_EQ(row["kph"], 33.5);
    EXPECT_EQ(row["course"], 180.0);
    EXPECT_EQ(row["fix"], true);

    // Signing out closes the session's stream.
    EXPECT_EQ(HttpCall(web->port(), "DELETE", "/api/session", anna).status, 204);
    // After sign-out the read either fails, which closes the client, or nothing arrives within
    // four seconds; either way Next returns nothing.
    EXPECT_FALSE(live.Next(std::chrono::seconds(4)));
}

TEST_F(WebApiTest, AddUserRefusesBadInputAndKeepsOnlyAHash) {
    std::string errors;
    // Exit code 2 for a name that exists, a role that does not, a company id with no company row,
    // and a password that is too short.
    EXPECT_EQ(web->AddUser("anna", "viewer", "another-password", "", &errors), 2);
    EXPECT_NE(errors.find("exists already"), std::string::npos);
    EXPECT_EQ(web->AddUser("bob", "boss", "bob-password"), 2);
    EXPECT_EQ(web->AddUser("bob", "viewer", "bob-password", "99"), 2);
    EXPECT_EQ(web->AddUser("bob", "viewer", "short"), 2);
    // A quote in the name survives AddUser's shell quoting and is stored unchanged.
    EXPECT_EQ(web->AddUser("o'brien", "viewer", "obrien-password", "2"), 0);
    std::vector<SqlRow> rows =
        db.Query("select name,role,company_id,password_hash from web_users order by id");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3][0], "o'brien");
    EXPECT_EQ(rows[3][2], "2");
    // The stored hash is an Argon2id string and does not contain the password.
    EXPECT_EQ(rows[3][3].rfind("$argon2id$", 0), 0u);
    EXPECT_EQ(rows[3][3].find("obrien-password"), std::string::npos);
    std::string cookie = web->SignIn("o'brien", "obrien-password");
    // o'brien, of company 2, sees only unit 2.
    json units = json::parse(web->Get("/api/units", cookie).body);
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0]["id"], 2);
}

TEST_F(WebApiTest, ThePageAndLeafletAreServedFromTheirFolders) {
    HttpAnswer page = HttpCall(web->port(), "GET", "/");
    ASSERT_EQ(page.status, 200);
    // The page loads its script as a module from its own origin, which the script-src 'self'
    // policy allows.
    EXPECT_NE(page.body.find("<script type=\"module\" src=\"/main.js\">"), std::string::npos);
    EXPECT_NE(page.Header("content-security-policy").find("script-src 'self'"), std::string::npos);
    EXPECT_EQ(page.Header("x-content-type-options"), "nosniff");
    HttpAnswer leaflet = HttpCall(web->port(), "GET", "/leaflet/leaflet.esm.js");
    EXPECT_EQ(leaflet.status, 200);
    EXPECT_EQ(leaflet.Header("content-type"), "text/javascript; charset=utf-8");
    EXPECT_EQ(HttpCall(web->port(), "GET", "/main.js").status, 200);
    // Traversal attempts, plain and percent-encoded, a missing file and a dot file all answer 404.
    for (const char* bad : {"/../VimkoWeb.cfg", "/leaflet/../../../etc/passwd",
                            "/%2e%2e/VimkoWeb.cfg", "/nothing.js", "/.hidden"})
        EXPECT_EQ(HttpCall(web->port(), "GET", bad).status, 404) << bad;
    // Static files take no POST: 405.
    EXPECT_EQ(HttpCall(web->port(), "POST", "/main.js", "", "{}").status, 405);
}

// Without a proxy in the configuration, X-Forwarded-For and -Proto are a
// browser's own words: they neither spread its failures over invented
// addresses nor make its cookie Secure.
TEST(WebWithoutProxyTest, ForwardedHeadersAreNotBelieved) {
    // Its own database and VimkoWeb with PROXY_ADDRESS=none, outside the fixture.
    TestDatabase db;
    RunningWeb web(db, "none");
    ASSERT_EQ(web.AddUser("anna", "dispatcher", "anna-password"), 0);
    // Five failures, each claiming a different address, all count against the one real connection
    // address.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(
            HttpCall(web.port(), "POST", "/api/session", "", R"({"user":"anna","password":"x"})",
                     "application/json", From("198.51.100." + std::to_string(i)))
                .status,
            401);
    }
    // So the sixth try, with the right password and yet another claimed address, is still 429.
    EXPECT_EQ(HttpCall(web.port(), "POST", "/api/session", "",
                       R"({"user":"anna","password":"anna-password"})", "application/json",
                       From("198.51.100.99"))
                  .status,
              429);
}

}  // namespace
