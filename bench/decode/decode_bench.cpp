// Telemetry frames decoded per second from an in-memory log. The target is
// two million frames a second on one core, date and uptime texts included.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "ingest/kiss_log_file.h"
#include "ingest/kiss_log_reader.h"
#include "telemetry/frame_decoder.h"
#include "telemetry/telemetry_session.h"
#include "telemetry/time_conversions.h"
#include "tools/log_generator.h"

namespace tavin1 {
namespace {

// Logs are made once per shape and shared by all runs.
const std::vector<std::uint8_t>& Log(std::uint64_t frames, bool noise) {
  static std::map<std::pair<std::uint64_t, bool>, std::vector<std::uint8_t>> logs;
  auto& log = logs[{frames, noise}];
  if (log.empty()) {
    LogGeneratorOptions options;
    options.telemetryFrames = frames;
    options.noise = noise;
    log = GenerateKissLog(options);
  }
  return log;
}

const PatternDateTimeFormatter& Formatter() {
  static const PatternDateTimeFormatter formatter("yyyy-MM-dd HH:mm:ss");
  return formatter;
}

// What a streaming decode does: every frame into one scratch record.
class ScratchDecoder final : public KissFrameHandler {
 public:
  void OnTelemetryFrame(const KissLogReader& reader) override {
    DecodeTelemetryFrame(reader.Frame(), reader.CurrentReceiveTime(), Formatter(), record);
  }
  TelemetryRecord record;
};

class FrameCounter final : public KissFrameHandler {
 public:
  void OnTelemetryFrame(const KissLogReader& reader) override { frames += reader.FrameLength(); }
  std::uint64_t frames = 0;
};

void ReportRate(benchmark::State& state, std::uint64_t framesPerRun, std::size_t bytesPerRun) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * framesPerRun));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytesPerRun));
}

// range(0): telemetry frames in the log; range(1): 1 builds the frame hex
// texts (what the session does for the upload list), 0 leaves them out.
void BM_StreamDecode(benchmark::State& state) {
  const auto frames = static_cast<std::uint64_t>(state.range(0));
  const std::vector<std::uint8_t>& log = Log(frames, true);
  KissLogReader reader(state.range(1) != 0);
  ScratchDecoder decoder;
  for (auto _ : state) {
    const LogFileResult result = ReadKissLogBytes(log, reader, decoder);
    benchmark::DoNotOptimize(result.counts.telemetryFrames);
    benchmark::DoNotOptimize(decoder.record.channels[32]);
  }
  if (reader.Counts().telemetryFrames != frames) state.SkipWithError("frames lost");
  ReportRate(state, frames, log.size());
}
BENCHMARK(BM_StreamDecode)->ArgNames({"frames", "hex"})->Args({10000, 0})->Args({10000, 1});

// The session the window uses: 1000 frames into the store, texts and upload
// list included.
void BM_SessionLoad(benchmark::State& state) {
  const std::vector<std::uint8_t>& log = Log(1000, true);
  TelemetrySession session(Formatter());
  for (auto _ : state) {
    session.ResetRecords();
    const LoadReport report = session.LoadKissBytes(log);
    benchmark::DoNotOptimize(report.stored);
  }
  if (session.Store().RecordCount() != 1000) state.SkipWithError("frames lost");
  ReportRate(state, 1000, log.size());
}
BENCHMARK(BM_SessionLoad);

// The two halves apart: framing and unescaping alone, then decoding alone.
void BM_ReaderOnly(benchmark::State& state) {
  const std::vector<std::uint8_t>& log = Log(10000, true);
  KissLogReader reader(false);
  FrameCounter counter;
  for (auto _ : state) {
    ReadKissLogBytes(log, reader, counter);
    benchmark::DoNotOptimize(counter.frames);
  }
  ReportRate(state, 10000, log.size());
}
BENCHMARK(BM_ReaderOnly);

void BM_DecodeOnly(benchmark::State& state) {
  const TelemetryFrameBuilder frame = NominalTelemetryFrame();
  FrameBuffer buffer;
  std::copy(frame.Array().begin(), frame.Array().end(), buffer.bytes.begin() + 1);
  TelemetryRecord record;
  for (auto _ : state) {
    DecodeTelemetryFrame(buffer, "2018-03-05 15:11:00", Formatter(), record);
    benchmark::DoNotOptimize(record.channels[67]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_DecodeOnly);

}  // namespace
}  // namespace tavin1

BENCHMARK_MAIN();
