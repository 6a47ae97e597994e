/*
 * Reads a KISS log from a path, an open descriptor or memory into a KissLogReader, which hands
 * frames to a KissFrameHandler. Each entry point calls BeginLog, feeds the bytes, calls EndLog and
 * then copies Counts into the result, even when the file cannot be opened. Files are read in fixed
 * chunks by ReadKissLogFileInBlocks; StreamKissLogFile reaches it by turning a progress callback
 * into a check that always goes on.
 */
#include "ingest/kiss_log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavin1 {

namespace {

// 1 MiB (1,048,576 bytes): one buffer of this size is allocated for each read of a log, so memory
// does not grow with the log.
constexpr std::size_t kChunkSize = std::size_t{1} << 20;

// Closes the descriptor on every path out.
class OpenFile {
 public:
  // fd_ is -1 when the open fails, and errno is left for OpenForReading to report.
  explicit OpenFile(const std::string& path, int extraFlags = 0)
      : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | extraFlags)) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Opens a log for reading; a directory opens on Linux but is no log.
bool OpenForReading(OpenFile& file, struct stat& info, std::string& error) {
  // errno still holds the open's failure, since nothing runs between the constructor and this
  // call.
  if (file.fd() < 0) {
    error = std::strerror(errno);
    return false;
  }
  if (::fstat(file.fd(), &info) != 0) {
    error = std::strerror(errno);
    return false;
  }
  // This is reached in both kinds; with Any it is the only kind refused, so a FIFO or a device is
  // read.
  if (S_ISDIR(info.st_mode)) {
    error = std::strerror(EISDIR);
    return false;
  }
  return true;
}

// read() that retries on interruption; returns bytes read, 0 at the end, -1 on error.
ssize_t ReadSome(int fd, std::uint8_t* into, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, into, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// The kind check before opening: the path must name a regular file now.
bool IsRegularBeforeOpening(const std::string& path, std::string& error) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    error = std::strerror(errno);
    return false;
  }
  error = NotARegularFileReason(info.st_mode);
  return error.empty();
}

}  // namespace

std::string NotARegularFileReason(unsigned mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISDIR(mode)) return std::strerror(EISDIR);
  if (S_ISFIFO(mode)) return "Is a named pipe, not a log file";
  if (S_ISCHR(mode)) return "Is a character device, not a log file";
  if (S_ISBLK(mode)) return "Is a block device, not a log file";
  if (S_ISSOCK(mode)) return "Is a socket, not a log file";
  return "Is not a regular file";
}

LogFileResult ReadKissLogBytes(std::span<const std::uint8_t> bytes, KissLogReader& reader, KissFrameHandler& handler) {
  LogFileResult result;
  // The whole span goes in as one Feed; bytesRead is its size even when no frame comes out.
  reader.BeginLog();
  reader.Feed(bytes, handler);
  reader.EndLog();
  result.bytesRead = bytes.size();
  result.counts = reader.Counts();
  return result;
}

namespace {

void StreamChunks(int fd, KissLogReader& reader, KissFrameHandler& handler,
                  const std::function<bool(std::uint64_t)>& keepReading, LogFileResult& result) {
  std::vector<std::uint8_t> chunk(kChunkSize);
  for (;;) {
    const ssize_t n = ReadSome(fd, chunk.data(), chunk.size());
    if (n < 0) {
      // Bytes fed before the failing read stay fed, and the caller still runs EndLog.
      result.readable = false;
      result.error = std::strerror(errno);
      break;
    }
    if (n == 0) break;
    reader.Feed(std::span(chunk.data(), static_cast<std::size_t>(n)), handler);
    result.bytesRead += static_cast<std::uint64_t>(n);
    // An empty keepReading, which is also what AlwaysOn gives for an empty progress, never stops
    // the read; a false answer comes only after the chunk has been fed and counted.
    if (keepReading && !keepReading(result.bytesRead)) {
      result.stopped = true;
      break;
    }
  }
}

// Progress as a keep-reading check that always goes on.
std::function<bool(std::uint64_t)> AlwaysOn(const std::function<void(std::uint64_t)>& progress) {
  if (!progress) return {};
  // Captures `progress` by reference, so the returned check is valid only during the call that
  // made it, which is how both callers use it.
  return [&progress](std::uint64_t bytesRead) {
    progress(bytesRead);
    return true;
  };
}

}  // namespace

LogFileResult StreamKissLogFile(const std::string& path, KissLogReader& reader, KissFrameHandler& handler,
                                const std::function<void(std::uint64_t)>& progress, LogFileKinds kinds) {
  return ReadKissLogFileInBlocks(path, reader, handler, AlwaysOn(progress), kinds);
}

LogFileResult ReadKissLogFileInBlocks(const std::string& path, KissLogReader& reader, KissFrameHandler& handler,
                                      const std::function<bool(std::uint64_t)>& keepReading, LogFileKinds kinds) {
  LogFileResult result;
  result.path = path;
  reader.BeginLog();
  const bool regularOnly = kinds == LogFileKinds::RegularOnly;
  // The file is refused unopened; EndLog still closes the log begun above before Counts is read.
  if (regularOnly && !IsRegularBeforeOpening(path, result.error)) {
    reader.EndLog();
    result.readable = false;
    result.counts = reader.Counts();
    return result;
  }
  // O_NONBLOCK: should a FIFO take the file's place after the check, the
  // open still returns at once; for a regular file it changes nothing.
  OpenFile file(path, regularOnly ? O_NONBLOCK : 0);
  struct stat info {};
  bool opened = OpenForReading(file, info, result.error);
  // The kind is checked again on the descriptor, since the file may have changed after the stat.
  if (opened && regularOnly) {
    result.error = NotARegularFileReason(info.st_mode);
    opened = result.error.empty();
  }
  if (opened) {
    StreamChunks(file.fd(), reader, handler, keepReading, result);
  } else {
    result.readable = false;
  }
  reader.EndLog();
  result.counts = reader.Counts();
  return result;
}

LogFileResult StreamKissLogDescriptor(int fd, KissLogReader& reader, KissFrameHandler& handler,
                                      const std::function<void(std::uint64_t)>& progress) {
  // path stays empty, and the descriptor is neither opened nor closed here.
  LogFileResult result;
  reader.BeginLog();
  StreamChunks(fd, reader, handler, AlwaysOn(progress), result);
  reader.EndLog();
  result.counts = reader.Counts();
  return result;
}

}  // namespace tavin1
