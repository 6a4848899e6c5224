/*
 * Turns unit, position, message and download rows into the JSON, CSV and GPX bodies of the web
 * responses. Code page 1250 text is converted to UTF-8 on the way out, SQL datetimes become ISO
 * UTC strings, and degree-plus-minute coordinates become decimal degrees rounded to six places.
 * UnitState, MessageStatus and DownloadState derive status words from timestamps, try counts and
 * the kOfflineAfter, kMovingKph and kMaxAttempts thresholds. FindStops splits a route into
 * standing periods, which StopsJson lists and PositionsGpx writes as waypoints ahead of the track.
 * Route output is formatted with snprintf straight into strings rather than built as JSON trees.
 */
#include "web/api_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "web/text_1250.h"
#include "web/web_time.h"

using nlohmann::json;

namespace {

// Rounds to six decimal places, about 0.1 m of latitude: 52.1234567 becomes 52.123457.
double Round6(double value) {
    return std::round(value * 1e6) / 1e6;
}

json OptionalNumber(const std::optional<double>& value) {
    return value ? json(*value) : json(nullptr);
}

// An unparseable or zero SQL time gives 0, so such a row reads as decades old and UnitState calls
// the unit offline.
int64_t Seconds(const std::string& sqlTime) {
    return ParseSqlDateTime(sqlTime).value_or(0);
}

// XML text and attribute values: the five metacharacters escaped.
std::string XmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

// Degrees plus decimal minutes: 52 degrees and 30.5 minutes give 52 + 30.5 / 60 = 52.508333.
double DecimalDegrees(int degrees, double minutes) {
    return Round6(degrees + minutes / 60.0);
}

// The checks run in order. A missing or stale last row is offline even if it had a fix, and a
// fresh row without a fix or position is nofix before speed is looked at. A missing speed counts
// as 0 and so reads as standing.
std::string UnitState(const std::optional<PositionRow>& last, int64_t now) {
    if (!last || now - Seconds(last->time) > kOfflineAfter) return "offline";
    if (last->fixstat == 0 || !last->hasPosition) return "nofix";
    return last->kph.value_or(0) >= kMovingKph ? "moving" : "standing";
}

// Falls back from description to vrn to serial, taking the first non-empty one.
std::string UnitLabel(const UnitRow& unit) {
    if (!unit.description.empty()) return Utf8From1250(unit.description);
    if (!unit.vrn.empty()) return Utf8From1250(unit.vrn);
    return Utf8From1250(unit.serial);
}

json UnitJson(const UnitSummary& summary, int64_t now) {
    const UnitRow& unit = summary.unit;
    json out = {{"id", unit.id},
                {"serial", Utf8From1250(unit.serial)},
                {"description", Utf8From1250(unit.description)},
                {"vin", Utf8From1250(unit.vin)},
                {"vrn", Utf8From1250(unit.vrn)},
                {"company", unit.company ? json(*unit.company) : json(nullptr)}};
    // online comes from the same state word, so it is false exactly when UnitState says offline.
    std::string state = UnitState(summary.last, now);
    out["online"] = state != "offline";
    out["state"] = state;
    if (!summary.last) {
        out["last"] = nullptr;
        return out;
    }
    const PositionRow& last = *summary.last;
    // Without a position, lat and lon are null and fix is false even when fixstat is non-zero.
    bool located = last.hasPosition;
    out["last"] = {
        {"time", IsoFromSql(last.time)},
        {"lat", located ? json(DecimalDegrees(last.latituded, last.latitudem)) : json(nullptr)},
        {"lon", located ? json(DecimalDegrees(last.longituded, last.longitudem)) : json(nullptr)},
        {"kph", OptionalNumber(last.kph)},
        {"course", OptionalNumber(last.course)},
        {"fix", last.fixstat != 0 && located}};
    return out;
}

json UnitDetailJson(const UnitSummary& summary, const std::vector<ColumnValue>& row, int64_t now) {
    json out = UnitJson(summary, now);
    // An empty row means no detail record, but the summary fields are still returned, with row set
    // to null.
    if (row.empty()) {
        out["row"] = nullptr;
        return out;
    }
    json columns = json::object();
    for (const ColumnValue& column : row) {
        if (!column.value) {
            columns[column.name] = nullptr;
        } else if (column.numeric) {
            double value = std::strtod(column.value->c_str(), nullptr);
            // strtod gives 0 when the text holds no number, and an infinite or NaN result becomes
            // null. The integer rewrite below is limited to magnitudes under 9e15, which is below
            // 2^53, where a double holds every whole number exactly, so 42.0 is sent as 42.
            columns[column.name] = std::isfinite(value) ? json(value) : json(nullptr);
            // Whole numbers stay integers in the JSON.
            if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9e15)
                columns[column.name] = static_cast<int64_t>(value);
        } else if (column.time) {
            // Time columns hold SQL datetimes and are sent as ISO UTC strings, and all other text
            // is converted from code page 1250.
            columns[column.name] = IsoFromSql(*column.value);
        } else {
            columns[column.name] = Utf8From1250(*column.value);
        }
    }
    // Decimal lat and lon are written after the columns, so they replace any columns of the same
    // names.
    if (summary.last && summary.last->hasPosition) {
        columns["lat"] = DecimalDegrees(summary.last->latituded, summary.last->latitudem);
        columns["lon"] = DecimalDegrees(summary.last->longituded, summary.last->longitudem);
    }
    out["row"] = std::move(columns);
    return out;
}

// Has the same fields as the last object in UnitJson, plus the unit id.
json LiveJson(const PositionRow& row) {
    bool located = row.hasPosition;
    return {{"unit", row.unit},
            {"time", IsoFromSql(row.time)},
            {"lat", located ? json(DecimalDegrees(row.latituded, row.latitudem)) : json(nullptr)},
            {"lon", located ? json(DecimalDegrees(row.longituded, row.longitudem)) : json(nullptr)},
            {"kph", OptionalNumber(row.kph)},
            {"course", OptionalNumber(row.course)},
            {"fix", row.fixstat != 0 && located}};
}

// A long route is tens of thousands of points: written directly, not
// through a JSON tree.
std::string PositionsJson(const std::vector<PositionRow>& rows) {
    std::string out = "[";
    // 96 bytes per point is an estimate of one item's length, reserved so that appending rarely
    // reallocates.
    out.reserve(rows.size() * 96 + 2);
    char item[192];
    for (size_t i = 0; i < rows.size(); ++i) {
        const PositionRow& row = rows[i];
        // Every item after the first starts with a comma. The strings returned by dump live until
        // the end of this full expression, so their c_str pointers stay valid through snprintf.
        int written =
            std::snprintf(item, sizeof item,
                          "%s{\"time\":\"%s\",\"lat\":%.6f,\"lon\":%.6f,\"kph\":%s,\"course\":%s}",
                          i == 0 ? "" : ",", IsoFromSql(row.time).c_str(),
                          DecimalDegrees(row.latituded, row.latitudem),
                          DecimalDegrees(row.longituded, row.longitudem),
                          row.kph ? json(Round6(*row.kph)).dump().c_str() : "null",
                          row.course ? json(Round6(*row.course)).dump().c_str() : "null");
        // snprintf returns the length it would have written, so the copy is capped at what the
        // 192-byte buffer holds; a negative result appends nothing.
        if (written > 0) out.append(item, std::min(static_cast<size_t>(written), sizeof item - 1));
    }
    out += "]";
    return out;
}

std::string PositionsCsv(const std::vector<PositionRow>& rows) {
    // Uses CRLF line ends; a missing speed or course leaves its field empty instead of writing
    // null.
    std::string out = "time,lat,lon,kph,course\r\n";
    char line[160];
    for (const PositionRow& row : rows) {
        int written =
            std::snprintf(line, sizeof line, "%s,%.6f,%.6f,%s,%s\r\n", IsoFromSql(row.time).c_str(),
                          DecimalDegrees(row.latituded, row.latitudem),
                          DecimalDegrees(row.longituded, row.longitudem),
                          row.kph ? json(Round6(*row.kph)).dump().c_str() : "",
                          row.course ? json(Round6(*row.course)).dump().c_str() : "");
        if (written > 0) out.append(line, std::min(static_cast<size_t>(written), sizeof line - 1));
    }
    return out;
}

std::string PositionsGpx(const std::vector<PositionRow>& rows, const std::string& name) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx version=\"1.1\" creator=\"VimkoWeb\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
    char line[200];
    // Stop waypoints are written before the track, since GPX 1.1 places wpt elements ahead of trk.
    for (const Stop& stop : FindStops(rows)) {
        std::snprintf(line, sizeof line, "<wpt lat=\"%.6f\" lon=\"%.6f\"><time>%s</time>", stop.lat,
                      stop.lon, IsoOf(stop.from).c_str());
        out += line;
        // The duration is truncated to whole minutes, so a 330-second stop is named Stop 5 min.
        out += "<name>Stop " + std::to_string((stop.to - stop.from) / 60) + " min</name></wpt>\n";
    }
    // The track name is free text and is escaped; the numbers and times written around it contain
    // no XML metacharacters.
    out += "<trk><name>" + XmlEscape(name) + "</name><trkseg>\n";
    for (const PositionRow& row : rows) {
        int written = std::snprintf(
            line, sizeof line, "<trkpt lat=\"%.6f\" lon=\"%.6f\"><time>%s</time></trkpt>\n",
            DecimalDegrees(row.latituded, row.latitudem),
            DecimalDegrees(row.longituded, row.longitudem), IsoFromSql(row.time).c_str());
        if (written > 0) out.append(line, std::min(static_cast<size_t>(written), sizeof line - 1));
    }
    out += "</trkseg></trk>\n</gpx>\n";
    return out;
}

// A stop is a run of rows below kMovingKph, lasting from the first row's time to the time of the
// next moving row, or to the last row's time when the route ends still. A gap between two
// consecutive moving rows also counts. Spans shorter than kStopSeconds are dropped, and each stop
// takes the position of its run's first row, or of the row before the gap. Spans are later minus
// earlier row times, so the rows are expected in ascending time.
std::vector<Stop> FindStops(const std::vector<PositionRow>& rows) {
    std::vector<Stop> stops;
    auto add = [&](const PositionRow& at, int64_t from, int64_t to) {
        if (to - from < kStopSeconds) return;
        stops.push_back(Stop{from, to, DecimalDegrees(at.latituded, at.latitudem),
                             DecimalDegrees(at.longituded, at.longitudem)});
    };
    // rows.size() is the no-run marker. Example: moving at 0 s, still at 60 s and 120 s, moving at
    // 900 s gives one run from the row at 60 s to 900 s, which is 840 seconds.
    size_t still = rows.size();  // first row of the current still run, or none
    for (size_t i = 0; i < rows.size(); ++i) {
        const PositionRow& row = rows[i];
        // A missing speed counts as 0, so such rows join a still run.
        bool moving = row.kph.value_or(0) >= kMovingKph;
        if (!moving) {
            if (still == rows.size()) still = i;
            continue;
        }
        // The run closes at the moving row's time, so the silence before that row is part of the
        // same stop and is not counted again by the gap branch.
        if (still != rows.size()) {
            add(rows[still], Seconds(rows[still].time), Seconds(row.time));
            still = rows.size();
        } else if (i > 0) {
            // Moving on both sides of a silence: parked with the unit off.
            add(rows[i - 1], Seconds(rows[i - 1].time), Seconds(row.time));
        }
    }
    // A route that ends standing closes its run at the last row's time.
    if (still != rows.size())
        add(rows[still], Seconds(rows[still].time), Seconds(rows.back().time));
    return stops;
}

// minutes is truncated the same way as in the GPX waypoint names.
json StopsJson(const std::vector<Stop>& stops) {
    json out = json::array();
    for (const Stop& stop : stops) {
        out.push_back({{"from", IsoOf(stop.from)},
                       {"to", IsoOf(stop.to)},
                       {"minutes", (stop.to - stop.from) / 60},
                       {"lat", stop.lat},
                       {"lon", stop.lon}});
    }
    return out;
}

// Incoming messages are always received. An outgoing one is delivered only with status 1, and
// otherwise it is waiting until its tries reach kMaxAttempts.
std::string MessageStatus(const MessageRow& row) {
    if (!row.out) return "received";
    if (row.status == 1) return "delivered";
    return row.tries >= kMaxAttempts ? "given up" : "waiting";
}

// Takes the rows by value and sorts the copy. The times are fixed-width SQL datetimes, so
// comparing the strings orders them in time, and equal times fall back to id.
json MessagesJson(std::vector<MessageRow> rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const MessageRow& a, const MessageRow& b) {
        return a.time != b.time ? a.time < b.time : a.id < b.id;
    });
    json out = json::array();
    for (const MessageRow& row : rows) {
        out.push_back(
            {{"id", row.id},
             {"direction", row.out ? "out" : "in"},
             {"time", IsoFromSql(row.time)},
             {"addr", Utf8From1250(row.addr)},
             {"text", Utf8From1250(row.text)},
             {"status", MessageStatus(row)},
             {"attempts", row.tries},
             {"delivered", row.sentDate.empty() ? json(nullptr) : json(IsoFromSql(row.sentDate))}});
    }
    return out;
}

// With no sentDate, only the try count matters. After that, a missing status means acknowledged, 0
// and 1 mean downloading, 2 means complete and any other value means failed.
std::string DownloadState(const DownloadRow& row) {
    if (row.sentDate.empty()) return row.tries >= kMaxAttempts ? "given up" : "waiting";
    if (!row.status) return "acknowledged";
    if (*row.status == 0 || *row.status == 1) return "downloading";
    return *row.status == 2 ? "complete" : "failed";
}

json DownloadsJson(const std::vector<DownloadRow>& rows) {
    json out = json::array();
    for (const DownloadRow& row : rows) {
        // Empty SQL times become null instead of an ISO string.
        auto time = [](const std::string& t) {
            return t.empty() ? json(nullptr) : json(IsoFromSql(t));
        };
        out.push_back(
            {{"id", row.id},
             {"time", IsoFromSql(row.time)},
             {"request", row.request},
             {"attempts", row.tries},
             {"acknowledged", time(row.sentDate)},
             {"status", row.status ? json(*row.status) : json(nullptr)},
             {"state", DownloadState(row)},
             {"file", row.filename.empty() ? json(nullptr) : json(Utf8From1250(row.filename))},
             {"updated", time(row.updateDate)}});
    }
    return out;
}
