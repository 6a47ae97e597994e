#include "export/export_file.h"

#include "export/atomic_file.h"
#include "export/export_names.h"

namespace tavin1 {

ExportResult WriteExportFile(std::string_view currentInputFile, const std::string& target, std::string_view content,
                             std::span<const std::string> selection) {
  if (NamesSameFile(target, currentInputFile)) return FailedResult(target, kWouldReplaceLogReason);
  if (NamesAnyOf(target, selection)) return FailedResult(target, kWouldReplaceSelectedLogReason);
  // The user may pull the file away right after the status line says so.
  const std::string error = WriteFileAtomically(target, content, /*sync=*/true);
  if (!error.empty()) return FailedResult(target, error);
  return WrittenResult(target);
}

}  // namespace tavin1
