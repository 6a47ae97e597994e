#include "export/export_names.h"

#include <filesystem>
#include <system_error>

namespace tavin1 {

namespace {

struct SplitPath {
  std::string_view folder;  // up to and including the last "/", may be empty
  std::string_view name;
};

SplitPath Split(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {{}, path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// Cut at the last dot: logs named by date ("tavin1-2018.03.05.kss") must not
// all share one export file.
std::string CutAtLastDot(std::string_view currentInputFile, std::string_view extension) {
  const SplitPath parts = Split(currentInputFile);
  std::string path(parts.folder);
  path += parts.name.substr(0, parts.name.rfind('.'));
  path += extension;
  return path;
}

}  // namespace

std::string CsvPathFor(std::string_view currentInputFile) { return CutAtLastDot(currentInputFile, ".csv"); }

std::string TlmPathFor(std::string_view currentInputFile) { return CutAtLastDot(currentInputFile, ".tlm"); }

std::string HexPathFor(std::string_view currentInputFile) {
  constexpr std::string_view kFrom = ".kss";
  constexpr std::string_view kTo = ".hex";
  const SplitPath parts = Split(currentInputFile);
  std::string path(parts.folder);
  bool replaced = false;
  std::string_view rest = parts.name;
  for (std::size_t at; (at = rest.find(kFrom)) != std::string_view::npos;) {
    path += rest.substr(0, at);
    path += kTo;
    rest.remove_prefix(at + kFrom.size());
    replaced = true;
  }
  path += rest;
  if (!replaced) path += kTo;
  return path;
}

bool NamesSameFile(std::string_view target, std::string_view log) {
  namespace fs = std::filesystem;
  if (target == log) return true;
  std::error_code ec;
  const fs::path a = fs::absolute(fs::path(target), ec).lexically_normal();
  if (ec) return false;
  const fs::path b = fs::absolute(fs::path(log), ec).lexically_normal();
  if (ec) return false;
  if (a == b) return true;
  // Only when both exist; a missing target can be no other file.
  return fs::equivalent(a, b, ec) && !ec;
}

bool NamesAnyOf(std::string_view target, std::span<const std::string> logs) {
  for (const std::string& log : logs) {
    if (NamesSameFile(target, log)) return true;
  }
  return false;
}

}  // namespace tavin1
