#pragma once

#include <string>
#include <vector>

#include "export/export_result.h"

namespace tavin1 {

// The upload list, one line each, ended by CR LF; nothing else.
std::string HexFileText(const std::vector<std::string>& uploadList);

// The upload list holds the hex text of every telemetry frame of the current
// load (TelemetrySession::UploadList); an empty list gives an empty file.
ExportResult WriteHexFile(const std::string& currentInputFile, const std::vector<std::string>& uploadList);

}  // namespace tavin1
