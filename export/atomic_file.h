#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavin1 {

// Replaces a file in one step: the bytes go to a new file beside the target
// (same folder, so the same file system) and that file is renamed over the
// target only once every byte has been written and closed. A failed or
// interrupted write leaves the old target as it was and removes the new file.
//
// A target that exists and is not a regular file (/dev/null, /dev/full, a
// pipe) cannot be replaced and is written in place instead.
class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();  // discards what was not committed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Each returns false on failure, with the reason in Error(); after a failure
  // the new file is gone and later calls fail too.
  bool Open(const std::string& path);
  bool Write(std::string_view bytes);
  // `sync` flushes the data to the disk before the rename.
  bool Commit(bool sync = false);
  // Starts putting the bytes written since the last call on the disk without
  // waiting for it, so a long write leaves Commit(true) little to wait for.
  // Only a hint: nothing fails when the file system cannot.
  void StartWriteback();
  void Discard();

  const std::string& Error() const { return error_; }
  const std::string& Path() const { return path_; }
  // The temporary file while it exists, else empty; for a signal handler that
  // must remove it.
  const std::string& TempPath() const { return tempPath_; }

 private:
  bool Fail(int errorNumber);

  std::string path_;
  std::string tempPath_;
  std::string error_;
  int fd_ = -1;
  std::uint64_t written_ = 0;
  std::uint64_t writebackStarted_ = 0;
};

// The whole content in one go; returns the empty text on success, else the
// reason ("No space left on device").
std::string WriteFileAtomically(const std::string& path, std::string_view content, bool sync = false);

}  // namespace tavin1
