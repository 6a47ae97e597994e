#pragma once

#include <span>
#include <string>
#include <string_view>

#include "export/export_result.h"

namespace tavin1 {

inline constexpr std::string_view kWouldReplaceLogReason = "it would replace the loaded log";
inline constexpr std::string_view kWouldReplaceSelectedLogReason = "it would replace a log of the selection";

// Writes `content` to `target` atomically, unless `target` is the loaded log
// or another log of the current selection (`selection`: every log of the
// last Open, which may hold logs with any name), and words the outcome for
// the status line.
ExportResult WriteExportFile(std::string_view currentInputFile, const std::string& target, std::string_view content,
                             std::span<const std::string> selection = {});

}  // namespace tavin1
