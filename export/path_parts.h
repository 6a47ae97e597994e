#pragma once

#include <string>
#include <system_error>

namespace tavin1 {

// What strerror says, for the messages the writers return.
inline std::string ErrorReason(int errorNumber) { return std::system_category().message(errorNumber); }

// Up to and including the last "/"; empty for a bare name.
inline std::string FolderPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace tavin1
