#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace tavin1::testing {

struct ToolRun {
  int exitCode = -1;
  std::string out;  // empty when standard output went to a given path
  std::string err;  // empty when standard error went to a given path
};

// Given as a path for a standard stream: the program starts with that
// descriptor closed.
inline const std::string kClosedDescriptor = "<closed>";

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs `program` with `args` and the locale variables of `locale` only (the
// test's own LC_* and LANG are dropped). Standard output and standard error go
// to `stdoutPath` and `stderrPath` when given, else they are captured;
// standard input comes from `stdinPath`. Any of the three may be
// kClosedDescriptor.
inline ToolRun RunTool(const std::string& program, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& locale = {{"LC_ALL", "C"}},
                       const std::string& stdoutPath = {}, const std::string& stderrPath = {},
                       const std::string& stdinPath = "/dev/null") {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.starts_with("LC_") || entry.starts_with("LANG=") || entry.starts_with("LANGUAGE=")) continue;
    env.push_back(entry);
  }
  for (const auto& [name, value] : locale) env.push_back(name + "=" + value);

  char folderPattern[] = "/tmp/tavin1-run-XXXXXX";
  const std::string folder = ::mkdtemp(folderPattern);
  const std::string outPath = stdoutPath.empty() ? folder + "/out" : stdoutPath;
  const std::string errPath = stderrPath.empty() ? folder + "/err" : stderrPath;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const auto open = [&](int fd, const std::string& path, int flags) {
    if (path == kClosedDescriptor) {
      posix_spawn_file_actions_addclose(&actions, fd);
    } else {
      posix_spawn_file_actions_addopen(&actions, fd, path.c_str(), flags, 0644);
    }
  };
  open(0, stdinPath, O_RDONLY);
  open(1, outPath, O_WRONLY | O_CREAT | O_TRUNC);
  open(2, errPath, O_WRONLY | O_CREAT | O_TRUNC);

  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  ToolRun run;
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (stdoutPath.empty()) run.out = ReadFileBytes(outPath);
  if (stderrPath.empty()) run.err = ReadFileBytes(errPath);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return run;
}

// The same with standard input read from `stdinPath`, in the C locale.
inline ToolRun RunToolWithInput(const std::string& program, const std::vector<std::string>& args,
                                const std::string& stdinPath) {
  return RunTool(program, args, {{"LC_ALL", "C"}}, {}, {}, stdinPath);
}

}  // namespace tavin1::testing
