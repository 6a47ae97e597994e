/*
 * Removes a named temporary file when the process is stopped by one of the listed signals, then
 * lets that signal end the process as it otherwise would. GuardTempFile copies the path into a
 * fixed static array that the handler reads, and installs the handler. ReleaseTempFile undoes this
 * once the file is gone or renamed. Only one path is held at a time.
 */
#include "cli/temp_file_guard.h"

#include <unistd.h>

#include <csignal>
#include <cstring>

namespace tavin1 {

namespace {

// An empty first byte means no file is guarded.
char g_tempPath[4096];

constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGUSR1, SIGUSR2,
                                 SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ};

extern "C" void RemoveTempAndDie(int signal) {
  if (g_tempPath[0] != '\0') ::unlink(g_tempPath);
  // The default action is restored before re-raising, so the process ends with this signal's
  // status instead of re-entering the handler.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

void GuardTempFile(const std::string& tempPath) {
  // A path of 4096 bytes or more would leave no room for the terminator, so that path is not
  // guarded at all.
  if (tempPath.empty() || tempPath.size() >= sizeof g_tempPath) return;
  std::memcpy(g_tempPath, tempPath.c_str(), tempPath.size() + 1);
  struct sigaction action {};
  action.sa_handler = RemoveTempAndDie;
  sigemptyset(&action.sa_mask);
  for (int signal : kFatalSignals) {
    struct sigaction old {};
    // A signal the caller chose to ignore stays ignored.
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

void ReleaseTempFile() {
  if (g_tempPath[0] == '\0') return;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int signal : kFatalSignals) {
    struct sigaction current {};
    // Only signals still pointing at this handler are reset, so a handler installed afterwards by
    // other code stays in place.
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == RemoveTempAndDie) {
      sigaction(signal, &action, nullptr);
    }
  }
  g_tempPath[0] = '\0';
}

}  // namespace tavin1
