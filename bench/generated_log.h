#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "tools/log_generator.h"

namespace tavin1 {

// A folder of its own in the temp folder for one benchmark run, removed at
// the end, holding a generated log of `frames` telemetry frames.
class GeneratedLogFolder {
 public:
  GeneratedLogFolder(std::string_view name, std::uint64_t frames) {
    folder_ = std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    log_ = Path("bench.kss");
    LogGeneratorOptions options;
    options.telemetryFrames = frames;
    std::FILE* out = std::fopen(log_.c_str(), "wb");
    if (out == nullptr || !WriteKissLog(options, out) || std::fclose(out) != 0) {
      std::fprintf(stderr, "cannot write %s\n", log_.c_str());
      std::exit(1);
    }
    logBytes_ = std::filesystem::file_size(log_);
  }
  ~GeneratedLogFolder() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  GeneratedLogFolder(const GeneratedLogFolder&) = delete;
  GeneratedLogFolder& operator=(const GeneratedLogFolder&) = delete;

  std::string Path(std::string_view file) const { return (folder_ / file).string(); }
  const std::string& Log() const { return log_; }
  std::uint64_t LogBytes() const { return logBytes_; }

 private:
  std::filesystem::path folder_;
  std::string log_;
  std::uint64_t logBytes_ = 0;
};

}  // namespace tavin1
