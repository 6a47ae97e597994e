/*
 * Checks the value formatters against fixed expectations and against an exact reference.
 * TwoDecimals rounds a double to two places with a chosen decimal separator. WriteTwoDecimals does
 * the same into a buffer of kMaxShortTwoDecimals characters and returns the end pointer, or
 * nullptr for a value it declines. PlainText prints a ChannelValue without a fixed number of
 * decimals. FormatForDisplay picks a rendering by DisplayFormat, with a DisplayContext that
 * carries the separator and a date formatter. The exhaustive test checks both two-decimal writers
 * on every product of a raw reading and the listed scale factors.
 */
#include "telemetry/value_format.h"

#include <gtest/gtest.h>

#include "tests/telemetry/reference_two_decimals.h"

#include <string>

namespace tavin1 {
namespace {

TEST(TwoDecimals, Table) {
  // The expected texts follow the exact binary value of each double, not its decimal spelling.
  // 2.675 and 1.005 are stored just below the half, so they round down to 2.67 and 1.00, while
  // 0.005 is stored just above and gives 0.01. Exact halves such as 3.125 and 0.125 round away
  // from zero, and a negative value that rounds to zero loses its sign.
  const std::pair<double, const char*> cases[] = {
      {2, "2.00"},          {-1.5, "-1.50"},      {3.25, "3.25"},         {3.125, "3.13"},
      {-3.125, "-3.13"},    {0.125, "0.13"},      {2.675, "2.67"},        {1.005, "1.00"},
      {0.005, "0.01"},      {-0.001, "0.00"},     {-0.004999, "0.00"},    {-0.0, "0.00"},
      {-276.19, "-276.19"}, {99.609375, "99.61"}, {343199.375, "343199.38"}, {1e20, "100000000000000000000.00"},
      {4294967295.0, "4294967295.00"},
  };
  // Streaming value adds the input to the failure message, since the table gives no other name for
  // a case.
  for (const auto& [value, text] : cases) EXPECT_EQ(TwoDecimals(value, '.'), text) << value;
  // Only the separator character changes with ','; the sign and the digits stay as with '.'.
  EXPECT_EQ(TwoDecimals(3.25, ','), "3,25");
  EXPECT_EQ(TwoDecimals(-276.19, ','), "-276,19");
}

// Both two-decimal writers, the string one and the buffer one the CSV uses.
void ExpectExact(double v) {
  // The reference text is the expected output for both writers. ASSERT ends this helper at the
  // first mismatch, so one bad value gives one failure and not three.
  const std::string expected = testing::ReferenceTwoDecimals(v);
  ASSERT_EQ(TwoDecimals(v, '.'), expected) << v;
  // The buffer has exactly the size the writer is declared to need. A nullptr end means the writer
  // declined the value and wrote nothing usable.
  char buffer[kMaxShortTwoDecimals];
  const char* end = WriteTwoDecimals(buffer, ChannelValue::Double(v), '.');
  ASSERT_NE(end, nullptr) << v;
  ASSERT_EQ(std::string(static_cast<const char*>(buffer), end), expected) << v;
}

// Every value the decoder can store as a double, against the exact reference.
TEST(TwoDecimals, ExactForEveryDecodableValue) {
  // The values are 100 * x / 256 for each byte x. For example, x = 1 gives 0.390625, exactly
  // representable yet with six decimals to round.
  for (int x = 0; x <= 255; ++x) ExpectExact(static_cast<double>(100 * x) / 256);
  // Each factor multiplies every 16-bit raw value below. The separate offset conversion 0.377722 *
  // x - 276.19 also reaches negative results, for example -276.19 at x = 0.
  const double factors[] = {1.46484, 5.237, 0.00431085, 0.005865, 0.008971, 0.01349, 0.0249, 0.9775};
  for (int x = 0; x <= 0xFFFF; ++x) {
    for (double factor : factors) ExpectExact(static_cast<double>(x) * factor);
    ExpectExact(static_cast<double>(x) * 0.377722 - 276.19);
  }
}

// An empty ChannelValue writes no characters but still returns a valid end. Integer kinds always
// get two zero decimals. -999999999.995 rounds up to ten integer digits and is still accepted.
TEST(TwoDecimals, BufferWriterCoversEveryKindAndDefersHugeDoubles) {
  const std::pair<ChannelValue, const char*> cases[] = {
      {ChannelValue(), ""},
      {ChannelValue::UnsignedByte(255), "255,00"},
      {ChannelValue::Int16(-32768), "-32768,00"},
      {ChannelValue::Int32(-2147483648LL), "-2147483648,00"},
      {ChannelValue::Int32(4294967295LL), "4294967295,00"},
      {ChannelValue::Double(-999999999.995), "-1000000000,00"},
      {ChannelValue::Double(-0.001), "0,00"},
  };
  for (const auto& [value, text] : cases) {
    char buffer[kMaxShortTwoDecimals];
    const char* end = WriteTwoDecimals(buffer, value, ',');
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(buffer), end), text);
  }
  char buffer[kMaxShortTwoDecimals];
  // 1e9 is refused though its text would be shorter than the -1000000000,00 accepted above. The
  // cut-off lies on the magnitude of the input, between 999999999.995 and 1e9, and not on the
  // length of the output. Infinity is refused as well.
  EXPECT_EQ(WriteTwoDecimals(buffer, ChannelValue::Double(1e9), '.'), nullptr);
  EXPECT_EQ(WriteTwoDecimals(buffer, ChannelValue::Double(-1.0 / 0.0), '.'), nullptr);
}

// Whole doubles print without a fraction, and -0.0 prints as 0. Arithmetic noise does not show:
// 0.1 + 0.2 prints 0.3, and 1234 * 5.237 prints 6462.458.
TEST(PlainText, Table) {
  EXPECT_EQ(PlainText(ChannelValue(), '.'), "");
  EXPECT_EQ(PlainText(ChannelValue::Int16(-1), '.'), "-1");
  EXPECT_EQ(PlainText(ChannelValue::UnsignedByte(255), '.'), "255");
  EXPECT_EQ(PlainText(ChannelValue::Int32(4294967295), '.'), "4294967295");
  EXPECT_EQ(PlainText(ChannelValue::Double(50), '.'), "50");
  EXPECT_EQ(PlainText(ChannelValue::Double(-276.19), ','), "-276,19");
  EXPECT_EQ(PlainText(ChannelValue::Double(0.00431085), '.'), "0.00431085");
  EXPECT_EQ(PlainText(ChannelValue::Double(3 * 0.00431085), '.'), "0.01293255");
  EXPECT_EQ(PlainText(ChannelValue::Double(0.1 + 0.2), '.'), "0.3");
  EXPECT_EQ(PlainText(ChannelValue::Double(1234 * 5.237), '.'), "6462.458");
  EXPECT_EQ(PlainText(ChannelValue::Double(1e20), '.'), "100000000000000000000");
  EXPECT_EQ(PlainText(ChannelValue::Double(-0.0), '.'), "0");
}

TEST(FormatForDisplay, EachFormat) {
  const PatternDateTimeFormatter iso("yyyy-MM-dd HH:mm:ss");
  const DisplayContext point{'.', &iso};
  const DisplayContext comma{',', &iso};
  using F = DisplayFormat;
  // &H prefixes hexadecimal in capitals. Int16(-1) prints FFFF, the 16-bit two's complement and
  // not a wider one, and zero prints as a single 0.
  EXPECT_EQ(FormatForDisplay(ChannelValue::UnsignedByte(165), F::Hexadecimal, point), "&HA5");
  EXPECT_EQ(FormatForDisplay(ChannelValue::Int32(305419896), F::Hexadecimal, point), "&H12345678");
  EXPECT_EQ(FormatForDisplay(ChannelValue::Int32(0), F::Hexadecimal, point), "&H0");
  EXPECT_EQ(FormatForDisplay(ChannelValue::Int16(-1), F::Hexadecimal, point), "&HFFFF");
  // The selector maps 0 and 1 to OBC1 and OBC2. Any other value, or an empty one, gives nullopt,
  // while every other format gives an empty string for an empty value.
  EXPECT_EQ(FormatForDisplay(ChannelValue::UnsignedByte(0), F::ObcSelector, point), "OBC1");
  EXPECT_EQ(FormatForDisplay(ChannelValue::UnsignedByte(1), F::ObcSelector, point), "OBC2");
  EXPECT_EQ(FormatForDisplay(ChannelValue::UnsignedByte(2), F::ObcSelector, point), std::nullopt);
  EXPECT_EQ(FormatForDisplay(ChannelValue(), F::ObcSelector, point), std::nullopt);
  EXPECT_EQ(FormatForDisplay(ChannelValue::Double(-276.19), F::TwoDecimals, comma), "-276,19");
  EXPECT_EQ(FormatForDisplay(ChannelValue::Double(50), F::TwoDecimals, point), "50.00");
  EXPECT_EQ(FormatForDisplay(ChannelValue::Int16(-1), F::Plain, point), "-1");
  // 1520262656 seconds after 1970 shows through the pattern as 2018-03-05 15:10:56.
  EXPECT_EQ(FormatForDisplay(ChannelValue::Int32(1520262656), F::Date, point), "2018-03-05 15:10:56");
  for (F format : {F::Plain, F::TwoDecimals, F::Hexadecimal, F::Date}) {
    EXPECT_EQ(FormatForDisplay(ChannelValue(), format, point), "");
  }
}

}  // namespace
}  // namespace tavin1
