#include "export/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

namespace tavin1 {

namespace {

std::string Reason(int errorNumber) { return std::system_category().message(errorNumber); }

// ".<name>.<pid>-<n>.tmp" beside the target: hidden, and never a name that an
// export itself would pick.
std::string TempPathFor(const std::string& path, unsigned attempt) {
  static std::atomic<unsigned> counter{0};
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.size() > 200) name.resize(200);  // leave room under the 255-byte name limit
  return folder + "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++ + attempt) +
         ".tmp";
}

}  // namespace

AtomicFile::~AtomicFile() { Discard(); }

bool AtomicFile::Fail(int errorNumber) {
  if (error_.empty()) error_ = Reason(errorNumber);
  Discard();
  return false;
}

bool AtomicFile::Open(const std::string& path) {
  Discard();
  path_ = path;
  error_.clear();
  written_ = 0;
  writebackStarted_ = 0;

  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    return fd_ >= 0 || Fail(errno);
  }

  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::string temp = TempPathFor(path, attempt);
    fd_ = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      tempPath_ = std::move(temp);
      return true;
    }
    if (errno != EEXIST) return Fail(errno);
  }
  return Fail(EEXIST);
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

bool AtomicFile::Commit(bool sync) {
  if (fd_ < 0) return Fail(EBADF);
  if (sync && ::fsync(fd_) != 0 && errno != EINVAL) return Fail(errno);
  const int fd = fd_;
  fd_ = -1;
  // A full disk on a network or delayed-allocation file system may show only here.
  if (::close(fd) != 0 && errno != EINTR) return Fail(errno);
  if (!tempPath_.empty()) {
    if (::rename(tempPath_.c_str(), path_.c_str()) != 0) return Fail(errno);
    tempPath_.clear();
  }
  return true;
}

void AtomicFile::Discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!tempPath_.empty()) {
    ::unlink(tempPath_.c_str());
    tempPath_.clear();
  }
}

std::string WriteFileAtomically(const std::string& path, std::string_view content, bool sync) {
  AtomicFile file;
  if (file.Open(path) && file.Write(content) && file.Commit(sync)) return {};
  return file.Error();
}

}  // namespace tavin1
