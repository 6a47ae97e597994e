#pragma once

// What the command-line tools share for their output.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

namespace tavin1 {

// "PROGRAM: TEXT" and a line end on standard error.
inline void PrintToolError(std::string_view program, std::string_view text) {
  std::string line(program);
  line += ": ";
  line += text;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// Bad usage: the message with a pointer to the help; the tools' exit code
// for it, 2.
inline int PrintUsageError(std::string_view program, std::string_view text) {
  std::string line(text);
  line += "; try '";
  line += program;
  line += " --help'";
  PrintToolError(program, line);
  return 2;
}

// All of `block` to `fd`, going on after an interrupted write; false with the
// system's reason in `error`.
inline bool WriteAllToDescriptor(int fd, std::string_view block, std::string& error) {
  while (!block.empty()) {
    const ssize_t written = ::write(fd, block.data(), block.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      error = std::system_category().message(errno);
      return false;
    }
    block.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace tavin1
