#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tavin1 {

using SystemTime = std::chrono::system_clock::time_point;

// "YYYY-MM-DD HH:MM:SS" in UTC: the receive time of a timestamp record.
std::string KissReceiveTimeText(SystemTime time);
// "tavin1-YYYYMMDD-HHMMSS.kss" for a recording started at `start` (UTC).
std::string RecordingFileName(SystemTime start);

// Appends `frame` between two 0xC0 with the standard escapes: C0 becomes
// DB DC and DB becomes DB DD; every other byte as it is.
void AppendFramedKissFrame(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> frame);

// What the recorder writes for one received frame: a timestamp record
// (command byte 9 and the 19 characters of `received`), then the frame.
std::vector<std::uint8_t> RecordedFrameBytes(std::span<const std::uint8_t> frame, SystemTime received);

// Writes a pass into a new KISS log, one write(2) per received frame. A
// kill or crash of the program loses nothing written: the bytes are in the
// kernel once Record returns. They reach the disk when the recording is
// closed (fdatasync) or when the kernel writes them back; syncing every
// frame would stall the window on slow media for little gain.
//
// A failed write ends the recording: the file is cut back to the last
// complete record, so it stays a clean log, and nothing more is written.
//
// So does a log that is no longer where the recording is: deleted (its
// folder too), moved, or replaced by another file under its name. Each write
// is followed by a look at the log, and so is the close: a frame that went
// into a file no one will find was not recorded.
class KissRecorder {
 public:
  KissRecorder() = default;
  ~KissRecorder();
  KissRecorder(const KissRecorder&) = delete;
  KissRecorder& operator=(const KissRecorder&) = delete;

  // Creates `folder`/tavin1-....kss (never an existing file: a second
  // recording in the same second gets "-2", "-3" ... before ".kss").
  bool Start(const std::string& folder, SystemTime start);
  // Appends the frame's records. False when they could not be written, or the
  // log is gone; Error() says why and the recording has stopped.
  bool Record(std::span<const std::uint8_t> frame, SystemTime received);
  // The same for records already built by RecordedFrameBytes.
  bool WriteRecords(std::span<const std::uint8_t> records);
  // Flushes to the disk and closes. False when the flush failed or the log
  // is gone.
  bool Stop();

  bool Recording() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }
  const std::string& Error() const { return error_; }
  // The recording stopped because the log is no longer at Path().
  bool LogLost() const { return logLost_; }
  std::uint64_t FramesRecorded() const { return frames_; }
  std::uint64_t BytesRecorded() const { return bytes_; }

 private:
  void Fail(std::string reason);
  // Why the log is not at Path() any more, or empty.
  std::string LostReason() const;

  int fd_ = -1;
  std::string path_;
  std::string error_;
  bool logLost_ = false;
  std::uint64_t frames_ = 0;
  std::uint64_t bytes_ = 0;
};

}  // namespace tavin1
