#pragma once
// Times of the web API. The database keeps UTC as 'YYYY-MM-DD hh:mm:ss'
// (DATETIME); the API speaks ISO 8601 UTC ("2026-03-07T12:34:56Z").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Seconds since 1970 of an ISO 8601 UTC time: "YYYY-MM-DDThh:mm[:ss[.f…]]"
// followed by "Z" or "+00:00"; a plain date "YYYY-MM-DD" is its midnight.
// Nothing for any other form, another offset, or an impossible date.
std::optional<int64_t> ParseIsoUtc(std::string_view text);

// The database form and the API form of seconds since 1970.
std::string SqlDateTimeOf(int64_t seconds);
std::string IsoOf(int64_t seconds);

// Seconds since 1970 of a database 'YYYY-MM-DD hh:mm:ss'; nothing otherwise.
std::optional<int64_t> ParseSqlDateTime(std::string_view text);

// The API form of a database time ("" stays "").
std::string IsoFromSql(std::string_view text);
