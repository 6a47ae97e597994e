/*
 * Checks the time helpers against tables: UnixSecondsToDate turning seconds into a calendar date,
 * FormatUptime as days and clock time, PatternDateTimeFormatter with regional patterns, and
 * TokenizeDatePattern splitting a pattern into fields and literals.
 */
#include "telemetry/time_conversions.h"

#include <gtest/gtest.h>

namespace tavin1 {
namespace {

const PatternDateTimeFormatter kIso("yyyy-MM-dd HH:mm:ss");

// A nullopt from UnixSecondsToDate is shown as (none), so the table can test the refused case too.
std::string DateText(double seconds) {
  const std::optional<DateTime> date = UnixSecondsToDate(seconds);
  return date ? kIso.Format(*date) : "(none)";
}

TEST(UnixSecondsToDate, Table) {
  EXPECT_EQ(DateText(0), "1970-01-01 00:00:00");
  EXPECT_EQ(DateText(86399), "1970-01-01 23:59:59");
  EXPECT_EQ(DateText(86400), "1970-01-02 00:00:00");
  EXPECT_EQ(DateText(2147483647), "2038-01-19 03:14:07");
  EXPECT_EQ(DateText(1520262656), "2018-03-05 15:10:56");
  // 951782400 falls on a leap day, checking the leap-year rule for 2000.
  EXPECT_EQ(DateText(951782400), "2000-02-29 00:00:00");
  EXPECT_EQ(DateText(4294967295.0), "2106-02-07 06:28:15");
  // Negative seconds go back before 1970.
  EXPECT_EQ(DateText(-1), "1969-12-31 23:59:59");
  EXPECT_EQ(DateText(1e13), "(none)");  // beyond the year 9999
}

TEST(FormatUptime, Table) {
  const std::pair<double, const char*> cases[] = {
      {0, "0d 00:00:00"},      {59, "0d 00:00:59"},     {3600, "0d 01:00:00"},
      {86399, "0d 23:59:59"},  {86400, "1d 00:00:00"},  {90061, "1d 01:01:01"},
      {2147483647, "24855d 03:14:07"}, {4294967295.0, "49710d 06:28:15"},
  };
  // Days have no upper limit, while hours wrap at 24: 90061 = 1 day plus 3661 seconds.
  for (const auto& [seconds, text] : cases) EXPECT_EQ(FormatUptime(seconds), text) << seconds;
}

TEST(PatternDateTimeFormatter, RegionalLayouts) {
  const DateTime afternoon{2018, 3, 5, 15, 10, 56};
  const DateTime midnight{2018, 3, 5, 0, 0, 7};
  const PatternDateTimeFormatter german("dd.MM.yyyy HH:mm:ss");
  const PatternDateTimeFormatter us("M/d/yyyy h:mm:ss AP");
  EXPECT_EQ(german.Format(afternoon), "05.03.2018 15:10:56");
  EXPECT_EQ(us.Format(afternoon), "3/5/2018 3:10:56 PM");
  // Hour 0 is written as 12 in the 12-hour form, with AM.
  EXPECT_EQ(us.Format(midnight), "3/5/2018 12:00:07 AM");
  // The second and third arguments are the morning and afternoon texts, written here as given.
  EXPECT_EQ(PatternDateTimeFormatter("h:mm ap", "vorm.", "nachm.").Format(afternoon), "3:10 nachm.");
  // Quoted text is copied as is, and '' inside quotes writes one apostrophe.
  EXPECT_EQ(PatternDateTimeFormatter("yyyy'y'MM'm' 'o''clock'").Format(afternoon), "2018y03m o'clock");
}

TEST(PatternDateTimeFormatter, KnowsWhichPatternsItCanDo) {
  EXPECT_TRUE(PatternDateTimeFormatter::Supports("dd.MM.yyyy HH:mm:ss"));
  EXPECT_TRUE(PatternDateTimeFormatter::Supports("M/d/yyyy h:mm:ss AP"));
  EXPECT_TRUE(PatternDateTimeFormatter::Supports("yyyy'年'M'月'd'日' H:mm:ss"));
  EXPECT_FALSE(PatternDateTimeFormatter::Supports("d MMM yyyy HH:mm:ss"));
  // Each of these patterns uses a field the formatter cannot write, so Supports is false.
  EXPECT_FALSE(PatternDateTimeFormatter::Supports("dddd HH:mm:ss t"));
}

// The one reading of a pattern that the formatter and the locale's pattern
// rewriting share: fields are runs of one letter outside quotes, quoted text
// is literal ('' is a quote), and the pieces cover the pattern in order.
TEST(TokenizeDatePattern, Table) {
  struct Row {
    const char* pattern;
    const char* pieces;  // fields as written, literal text in [brackets]
    bool unterminated;
  };
  const Row rows[] = {
      {"dd.MM.yyyy", "dd [.] MM [.] yyyy", false},
      {"h:mm:ss AP", "h [:] mm [:] ss [ ] A P", false},
      {"yyyy'\xE5\xB9\xB4'M", "yyyy [\xE5\xB9\xB4] M", false},
      {"'o''clock' HH", "[o'clock ] HH", false},
      {"''HH", "['] HH", false},
      {"HH 'open", "HH [ open]", true},
      {"", "", false},
  };
  for (const Row& row : rows) {
    const std::string_view pattern = row.pattern;
    const PatternPieces parsed = TokenizeDatePattern(pattern);
    std::string pieces;
    std::string covered;
    for (const PatternPiece& piece : parsed.pieces) {
      if (!pieces.empty()) pieces += ' ';
      pieces += piece.IsField() ? std::string(piece.length, piece.letter) : "[" + piece.literal + "]";
      // offset and size locate each piece in the pattern, so their slices in order must rebuild it
      // exactly.
      covered += pattern.substr(piece.offset, piece.size);
    }
    EXPECT_EQ(pieces, row.pieces) << row.pattern;
    EXPECT_EQ(covered, pattern) << row.pattern;
    // Only the pattern with an opening quote and no closing one sets unterminatedQuote.
    EXPECT_EQ(parsed.unterminatedQuote, row.unterminated) << row.pattern;
  }
}

}  // namespace
}  // namespace tavin1
