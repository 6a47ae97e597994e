#pragma once

#include <span>
#include <string>
#include <string_view>

#include "export/export_result.h"
#include "export/write_guard.h"

namespace tavin1 {

// Writes `content` to `target` atomically, unless `target` is the loaded log
// or another log of the current selection (`selection`: every log of the
// last Open, which may hold logs with any name), and words the outcome for
// the status line.
ExportResult WriteExportFile(std::string_view currentInputFile, const std::string& target, std::string_view content,
                             std::span<const std::string> selection = {});

}  // namespace tavin1
