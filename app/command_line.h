#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "app/tnc_target.h"

namespace tavin1 {

// What the window was started with: logs to open, or a text to print and an
// exit status (help, version, bad usage).
struct StartOptions {
  QStringList logs;            // absolute, as the Open dialog would give them
  std::optional<int> exitCode; // set when the program ends before a window opens
  QString output;              // for standard output (exit 0)
  QString error;               // for standard error (exit 2)
  bool quitAfterLoad = false;  // print what the window shows after the load, then end
  std::optional<TncTarget> connect;  // start connected to this TNC
  QString recordFolder;              // where live logs go; empty: the usual default
  QString archive;                   // the station archive; empty: the usual one
};

inline constexpr int kStartExitOk = 0;
inline constexpr int kStartExitUsage = 2;

const QString& DecoderHelpText();
const QString& DecoderVersionText();

// --help or --version among the raw arguments (before "--"): answered
// before Qt starts, so they work without a display.
std::optional<StartOptions> InformationRequest(const QStringList& arguments);

// Without a display Qt would abort; this says so instead and names what
// works without one. Nothing when DISPLAY, WAYLAND_DISPLAY or
// QT_QPA_PLATFORM is set or a -platform is among the raw arguments.
extern const QString kNoDisplayText;
std::optional<StartOptions> NoDisplayRefusal(const QStringList& arguments);

// `arguments` without the program name. Relative log paths are taken from
// `currentFolder`. Arguments Qt itself understands (-platform ...) are gone
// before this sees them.
StartOptions ParseStartOptions(const QStringList& arguments, const QString& currentFolder);

}  // namespace tavin1
