/*
 * Turns a telemetry frame into a record. A constant table gives each of the 68 channels its frame
 * position, reader and scaling, and templates instantiated once per channel read, scale and store
 * each field with those choices fixed at compile time. DecodeTelemetryFrame writes the OBC time
 * and uptime texts from the words at positions 18 and 22, then DecodeTelemetryChannels stores the
 * receive time and channels 0 to 67 in order. Tables of pointers to the same instantiations let
 * ReadChannelField and ChannelValueOfField take a channel chosen at run time.
 */
#include "telemetry/frame_decoder.h"

#include <array>
#include <utility>

#include "ingest/field_readers.h"
#include "telemetry/integer_text.h"

namespace tavin1 {

namespace {

enum class Reader : std::uint8_t { Byte, Int8, UInt16BE, Int16BE, UInt32BE };
// Percent is 100 * x / 256, so byte 128 gives 50.0; Multiply is x * factor; MultiplySubtract is x
// * factor - offset, so channel 25 with field 1000 gives 377.722 - 276.19, about 101.532. None
// keeps the field as an integer.
enum class Scaling : std::uint8_t { None, Percent, Multiply, MultiplySubtract };

// One channel's place in the frame, read with `reader` at the 1-based `position`; factor and
// offset matter only to the scalings that use them.
struct ChannelField {
  int position;
  Reader reader;
  Scaling scaling;
  double factor;
  double offset;
};

// Raw keeps the field as an integer; Scaled always reads an unsigned 16-bit field and multiplies
// it.
constexpr ChannelField Raw(int position, Reader reader) { return {position, reader, Scaling::None, 0, 0}; }
constexpr ChannelField Scaled(int position, double factor) {
  return {position, Reader::UInt16BE, Scaling::Multiply, factor, 0};
}

// Positions are 1-based frame positions; the information field starts at 18.
constexpr std::array<ChannelField, kChannelCount> kFields{{
    {26, Reader::Byte, Scaling::Percent, 0, 0},  // 0
    {27, Reader::Byte, Scaling::Percent, 0, 0},
    {28, Reader::Byte, Scaling::Percent, 0, 0},
    Raw(29, Reader::Int8),
    Raw(30, Reader::Byte),
    Raw(31, Reader::UInt16BE),  // 5
    Raw(33, Reader::UInt16BE),
    Raw(35, Reader::Byte),
    Scaled(36, 1.46484),
    Raw(38, Reader::UInt16BE),
    Raw(40, Reader::Byte),  // 10
    Raw(41, Reader::Byte),
    Raw(42, Reader::Byte),
    Raw(43, Reader::UInt16BE),
    Raw(45, Reader::Byte),
    Raw(46, Reader::UInt16BE),  // 15
    Raw(48, Reader::Byte),
    Raw(49, Reader::Byte),
    Raw(50, Reader::Byte),
    Raw(51, Reader::UInt16BE),
    Raw(53, Reader::Byte),  // 20
    Raw(54, Reader::Byte),
    Raw(55, Reader::UInt16BE),
    Raw(57, Reader::UInt16BE),
    Raw(59, Reader::UInt16BE),
    {61, Reader::UInt16BE, Scaling::MultiplySubtract, 0.377722, 276.19},  // 25
    Scaled(63, 5.237),
    Scaled(65, 5.237),
    Scaled(67, 5.237),
    Scaled(69, 5.237),
    Scaled(71, 0.00431085),  // 30
    Scaled(73, 0.005865),
    Scaled(75, 0.008971),
    Scaled(77, 0.01349),
    Scaled(79, 0.0249),
    Scaled(81, 0.9775),  // 35
    Scaled(83, 0.9775),
    Scaled(85, 0.0249),
    Scaled(87, 0.9775),
    Scaled(89, 0.9775),
    Scaled(91, 0.0249),  // 40
    Scaled(93, 0.9775),
    Scaled(95, 0.9775),
    // Position 97 belongs to no channel.
    Raw(98, Reader::UInt16BE),
    Raw(100, Reader::UInt16BE),
    Raw(102, Reader::UInt32BE),  // 45
    Raw(106, Reader::UInt32BE),
    Raw(110, Reader::UInt32BE),
    Raw(114, Reader::UInt32BE),
    Raw(118, Reader::UInt32BE),
    Raw(122, Reader::UInt32BE),  // 50
    Raw(126, Reader::UInt16BE),
    Raw(128, Reader::Int8),
    Raw(129, Reader::Int8),
    Raw(130, Reader::Int8),
    Raw(131, Reader::Int8),  // 55
    Raw(132, Reader::Int8),
    Raw(133, Reader::Int8),
    Raw(134, Reader::Int8),
    Raw(135, Reader::Int8),
    Raw(136, Reader::Int8),  // 60
    Raw(137, Reader::Int8),
    Raw(138, Reader::Int16BE),
    Raw(140, Reader::Int16BE),
    Raw(142, Reader::Int16BE),
    Raw(144, Reader::Int16BE),  // 65
    Raw(146, Reader::Int16BE),
    Raw(148, Reader::Int16BE),
}};

// The scaled channels are computed exactly as written, in this order, so the
// last bit (and with it the CSV's two decimals) matches.
template <Scaling scaling>
double Scale(const ChannelField& field, std::int64_t x) {
  // 100 * x is an integer and 256 a power of two, so for a byte the quotient is exact.
  if constexpr (scaling == Scaling::Percent) return static_cast<double>(100 * x) / 256;
  if constexpr (scaling == Scaling::Multiply) return static_cast<double>(x) * field.factor;
  if constexpr (scaling == Scaling::MultiplySubtract) return static_cast<double>(x) * field.factor - field.offset;
  return static_cast<double>(x);
}

// A channel's field as its reader gives it: the byte, the sign-extended
// 8- or 16-bit value, or the unsigned 16- or 32-bit value.
template <std::size_t Channel>
std::int64_t ReadField(const FrameBuffer& frame) {
  constexpr ChannelField field = kFields[Channel];
  if constexpr (field.reader == Reader::Byte) return frame[field.position];
  if constexpr (field.reader == Reader::Int8) return ReadInt8(frame, field.position);
  if constexpr (field.reader == Reader::Int16BE) return ReadInt16BE(frame, field.position);
  if constexpr (field.reader == Reader::UInt32BE) return ReadUInt32BE(frame, field.position);
  // Each instantiation keeps only one return; UInt16BE is the reader left when none above matched.
  return ReadUInt16BE(frame, field.position);
}

// The value the decoder stores for a field, its kind and scaling fixed at
// compile time: the frame layout never changes, and decoding runs for every
// frame of a log.
template <std::size_t Channel>
ChannelValue ValueOfField(std::int64_t x) {
  constexpr ChannelField field = kFields[Channel];
  // Every scaled field, the Percent bytes included, becomes a Double. Raw fields keep an integer
  // kind by reader: bytes as UnsignedByte, signed 8- and 16-bit fields as Int16, unsigned 16- and
  // 32-bit fields as Int32, whose 64-bit storage holds up to 2^32 - 1.
  if constexpr (field.scaling != Scaling::None) return ChannelValue::Double(Scale<field.scaling>(field, x));
  if constexpr (field.reader == Reader::Byte) return ChannelValue::UnsignedByte(static_cast<std::uint8_t>(x));
  if constexpr (field.reader == Reader::Int8 || field.reader == Reader::Int16BE) {
    return ChannelValue::Int16(static_cast<std::int16_t>(x));
  }
  return ChannelValue::Int32(x);
}

template <std::size_t Channel>
void DecodeChannel(const FrameBuffer& frame, TelemetryRecord& record) {
  record.channels[Channel] = ValueOfField<Channel>(ReadField<Channel>(frame));
}

// Entry c points at ReadField<c>, so a channel known only at run time still runs the reader fixed
// for it at compile time.
template <std::size_t... Channels>
constexpr auto FieldReaders(std::index_sequence<Channels...>) {
  return std::array<std::int64_t (*)(const FrameBuffer&), kChannelCount>{&ReadField<Channels>...};
}

template <std::size_t... Channels>
constexpr auto FieldValues(std::index_sequence<Channels...>) {
  return std::array<ChannelValue (*)(std::int64_t), kChannelCount>{&ValueOfField<Channels>...};
}

constexpr auto kFieldReaders = FieldReaders(std::make_index_sequence<kChannelCount>());
constexpr auto kFieldValues = FieldValues(std::make_index_sequence<kChannelCount>());

template <std::size_t... Channels>
void DecodeChannels(const FrameBuffer& frame, TelemetryRecord& record, std::index_sequence<Channels...>) {
  (DecodeChannel<Channels>(frame, record), ...);  // channel 0 first, 67 last
}

// Example: byte 131 gives 65.5; code 65 is odd, so it becomes 66. Byte 129 gives 64.5 and stays at
// the even 64. Even bytes halve exactly.
char CallSignCharacter(std::uint8_t byte) {
  // byte / 2 to the nearest whole number, halves to the even neighbour.
  int code = byte / 2;
  if ((byte & 1) != 0 && (code & 1) != 0) ++code;
  return static_cast<char>(code);
}

}  // namespace

// The three loops write 6 + 4 + 6 characters, filling the 16-character array exactly, with no
// terminator.
CallSigns CallSignsOf(const FrameBuffer& frame) {
  CallSigns signs;
  auto* out = signs.chars.data();
  for (int p = 9; p <= 14; ++p) *out++ = CallSignCharacter(frame[p]);
  for (const char c : {' ', '-', '>', ' '}) *out++ = c;
  for (int p = 2; p <= 7; ++p) *out++ = CallSignCharacter(frame[p]);
  return signs;
}

std::string CallSignText(const FrameBuffer& frame) { return std::string(CallSignsOf(frame).Text()); }

// kFields.at throws std::out_of_range for a channel outside 0 to 67; a negative one wraps to a
// large size_t and throws too. Percent channels report their byte shape here although their value
// is a Double.
ChannelFieldShape ChannelFieldShapeOf(int channel) {
  const ChannelField& field = kFields.at(static_cast<std::size_t>(channel));
  switch (field.reader) {
    case Reader::Byte:
      return {1, false, field.position};
    case Reader::Int8:
      return {1, true, field.position};
    case Reader::Int16BE:
      return {2, true, field.position};
    case Reader::UInt16BE:
      return {2, false, field.position};
    case Reader::UInt32BE:
      break;
  }
  // The 32-bit reader leaves the switch and takes the 4-byte unsigned shape.
  return {4, false, field.position};
}

std::int64_t ReadChannelField(const FrameBuffer& frame, int channel) {
  return kFieldReaders.at(static_cast<std::size_t>(channel))(frame);
}

ChannelValue ChannelValueOfField(int channel, std::int64_t field) {
  return kFieldValues.at(static_cast<std::size_t>(channel))(field);
}

void DecodeTelemetryChannels(const FrameBuffer& frame, std::string_view receiveTime, TelemetryRecord& record) {
  record.receiveTime.assign(receiveTime);
  DecodeChannels(frame, record, std::make_index_sequence<kChannelCount>());
}

void DecodeTelemetryFrame(const FrameBuffer& frame, std::string_view receiveTime, const DateTimeFormatter& dateFormatter,
                          TelemetryRecord& record) {
  // A reused slot may hold an earlier frame's text and Append only adds to it, so obcTime is
  // emptied first; it stays empty when UnixSecondsToDate gives no date.
  record.obcTime.clear();
  if (const std::optional<DateTime> obc = UnixSecondsToDate(ReadUInt32LE(frame, 18))) {
    dateFormatter.Append(record.obcTime, *obc);
  }

  // Example: 90061 becomes "90061 -> 1d 01:01:01", the raw count and then days and clock time.
  const std::uint32_t uptime = ReadUInt32LE(frame, 22);
  char digits[integer_text::kMaxIntegerChars];
  record.uptime.assign(digits, WriteInteger(digits, uptime));
  record.uptime += " -> ";
  AppendUptime(record.uptime, uptime);

  DecodeTelemetryChannels(frame, receiveTime, record);
}

}  // namespace tavin1
