#pragma once

#include <span>
#include <string>
#include <vector>

#include "export/export_result.h"

namespace tavin1 {

// The upload list, one line each, ended by CR LF; nothing else.
std::string HexFileText(std::span<const std::string> uploadList);

// The upload list holds the hex text of every telemetry frame of the current
// load (TelemetrySession::UploadList); an empty list gives an empty file.
// `selection`: the logs of the current selection, never written over.
ExportResult WriteHexFile(const std::string& currentInputFile, std::span<const std::string> uploadList,
                          std::span<const std::string> selection = {});

}  // namespace tavin1
