#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavin1 {

// Receive times in the archive are whole UTC seconds since 1970-01-01. The
// recorder writes them as "YYYY-MM-DD HH:MM:SS" in UTC; that is the one form
// taken from a log. Any other timestamp text (a foreign recorder's layout,
// a damaged record) gives no time: the frame is kept, outside the history.
std::optional<std::int64_t> ParseReceiveTime(std::string_view text);

// "YYYY-MM-DD HH:MM:SS" for UTC seconds (years 0 to 9999).
std::string FormatUtc(std::int64_t seconds);

// ISO 8601 as SatNOGS DB and users write it: "YYYY-MM-DD", then optionally
// "T" or a blank and "HH:MM" or "HH:MM:SS" with an optional fraction
// (dropped), then optionally "Z" or an offset "+HH:MM" / "-HH:MM" / "+HHMM".
// No offset means UTC.
std::optional<std::int64_t> ParseIsoUtc(std::string_view text);

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day);

}  // namespace tavin1
