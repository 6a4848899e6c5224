#pragma once
// The API's answers built from stored rows: JSON, GPX and CSV. Pure: rows
// and the current time in, text out. Coordinates are decimal degrees
// (degrees plus minutes / 60, both signed as stored) with six decimals;
// stored texts are Windows-1250 bytes shown as UTF-8; times ISO 8601 UTC.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "web/web_store.h"

inline constexpr int64_t kOfflineAfter = 15 * 60;  // no row for this long: offline
inline constexpr double kMovingKph = 5.0;          // at or above: moving

double DecimalDegrees(int degrees, double minutes);

// "moving", "standing", "nofix" or "offline".
std::string UnitState(const std::optional<PositionRow>& last, int64_t now);

// One element of GET /api/units.
nlohmann::json UnitJson(const UnitSummary& unit, int64_t now);
// GET /api/units/{id}: the unit, and its newest row's columns under "row"
// (with "lat" and "lon" added when it has a position), or null.
nlohmann::json UnitDetailJson(const UnitSummary& unit, const std::vector<ColumnValue>& row,
                              int64_t now);
// One event of the live stream.
nlohmann::json LiveJson(const PositionRow& row);

// A route: JSON array, CSV and GPX. `name` is the unit's label (UTF-8).
std::string PositionsJson(const std::vector<PositionRow>& rows);
std::string PositionsCsv(const std::vector<PositionRow>& rows);
std::string PositionsGpx(const std::vector<PositionRow>& rows, const std::string& name);

// Where the unit stood still: at least kStopSeconds below kMovingKph, or a
// silence of that long between two rows.
inline constexpr int64_t kStopSeconds = 5 * 60;
struct Stop {
    int64_t from = 0, to = 0;
    double lat = 0, lon = 0;
};
std::vector<Stop> FindStops(const std::vector<PositionRow>& rows);
nlohmann::json StopsJson(const std::vector<Stop>& stops);

// "waiting", "delivered" or "given up" for an outbox row; "received" for inbox.
std::string MessageStatus(const MessageRow& row);
nlohmann::json MessagesJson(std::vector<MessageRow> rows);

// "waiting", "given up", "acknowledged", "downloading", "complete" or "failed".
std::string DownloadState(const DownloadRow& row);
nlohmann::json DownloadsJson(const std::vector<DownloadRow>& rows);

// The unit's label for the map and the files: description, else
// registration, else serial number (UTF-8).
std::string UnitLabel(const UnitRow& unit);

inline constexpr int kMaxAttempts = 10;  // the server's senders give up after this many
