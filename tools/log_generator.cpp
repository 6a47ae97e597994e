/*
 * Builds deterministic synthetic KISS logs. KissLogGenerator::State owns one SplitMix64, a Reading
 * in engineering units and simulated ground, OBC and ADCS clocks. Each AppendNext may reboot the
 * OBC, advances the Reading, writes it through TelemetryFrameBuilder at fixed 1-based positions,
 * and appends the escaped frame after any due timestamp record, then optional clutter, then moves
 * the receive clock. Every random value comes from that one generator in a fixed order of draws,
 * so adding, removing or reordering a draw changes every later byte for a seed. GenerateKissLog,
 * StreamKissLog and WriteKissLog drive the same generator into memory, a callback or a FILE.
 */
#include "tools/log_generator.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tavin1 {
namespace {

// splitmix64: tiny, well mixed, and unlike the std distributions its output
// is fixed by its definition, so logs are identical across standard libraries.
class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}

  // Each call adds a fixed odd increment to the state and mixes the sum, so the sequence depends
  // on the seed alone.
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // lo to hi inclusive; the modulo bias is irrelevant here.
  std::int64_t Between(std::int64_t lo, std::int64_t hi) {
    // The span is formed in unsigned arithmetic. Between(-90, 90) gives span 181 and results -90
    // to 90.
    const auto span = static_cast<std::uint64_t>(hi - lo) + 1;
    return lo + static_cast<std::int64_t>(Next() % span);
  }
  // [0, 1) from the top 53 bits: exact, so no rounding differences.
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  // -1 to 1.
  double Signed() { return Unit() * 2.0 - 1.0; }
  // True for chance out of 1000 draws: PerMille(600) holds about 60% of the time, 0 never, 1000 or
  // more always.
  bool PerMille(std::uint32_t chance) { return Next() % 1000 < chance; }
  // The top 8 bits of one draw.
  std::uint8_t Byte() { return static_cast<std::uint8_t>(Next() >> 56); }

 private:
  std::uint64_t state_;
};

double Clamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

// Mean-reverting random walk: readings drift but stay near where they belong.
double Walk(SplitMix64& rng, double v, double target, double pull, double step, double lo, double hi) {
  // Moves v a fraction pull of the way to target, adds noise in [-step, step), then clamps. For
  // load: v 18, target 20, pull 0.1, step 4 gives 18.2 plus up to ±4, kept in 2 to 95. Each call
  // uses exactly one draw.
  const double next = v + (target - v) * pull + rng.Signed() * step;
  return Clamp(next, lo, hi);
}

std::int8_t Int8Of(double v) {
  // Clamping before the cast makes values saturate: 200 becomes 127. lround rounds halves away
  // from zero, so -2.5 becomes -3.
  return static_cast<std::int8_t>(std::lround(Clamp(v, -128.0, 127.0)));
}
std::int16_t Int16Of(double v) {
  return static_cast<std::int16_t>(std::lround(Clamp(v, -32768.0, 32767.0)));
}

// Light on a side panel of a spinning satellite: a triangle wave over the
// spin angle, zero for the half turn facing away from the sun.
double Illumination(std::int64_t angleDegrees) {
  // Brings negative angles into 0 to 359: -30 % 360 is -30, plus 360 is 330, and % 360 stays 330.
  const double t = static_cast<double>(((angleDegrees % 360) + 360) % 360);
  // Peaks at 1 at 180 degrees, is 0.5 at 135 and 225, and is 0 from 270 through 90.
  return std::max(0.0, 1.0 - std::fabs(t - 180.0) / 90.0);
}

// DB DC inside a frame is written DB DD DC, and a reader that unescapes DB DD
// before DB DC takes that for C0: the frame would shrink by one byte, so a
// telemetry frame would be lost and a 150-byte one would pass for telemetry.
// Real telemetry can hold the pair; ours moves the DC one count up.
void AvoidFescTfendPairs(std::span<std::uint8_t> frame) {
  // A pair DB DC becomes DB DD. The new byte is never DB, so one rewrite cannot create another
  // pair.
  for (std::size_t i = 0; i + 1 < frame.size(); ++i) {
    if (frame[i] == kKissFesc && frame[i + 1] == kKissTfend) frame[i + 1] = kKissTfesc;
  }
}

// Writes no opening C0. The previous frame's closing C0, or the one AppendNext writes first, opens
// it. Each counted escape adds one byte to the output.
void AppendEscaped(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> frame, std::uint64_t* escapes) {
  for (const std::uint8_t b : frame) {
    if (b == kKissFend) {
      out.push_back(kKissFesc);
      out.push_back(kKissTfend);
      if (escapes) ++*escapes;
    } else if (b == kKissFesc) {
      out.push_back(kKissFesc);
      out.push_back(kKissTfesc);
      if (escapes) ++*escapes;
    } else {
      out.push_back(b);
    }
  }
  out.push_back(kKissFend);
}

}  // namespace

// ---------------------------------------------------------------------------
// TelemetryFrameBuilder

std::size_t TelemetryFrameBuilder::Index(int position, std::size_t width) const {
  // Positions run from 1 to 149. Position 148 with width 2 passes (147 + 2 = 149), position 149
  // with width 2 throws, and so does position 0.
  if (position < 1 || static_cast<std::size_t>(position) - 1 + width > kTelemetryFrameSize) {
    throw std::out_of_range("telemetry frame position " + std::to_string(position) + " width " +
                            std::to_string(width) + " outside 1 to 149");
  }
  return static_cast<std::size_t>(position) - 1;
}

TelemetryFrameBuilder& TelemetryFrameBuilder::Set(int position, std::initializer_list<std::uint8_t> bytes) {
  // Routes to the span overload so both share one bounds check.
  return Set(position, std::span<const std::uint8_t>(bytes.begin(), bytes.size()));
}

TelemetryFrameBuilder& TelemetryFrameBuilder::Set(int position, std::span<const std::uint8_t> bytes) {
  // The whole range is checked before anything is copied, so a throwing call leaves the frame
  // unchanged.
  const std::size_t first = Index(position, bytes.size());
  std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(first));
  return *this;
}

TelemetryFrameBuilder& TelemetryFrameBuilder::Fill(int firstPosition, int lastPosition, std::uint8_t value) {
  // An empty range returns before the bounds check, so Fill(5, 4, x) does nothing even for
  // positions that would not pass Index.
  if (lastPosition < firstPosition) return *this;
  const std::size_t first = Index(firstPosition, static_cast<std::size_t>(lastPosition - firstPosition + 1));
  std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(first), lastPosition - firstPosition + 1, value);
  return *this;
}

TelemetryFrameBuilder& TelemetryFrameBuilder::SetUInt16BE(int position, std::uint16_t value) {
  // Big-endian: 0x1234 at position 31 puts 0x12 at position 31 and 0x34 at position 32.
  return Set(position, {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

TelemetryFrameBuilder& TelemetryFrameBuilder::SetInt16BE(int position, std::int16_t value) {
  // Writes the two's-complement pattern, so -2 goes out as FF FE.
  return SetUInt16BE(position, static_cast<std::uint16_t>(value));
}

TelemetryFrameBuilder& TelemetryFrameBuilder::SetUInt32BE(int position, std::uint32_t value) {
  return Set(position, {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                        static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

TelemetryFrameBuilder& TelemetryFrameBuilder::SetUInt32LE(int position, std::uint32_t value) {
  // Little-endian: 0x11223344 is written as 44 33 22 11.
  return Set(position, {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)});
}

TelemetryFrameBuilder& TelemetryFrameBuilder::SetInt8(int position, std::int8_t value) {
  return Set(position, {static_cast<std::uint8_t>(value)});
}

TelemetryFrameBuilder& TelemetryFrameBuilder::SetCallSigns(std::string_view destination, std::string_view source,
                                                           std::uint8_t destinationSsid, std::uint8_t sourceSsid) {
  auto putCall = [this](int position, std::string_view call) {
    for (int i = 0; i < 6; ++i) {
      // Blanks fill past the end of the call, and characters past the sixth are dropped.
      const auto c = static_cast<unsigned char>(i < static_cast<int>(call.size()) ? call[static_cast<std::size_t>(i)] : ' ');
      // Each character is shifted left by one bit: 'C' (0x43) becomes 0x86 and a blank (0x20)
      // becomes 0x40.
      bytes_[static_cast<std::size_t>(position - 1 + i)] = static_cast<std::uint8_t>(c << 1);
    }
  };
  // The destination takes positions 2 to 7 and its SSID byte position 8 (bytes_[7]). The source
  // takes positions 9 to 14 and its SSID byte position 15 (bytes_[14]).
  putCall(2, destination);
  putCall(9, source);
  // SSID byte: reserved bits 0b011, SSID in bits 1-4, extension bit last.
  bytes_[7] = static_cast<std::uint8_t>(0x60 | ((destinationSsid & 0x0F) << 1));
  bytes_[14] = static_cast<std::uint8_t>(0x61 | ((sourceSsid & 0x0F) << 1));
  return *this;
}

TelemetryFrameBuilder& TelemetryFrameBuilder::SetKissAndAx25Defaults() {
  // Indices 0, 15 and 16 are positions 1, 16 and 17.
  bytes_[0] = 0x00;
  bytes_[15] = 0x03;
  bytes_[16] = 0xF0;
  return *this;
}

// Goes through Index, so a position outside 1 to 149 throws std::out_of_range.
std::uint8_t TelemetryFrameBuilder::At(int position) const { return bytes_[Index(position, 1)]; }

// ---------------------------------------------------------------------------
// Raw counts

std::uint16_t ScaledRaw(double value, double scale) {
  // Battery 7.40 V at scale 0.008971 is 824.88, written as 825. Negative values become 0.
  return static_cast<std::uint16_t>(std::lround(Clamp(value / scale, 0.0, 65535.0)));
}

// 20 C gives 296.19 / 0.377722, about 784.15, written as 784.
std::uint16_t BoardTemperatureRaw(double celsius) { return ScaledRaw(celsius + 276.19, 0.377722); }

std::uint8_t PercentRaw(double percent) {
  // 27% gives 69.12, written as 69, and 100% gives 256, clamped to 255.
  return static_cast<std::uint8_t>(std::lround(Clamp(percent * 256.0 / 100.0, 0.0, 255.0)));
}

// ---------------------------------------------------------------------------
// Readings

namespace {

// One moment of the satellite, in engineering units. Written into a frame by
// WriteReading; the generator moves it along between frames.
struct Reading {
  // OBC
  double load = 18, filesystem = 31.2, ram = 27;
  // Fields of type double are engineering units that WriteReading converts to raw counts. Integer
  // fields are written unchanged.
  double obcTemp = 21;
  std::uint8_t selectedObc = 0;
  std::uint16_t heartbeat = 0;
  std::uint16_t arbiterBoots = 14;
  std::uint8_t ioStatus = 0x1F;
  double obcCurrent = 180;
  std::uint16_t obc1Boots = 41, obc1Heartbeat = 0;
  std::uint8_t obc1Bootcount = 0, obc1Filesystem = 1, obc1Bootmemory = 0, obc1Reason = 0;
  std::uint16_t obc2Boots = 3, obc2Heartbeat = 0x1A2B;
  std::uint8_t obc2Bootcount = 0, obc2Filesystem = 0, obc2Bootmemory = 1, obc2Reason = 2;
  // EPS / UHF
  std::uint8_t epsResets = 2;
  std::uint16_t actSwitches = 0x003F, expSwitches = 0x003F, regulators = 0x0007;
  double boardTemp = 20;
  double current3v3 = 190, current5v = 120, batteryCurrent = 420, current12v = 25;
  double volt3v3 = 3.30, volt5v = 5.02, battery = 7.40, volt12v = 12.0;
  double panelMinusYVolt = 6.1, panelPlusYCur = 140, panelMinusYCurr = 150;
  double panelMinusXVolt = 5.2, panelMinusXCurr = 110, panelPlusXVolt = 0.05, panelPlusXCurr = 0;
  std::uint16_t nc38 = 0, nc42 = 0;
  std::uint16_t freqError = 1200, rssi = 108;
  // ADCS
  std::uint32_t adcsStatus = 0x00000011, adcsError = 0, ctrlStatus = 0x00010203, ctrlError = 0;
  std::uint32_t livelyhood = 0x00012345;
  // One second below kNominalObcTime, the OBC time NominalTelemetryFrame sets.
  std::uint32_t adcsTime = 1520262655;
  std::uint16_t milliseconds = 250;
  // Ten temperatures written to positions 128 to 137 in this order.
  std::array<double, 10> adcsTemps{18, 19, 15, 15, 16, 31, 22, 22, 21, 9};
  double magnetorquerCurrent = 40, magnetorquerVolt = 5010;
  double starTrackerCurrent = 150, starTrackerVolt = 5000;
  std::uint8_t unusedByte = 0x55;
};

// Writes every position from 26 to 149. The header (1 to 17), OBC time (18 to 21) and uptime (22
// to 25) must be set by the caller.
void WriteReading(const Reading& r, TelemetryFrameBuilder& f) {
  f.Set(26, {PercentRaw(r.load), PercentRaw(r.filesystem), PercentRaw(r.ram)});
  f.SetInt8(29, Int8Of(r.obcTemp));
  f.Set(30, {r.selectedObc});
  f.SetUInt16BE(31, r.heartbeat);
  f.SetUInt16BE(33, r.arbiterBoots);
  f.Set(35, {r.ioStatus});
  f.SetUInt16BE(36, ScaledRaw(r.obcCurrent, 1.46484));
  f.SetUInt16BE(38, r.obc1Boots);
  f.Set(40, {r.obc1Bootcount, r.obc1Filesystem, r.obc1Bootmemory});
  f.SetUInt16BE(43, r.obc1Heartbeat);
  f.Set(45, {r.obc1Reason});
  f.SetUInt16BE(46, r.obc2Boots);
  f.Set(48, {r.obc2Bootcount, r.obc2Filesystem, r.obc2Bootmemory});
  f.SetUInt16BE(51, r.obc2Heartbeat);
  f.Set(53, {r.obc2Reason, r.epsResets});
  f.SetUInt16BE(55, r.actSwitches);
  f.SetUInt16BE(57, r.expSwitches);
  f.SetUInt16BE(59, r.regulators);
  f.SetUInt16BE(61, BoardTemperatureRaw(r.boardTemp));
  f.SetUInt16BE(63, ScaledRaw(r.current3v3, 5.237));
  f.SetUInt16BE(65, ScaledRaw(r.current5v, 5.237));
  f.SetUInt16BE(67, ScaledRaw(r.batteryCurrent, 5.237));
  f.SetUInt16BE(69, ScaledRaw(r.current12v, 5.237));
  f.SetUInt16BE(71, ScaledRaw(r.volt3v3, 0.00431085));
  f.SetUInt16BE(73, ScaledRaw(r.volt5v, 0.005865));
  f.SetUInt16BE(75, ScaledRaw(r.battery, 0.008971));
  f.SetUInt16BE(77, ScaledRaw(r.volt12v, 0.01349));
  f.SetUInt16BE(79, ScaledRaw(r.panelMinusYVolt, 0.0249));
  f.SetUInt16BE(81, ScaledRaw(r.panelPlusYCur, 0.9775));
  f.SetUInt16BE(83, ScaledRaw(r.panelMinusYCurr, 0.9775));
  f.SetUInt16BE(85, ScaledRaw(r.panelMinusXVolt, 0.0249));
  f.SetUInt16BE(87, r.nc38);
  f.SetUInt16BE(89, ScaledRaw(r.panelMinusXCurr, 0.9775));
  f.SetUInt16BE(91, ScaledRaw(r.panelPlusXVolt, 0.0249));
  f.SetUInt16BE(93, ScaledRaw(r.panelPlusXCurr, 0.9775));
  f.SetUInt16BE(95, r.nc42);
  f.Set(97, {r.unusedByte});
  f.SetUInt16BE(98, r.freqError);
  f.SetUInt16BE(100, r.rssi);
  f.SetUInt32BE(102, r.adcsStatus);
  f.SetUInt32BE(106, r.adcsError);
  f.SetUInt32BE(110, r.ctrlStatus);
  f.SetUInt32BE(114, r.ctrlError);
  f.SetUInt32BE(118, r.livelyhood);
  f.SetUInt32BE(122, r.adcsTime);
  f.SetUInt16BE(126, r.milliseconds);
  for (int i = 0; i < 10; ++i) f.SetInt8(128 + i, Int8Of(r.adcsTemps[static_cast<std::size_t>(i)]));
  f.SetInt16BE(138, Int16Of(r.magnetorquerCurrent));
  // Power is |current| times volts over 1000: 40 and 5010 give 200.4, written as 200. The
  // magnetorquer power drops the current's sign, the star tracker power keeps it.
  f.SetInt16BE(140, Int16Of(std::fabs(r.magnetorquerCurrent) * r.magnetorquerVolt / 1000.0));
  f.SetInt16BE(142, Int16Of(r.magnetorquerVolt));
  f.SetInt16BE(144, Int16Of(r.starTrackerCurrent));
  f.SetInt16BE(146, Int16Of(r.starTrackerCurrent * r.starTrackerVolt / 1000.0));
  f.SetInt16BE(148, Int16Of(r.starTrackerVolt));
}

// The same value as the default startUnixTime in LogGeneratorOptions.
constexpr std::uint32_t kNominalObcTime = 1520262656;  // 2018-03-05 15:10:56
constexpr std::uint32_t kNominalUptime = 90061;        // 1d 01:01:01

}  // namespace

// Uses the default Reading and no random draws, so the frame is the same on every call.
TelemetryFrameBuilder NominalTelemetryFrame() {
  TelemetryFrameBuilder frame;
  frame.SetKissAndAx25Defaults().SetCallSigns("CQ", "TAVIN1").SetObcTime(kNominalObcTime).SetUptime(kNominalUptime);
  WriteReading(Reading{}, frame);
  return frame;
}

std::string FormatReceiveTime(std::int64_t unixSeconds) {
  // Days to civil date after H. Hinnant's days_from_civil inverse.
  const std::int64_t days = (unixSeconds >= 0 ? unixSeconds : unixSeconds - 86399) / 86400;
  const std::int64_t secondOfDay = unixSeconds - days * 86400;
  const std::int64_t z = days + 719468;
  // For 0: z = 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, day 1, month 1, and because
  // month is at most 2 the year is 369 + 1600 + 1 = 1970.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);

  // The 19 characters of years 0 to 9999 fit with room to spare.
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", static_cast<int>(year), static_cast<int>(month),
                static_cast<int>(day), static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
                static_cast<int>(secondOfDay % 60));
  return text;
}

void AppendKissFrame(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> frame) {
  AppendEscaped(out, frame, nullptr);
}

// time19 is not checked. Any text is written after command byte 9 and escaped like a frame.
void AppendTimestampRecord(std::vector<std::uint8_t>& out, std::string_view time19) {
  std::vector<std::uint8_t> frame;
  frame.reserve(1 + time19.size());
  frame.push_back(kKissTimestampCommand);
  frame.insert(frame.end(), time19.begin(), time19.end());
  AppendKissFrame(out, frame);
}

// ---------------------------------------------------------------------------
// KissLogGenerator

struct KissLogGenerator::State {
  explicit State(const LogGeneratorOptions& o)
      : options(o), rng(o.seed), receiveTime(o.startUnixTime) {
    // The OBC clock runs up to 90 s off the receive time for the whole log.
    obcOffset = rng.Between(-90, 90);
    adcsOffset = rng.Between(-3, 1);
    // The first frame shows an uptime between one hour and twenty days.
    const std::int64_t uptime = rng.Between(3600, 20 * 86400);
    bootObcTime = ObcTime() - uptime;
    framesLeftInPass = rng.Between(20, 60);
    sunlit = rng.PerMille(600);
    spinAngle = rng.Between(0, 359);
    reading.battery = 7.25 + rng.Unit() * 0.3;
    reading.boardTemp = 5 + rng.Unit() * 20;
    // The cast keeps the low 16 bits of the draw.
    reading.obc2Heartbeat = static_cast<std::uint16_t>(rng.Next());
  }

  std::int64_t ObcTime() const { return receiveTime + obcOffset; }

  void WriteTimestampIfDue(std::vector<std::uint8_t>& out, std::int64_t when) {
    // Counts every packet, telemetry or not. With timestampEvery 3, packets 0, 3, 6 and so on get
    // a record.
    const std::uint64_t packet = packets++;
    // lastTimestamp keeps the previous record when none is due, so a frame's receiveTime is the
    // latest record before it.
    if (options.timestampEvery == 0 || packet % options.timestampEvery != 0) return;
    lastTimestamp = FormatReceiveTime(when);
    AppendTimestampRecord(out, lastTimestamp);
    ++stats.timestampRecords;
  }

  void Reboot() {
    const std::int64_t obc = ObcTime();
    // Moves the boot time to 20 to 400 s before now, so the uptime in this frame becomes small.
    bootObcTime = obc - rng.Between(20, 400);
    Reading& r = reading;
    ++r.arbiterBoots;
    ++r.obc1Boots;
    r.obc1Bootcount = static_cast<std::uint8_t>(rng.Between(0, 2));
    r.obc1Reason = static_cast<std::uint8_t>(rng.Between(1, 5));
    r.obc1Bootmemory = static_cast<std::uint8_t>(rng.Between(0, 3));
    r.heartbeat = 0;
    if (rng.PerMille(200)) ++r.epsResets;
  }

  // Moves every reading one frame on.
  void Advance() {
    Reading& r = reading;
    const double sun = sunlit ? 1.0 : 0.0;
    // Taken before any draw, from the clocks as MoveClock left them.
    const std::int64_t uptime = ObcTime() - bootObcTime;

    r.load = Walk(rng, r.load, 20, 0.1, 4, 2, 95);
    r.filesystem = Clamp(r.filesystem + 0.004 + rng.Signed() * 0.01, 5, 99);
    r.ram = Walk(rng, r.ram, 28, 0.1, 1.5, 10, 80);
    r.obcTemp = Walk(rng, r.obcTemp, 14 + 10 * sun, 0.05, 0.6, -20, 40);
    // The heartbeat keeps the low 16 bits of the uptime: 90061 s becomes 24525.
    r.heartbeat = static_cast<std::uint16_t>(uptime);
    if (rng.PerMille(5)) r.selectedObc = static_cast<std::uint8_t>(1 - r.selectedObc);
    r.ioStatus = rng.PerMille(900) ? 0x1F : static_cast<std::uint8_t>(0x10 | rng.Between(0, 15));
    r.obcCurrent = Walk(rng, r.obcCurrent, 170 + r.load, 0.2, 6, 80, 400);
    r.obc1Heartbeat = static_cast<std::uint16_t>(uptime / 2);
    r.obc1Filesystem = rng.PerMille(990) ? 1 : 0;

    // Flips one of bits 0 to 5 in 3% of frames.
    if (rng.PerMille(30)) r.actSwitches = r.actSwitches ^ static_cast<std::uint16_t>(1u << rng.Between(0, 5));
    r.expSwitches = rng.PerMille(950) ? r.actSwitches : r.expSwitches;
    r.regulators = rng.PerMille(980) ? 0x0007 : 0x0005;
    r.boardTemp = Walk(rng, r.boardTemp, 8 + 14 * sun, 0.04, 0.5, -20, 40);
    r.current3v3 = Walk(rng, r.current3v3, 190, 0.2, 8, 100, 320);
    r.current5v = Walk(rng, r.current5v, 120, 0.2, 8, 40, 260);
    r.current12v = Walk(rng, r.current12v, 25, 0.2, 4, 0, 120);
    r.volt3v3 = Walk(rng, r.volt3v3, 3.30, 0.3, 0.01, 3.2, 3.4);
    r.volt5v = Walk(rng, r.volt5v, 5.02, 0.3, 0.015, 4.9, 5.15);
    r.volt12v = Walk(rng, r.volt12v, 12.0, 0.3, 0.03, 11.7, 12.3);

    spinAngle += rng.Between(8, 30);
    // Panels sit 90 degrees apart, so -Y, -X, +Y and +X peak at successive quarter turns. In
    // eclipse sun is 0 and every panel is dark.
    const double minusY = sun * Illumination(spinAngle);
    const double minusX = sun * Illumination(spinAngle + 90);
    const double plusX = sun * Illumination(spinAngle + 270);
    const double plusY = sun * Illumination(spinAngle + 180);
    // Above 2% light a panel shows about 2.5 to 8 V, otherwise 0 to 0.1 V. Each lambda call draws,
    // and the separate statements below fix the order of draws.
    auto panelVolt = [this](double light) { return light > 0.02 ? 2.5 + 5.5 * light + rng.Signed() * 0.05 : rng.Unit() * 0.1; };
    auto panelCurr = [this](double light) { return std::max(0.0, 330 * light + rng.Signed() * 3); };
    r.panelMinusYVolt = panelVolt(minusY);
    r.panelMinusXVolt = panelVolt(minusX);
    r.panelPlusXVolt = panelVolt(plusX);
    r.panelPlusYCur = panelCurr(plusY);
    r.panelMinusYCurr = panelCurr(minusY);
    r.panelMinusXCurr = panelCurr(minusX);
    r.panelPlusXCurr = panelCurr(plusX);
    r.nc38 = static_cast<std::uint16_t>(rng.Between(0, 2));
    r.nc42 = static_cast<std::uint16_t>(rng.Between(0, 2));

    const double charge = r.panelPlusYCur + r.panelMinusYCurr + r.panelMinusXCurr + r.panelPlusXCurr;
    // Sunlit, the target is 150 mA plus the four panel currents; in eclipse it is 380 mA.
    r.batteryCurrent = Walk(rng, r.batteryCurrent, sunlit ? 150 + charge : 380, 0.3, 15, 50, 1200);
    r.battery = Walk(rng, r.battery, sunlit ? 7.55 : 7.28, 0.05, 0.015, 6.9, 8.1);

    // Walk keeps the value in 0 to 4000, and the cast drops the fraction.
    r.freqError = static_cast<std::uint16_t>(Walk(rng, r.freqError, 1200, 0.05, 120, 0, 4000));
    r.rssi = static_cast<std::uint16_t>(Walk(rng, r.rssi, 108, 0.2, 3, 85, 127));

    r.adcsStatus = 0x00000011u | (rng.PerMille(100) ? static_cast<std::uint32_t>(1u << rng.Between(8, 15)) : 0u);
    r.adcsError = rng.PerMille(50) ? static_cast<std::uint32_t>(rng.Between(1, 0xFFFF)) : 0u;
    r.ctrlStatus = 0x00010000u | static_cast<std::uint32_t>(rng.Between(0, 0xFFFF));
    r.ctrlError = rng.PerMille(20) ? static_cast<std::uint32_t>(1u << rng.Between(0, 7)) : 0u;
    // Shifting by 33 leaves 31 bits.
    r.livelyhood = static_cast<std::uint32_t>(rng.Next() >> 33);  // below 2^31
    r.adcsTime = static_cast<std::uint32_t>(ObcTime() + adcsOffset);
    r.milliseconds = static_cast<std::uint16_t>(rng.Between(0, 999));
    static constexpr std::array<double, 10> kTempTargets{17, 18, 12, 12, 13, 29, 20, 20, 19, 4};
    for (std::size_t i = 0; i < r.adcsTemps.size(); ++i) {
      r.adcsTemps[i] = Walk(rng, r.adcsTemps[i], kTempTargets[i] + 10 * sun - 5, 0.05, 0.6, -20, 40);
    }
    r.magnetorquerCurrent = Walk(rng, r.magnetorquerCurrent, 0, 0.1, 25, -180, 180);
    r.magnetorquerVolt = Walk(rng, r.magnetorquerVolt, 5010, 0.3, 8, 4900, 5100);
    r.starTrackerCurrent = Walk(rng, r.starTrackerCurrent, 150, 0.2, 5, 100, 220);
    r.starTrackerVolt = Walk(rng, r.starTrackerVolt, 5000, 0.3, 6, 4900, 5100);
  }

  void AppendTelemetry(std::vector<std::uint8_t>& out) {
    // The reboot comes before Advance, so this frame's heartbeat and uptime already show it.
    if (rng.PerMille(5)) Reboot();
    Advance();

    // Position 97 is free; force C0 and DB into some frames so that every
    // log exercises both escapes.
    const std::uint64_t index = stats.telemetryFrames;
    // C0 goes into frames 4, 13, 22 and so on, DB into frames 7, 20, 33 and so on. Frame 85 meets
    // both tests and gets C0. Byte draws only for the rest, so the number of draws per frame
    // varies.
    reading.unusedByte = index % 9 == 4 ? kKissFend : index % 13 == 7 ? kKissFesc : rng.Byte();

    const std::int64_t obcTime = ObcTime();
    // The uptime is kept at 0 or more before the cast to 32 bits.
    const auto uptime = static_cast<std::uint32_t>(std::max<std::int64_t>(0, obcTime - bootObcTime));
    TelemetryFrameBuilder frame;
    frame.SetKissAndAx25Defaults()
        .SetCallSigns(options.destinationCall, options.sourceCall)
        .SetObcTime(static_cast<std::uint32_t>(obcTime))
        .SetUptime(uptime);
    WriteReading(reading, frame);

    // A copy, so the adjusted bytes that are escaped are also the bytes stored in last.
    TelemetryFrameBuilder::Bytes bytes = frame.Array();
    AvoidFescTfendPairs(bytes);

    // The record goes ahead of the frame and carries its receive time.
    WriteTimestampIfDue(out, receiveTime);
    AppendEscaped(out, bytes, &stats.escapedBytes);
    ++stats.telemetryFrames;

    last.bytes = bytes;
    last.receiveTime = lastTimestamp;
    last.obcTime = static_cast<std::uint32_t>(obcTime);
    last.uptime = uptime;
    last.batteryVolts = reading.battery;
    last.boardTemperature = reading.boardTemp;
    lastValid = true;
  }

  // Other traffic heard between two telemetry frames.
  void AppendClutter(std::vector<std::uint8_t>& out) {
    // In 3% of gaps, one or two extra C0 bytes, which read as empty frames.
    if (rng.PerMille(30)) {
      const auto count = rng.Between(1, 2);
      for (std::int64_t i = 0; i < count; ++i) out.push_back(kKissFend);
      stats.emptyPieces += static_cast<std::uint64_t>(count);
    }
    // In 8% of gaps a non-telemetry frame follows.
    if (!rng.PerMille(80)) return;

    // The frame is stamped 1 to 4 s after the telemetry, but receiveTime itself does not move.
    const std::int64_t when = receiveTime + rng.Between(1, 4);
    std::vector<std::uint8_t> frame;
    const auto kind = rng.Between(0, 99);
    // kind 0 to 74 is a beacon, 75 to 84 a 150-byte frame, 85 to 94 a 148-byte frame, and 95 to 99
    // an oversized frame.
    if (kind < 75) {
      // A plain-text beacon in a UI frame.
      TelemetryFrameBuilder header;
      header.SetKissAndAx25Defaults().SetCallSigns("BEACON", options.sourceCall, 0, 1);
      // The 17 header bytes: KISS command, both addresses, control and PID.
      frame.assign(header.Array().begin(), header.Array().begin() + 17);
      // One draw per statement: the operands of + are evaluated in no fixed order.
      const auto mode = rng.Between(1, 4);
      const auto packetsSent = rng.Between(100, 9999);
      const std::string text = options.sourceCall + " beacon: mode " + std::to_string(mode) + ", battery ok, " +
                               std::to_string(packetsSent) + " packets sent";
      frame.insert(frame.end(), text.begin(), text.end());
    } else if (kind < 95) {
      // A telemetry frame cut short or carrying one byte too many: not telemetry.
      TelemetryFrameBuilder damaged;
      damaged.SetKissAndAx25Defaults().SetCallSigns(options.destinationCall, options.sourceCall);
      // OBC time and uptime are never set here, so positions 18 to 25 stay zero.
      WriteReading(reading, damaged);
      frame.assign(damaged.Array().begin(), damaged.Array().end());
      if (kind < 85) frame.push_back(rng.Byte());
      else frame.pop_back();
    } else {
      // An oversized frame, longer than any frame buffer.
      frame.resize(static_cast<std::size_t>(rng.Between(520, 700)));
      for (auto& b : frame) b = rng.Byte();
      // The first byte is KISS command 0.
      frame[0] = 0x00;
    }
    AvoidFescTfendPairs(frame);
    WriteTimestampIfDue(out, when);
    AppendEscaped(out, frame, &stats.escapedBytes);
    ++stats.otherFrames;
  }

  void MoveClock() {
    // Within a pass, frames come 8 to 20 s apart. When the pass runs out, the clock jumps 85 to
    // 110 minutes and a new pass length and sun state are drawn.
    if (--framesLeftInPass > 0) {
      receiveTime += rng.Between(8, 20);
      return;
    }
    // Next pass, about one orbit later.
    receiveTime += rng.Between(85 * 60, 110 * 60);
    framesLeftInPass = rng.Between(20, 60);
    sunlit = rng.PerMille(600);
  }

  LogGeneratorOptions options;
  SplitMix64 rng;
  LogGeneratorStats stats;
  Reading reading;
  // Set once the opening C0 is written.
  bool started = false;
  std::uint64_t packets = 0;
  // Stays empty until the first timestamp record.
  std::string lastTimestamp;
  GeneratedTelemetryFrame last;
  // True only right after AppendTelemetry in the current AppendNext call.
  bool lastValid = false;

  std::int64_t receiveTime;
  std::int64_t obcOffset = 0;   // OBC clock minus ground clock
  std::int64_t adcsOffset = 0;  // ADCS clock minus OBC clock
  std::int64_t bootObcTime = 0;
  std::int64_t framesLeftInPass = 0;
  bool sunlit = true;
  std::int64_t spinAngle = 0;
};

KissLogGenerator::KissLogGenerator(const LogGeneratorOptions& options) : state_(std::make_unique<State>(options)) {}

KissLogGenerator::~KissLogGenerator() = default;

// With telemetryFrames 0 the generator is done from the start and produces no bytes, not even the
// opening C0.
bool KissLogGenerator::Done() const { return state_->stats.telemetryFrames >= state_->options.telemetryFrames; }

bool KissLogGenerator::AppendNext(std::vector<std::uint8_t>& out) {
  State& s = *state_;
  // Cleared first, so after a false return LastTelemetryFrame gives null.
  s.lastValid = false;
  if (Done()) return false;
  const std::size_t before = out.size();
  if (!s.started) {
    out.push_back(kKissFend);
    s.started = true;
  }
  s.AppendTelemetry(out);
  if (s.options.noise) s.AppendClutter(out);
  s.MoveClock();
  // Counts only what this call appended, so out may already hold other data.
  s.stats.bytes += out.size() - before;
  return true;
}

const GeneratedTelemetryFrame* KissLogGenerator::LastTelemetryFrame() const {
  return state_->lastValid ? &state_->last : nullptr;
}

const LogGeneratorStats& KissLogGenerator::Stats() const { return state_->stats; }

std::vector<std::uint8_t> GenerateKissLog(const LogGeneratorOptions& options,
                                          std::vector<GeneratedTelemetryFrame>* telemetry, LogGeneratorStats* stats) {
  KissLogGenerator generator(options);
  std::vector<std::uint8_t> out;
  // About 180 bytes are reserved per telemetry frame.
  out.reserve(static_cast<std::size_t>(options.telemetryFrames) * 180 + 16);
  if (telemetry) telemetry->reserve(telemetry->size() + static_cast<std::size_t>(options.telemetryFrames));
  while (generator.AppendNext(out)) {
    // A true return always follows AppendTelemetry, which sets lastValid, so the pointer is not
    // null here.
    if (telemetry) telemetry->push_back(*generator.LastTelemetryFrame());
  }
  if (stats) *stats = generator.Stats();
  return out;
}

LogGeneratorStats StreamKissLog(const LogGeneratorOptions& options,
                                const std::function<void(std::span<const std::uint8_t>)>& sink, std::size_t chunkSize) {
  KissLogGenerator generator(options);
  std::vector<std::uint8_t> chunk;
  chunk.reserve(chunkSize + 1024);
  while (generator.AppendNext(chunk)) {
    // A chunk goes to the sink once it reaches chunkSize, so it can exceed chunkSize by up to one
    // call's bytes, an oversized clutter frame included.
    if (chunk.size() >= chunkSize) {
      sink(chunk);
      chunk.clear();
    }
  }
  // The last, shorter chunk. Nothing is handed over when the log is empty.
  if (!chunk.empty()) sink(chunk);
  return generator.Stats();
}

bool WriteKissLog(const LogGeneratorOptions& options, std::FILE* out, LogGeneratorStats* stats) {
  constexpr std::size_t kChunk = 1 << 16;
  KissLogGenerator generator(options);
  std::vector<std::uint8_t> chunk;
  chunk.reserve(kChunk + 1024);
  bool ok = true;
  auto flush = [&] {
    // A short write sets ok to false, and the chunk is cleared either way.
    ok = std::fwrite(chunk.data(), 1, chunk.size(), out) == chunk.size();
    chunk.clear();
  };
  // Generation stops at the first failed write, so the stats cover the frames made up to then.
  while (ok && generator.AppendNext(chunk)) {
    if (chunk.size() >= kChunk) flush();
  }
  if (ok && !chunk.empty()) flush();
  // Flushes the stream even when it is standard output, so buffered bytes that cannot be written
  // count as a failure.
  if (std::fflush(out) != 0) ok = false;
  if (stats) *stats = generator.Stats();
  return ok;
}

}  // namespace tavin1
