#include "export/write_guard.h"

#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <system_error>

#include "export/path_parts.h"

namespace tavin1 {

namespace {

// Links in /proc (/dev/stdout ends in /proc/self/fd/1) name open files, not
// paths: what they point at may be a pipe or a file deleted long ago.
bool IsInProc(const std::string& link) {
  struct statfs info {};
  const std::string folder = FolderPart(link);
  return ::statfs(folder.empty() ? "." : folder.c_str(), &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
}

// The kernel's rule for links in shared folders such as /tmp (sticky and
// writable by all): only links owned by the user or by the folder's owner are
// followed, so no one else can plant a link that sends the file elsewhere.
// Links are followed here by hand, so the rule is applied here too.
bool MayFollow(const std::string& link, const struct stat& linkInfo) {
  struct stat folder {};
  const std::string name = FolderPart(link);
  if (::stat(name.empty() ? "." : name.c_str(), &folder) != 0) return false;
  if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
  return linkInfo.st_uid == ::geteuid() || linkInfo.st_uid == folder.st_uid;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

int ResolveWriteTarget(const std::string& path, WriteTarget& target) {
  std::string at = path;
  for (int hops = 0;; ++hops) {
    struct stat info {};
    if (::lstat(at.c_str(), &info) != 0) {
      if (errno != ENOENT) return errno;
      target = WriteTarget{at, false, false, {}};
      return 0;
    }
    if (S_ISLNK(info.st_mode)) {
      if (hops >= 40) return ELOOP;
      if (!MayFollow(at, info)) return EACCES;
      if (IsInProc(at)) {
        if (::stat(at.c_str(), &info) != 0) return errno;
        target = WriteTarget{at, true, true, info};
        return 0;
      }
      char buffer[PATH_MAX];
      const ssize_t length = ::readlink(at.c_str(), buffer, sizeof buffer);
      if (length < 0) return errno;
      if (static_cast<std::size_t>(length) >= sizeof buffer) return ENAMETOOLONG;
      const std::string next(buffer, static_cast<std::size_t>(length));
      at = next.starts_with('/') ? next : FolderPart(at) + next;
      continue;
    }
    target = WriteTarget{at, true, !S_ISREG(info.st_mode), info};
    return 0;
  }
}

std::string WriteGuard::Refusal::Text() const {
  if (error.empty()) return std::string(reason);
  if (kept.empty()) return error;
  return "it cannot be checked against " + kept + ": " + error;
}

WriteGuard& WriteGuard::Keep(std::string path, std::string_view reason) {
  if (!path.empty()) kept_.push_back({std::move(path), -1, reason});
  return *this;
}

WriteGuard& WriteGuard::KeepOpenFile(int fd, std::string name, std::string_view reason) {
  kept_.push_back({std::move(name), fd, reason});
  return *this;
}

std::optional<WriteGuard::Refusal> WriteGuard::Check(const std::string& target, const WriteTarget& resolved) const {
  for (const Kept& kept : kept_) {
    if (kept.fd < 0 && kept.path == target) return Refusal{kept.path, kept.reason, {}};
  }
  // A file that is not there yet is none of the logs.
  if (!resolved.exists) return std::nullopt;
  // A folder is left to the open, which names it.
  if (regularFilesOnly_ && resolved.inPlace && !S_ISDIR(resolved.info.st_mode)) {
    return Refusal{{}, kNotRegularFileReason, {}};
  }
  for (const Kept& kept : kept_) {
    struct stat info {};
    if (kept.fd >= 0) {
      // Only a regular file can be written over.
      if (::fstat(kept.fd, &info) != 0 || !S_ISREG(info.st_mode)) continue;
    } else if (::stat(kept.path.c_str(), &info) != 0) {
      // A log that is gone can be written over by none; any other error
      // leaves the question open, and an open question is a "no".
      if (errno == ENOENT || errno == ENOTDIR) continue;
      return Refusal{kept.path, kept.reason, ErrorReason(errno)};
    }
    if (SameFile(info, resolved.info)) return Refusal{kept.path, kept.reason, {}};
  }
  return std::nullopt;
}

std::optional<WriteGuard::Refusal> WriteGuard::Check(const std::string& target) const {
  WriteTarget resolved;
  if (const int error = ResolveWriteTarget(target, resolved); error != 0) {
    return Refusal{{}, {}, ErrorReason(error)};
  }
  return Check(target, resolved);
}

WriteGuard SelectionGuard(std::string_view currentInputFile, std::span<const std::string> selection) {
  WriteGuard guard;
  guard.RegularFilesOnly();
  guard.Keep(std::string(currentInputFile), kWouldReplaceLogReason);
  for (const std::string& log : selection) guard.Keep(log, kWouldReplaceSelectedLogReason);
  return guard;
}

}  // namespace tavin1
