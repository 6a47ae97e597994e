#include "export/export_file.h"

#include "export/atomic_file.h"

namespace tavin1 {

ExportResult WriteExportFile(std::string_view currentInputFile, const std::string& target, std::string_view content,
                             std::span<const std::string> selection) {
  // The user may pull the file away right after the status line says so.
  const std::string error =
      WriteFileAtomically(target, content, /*sync=*/true, SelectionGuard(currentInputFile, selection));
  if (!error.empty()) return FailedResult(target, error);
  return WrittenResult(target);
}

}  // namespace tavin1
