#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QDir>
#include <QString>
#include <QStringList>

#include "archive/archive.h"
#include "archive/archive_import.h"
#include "tests/app/app_test_support.h"

namespace tavin1::test {

// Three passes in three logs: 10 frames a minute apart, 8 frames two days
// later, 5 frames twenty days later; channel 32 counts up across all 23
// frames so each is told apart.
struct ArchivedPasses {
  static constexpr std::int64_t kFirst = 1520262656;  // 2018-03-05 15:10:56 UTC
  static constexpr int kFrames[3] = {10, 8, 5};
  static constexpr std::int64_t kStart[3] = {kFirst, kFirst + 2 * 86400, kFirst + 20 * 86400};

  QString archive;
  QStringList logs;

  // Receive time of frame `n` (from 0) of pass `pass`.
  static std::int64_t Time(int pass, int n) { return kStart[pass] + 60 * n; }
  static std::int64_t Last() { return Time(2, kFrames[2] - 1); }
};

inline std::vector<LoggedFrame> PassFrames(int pass) {
  std::vector<LoggedFrame> frames;
  int counter = 0;
  for (int p = 0; p < pass; ++p) counter += ArchivedPasses::kFrames[p];
  for (int i = 0; i < ArchivedPasses::kFrames[pass]; ++i) {
    TelemetryFrameBuilder frame = NominalTelemetryFrame();
    frame.SetUInt16BE(75, static_cast<std::uint16_t>(800 + counter + i));
    frames.push_back({FormatReceiveTime(ArchivedPasses::Time(pass, i)), frame});
  }
  return frames;
}

// Writes the three logs into `folder` and imports them into `archive`
// (created there when empty).
inline ArchivedPasses MakeArchivedPasses(const QString& folder, const QString& archive = {}) {
  ArchivedPasses passes;
  passes.archive = archive.isEmpty() ? QDir(folder).filePath(QStringLiteral("archive.sqlite")) : archive;
  std::vector<std::string> paths;
  for (int pass = 0; pass < 3; ++pass) {
    const QString log = WriteLogIn(folder, QStringLiteral("pass%1.kss").arg(pass + 1), PassFrames(pass));
    passes.logs.append(log);
    paths.push_back(log.toStdString());
  }
  Archive::Opened opened = Archive::Open(passes.archive.toStdString());
  if (!opened.archive) qFatal("cannot make the archive: %s", opened.error.c_str());
  ImportLogs(*opened.archive, paths);
  return passes;
}

// Frames of the archive, for checking what went in.
inline std::uint64_t ArchivedFrames(const QString& archive) {
  Archive::Opened opened = Archive::Open(archive.toStdString());
  if (!opened.archive) return 0;
  const std::optional<ArchiveStats> stats = opened.archive->Stats();
  return stats ? stats->frames : 0;
}

}  // namespace tavin1::test
