/*
 * Builds the bytes of a recorded KISS log and writes them to a new file. RecordedFrameBytes frames
 * a timestamp record (command 9 and the UTC text) and then the frame, both escaped.
 * KissRecorder::Start creates the file, WriteRecords appends whole records and checks through
 * LostReason that the file open is still the one at path_, and Stop syncs, checks again and
 * closes.
 */
#include "ingest/kiss_recorder.h"

#include "ingest/kiss_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace tavin1 {

namespace {

using namespace kiss;
constexpr std::uint8_t kTimestampCommand = 9;

std::tm UtcParts(SystemTime time) {
  const std::time_t seconds =
      std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(time));
  std::tm parts{};
  ::gmtime_r(&seconds, &parts);
  return parts;
}

std::string Format(SystemTime time, const char* pattern) {
  const std::tm parts = UtcParts(time);
  char text[64];
  // strftime gives 0, and so an empty string, when the text does not fit the 64 bytes; the two
  // patterns here need 19 and 26 characters.
  const std::size_t length = std::strftime(text, sizeof text, pattern, &parts);
  return std::string(text, length);
}

}  // namespace

std::string KissReceiveTimeText(SystemTime time) { return Format(time, "%Y-%m-%d %H:%M:%S"); }

std::string RecordingFileName(SystemTime start) { return Format(start, "tavin1-%Y%m%d-%H%M%S.kss"); }

void AppendFramedKissFrame(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> frame) {
  out.push_back(kFend);
  for (const std::uint8_t byte : frame) {
    if (byte == kFend) {
      out.push_back(kFesc);
      out.push_back(kTfend);
    } else if (byte == kFesc) {
      out.push_back(kFesc);
      out.push_back(kTfesc);
    } else {
      out.push_back(byte);
    }
  }
  out.push_back(kFend);
}

std::vector<std::uint8_t> RecordedFrameBytes(std::span<const std::uint8_t> frame, SystemTime received) {
  std::vector<std::uint8_t> out;
  // Room for every frame byte escaped to two, plus the 20-byte timestamp record and four 0xC0.
  out.reserve(2 * frame.size() + 26);
  const std::string time = KissReceiveTimeText(received);
  std::vector<std::uint8_t> record{kTimestampCommand};
  record.insert(record.end(), time.begin(), time.end());
  AppendFramedKissFrame(out, record);
  AppendFramedKissFrame(out, frame);
  return out;
}

KissRecorder::~KissRecorder() { Stop(); }

bool KissRecorder::Start(const std::string& folder, SystemTime start) {
  Stop();
  error_.clear();
  logLost_ = false;
  frames_ = 0;
  bytes_ = 0;
  std::string base = folder;
  if (!base.empty() && base.back() != '/') base += '/';
  const std::string name = RecordingFileName(start);
  const std::string stem = name.substr(0, name.size() - 4);
  for (int attempt = 1; attempt < 1000; ++attempt) {
    path_ = base + (attempt == 1 ? name : stem + "-" + std::to_string(attempt) + ".kss");
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
    if (fd_ >= 0) return true;
    // Only a name already taken moves on to the next number; any other error, or 999 names all
    // taken, leaves errno for the message.
    if (errno != EEXIST) break;
  }
  error_ = std::strerror(errno);
  return false;
}

// Cuts the file back to bytes_, which counts only records written and checked whole, so the bytes
// of the record that failed go; the descriptor is closed either way.
void KissRecorder::Fail(std::string reason) {
  error_ = std::move(reason);
  // Readers drop a record cut short (its frame lacks the closing 0xC0),
  // but the log is cleaner without it. Should the cut fail, that still holds.
  [[maybe_unused]] const int cut = ::ftruncate(fd_, static_cast<off_t>(bytes_));
  ::close(fd_);
  fd_ = -1;
}

std::string KissRecorder::LostReason() const {
  struct stat open {};
  struct stat named {};
  if (::fstat(fd_, &open) != 0) return std::strerror(errno);
  if (::stat(path_.c_str(), &named) == 0) {
    // The same device and inode means the file under the path is still the one being written.
    if (named.st_dev == open.st_dev && named.st_ino == open.st_ino) return {};
    return "another file has taken the log's place";
  }
  // A folder the user may no longer search says nothing of the log, which
  // the open file still writes: the recording goes on.
  if (errno != ENOENT && errno != ENOTDIR) return {};
  // A link count of 0 means no name is left, as when the log or its folder was removed; above 0 it
  // lives on under another name.
  return open.st_nlink == 0 ? "the log has been deleted" : "the log has been moved";
}

bool KissRecorder::Record(std::span<const std::uint8_t> frame, SystemTime received) {
  return WriteRecords(RecordedFrameBytes(frame, received));
}

bool KissRecorder::WriteRecords(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(std::strerror(errno));
      return false;
    }
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    done += static_cast<std::size_t>(n);
  }
  if (std::string lost = LostReason(); !lost.empty()) {
    logLost_ = true;
    Fail(std::move(lost));
    return false;
  }
  // Counted only after the check, so a record that went into a lost log is cut off by Fail with
  // the rest.
  bytes_ += bytes.size();
  ++frames_;
  return true;
}

bool KissRecorder::Stop() {
  if (fd_ < 0) return error_.empty();
  bool ok = true;
  // EINVAL means the descriptor cannot be synced, which is no failure of the recording.
  if (::fdatasync(fd_) != 0 && errno != EINVAL) {
    error_ = std::strerror(errno);
    ok = false;
  }
  if (std::string lost = LostReason(); ok && !lost.empty()) {
    logLost_ = true;
    error_ = std::move(lost);
    ok = false;
  }
  // A close error is reported only when nothing failed before it.
  if (::close(fd_) != 0 && ok) {
    error_ = std::strerror(errno);
    ok = false;
  }
  fd_ = -1;
  return ok;
}

}  // namespace tavin1
