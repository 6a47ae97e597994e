// tavin1-genlog: writes a synthetic KISS log of telemetry frames.

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "process/standard_streams.h"
#include "tools/log_generator.h"

namespace {

// Printed to standard output for --help (exit 0) and to standard error after a usage error. The
// defaults it lists are those of LogGeneratorOptions, so a change to one needs the same change to
// the other.
constexpr std::string_view kUsage =
    "Usage: tavin1-genlog [--frames N] [--seed S] [--no-noise] [--start UNIXTIME]\n"
    "                     [--timestamp-every K] [-o FILE]\n"
    "Writes a synthetic KISS log of N telemetry frames (default 300) to FILE,\n"
    "or to standard output. The same options give the same bytes.\n"
    "  --frames N           telemetry frames to write\n"
    "  --seed S             seed of the generator (default 1)\n"
    "  --no-noise           no empty pieces, beacons or wrong-length frames\n"
    "  --start UNIXTIME     receive time of the first frame (default 1520262656)\n"
    "  --timestamp-every K  a timestamp record before every K-th packet, 0 for none (default 1)\n"
    "  -o FILE              output file instead of standard output\n"
    "  --help               this text\n";

// Succeeds only when std::from_chars consumes the whole text. "12x", " 12", "+12" and the empty
// string all fail, a leading '-' fails for unsigned T, and a value out of T's range gives
// result_out_of_range and fails.
template <typename T>
bool ParseNumber(std::string_view text, T& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

// Prints the message and then the usage text to standard error. The 2 is returned straight from
// main, so usage errors exit with 2 and open or write failures with 1.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "tavin1-genlog: %s\n%.*s", message.c_str(), static_cast<int>(kUsage.size()), kUsage.data());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Before the output file is opened, which would otherwise become standard error.
  if (!tavin1::OpenClosedStandardStreams()) return 1;
  tavin1::LogGeneratorOptions options;
  std::string outputPath;

  // Options are read left to right, so a repeated option keeps its last value. --help exits at
  // once, but only if no earlier argument already failed.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
      return 0;
    }
    if (arg == "--no-noise") {
      options.noise = false;
      continue;
    }
    // Every option not handled above takes a value. When nothing follows, a word starting with '-'
    // is reported as needing a value and anything else as unknown.
    if (i + 1 >= argc) return UsageError(std::string(arg) + (arg.starts_with("-") ? " needs a value" : ": unknown argument"));
    const std::string_view value = argv[++i];
    bool ok = true;
    if (arg == "--frames") {
      ok = ParseNumber(value, options.telemetryFrames);
    } else if (arg == "--seed") {
      ok = ParseNumber(value, options.seed);
    } else if (arg == "--start") {
      // Accepts 0 to 3999999999, so 4000000000 and any negative start are rejected.
      ok = ParseNumber(value, options.startUnixTime) && options.startUnixTime >= 0 &&
           options.startUnixTime < 4'000'000'000LL;
    } else if (arg == "--timestamp-every") {
      ok = ParseNumber(value, options.timestampEvery);
    } else if (arg == "-o" || arg == "--output") {
      outputPath = value;
      // "-o ''" is rejected because an empty path is what selects standard output below.
      ok = !outputPath.empty();
    } else {
      return UsageError(std::string(arg) + ": unknown argument");
    }
    if (!ok) return UsageError("bad value for " + std::string(arg) + ": " + std::string(value));
  }

  std::FILE* out = stdout;
  if (!outputPath.empty()) {
    out = std::fopen(outputPath.c_str(), "wb");
    if (!out) {
      std::fprintf(stderr, "tavin1-genlog: %s: %s\n", outputPath.c_str(), std::strerror(errno));
      return 1;
    }
  }
  tavin1::LogGeneratorStats stats;
  bool ok = tavin1::WriteKissLog(options, out, &stats);
  // errno is taken right after the write, before fclose can change it, so the message names the
  // write's error.
  const int writeError = errno;
  // Only a file opened here is closed. A failing close, for example one that cannot flush buffered
  // bytes, counts as a write failure.
  if (out != stdout && std::fclose(out) != 0) ok = false;
  if (!ok) {
    std::fprintf(stderr, "tavin1-genlog: writing %s failed: %s\n",
                 outputPath.empty() ? "standard output" : outputPath.c_str(), std::strerror(writeError));
    return 1;
  }
  // The summary goes to standard error and only with -o, so standard output carries nothing but
  // log bytes.
  if (!outputPath.empty()) {
    std::fprintf(stderr,
                 "%s: %llu bytes, %llu telemetry frames, %llu timestamp records, %llu other frames, "
                 "%llu empty pieces, %llu escaped bytes\n",
                 outputPath.c_str(), static_cast<unsigned long long>(stats.bytes),
                 static_cast<unsigned long long>(stats.telemetryFrames),
                 static_cast<unsigned long long>(stats.timestampRecords),
                 static_cast<unsigned long long>(stats.otherFrames), static_cast<unsigned long long>(stats.emptyPieces),
                 static_cast<unsigned long long>(stats.escapedBytes));
  }
  return 0;
}
