#pragma once

#include <cstdint>
#include <vector>

#include <QString>

#include "telemetry/telemetry_session.h"

namespace tavin1 {

// `path` with control characters written out (\n, \t, \xNN), so that a
// name cannot break the status line or fake a line of the load report.
QString PrintablePath(const QString& path);

// The status line after a load: the path of the last log; when the store
// was full, how many frames it could not take; and when logs could not be
// read or held no telemetry frame, how many, so that nobody takes a short
// load for the whole selection ("2 of 3 logs read; hover for details").
QString LoadStatusText(const QString& lastPath, int recordCount, std::uint64_t notStored,
                       const std::vector<LoadReport>& reports = {});

// The status line's tool tip after a load, one line per log: what the reader
// found in it, or why it could not be read. Frames skipped silently cost an
// operator's trust; here every piece is accounted for.
QString LoadToolTip(const std::vector<LoadReport>& reports);

}  // namespace tavin1
