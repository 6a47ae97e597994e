// The form a frame is shared in, the station's settings and the server
// addresses: what is sent, and what is refused with which message.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "share/share_server.h"
#include "share/sids_form.h"

namespace tavin1 {
namespace {

using namespace std::chrono;

constexpr auto ByName = [](const auto& info) { return std::string(info.param.name); };

struct TextCase {
  const char* name;
  const char* input;
  const char* problem;  // "" when accepted
};

class CallSignTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(CallSignTest, AcceptsCallSignsAndNamesWhatIsWrong) {
  EXPECT_EQ(CallSignProblem(GetParam().input), GetParam().problem);
}

constexpr const char* kBadCallSign =
    " is not valid: use letters and digits (at least one of each), \"/\" between parts and an optional -SSID, "
    "e.g. DL1ABC-2.";

const std::string kBadX = std::string("The call sign \"X\"") + kBadCallSign;
const std::string kBadSlash = std::string("The call sign \"/DL1ABC\"") + kBadCallSign;
const std::string kBadSsid = std::string("The call sign \"DL1ABC-123\"") + kBadCallSign;
const std::string kBadBlank = std::string("The call sign \"DL1 ABC\"") + kBadCallSign;
const std::string kBadNewline = std::string("The call sign \"DL1ABC\\n\"") + kBadCallSign;
const std::string kBadLetters = std::string("The call sign \"ABCDEF\"") + kBadCallSign;

INSTANTIATE_TEST_SUITE_P(
    Table, CallSignTest,
    ::testing::Values(TextCase{"Plain", "DL1ABC", ""}, TextCase{"WithSsid", "DL1ABC-2", ""},
                      TextCase{"TwoDigitSsid", "DL1ABC-15", ""}, TextCase{"Portable", "DL1ABC/P", ""},
                      TextCase{"Prefixed", "ON/DL1ABC", ""}, TextCase{"LowerCase", "dl1abc", ""},
                      TextCase{"Missing", "", "The station's call sign is missing."},
                      TextCase{"TooShort", "X", kBadX.c_str()}, TextCase{"LeadingSlash", "/DL1ABC", kBadSlash.c_str()},
                      TextCase{"LongSsid", "DL1ABC-123", kBadSsid.c_str()},
                      TextCase{"Blank", "DL1 ABC", kBadBlank.c_str()},
                      TextCase{"ControlCharacterWrittenOut", "DL1ABC\n", kBadNewline.c_str()},
                      TextCase{"NoDigit", "ABCDEF", kBadLetters.c_str()}),
    ByName);

class NoradIdTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(NoradIdTest, AcceptsCatalogueNumbers) { EXPECT_EQ(NoradIdProblem(GetParam().input), GetParam().problem); }

const std::string kBadNorad =
    "The catalogue number \"12a\" is not valid: give the satellite's NORAD number, digits only, e.g. 99999.";
const std::string kBadNoradZero =
    "The catalogue number \"0123\" is not valid: give the satellite's NORAD number, digits only, e.g. 99999.";

INSTANTIATE_TEST_SUITE_P(Table, NoradIdTest,
                         ::testing::Values(TextCase{"FiveDigits", "99999", ""}, TextCase{"SixDigits", "100123", ""},
                                           TextCase{"Missing", "", "The catalogue number is missing."},
                                           TextCase{"Letter", "12a", kBadNorad.c_str()},
                                           TextCase{"LeadingZero", "0123", kBadNoradZero.c_str()}),
                         ByName);

struct LocationCase {
  const char* name;
  const char* input;
  double latitude;
  double longitude;
  const char* problem;
};

class LocationTest : public ::testing::TestWithParam<LocationCase> {};

TEST_P(LocationTest, ParsesDecimalDegrees) {
  const ParsedLocation parsed = ParseLocation(GetParam().input);
  EXPECT_EQ(parsed.problem, GetParam().problem);
  if (parsed.problem.empty()) {
    EXPECT_EQ(parsed.latitude, GetParam().latitude);
    EXPECT_EQ(parsed.longitude, GetParam().longitude);
  }
}

constexpr const char* kBadLocationTail =
    " is not valid: give latitude and longitude in decimal degrees, north and east positive, e.g. 50.12,8.25.";
const std::string kBadComma = std::string("The location \"50,12;8,25\"") + kBadLocationTail;
const std::string kBadOne = std::string("The location \"50.12\"") + kBadLocationTail;
const std::string kBadNan = std::string("The location \"nan,8\"") + kBadLocationTail;
const std::string kBadExp = std::string("The location \"5e1,8\"") + kBadLocationTail;

INSTANTIATE_TEST_SUITE_P(
    Table, LocationTest,
    ::testing::Values(LocationCase{"NorthEast", "50.12,8.25", 50.12, 8.25, ""},
                      LocationCase{"SouthWestWithBlanks", " -33.9 , -70.6 ", -33.9, -70.6, ""},
                      LocationCase{"Poles", "90,-180", 90, -180, ""},
                      LocationCase{"Missing", "", 0, 0, "The station's location is missing."},
                      LocationCase{"LocaleCommas", "50,12;8,25", 0, 0, kBadComma.c_str()},
                      LocationCase{"OneNumber", "50.12", 0, 0, kBadOne.c_str()},
                      LocationCase{"NotANumber", "nan,8", 0, 0, kBadNan.c_str()},
                      LocationCase{"Exponent", "5e1,8", 0, 0, kBadExp.c_str()},
                      LocationCase{"LatitudeTooLarge", "90.5,8", 0, 0,
                                   "The latitude 90.50000N is outside -90 to 90 degrees."},
                      LocationCase{"LongitudeTooSmall", "50,-180.25", 0, 0,
                                   "The longitude 180.25000W is outside -180 to 180 degrees."}),
    ByName);

TEST(StationSettingsTest, NamesTheFirstProblemInTheOrderOfTheDialog) {
  EXPECT_EQ(StationSettingsProblem({"", 0, 0, ""}), "The station's call sign is missing.");
  EXPECT_EQ(StationSettingsProblem({"DL1ABC", 95, 0, ""}), "The latitude 95.00000N is outside -90 to 90 degrees.");
  EXPECT_EQ(StationSettingsProblem({"DL1ABC", 50, 8, ""}), "The catalogue number is missing.");
  EXPECT_EQ(StationSettingsProblem({"DL1ABC", 50, 8, "99999"}), "");
}

TEST(SidsFieldsTest, DegreesHaveFiveDecimalsAndAHemisphereLetter) {
  EXPECT_EQ(SidsLatitude(50.12), "50.12000N");
  EXPECT_EQ(SidsLongitude(8.25), "8.25000E");
  EXPECT_EQ(SidsLatitude(-33.9), "33.90000S");
  EXPECT_EQ(SidsLongitude(-70.600004), "70.60000W");
  EXPECT_EQ(SidsLongitude(-0.000001), "0.00000E");
  EXPECT_EQ(SidsLatitude(0), "0.00000N");
}

TEST(SidsFieldsTest, TimestampIsUtcWithMilliseconds) {
  const UtcTime time = UtcTime(sys_days(year(2026) / 12 / 13) + hours(5) + minutes(59) + seconds(59));
  EXPECT_EQ(SidsTimestamp(time), "2026-12-13T05:59:59.000Z");
  EXPECT_EQ(SidsTimestamp(time + milliseconds(7)), "2026-12-13T05:59:59.007Z");
  EXPECT_EQ(SidsTimestamp(UtcTime(sys_days(year(2000) / 2 / 29))), "2000-02-29T00:00:00.000Z");
}

struct ReceiveTimeCase {
  const char* name;
  const char* text;
  const char* sidsTimestamp;  // "" when not usable
};

class LogReceiveTimeTest : public ::testing::TestWithParam<ReceiveTimeCase> {};

TEST_P(LogReceiveTimeTest, TakesTheLogsTimeAsUtc) {
  const std::optional<UtcTime> time = LogReceiveTimeAsUtc(GetParam().text);
  EXPECT_EQ(time ? SidsTimestamp(*time) : std::string(), GetParam().sidsTimestamp);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LogReceiveTimeTest,
    ::testing::Values(ReceiveTimeCase{"Usual", "2018-03-05 15:10:56", "2018-03-05T15:10:56.000Z"},
                      ReceiveTimeCase{"LastSecondOfYear", "2026-12-31 23:59:59", "2026-12-31T23:59:59.000Z"},
                      ReceiveTimeCase{"LeapDay", "2024-02-29 00:00:00", "2024-02-29T00:00:00.000Z"},
                      ReceiveTimeCase{"Empty", "", ""}, ReceiveTimeCase{"NoLeapDay", "2023-02-29 00:00:00", ""},
                      ReceiveTimeCase{"Hour24", "2018-03-05 24:00:00", ""},
                      ReceiveTimeCase{"StaleBytes", "2018-03-05 15:10:\x7F\x7F", ""},
                      ReceiveTimeCase{"IsoT", "2018-03-05T15:10:56", ""},
                      ReceiveTimeCase{"Short", "2018-03-05 15:10", ""}),
    ByName);

TEST(SidsFormTest, BodyHoldsEveryFieldInOrderEncoded) {
  std::array<std::uint8_t, 4> frame{0x00, 0x86, 0xA2, 0xFF};
  const StationSettings station{"DL1ABC/P", 50.12, 8.25, "99999"};
  const UtcTime time = UtcTime(sys_days(year(2026) / 12 / 13) + hours(5) + minutes(59) + seconds(59));
  EXPECT_EQ(SidsFormBody(station, frame, time),
            "noradID=99999&source=DL1ABC%2FP&timestamp=2026-12-13T05%3A59%3A59.000Z&frame=0086A2FF"
            "&locator=longLat&longitude=8.25000E&latitude=50.12000N&version=tavin1-decoder%2F" TAVIN1_VERSION);
}

struct UrlCase {
  const char* name;
  const char* url;
  bool withToken;
  const char* problem;
};

class ServerUrlTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(ServerUrlTest, ChecksTheAddressBeforeUse) {
  EXPECT_EQ(ServerUrlProblem(GetParam().url, GetParam().withToken), GetParam().problem);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ServerUrlTest,
    ::testing::Values(
        UrlCase{"SatnogsWithToken", "https://db.satnogs.org/api/telemetry/", true, ""},
        UrlCase{"PlainHttpWithoutToken", "http://example.org/sids", false, ""},
        UrlCase{"TokenToLoopback", "http://127.0.0.1:8080/api/", true, ""},
        UrlCase{"TokenToLocalhost", "http://localhost:8080/api/", true, ""},
        UrlCase{"TokenToIpv6Loopback", "http://[::1]:8080/api/", true, ""},
        UrlCase{"TokenOverPlainHttp", "http://example.org/sids", true,
                "A token is sent over https only: \"http://example.org/sids\" is plain http."},
        UrlCase{"Missing", "", false, "The server's address is missing."},
        UrlCase{"OtherScheme", "ftp://example.org/", false,
                "The server address \"ftp://example.org/\" is not valid: give an http or https URL, e.g. "
                "https://db.satnogs.org/api/telemetry/."},
        UrlCase{"NoScheme", "db.satnogs.org/api", false,
                "The server address \"db.satnogs.org/api\" is not valid: give an http or https URL, e.g. "
                "https://db.satnogs.org/api/telemetry/."},
        UrlCase{"NoHost", "https:///api", false, "The server address \"https:///api\" names no host."},
        UrlCase{"Password", "https://me:secret@example.org/", false,
                "The server address \"https://me:secret@example.org/\" holds a user name or password: give a "
                "token instead."}),
    ByName);

TEST(ServerUrlTest, OneServerHasOneSpelling) {
  EXPECT_EQ(NormalizedServerUrl("HTTPS://DB.SatNOGS.org/api/telemetry/"), "https://db.satnogs.org/api/telemetry/");
  EXPECT_EQ(NormalizedServerUrl("http://127.0.0.1:80/a/../b"), "http://127.0.0.1:80/b");
}

TEST(TokenFileTest, ReadsOneTokenOrOnePerServer) {
  TokenFile single = ParseTokenFile("# SatNOGS DB\n  abc123def  \n");
  EXPECT_EQ(single.problem, "");
  EXPECT_EQ(single.tokens, (std::map<std::string, std::string>{{"", "abc123def"}}));

  TokenFile perServer = ParseTokenFile("HTTPS://DB.satnogs.org/api/telemetry/ abc\r\n\nhttp://127.0.0.1:9/x\tdef\n");
  EXPECT_EQ(perServer.problem, "");
  EXPECT_EQ(perServer.tokens, (std::map<std::string, std::string>{{"https://db.satnogs.org/api/telemetry/", "abc"},
                                                                   {"http://127.0.0.1:9/x", "def"}}));
}

TEST(TokenFileTest, RefusesWithoutShowingTheToken) {
  EXPECT_EQ(ParseTokenFile("\n# nothing\n").problem, "no token in the file.");
  EXPECT_EQ(ParseTokenFile("https://a.example/ sec\x01ret\n").problem,
            "line 1: The token holds a blank or a character other than visible ASCII.");
  EXPECT_EQ(ParseTokenFile("https://a.example/ one\nhttps://A.example/ two\n").problem,
            "line 2: a second token for the same server.");
}

}  // namespace
}  // namespace tavin1
