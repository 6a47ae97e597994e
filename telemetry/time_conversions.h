#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavin1 {

// A calendar date and time in whole seconds, with no time zone.
struct DateTime {
  int year = 1970;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
  int hour = 0;
  int minute = 0;
  int second = 0;

  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// 1970-01-01 00:00:00 plus the seconds, by the Gregorian calendar, with no
// time-zone conversion. Fractions of a second are dropped. No value when the
// result falls outside the years 100 to 9999 or the count is not finite.
std::optional<DateTime> UnixSecondsToDate(double seconds);

// "<days>d HH:MM:SS" for a whole, non-negative count of seconds; empty for a
// count that is not finite or beyond 2^53.
std::string FormatUptime(double seconds);
void AppendUptime(std::string& out, double seconds);

// One piece of a date-time pattern in the notation Qt uses: a field (a run
// of one ASCII letter outside quotes, such as "yyyy" or "AP"'s "A"), or
// literal text with the quotes resolved ('' is one quote, inside quotes or
// out). Everything that reads or rewrites a pattern goes through this.
struct PatternPiece {
  char letter = 0;          // the field's letter; 0 for literal text
  std::size_t length = 0;   // the field's run of letters
  std::size_t offset = 0;   // where the piece starts in the pattern
  std::size_t size = 0;     // how many bytes of the pattern it covers
  std::string literal;      // the text of a literal piece

  bool IsField() const { return letter != 0; }
};

struct PatternPieces {
  std::vector<PatternPiece> pieces;  // in order, covering the whole pattern
  bool unterminatedQuote = false;    // a quote is left open at the end
};

PatternPieces TokenizeDatePattern(std::string_view pattern);

// Turns a date-time value into the date-and-time text of the user's region.
// The window and the batch tool build it from the locale; tests pin one.
class DateTimeFormatter {
 public:
  virtual ~DateTimeFormatter() = default;
  virtual void Append(std::string& out, const DateTime& value) const = 0;

  std::string Format(const DateTime& value) const {
    std::string out;
    Append(out, value);
    return out;
  }
};

// A formatter from a date-time pattern in the notation Qt uses: d dd M MM
// yy yyyy h hh H HH m mm s ss AP ap A a, text in single quotes ('' is a
// quote), anything else literal. Compiled once, fast per value.
class PatternDateTimeFormatter final : public DateTimeFormatter {
 public:
  explicit PatternDateTimeFormatter(std::string_view pattern, std::string amText = "AM",
                                    std::string pmText = "PM");
  void Append(std::string& out, const DateTime& value) const override;

  // True when every letter of the pattern is a token this formatter knows;
  // a pattern with, say, month names needs another formatter.
  static bool Supports(std::string_view pattern);

 private:
  enum class Token : std::uint8_t {
    Literal, Day, Day2, Month, Month2, Year2, Year4, Hour12, Hour12_2, Hour24, Hour24_2,
    Minute, Minute2, Second, Second2, AmPmUpper, AmPmLower
  };
  struct Piece {
    Token token;
    std::string literal;
  };
  std::vector<Piece> pieces_;
  std::string am_;
  std::string pm_;
};

}  // namespace tavin1
