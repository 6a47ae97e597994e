#pragma once

#include <string>

namespace tavin1 {

// An interrupted run must not leave its half-written temporary file behind.
// Needed only where the file system cannot make unnamed files; one file at a
// time per process.
void GuardTempFile(const std::string& tempPath);
void ReleaseTempFile();

}  // namespace tavin1
