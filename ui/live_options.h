#pragma once

#include <optional>

#include <QString>

#include "ui/tnc_target.h"

QT_BEGIN_NAMESPACE
class QCommandLineParser;
QT_END_NAMESPACE

namespace tavin1 {

// --connect HOST:PORT | DEVICE:SPEED and --record-dir DIR, for station
// scripts that start the window connected.
struct LiveStartOptions {
  std::optional<TncTarget> connect;
  QString recordFolder;  // empty: the usual default
};

void AddLiveOptions(QCommandLineParser& parser);
// Nothing, with `error` set, when --connect names no usable target.
std::optional<LiveStartOptions> LiveOptionsFrom(const QCommandLineParser& parser, QString& error);

}  // namespace tavin1
