#pragma once

#include <string>
#include <string_view>

#include "export/export_result.h"

namespace tavin1 {

inline constexpr std::string_view kWouldReplaceLogReason = "it would replace the loaded log";

// Writes `content` to `target` atomically, unless `target` is the loaded log
// itself, and words the outcome for the status line.
ExportResult WriteExportFile(std::string_view currentInputFile, const std::string& target, std::string_view content);

}  // namespace tavin1
