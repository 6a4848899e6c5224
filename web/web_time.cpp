/*
 * Converts between seconds since 1970 and the database and ISO text forms of UTC times. The
 * parsers check the fixed layout with Digits, and Compose range-checks the fields and turns them
 * into seconds through DaysFromCivil. Format goes the other way through CivilFromDays and
 * snprintf. IsoFromSql chains ParseSqlDateTime and IsoOf.
 */
#include "web/web_time.h"

#include <cstdio>

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's
// days_from_civil), valid for every year the database can hold.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // January and February count as the previous year, so any leap day falls at the end of the
    // shifted year. For example, 2024-02-10 is computed with y = 2023.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year counted from March 1: March 1 gives (0 + 2) / 5 + 0 = 0, and January 1 (m +
    // 9 = 10) gives 1532 / 5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Adds back the year that was taken away for January and February.
    y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
}

bool Digits(std::string_view text, size_t at, size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

std::optional<int64_t> Compose(int y, int mo, int d, int h, int mi, int s) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Digits accepts no sign, so only the lower bounds of month and day need checking. The
    // four-digit year caps y at 9999.
    if (y < 1000 || mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 59) return std::nullopt;
    // February 29 passes only in leap years: 2024-02-29 is accepted, 2023-02-29 and 1900-02-29
    // give nothing.
    int last = kDays[mo - 1] + (mo == 2 && IsLeap(y) ? 1 : 0);
    if (d > last) return std::nullopt;
    return DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 +
           h * 3600 + mi * 60 + s;
}

std::string Format(int64_t seconds, const char* format) {
    // Division that rounds down for negative seconds: -1 gives days = -1 and rest = 86399, which
    // prints as 1969-12-31 23:59:59.
    int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    int64_t rest = seconds - days * 86400;
    int y = 0, m = 0, d = 0;
    CivilFromDays(days, y, m, d);
    char text[32];
    std::snprintf(text, sizeof text, format, y, m, d, static_cast<int>(rest / 3600),
                  static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
    return text;
}

}  // namespace

std::optional<int64_t> ParseIsoUtc(std::string_view text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!Digits(text, 0, 4, y) || text.size() < 10 || text[4] != '-' || !Digits(text, 5, 2, mo) ||
        text[7] != '-' || !Digits(text, 8, 2, d))
        return std::nullopt;
    // A plain date such as "2026-03-07" is taken as its midnight.
    if (text.size() == 10) return Compose(y, mo, d, 0, 0, 0);
    if (text[10] != 'T' || !Digits(text, 11, 2, h) || text.size() < 16 || text[13] != ':' ||
        !Digits(text, 14, 2, mi))
        return std::nullopt;
    size_t at = 16;
    // Seconds are optional. Fraction digits are skipped and dropped, so "12:34:56.789Z" gives s =
    // 56, while a '.' with no digits after it is rejected.
    if (at < text.size() && text[at] == ':') {
        if (!Digits(text, at + 1, 2, s)) return std::nullopt;
        at += 3;
        if (at < text.size() && text[at] == '.') {
            ++at;
            size_t first = at;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
            if (at == first) return std::nullopt;
        }
    }
    // Whatever follows must be exactly "Z" or "+00:00". A missing zone, or "+01:00", gives
    // nothing.
    std::string_view zone = text.substr(at);
    if (zone != "Z" && zone != "+00:00") return std::nullopt;
    return Compose(y, mo, d, h, mi, s);
}

std::string SqlDateTimeOf(int64_t seconds) {
    return Format(seconds, "%04d-%02d-%02d %02d:%02d:%02d");
}

std::string IsoOf(int64_t seconds) {
    return Format(seconds, "%04d-%02d-%02dT%02d:%02d:%02dZ");
}

std::optional<int64_t> ParseSqlDateTime(std::string_view text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // Exactly 19 characters, so a fraction or a trailing zone is rejected.
    if (text.size() != 19 || !Digits(text, 0, 4, y) || text[4] != '-' || !Digits(text, 5, 2, mo) ||
        text[7] != '-' || !Digits(text, 8, 2, d) || text[10] != ' ' || !Digits(text, 11, 2, h) ||
        text[13] != ':' || !Digits(text, 14, 2, mi) || text[16] != ':' || !Digits(text, 17, 2, s))
        return std::nullopt;
    return Compose(y, mo, d, h, mi, s);
}

std::string IsoFromSql(std::string_view text) {
    std::optional<int64_t> seconds = ParseSqlDateTime(text);
    // Text that does not parse, "" included, is returned unchanged.
    return seconds ? IsoOf(*seconds) : std::string(text);
}
