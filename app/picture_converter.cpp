/*
 * Runs the converter for each screenshot asynchronously, in a QProcess owned by the converter.
 * Start stats the PNG path before the run. When the run ends, a second stat tells whether a new
 * file was written or an old one merely left there. running_ counts runs not yet reported, and
 * each process is deleted later after its single report.
 */
#include "app/picture_converter.h"

#include <sys/stat.h>

#include <optional>

#include <QFile>
#include <QProcess>

#include "app/load_summary.h"

namespace tavin1 {

namespace {

// Yields nothing when stat fails, for instance when no file exists at the path.
std::optional<struct stat> Status(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  return info;
}

// A PNG left from an earlier picture is not the one just made.
bool Changed(const std::optional<struct stat>& before, const std::optional<struct stat>& after) {
  // No file afterwards means nothing was written. A file where none was before means it was.
  // Otherwise any difference in inode, size or modification time to the nanosecond counts.
  if (!after) return false;
  if (!before) return true;
  return before->st_ino != after->st_ino || before->st_size != after->st_size ||
         before->st_mtim.tv_sec != after->st_mtim.tv_sec || before->st_mtim.tv_nsec != after->st_mtim.tv_nsec;
}

}  // namespace

const QString PictureConverter::kProgram = QStringLiteral("nconvert");

QStringList PictureConverter::Arguments(const QString& picturePath) {
  // Splitting on single blanks makes each option its own argument. The picture path is appended
  // whole.
  QStringList arguments = QStringLiteral("-out png -transpcolor 240 240 240 -colors 256 -quiet -D").split(u' ');
  arguments.append(picturePath);
  return arguments;
}

void PictureConverter::Start(const QString& picturePath, const QString& pngPath) {
  auto* process = new QProcess(this);
  process->setProgram(kProgram);
  process->setArguments(Arguments(picturePath));
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  // Taken before the process starts, so an earlier PNG at the same path is not mistaken for the
  // one this run makes.
  const std::optional<struct stat> before = Status(pngPath);
  ++running_;
  connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;  // the end is reported by finished()
    --running_;
    process->deleteLater();
    emit NotFound();
  });
  connect(process, &QProcess::finished, this,
          [this, process, pngPath, before](int exitCode, QProcess::ExitStatus status) {
            --running_;
            process->deleteLater();
            const QString notSaved = PrintablePath(pngPath) + QStringLiteral(" has not been saved: ") + kProgram;
            // Checked in this order: crash, non-zero exit code, then whether the PNG changed. Only
            // a clean exit that changed the file counts as saved.
            if (status == QProcess::CrashExit) {
              emit Finished(notSaved + QStringLiteral(" crashed"), pngPath);
            } else if (exitCode != 0) {
              emit Finished(notSaved + QStringLiteral(" ended with exit code %1").arg(exitCode), pngPath);
            } else if (!Changed(before, Status(pngPath))) {
              emit Finished(notSaved + QStringLiteral(" wrote no such file"), pngPath);
            } else {
              emit Finished(PrintablePath(pngPath) + QStringLiteral(" converted and saved"), pngPath);
            }
          });
  process->start();
}

}  // namespace tavin1
