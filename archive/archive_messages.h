#pragma once

// The archive's messages for the user, whole sentences with the path written
// printable. The tool prints them after its name; the window shows them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavin1 {

std::string NoArchiveMessage(std::string_view path);
std::string ForeignFileMessage(std::string_view path);
std::string NewerArchiveMessage(std::string_view path, std::int64_t version);
// What `check` reports for a damaged archive, and what any other use of it
// reports when it meets the damage.
std::string DamagedMessage(std::string_view path, const std::vector<std::string>& problems);
std::string CannotOpenMessage(std::string_view path, std::string_view reason);
std::string ArchiveFailedMessage(std::string_view path, std::string_view reason);

}  // namespace tavin1
