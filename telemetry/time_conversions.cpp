/*
 * Builds date and duration text: Unix seconds become a calendar date and clock time, uptime counts
 * become "Nd hh:mm:ss", and a date pattern is parsed once into tokens that are then written for
 * each date. TokenizeDatePattern splits a pattern into runs of one letter and literal runs,
 * Supports decides whether every field is one the formatter understands, and the constructor turns
 * the pieces into tokens that Append writes. Texts gather in a TextBuffer on the stack and reach
 * the output string in few appends.
 */
#include "telemetry/time_conversions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "telemetry/integer_text.h"

namespace tavin1 {

namespace {

// Days since 1970-01-01 to a Gregorian date (proleptic), for any int64 day.
DateTime CivilFromDays(std::int64_t days) {
  // Counting from 0000-03-01 puts the leap day at the end of each year and makes 400-year eras of
  // 146097 days start at zero. Example: day 0 becomes 719468, era 4, day 135080 of the era, year
  // 369, day 306 of the March-based year, month index 10, that is 1 January 1970.
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  // Removing the leap days passed (every 4th year, not every 100th, again every 400th) leaves
  // 365-day years to divide by.
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // mp counts months from March; 153 days make five such months, which maps a day of the year to
  // its month without a table.
  const std::int64_t mp = (5 * dayOfYear + 2) / 153;
  DateTime out;
  out.day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  out.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  out.year = static_cast<int>(yearOfEra + era * 400 + (out.month <= 2 ? 1 : 0));
  return out;
}

// Collects a short text on the stack and hands it to the string in one
// append: the date and uptime texts are written for every frame.
class TextBuffer {
 public:
  // Holds a reference: out must outlive the buffer, and the destructor flushes what is left.
  explicit TextBuffer(std::string& out) : out_(out) {}
  ~TextBuffer() { Flush(); }
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  void Put(std::string_view text) {
    // Text that does not fit first empties the buffer; text longer than all 64 bytes then goes
    // straight to out, still in order because the buffer was just flushed.
    if (text.size() > sizeof data_ - size_) {
      Flush();
      if (text.size() > sizeof data_) {
        out_ += text;
        return;
      }
    }
    std::memcpy(data_ + size_, text.data(), text.size());
    size_ += text.size();
  }

  void Number(std::int64_t value, int minDigits) {
    // Needs only two free bytes; minDigits 2 gives 7 its leading zero, "07", while minDigits 1
    // gives "7".
    if (value >= 0 && value < 100 && minDigits <= 2) {
      // Days, months, hours, minutes, seconds: the common case by far.
      if (sizeof data_ - size_ < 2) Flush();
      if (value >= 10 || minDigits == 2) data_[size_++] = static_cast<char>('0' + value / 10);
      data_[size_++] = static_cast<char>('0' + value % 10);
      return;
    }
    // Negatives, values from 100 up and widths above 2 come here, e.g. year 795 with minDigits 4
    // gives "0795".
    LongNumber(value, minDigits);
  }

 private:
  // Zeros fill up to minDigits after the sign.
  void LongNumber(std::int64_t value, int minDigits) {
    const std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const int zeros = std::max(0, minDigits - integer_text::DigitCount(magnitude));
    // Room for the zeros plus kMaxIntegerChars is made before any byte is written.
    const auto width = static_cast<std::size_t>(zeros + integer_text::kMaxIntegerChars);
    if (width > sizeof data_ - size_) Flush();
    char* at = data_ + size_;
    if (value < 0) *at++ = '-';
    at = std::fill_n(at, zeros, '0');
    // Fields and uptime days stay far below 2^63, so the magnitude fits.
    at = WriteInteger(at, static_cast<std::int64_t>(magnitude));
    size_ = static_cast<std::size_t>(at - data_);
  }

  void Flush() {
    out_.append(data_, size_);
    size_ = 0;
  }

  std::string& out_;
  char data_[64];
  std::size_t size_ = 0;
};

}  // namespace

std::optional<DateTime> UnixSecondsToDate(double seconds) {
  // Well beyond the years 100 to 9999 either way; keeps the integer math safe.
  if (!std::isfinite(seconds) || std::fabs(seconds) > 1e15) return std::nullopt;
  auto whole = static_cast<std::int64_t>(seconds);  // toward zero
  if (static_cast<double>(whole) > seconds) --whole;  // floor for negative fractions
  std::int64_t days = whole / 86400;
  std::int64_t rest = whole % 86400;
  // Floor remainder: -1 s gives rest 86399 of day -1, that is 1969-12-31 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  DateTime out = CivilFromDays(days);
  // Years outside 100 to 9999 give no date.
  if (out.year < 100 || out.year > 9999) return std::nullopt;
  out.hour = static_cast<int>(rest / 3600);
  out.minute = static_cast<int>(rest % 3600 / 60);
  out.second = static_cast<int>(rest % 60);
  return out;
}

std::string FormatUptime(double s) {
  std::string out;
  AppendUptime(out, s);
  return out;
}

void AppendUptime(std::string& out, double s) {
  // Past 2^53 seconds are no longer whole numbers; nothing passes such counts.
  if (!std::isfinite(s) || std::fabs(s) > 9007199254740992.0) return;
  TextBuffer text(out);
  const auto whole = static_cast<std::int64_t>(s);
  // The integer path needs an exact non-negative whole count; 90061 gives "1d 01:01:01".
  if (whole >= 0 && static_cast<double>(whole) == s) {
    // Whole non-negative counts, the only ones the decoder has: integer
    // arithmetic gives the same fields as the double steps below.
    text.Number(whole / 86400, 1);
    text.Put("d ");
    text.Number(whole % 86400 / 3600, 2);
    text.Put(":");
    text.Number(whole % 3600 / 60, 2);
    text.Put(":");
    text.Number(whole % 60, 2);
    return;
  }
  // Negative or fractional counts: days by floor, so -1 gives "-1d 23:59:59", and the remaining
  // seconds round to the nearest whole.
  const double days = std::floor(s / 86400);
  const double hours = std::floor((s - days * 86400) / 3600);
  const double minutes = std::floor((s - days * 86400 - hours * 3600) / 60);
  const double secs = std::nearbyint(s - days * 86400 - hours * 3600 - minutes * 60);
  text.Number(static_cast<std::int64_t>(days), 1);
  text.Put("d ");
  text.Number(static_cast<std::int64_t>(hours), 2);
  text.Put(":");
  text.Number(static_cast<std::int64_t>(minutes), 2);
  text.Put(":");
  text.Number(static_cast<std::int64_t>(secs), 2);
}

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsAmPmField(const PatternPiece& piece) { return piece.letter == 'a' || piece.letter == 'A'; }

}  // namespace

PatternPieces TokenizeDatePattern(std::string_view pattern) {
  PatternPieces result;
  auto& pieces = result.pieces;
  // Adjacent literal text joins the last literal piece; its offset stays at the first source
  // character and size stretches to `to`, so a quoted piece's span includes its quotes.
  auto literal = [&](std::size_t from, std::size_t to, std::string_view text) {
    if (pieces.empty() || pieces.back().IsField()) pieces.push_back({0, 0, from, 0, {}});
    pieces.back().literal += text;
    pieces.back().size = to - pieces.back().offset;
  };
  for (std::size_t at = 0; at < pattern.size();) {
    const char c = pattern[at];
    if (c == '\'') {
      if (at + 1 < pattern.size() && pattern[at + 1] == '\'') {
        literal(at, at + 2, "'");
        at += 2;
        continue;
      }
      // Quoted text up to the closing quote; '' inside is one quote.
      std::size_t close = at + 1;
      std::string text;
      for (;;) {
        if (close >= pattern.size()) {
          // The rest of the pattern becomes literal, and the flag makes Supports refuse it.
          result.unterminatedQuote = true;
          break;
        }
        if (pattern[close] == '\'') {
          if (close + 1 < pattern.size() && pattern[close + 1] == '\'') {
            text += '\'';
            close += 2;
            continue;
          }
          break;
        }
        text += pattern[close++];
      }
      const std::size_t end = std::min(close + 1, pattern.size());
      literal(at, end, text);
      at = end;
      continue;
    }
    // Every byte other than an ASCII letter, digits and punctuation included, is literal as
    // written.
    if (!IsLetter(c)) {
      literal(at, at + 1, pattern.substr(at, 1));
      ++at;
      continue;
    }
    // A field is a run of one repeated letter: "HH 'h' mm" gives field H of 2, one literal " h "
    // spanning offsets 2 to 7, field m of 2; "AP" gives two fields.
    std::size_t n = 1;
    while (at + n < pattern.size() && pattern[at + n] == c) ++n;
    pieces.push_back({c, n, at, n, {}});
    at += n;
  }
  return result;
}

// Accepts only a pattern with closed quotes whose every field is d, M, h, H, m or s of one or two
// letters, y of two or four, a or A alone, or p or P alone right after an a or A field; a literal
// between them breaks the pairing, and any other letter refuses the pattern.
bool PatternDateTimeFormatter::Supports(std::string_view pattern) {
  const PatternPieces parsed = TokenizeDatePattern(pattern);
  if (parsed.unterminatedQuote) return false;
  const PatternPiece* previous = nullptr;
  for (const PatternPiece& piece : parsed.pieces) {
    if (piece.IsField()) {
      const std::size_t n = piece.length;
      bool known = false;
      switch (piece.letter) {
        case 'd': case 'M': case 'h': case 'H': case 'm': case 's': known = n <= 2; break;
        case 'y': known = n == 2 || n == 4; break;
        case 'a': case 'A': known = n == 1; break;
        case 'p': case 'P': known = n == 1 && previous != nullptr && IsAmPmField(*previous); break;
        default: break;
      }
      if (!known) return false;
    }
    previous = &piece;
  }
  return true;
}

PatternDateTimeFormatter::PatternDateTimeFormatter(std::string_view pattern, std::string amText, std::string pmText)
    : am_(std::move(amText)), pm_(std::move(pmText)) {
  const PatternPieces parsed = TokenizeDatePattern(pattern);
  bool twelveHour = false;
  // Any a or A field anywhere switches h to the 12-hour clock; H stays 24-hour.
  for (const PatternPiece& piece : parsed.pieces) twelveHour = twelveHour || IsAmPmField(piece);

  auto literal = [&](std::string_view text) {
    if (pieces_.empty() || pieces_.back().token != Token::Literal) pieces_.push_back({Token::Literal, {}});
    pieces_.back().literal += text;
  };
  std::size_t pairedP = 0;  // letters of the next field taken by "AP"
  for (std::size_t k = 0; k < parsed.pieces.size(); ++k) {
    const PatternPiece& piece = parsed.pieces[k];
    if (!piece.IsField()) {
      literal(piece.literal);
      continue;
    }
    // The P letter an am/pm run took is removed from this field; if none remains, the field writes
    // nothing.
    const std::size_t n = piece.length - std::exchange(pairedP, 0);
    if (n == 0) continue;
    const char c = piece.letter;
    std::optional<Token> token;
    switch (c) {
      case 'd': if (n <= 2) token = n == 1 ? Token::Day : Token::Day2; break;
      case 'M': if (n <= 2) token = n == 1 ? Token::Month : Token::Month2; break;
      case 'y': if (n == 2 || n == 4) token = n == 2 ? Token::Year2 : Token::Year4; break;
      case 'h':
        if (n <= 2) {
          if (twelveHour) token = n == 1 ? Token::Hour12 : Token::Hour12_2;
          else token = n == 1 ? Token::Hour24 : Token::Hour24_2;
        }
        break;
      case 'H': if (n <= 2) token = n == 1 ? Token::Hour24 : Token::Hour24_2; break;
      case 'm': if (n <= 2) token = n == 1 ? Token::Minute : Token::Minute2; break;
      case 's': if (n <= 2) token = n == 1 ? Token::Second : Token::Second2; break;
      case 'A': case 'a': {
        // Each letter is a marker; the last one takes a "P" or "p" after it.
        for (std::size_t i = 0; i < n; ++i) pieces_.push_back({c == 'A' ? Token::AmPmUpper : Token::AmPmLower, {}});
        if (k + 1 < parsed.pieces.size()) {
          const char next = parsed.pieces[k + 1].letter;
          // Example: "AP" gives one upper-case marker and no P output; "App" gives a marker and
          // then a literal "p".
          if (next == 'P' || next == 'p') pairedP = 1;
        }
        continue;
      }
      default: break;
    }
    if (token) {
      pieces_.push_back({*token, {}});
    } else {
      // Unknown letters, or known ones at other lengths, write the letters themselves: "yyy" stays
      // "yyy".
      literal(std::string(n, c));
    }
  }
}

void PatternDateTimeFormatter::Append(std::string& out, const DateTime& v) const {
  TextBuffer text(out);
  for (const Piece& piece : pieces_) {
    switch (piece.token) {
      case Token::Literal: text.Put(piece.literal); break;
      case Token::Day: text.Number(v.day, 1); break;
      case Token::Day2: text.Number(v.day, 2); break;
      case Token::Month: text.Number(v.month, 1); break;
      case Token::Month2: text.Number(v.month, 2); break;
      case Token::Year2: text.Number(v.year % 100, 2); break;
      case Token::Year4: text.Number(v.year, 4); break;
      // Hours 0 and 12 both show as 12, told apart by the am and pm texts.
      case Token::Hour12: text.Number(v.hour % 12 == 0 ? 12 : v.hour % 12, 1); break;
      case Token::Hour12_2: text.Number(v.hour % 12 == 0 ? 12 : v.hour % 12, 2); break;
      case Token::Hour24: text.Number(v.hour, 1); break;
      case Token::Hour24_2: text.Number(v.hour, 2); break;
      case Token::Minute: text.Number(v.minute, 1); break;
      case Token::Minute2: text.Number(v.minute, 2); break;
      case Token::Second: text.Number(v.second, 1); break;
      case Token::Second2: text.Number(v.second, 2); break;
      case Token::AmPmUpper:
      case Token::AmPmLower: {
        // Hours 0 to 11 take the am text. The copy is case-mapped in ASCII only; other bytes pass
        // unchanged.
        std::string marker = v.hour < 12 ? am_ : pm_;
        for (char& c : marker) {
          if (piece.token == Token::AmPmUpper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
          else c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        }
        text.Put(marker);
        break;
      }
    }
  }
}

}  // namespace tavin1
