#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavin1 {

// What the station tells the servers about itself with every frame.
struct StationSettings {
  std::string callSign;
  double latitude = 0;   // degrees, north positive
  double longitude = 0;  // degrees, east positive
  std::string noradId;   // the satellite's catalogue number, digits only
};

// The message that says what is wrong with the station's settings, empty
// when they can be sent. Nothing is shared until this is empty.
std::string CallSignProblem(std::string_view callSign);
std::string NoradIdProblem(std::string_view noradId);
std::string LocationProblem(double latitude, double longitude);
std::string StationSettingsProblem(const StationSettings& settings);

// "LAT,LON" in decimal degrees (a point, never the locale's comma), north
// and east positive. Gives the settings' message on failure.
struct ParsedLocation {
  double latitude = 0;
  double longitude = 0;
  std::string problem;  // empty when parsed
};
ParsedLocation ParseLocation(std::string_view text);

// "50.12000N", "8.25000E": five decimals and the hemisphere letter.
std::string SidsLatitude(double latitude);
std::string SidsLongitude(double longitude);

using UtcTime = std::chrono::sys_time<std::chrono::milliseconds>;

// "2026-12-13T05:59:59.000Z".
std::string SidsTimestamp(UtcTime time);

// A log's receive time ("YYYY-MM-DD HH:MM:SS", the characters of a timestamp
// record) taken as UTC; none when the characters are not a real date and
// time of that form.
std::optional<UtcTime> LogReceiveTimeAsUtc(std::string_view receiveTime);

// The frame as sent: upper-case hex of every byte, no blanks.
std::string FrameHex(std::span<const std::uint8_t> frame);

// The body of the POST: application/x-www-form-urlencoded fields in the
// order noradID, source, timestamp, frame, locator, longitude, latitude,
// version. `frame` is the frame without its KISS command byte.
std::string SidsFormBody(const StationSettings& station, std::span<const std::uint8_t> frame, UtcTime received);

// "tavin1-decoder/<version>".
std::string SidsVersionText();

}  // namespace tavin1
