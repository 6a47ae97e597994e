#pragma once

// Synthetic KISS logs for tests, benchmarks and the sample log: telemetry
// frames with plausible readings, timestamp records and the clutter a real
// ground-station log holds. Everything is derived from a seeded PRNG with
// integer and basic IEEE arithmetic only, so a seed gives the same bytes on
// every machine.

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavin1 {

inline constexpr std::uint8_t kKissFend = 0xC0;
inline constexpr std::uint8_t kKissFesc = 0xDB;
inline constexpr std::uint8_t kKissTfend = 0xDC;
inline constexpr std::uint8_t kKissTfesc = 0xDD;
inline constexpr std::uint8_t kKissTimestampCommand = 9;
inline constexpr std::size_t kTelemetryFrameSize = 149;

// A 149-byte telemetry frame (KISS command byte included) addressed by
// 1-based position, the way the decoder counts. Starts as all zero bytes.
class TelemetryFrameBuilder {
 public:
  using Bytes = std::array<std::uint8_t, kTelemetryFrameSize>;

  TelemetryFrameBuilder() = default;
  explicit TelemetryFrameBuilder(const Bytes& bytes) : bytes_(bytes) {}

  // Raw bytes from `position` on. Throws std::out_of_range past position 149.
  TelemetryFrameBuilder& Set(int position, std::initializer_list<std::uint8_t> bytes);
  TelemetryFrameBuilder& Set(int position, std::span<const std::uint8_t> bytes);
  TelemetryFrameBuilder& Fill(int firstPosition, int lastPosition, std::uint8_t value);

  TelemetryFrameBuilder& SetUInt16BE(int position, std::uint16_t value);
  TelemetryFrameBuilder& SetInt16BE(int position, std::int16_t value);
  TelemetryFrameBuilder& SetUInt32BE(int position, std::uint32_t value);
  TelemetryFrameBuilder& SetUInt32LE(int position, std::uint32_t value);
  TelemetryFrameBuilder& SetInt8(int position, std::int8_t value);

  // AX.25 address fields: each call sign padded with blanks to six
  // characters (longer ones are cut) and every character code shifted left
  // by one bit. The source is the last address, so its SSID byte carries the
  // extension bit.
  TelemetryFrameBuilder& SetCallSigns(std::string_view destination, std::string_view source,
                                      std::uint8_t destinationSsid = 0, std::uint8_t sourceSsid = 0);
  // KISS command 0 (data, port 0), UI control 0x03, PID 0xF0 (no layer 3).
  TelemetryFrameBuilder& SetKissAndAx25Defaults();

  TelemetryFrameBuilder& SetObcTime(std::uint32_t unixSeconds) { return SetUInt32LE(18, unixSeconds); }
  TelemetryFrameBuilder& SetUptime(std::uint32_t seconds) { return SetUInt32LE(22, seconds); }

  std::uint8_t At(int position) const;
  const Bytes& Array() const { return bytes_; }
  std::span<const std::uint8_t> Span() const { return bytes_; }

 private:
  std::size_t Index(int position, std::size_t width) const;

  Bytes bytes_{};
};

// The raw count whose scaled value is nearest to `value` (value / scale,
// rounded half away from zero), clamped to 0..65535.
std::uint16_t ScaledRaw(double value, double scale);
// Raw count for a board temperature in degrees C (value = x * 0.377722 - 276.19).
std::uint16_t BoardTemperatureRaw(double celsius);
// Raw byte for a percentage (value = x * 100 / 256), clamped to 0..255.
std::uint8_t PercentRaw(double percent);

// A frame with the default header (destination "CQ", source "TAVIN1"), OBC
// time 2018-03-05 15:10:56, uptime 1d 01:01:01 and a nominal reading on
// every channel (battery 7.40 V, board 20 C, ...). A base for fixtures.
TelemetryFrameBuilder NominalTelemetryFrame();

// "YYYY-MM-DD HH:MM:SS" for seconds since 1970-01-01 00:00:00, no time zone.
// Valid for years 0 to 9999.
std::string FormatReceiveTime(std::int64_t unixSeconds);

// Escapes `frame` as a KISS writer does (C0 -> DB DC, DB -> DB DD) and
// appends it followed by the closing C0.
void AppendKissFrame(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> frame);
// A timestamp record: command byte 9 and the 19 characters, then C0.
void AppendTimestampRecord(std::vector<std::uint8_t>& out, std::string_view time19);

struct LogGeneratorOptions {
  std::uint64_t telemetryFrames = 300;
  std::uint64_t seed = 1;
  // Empty pieces, beacons and frames one byte too long or short between the
  // telemetry frames.
  bool noise = true;
  // Receive time of the first packet, seconds since 1970. Frames come in
  // passes about an orbit apart, so the clocks run some five years per
  // million frames: past 2038 the OBC time has its top bit set, past 2106
  // it wraps.
  std::int64_t startUnixTime = 1520262656;
  // A timestamp record before every k-th packet (telemetry or not), starting
  // with the first; 0 writes none.
  std::uint32_t timestampEvery = 1;
  std::string destinationCall = "CQ";
  std::string sourceCall = "TAVIN1";
};

// What a telemetry frame in a generated log is meant to decode to.
struct GeneratedTelemetryFrame {
  TelemetryFrameBuilder::Bytes bytes{};
  std::string receiveTime;  // the latest timestamp record before it, "" if none
  std::uint32_t obcTime = 0;
  std::uint32_t uptime = 0;
  double batteryVolts = 0;     // the reading before rounding to a raw count
  double boardTemperature = 0;
};

struct LogGeneratorStats {
  std::uint64_t bytes = 0;
  std::uint64_t telemetryFrames = 0;
  std::uint64_t timestampRecords = 0;
  std::uint64_t otherFrames = 0;  // beacons and wrong-length frames
  std::uint64_t emptyPieces = 0;  // extra C0 bytes
  std::uint64_t escapedBytes = 0;  // C0 and DB bytes written as pairs
};

// Produces a log one packet at a time, so any size can be streamed.
class KissLogGenerator {
 public:
  explicit KissLogGenerator(const LogGeneratorOptions& options);
  ~KissLogGenerator();
  KissLogGenerator(const KissLogGenerator&) = delete;
  KissLogGenerator& operator=(const KissLogGenerator&) = delete;

  // Appends the next telemetry frame, its timestamp record when one is due
  // and, with noise, any clutter heard after it; the first call also writes
  // the opening C0. False once all telemetry frames are written, and then
  // nothing is appended.
  bool AppendNext(std::vector<std::uint8_t>& out);
  bool Done() const;

  // The telemetry frame appended last, when the last call appended one.
  const GeneratedTelemetryFrame* LastTelemetryFrame() const;
  const LogGeneratorStats& Stats() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A whole log in memory. `telemetry`, when given, receives every telemetry
// frame in log order.
std::vector<std::uint8_t> GenerateKissLog(const LogGeneratorOptions& options,
                                          std::vector<GeneratedTelemetryFrame>* telemetry = nullptr,
                                          LogGeneratorStats* stats = nullptr);

// The same log handed to `sink` in chunks of about `chunkSize` bytes, so a
// log of gigabytes needs no more memory than one chunk.
LogGeneratorStats StreamKissLog(const LogGeneratorOptions& options,
                                const std::function<void(std::span<const std::uint8_t>)>& sink,
                                std::size_t chunkSize = 1 << 16);
// Streams into a file; false when a write fails (errno tells why).
bool WriteKissLog(const LogGeneratorOptions& options, std::FILE* out, LogGeneratorStats* stats = nullptr);

}  // namespace tavin1
