#pragma once

#include <string>

namespace tavin1 {

// Temporary files that exist under a name of their own (where the file system
// cannot make unnamed ones) are listed here while they exist, so that a fatal
// signal does not leave them behind. Writers register; each program installs
// the handlers once.
class TempFileRegistration {
 public:
  TempFileRegistration() = default;
  ~TempFileRegistration() { Release(); }
  TempFileRegistration(const TempFileRegistration&) = delete;
  TempFileRegistration& operator=(const TempFileRegistration&) = delete;

  // Lists `path` (an earlier one is released). Without room in the list, or
  // for a path too long, the file is not listed and stays the writer's care.
  void Register(const std::string& path);
  // Takes the path off the list (the file was renamed or removed).
  void Release();

 private:
  int slot_ = -1;
};

// Installs, for the signals that end a program (SIGINT, SIGTERM, SIGHUP,
// SIGPIPE, SIGQUIT ...), a handler that removes the listed files and then
// lets the signal end the program as it would have. A signal the program was
// started with ignored stays ignored.
void InstallTempFileCleanup();

// What the handler does before the program ends; async-signal-safe.
void RemoveListedTempFiles();

}  // namespace tavin1
