#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "ingest/kiss_log_reader.h"

namespace tavin1 {

// How one log was read: the reader's report, which the session's LoadReport
// and the batch tool's summary build on.
struct LogFileResult {
  std::string path;   // as given; empty for a descriptor or bytes in memory
  bool readable = true;
  std::string error;  // why the log could not be read, when !readable
  std::uint64_t bytesRead = 0;
  KissCounts counts;
  bool stopped = false;  // the caller ended the read before the end of the file
};

// Which files StreamKissLogFile reads.
enum class LogFileKinds {
  Any,          // also pipes and devices (a batch run fed from a pipe)
  RegularOnly,  // a FIFO, a device, a socket or a directory is refused unopened
};

// One log into the reader, read in fixed chunks so memory stays flat however
// large the log. A log that cannot be read yields no frames; its reason is
// returned, nothing is printed.
// `progress` (may be empty) is called after each chunk with the bytes so far.
// With RegularOnly the kind of file is checked before it is opened (so a
// FIFO cannot block) and again on the open file.
LogFileResult StreamKissLogFile(const std::string& path, KissLogReader& reader, KissFrameHandler& handler,
                                const std::function<void(std::uint64_t)>& progress = {},
                                LogFileKinds kinds = LogFileKinds::Any);

// Why a file of this mode is not read as a log with RegularOnly; empty for
// a regular file.
std::string NotARegularFileReason(unsigned mode);

// The same for a descriptor already open (standard input, a pipe); each read
// is fed as soon as it returns, so frames come out as they arrive. The
// descriptor stays open.
LogFileResult StreamKissLogDescriptor(int fd, KissLogReader& reader, KissFrameHandler& handler,
                                      const std::function<void(std::uint64_t)>& progress = {});

// A log file read as StreamKissLogFile reads it, asking `keepReading` after
// each chunk, with the bytes so far, whether to go on; false ends the log
// there, as if the file ended. The result then says `stopped`.
LogFileResult ReadKissLogFileInBlocks(const std::string& path, KissLogReader& reader, KissFrameHandler& handler,
                                      const std::function<bool(std::uint64_t)>& keepReading,
                                      LogFileKinds kinds = LogFileKinds::Any);

// An in-memory log through the same path as a file.
LogFileResult ReadKissLogBytes(std::span<const std::uint8_t> bytes, KissLogReader& reader,
                               KissFrameHandler& handler);

}  // namespace tavin1
