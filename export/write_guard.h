#pragma once

#include <sys/stat.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavin1 {

inline constexpr std::string_view kWouldReplaceLogReason = "it would replace the loaded log";
inline constexpr std::string_view kWouldReplaceSelectedLogReason = "it would replace a log of the selection";
inline constexpr std::string_view kNotRegularFileReason = "it is not a regular file";

// A file to be written, as every writer of the program reaches it: the links
// of its last part followed one by one (so a link to a missing file names the
// file to create), a link in a shared sticky folder such as /tmp only when it
// is the user's or the folder owner's, and a link under /proc (/dev/stdin,
// /dev/stdout) taken for the open file it stands for.
struct WriteTarget {
  std::string path;      // the file written: links followed
  bool exists = false;
  bool inPlace = false;  // not a regular file, or an open file under /proc: written in place
  struct stat info {};   // when it exists
};

// 0, or the error number when the target cannot be reached.
int ResolveWriteTarget(const std::string& path, WriteTarget& target);

// The one rule every writer keeps: never write over a log being read (the
// logs of the selection, the log loaded last, the logs of a batch run) nor
// over the file standard input reads. Files are told apart by device and
// inode of what is there when the check is made, so a link, a hard link, ".."
// or another spelling of a name is caught. When the check cannot be made (a
// log that cannot be looked at for another reason than being gone, a name too
// long for the system) the answer is a refusal, never "not the same".
class WriteGuard {
 public:
  struct Refusal {
    std::string kept;         // the log as it was named; empty when the target cannot be reached
    std::string_view reason;  // why it is kept, e.g. kWouldReplaceLogReason
    std::string error;        // set when the check could not be made: the system's reason

    // "it would replace the loaded log", "it cannot be checked against
    // <log>: <error>", or the error alone when the target cannot be reached.
    std::string Text() const;
  };

  // `path` may not be written over; a refusal gives `reason`.
  WriteGuard& Keep(std::string path, std::string_view reason);
  // The regular file open on `fd` (standard input read as a log) may not be
  // written over; `name` is how messages call it. A pipe or a terminal is
  // not kept: nothing can write over it.
  WriteGuard& KeepOpenFile(int fd, std::string name, std::string_view reason);
  // Refuses a target that exists and is neither a regular file nor a folder
  // (a FIFO, a device, an open file under /proc): opening one for writing
  // can wait for a reader for ever, which a window must not.
  WriteGuard& RegularFilesOnly() {
    regularFilesOnly_ = true;
    return *this;
  }

  // Why `target` (as given, and as resolved) may not be written; nothing when
  // it may.
  std::optional<Refusal> Check(const std::string& target, const WriteTarget& resolved) const;
  // The same for a file another program is to write, resolved here.
  std::optional<Refusal> Check(const std::string& target) const;

 private:
  struct Kept {
    std::string path;
    int fd = -1;
    std::string_view reason;
  };
  std::vector<Kept> kept_;
  bool regularFilesOnly_ = false;
};

// The window's files to keep: the log loaded last ("it would replace the
// loaded log"), then every log of the selection ("it would replace a log of
// the selection"); regular files only.
WriteGuard SelectionGuard(std::string_view currentInputFile, std::span<const std::string> selection);

}  // namespace tavin1
