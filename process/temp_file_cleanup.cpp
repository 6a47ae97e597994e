#include "process/temp_file_cleanup.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include <unistd.h>

#include <atomic>

namespace tavin1 {

namespace {

// A fixed table, as the handler may neither allocate nor lock. A program
// writes a few files at a time, at most.
enum SlotState : int { kFree, kTaken, kListed };

struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};

Slot g_slots[16];

static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kFatalSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGPIPE, SIGQUIT, SIGUSR1,
                                 SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ};

extern "C" void RemoveTempFilesAndDie(int signal) {
  const int savedErrno = errno;
  RemoveListedTempFiles();
  std::signal(signal, SIG_DFL);
  errno = savedErrno;
  // Blocked while the handler runs, so it ends the program once it returns.
  std::raise(signal);
}

}  // namespace

void TempFileRegistration::Register(const std::string& path) {
  Release();
  if (path.size() >= PATH_MAX) return;
  for (int i = 0; i < static_cast<int>(std::size(g_slots)); ++i) {
    int expected = kFree;
    if (!g_slots[i].state.compare_exchange_strong(expected, kTaken)) continue;
    std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
    g_slots[i].state.store(kListed, std::memory_order_release);
    slot_ = i;
    return;
  }
}

void TempFileRegistration::Release() {
  if (slot_ < 0) return;
  g_slots[slot_].state.store(kFree, std::memory_order_release);
  slot_ = -1;
}

void RemoveListedTempFiles() {
  for (Slot& slot : g_slots) {
    if (slot.state.load(std::memory_order_acquire) == kListed) ::unlink(slot.path);
  }
}

void InstallTempFileCleanup() {
  struct sigaction action {};
  action.sa_handler = RemoveTempFilesAndDie;
  sigemptyset(&action.sa_mask);
  for (const int signal : kFatalSignals) {
    struct sigaction old {};
    if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

}  // namespace tavin1
