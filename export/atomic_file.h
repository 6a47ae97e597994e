#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "process/temp_file_cleanup.h"

namespace tavin1 {

// Replaces a file in one step: the bytes go to a new, unnamed file in the
// target's folder (so the same file system), which is linked into place only
// once every byte has been written. A failed or interrupted write leaves the
// old target as it was; a killed process leaves nothing behind. Where the
// file system cannot make unnamed files, a hidden named one is used instead
// and removed on failure, and on a fatal signal in a program that installed
// InstallTempFileCleanup; only SIGKILL (or a crash) can leave it behind.
// With `sync`, the folder is synced after the rename too, so the new name
// survives a power cut as well as the new bytes.
//
// A symbolic link is followed to the file it names, which is then replaced
// (a link to a missing file creates that file); the link stays a link. A
// replaced file keeps its mode, and its owner and group where the process may
// set them. A file the user may not write (no permission, or no write bit set
// for anyone) is refused with "Permission denied", as a plain write would be.
//
// A target that exists and is not a regular file (/dev/null, /dev/full, a
// pipe, a FIFO), or that is reached through a link under /proc such as
// /dev/stdout, cannot be replaced and is written in place instead.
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
  // `sync` flushes the data to the disk before the file is put in place.
  bool Commit(bool sync = false);
  // Starts putting the bytes written since the last call on the disk without
  // waiting for it, so a long write leaves Commit(true) little to wait for.
  // Only a hint: nothing fails when the file system cannot.
  void StartWriteback();
  void Discard();

  const std::string& Error() const { return error_; }
  const std::string& Path() const { return path_; }
  // True when the target is written in place: what was written stays even
  // when the file is discarded.
  bool InPlace() const { return inPlace_; }
  // The named temporary file while it exists, else empty. Unnamed files
  // need no care on a signal.
  const std::string& TempPath() const { return tempPath_; }

 private:
  bool Fail(int errorNumber);
  bool CreateTemporary(const std::string& folder, bool replacing);
  bool KeepOwnerAndMode();
  int LinkAs(const std::string& name) const;
  void SetTempPath(std::string path);
  void ClearTempPath();
  bool SyncFolder();

  std::string path_;    // as given
  std::string target_;  // the file replaced: links followed
  std::string tempPath_;
  TempFileRegistration tempListed_;
  std::string error_;
  int fd_ = -1;
  bool inPlace_ = false;
  bool unnamed_ = false;
  bool targetExisted_ = false;
  mode_t targetMode_ = 0;
  uid_t targetOwner_ = 0;
  gid_t targetGroup_ = 0;
  std::uint64_t written_ = 0;
  std::uint64_t writebackStarted_ = 0;
};

// The whole content in one go; returns the empty text on success, else the
// reason ("No space left on device").
std::string WriteFileAtomically(const std::string& path, std::string_view content, bool sync = false);

}  // namespace tavin1
