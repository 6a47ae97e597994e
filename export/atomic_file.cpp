#include "export/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

#include "export/path_parts.h"

namespace tavin1 {

namespace {

// ".<name>.<pid>-<n>.tmp" beside the target: hidden, and never a name that an
// export itself would pick.
std::string TempPathFor(const std::string& path, unsigned attempt) {
  static std::atomic<unsigned> counter{0};
  const std::string folder = FolderPart(path);
  std::string name = path.substr(folder.size());
  if (name.size() > 200) name.resize(200);  // leave room under the 255-byte name limit
  return folder + "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++ + attempt) +
         ".tmp";
}

// Plain write permission, and for root (who may write anything) at least one
// write bit: a file nobody may write was made read-only on purpose.
int WritePermission(const WriteTarget& target) {
  if (::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) return errno;
  if ((target.info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return EACCES;
  return 0;
}

}  // namespace

AtomicFile::~AtomicFile() { Discard(); }

bool AtomicFile::Fail(int errorNumber) {
  if (error_.empty()) error_ = ErrorReason(errorNumber);
  Discard();
  return false;
}

bool AtomicFile::Open(const std::string& path, const WriteGuard* guard) {
  Discard();
  path_ = path;
  target_.clear();
  error_.clear();
  refusal_.reset();
  inPlace_ = false;
  unnamed_ = false;
  written_ = 0;
  writebackStarted_ = 0;

  WriteTarget target;
  if (const int error = ResolveWriteTarget(path, target); error != 0) return Fail(error);
  if (guard != nullptr) {
    if (std::optional<WriteGuard::Refusal> refusal = guard->Check(path, target)) {
      error_ = refusal->Text();
      refusal_ = std::move(refusal);
      return false;
    }
  }
  target_ = target.path;
  targetExisted_ = target.exists;
  if (target.inPlace) {
    inPlace_ = true;
    fd_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    return fd_ >= 0 || Fail(errno);
  }
  if (target.exists) {
    if (const int error = WritePermission(target); error != 0) return Fail(error);
    targetMode_ = target.info.st_mode & 07777;
    targetOwner_ = target.info.st_uid;
    targetGroup_ = target.info.st_gid;
  }
  const std::string folder = FolderPart(target_);
  return CreateTemporary(folder.empty() ? "." : folder, target.exists) && (!target.exists || KeepOwnerAndMode());
}

bool AtomicFile::CreateTemporary(const std::string& folder, bool replacing) {
  // Private until the owner and mode of the replaced file are set; a new
  // file gets the usual mode under the umask.
  const mode_t mode = replacing ? 0600 : 0666;
  fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd_ >= 0) {
    unnamed_ = true;
    return true;
  }
  // File systems and kernels without unnamed files answer with one of these.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return Fail(errno);

  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::string temp = TempPathFor(target_, attempt);
    fd_ = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd_ >= 0) {
      SetTempPath(std::move(temp));
      return true;
    }
    if (errno != EEXIST) return Fail(errno);
  }
  return Fail(EEXIST);
}

bool AtomicFile::KeepOwnerAndMode() {
  struct stat own {};
  if (::fstat(fd_, &own) != 0) return Fail(errno);
  if (own.st_uid != targetOwner_ || own.st_gid != targetGroup_) {
    // Only root may give a file away; a user may still pass it to a group
    // they belong to. Otherwise the new file stays the writer's.
    if (::fchown(fd_, targetOwner_, targetGroup_) != 0 && errno == EPERM) {
      if (::fchown(fd_, static_cast<uid_t>(-1), targetGroup_) != 0 && errno != EPERM) return Fail(errno);
    }
  }
  // After fchown, which clears the set-user-ID and set-group-ID bits.
  return ::fchmod(fd_, targetMode_) == 0 || Fail(errno);
}

bool AtomicFile::Write(std::string_view bytes) {
  if (fd_ < 0) return Fail(EBADF);
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
    written_ += static_cast<std::uint64_t>(written);
  }
  return true;
}

void AtomicFile::StartWriteback() {
  if (fd_ < 0 || written_ == writebackStarted_) return;
  ::sync_file_range(fd_, static_cast<off64_t>(writebackStarted_), static_cast<off64_t>(written_ - writebackStarted_),
                    SYNC_FILE_RANGE_WRITE);
  writebackStarted_ = written_;
}

int AtomicFile::LinkAs(const std::string& name) const {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return errno;
  // /proc may not be mounted; this form needs a privilege instead.
  if (::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  return errno;
}

bool AtomicFile::Commit(bool sync) {
  if (fd_ < 0) return Fail(EBADF);
  if (sync && ::fsync(fd_) != 0 && errno != EINVAL) return Fail(errno);

  if (unnamed_) {
    // Straight into place when there is nothing to replace; otherwise under a
    // temporary name first, as rename() is what replaces in one step.
    int error = targetExisted_ ? EEXIST : LinkAs(target_);
    if (error == EEXIST) {
      for (unsigned attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        std::string temp = TempPathFor(target_, attempt);
        error = LinkAs(temp);
        if (error == 0) SetTempPath(std::move(temp));
      }
      if (error != 0) return Fail(error);
      if (::rename(tempPath_.c_str(), target_.c_str()) != 0) return Fail(errno);
      ClearTempPath();
    } else if (error != 0) {
      return Fail(error);
    }
    // The file systems that make unnamed files report write errors at
    // write() or fsync(), not at close().
    ::close(fd_);
    fd_ = -1;
    return !sync || SyncFolder();
  }

  const int fd = fd_;
  fd_ = -1;
  // A full disk on a network or delayed-allocation file system may show only here.
  if (::close(fd) != 0 && errno != EINTR) return Fail(errno);
  if (!tempPath_.empty()) {
    if (::rename(tempPath_.c_str(), target_.c_str()) != 0) return Fail(errno);
    ClearTempPath();
    return !sync || SyncFolder();
  }
  return true;
}

// The rename is an entry in the folder: until the folder is on the disk, a
// power cut may bring back the old file or no file at all.
bool AtomicFile::SyncFolder() {
  const std::string folder = FolderPart(target_);
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(errno);
  // Some file systems cannot sync a folder and say so; theirs is not to keep.
  const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
  const int error = errno;
  ::close(fd);
  return synced || Fail(error);
}

void AtomicFile::SetTempPath(std::string path) {
  tempPath_ = std::move(path);
  tempListed_.Register(tempPath_);
}

void AtomicFile::ClearTempPath() {
  tempListed_.Release();
  tempPath_.clear();
}

void AtomicFile::Discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!tempPath_.empty()) {
    ::unlink(tempPath_.c_str());
    ClearTempPath();
  }
}

std::string WriteFileAtomically(const std::string& path, std::string_view content, bool sync,
                                const WriteGuard& guard) {
  AtomicFile file;
  if (file.Open(path, &guard) && file.Write(content) && file.Commit(sync)) return {};
  return file.Error();
}

}  // namespace tavin1
