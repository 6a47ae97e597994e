#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QString>

#include "app/channel_chart.h"
#include "locale/regional_settings.h"
#include "telemetry/time_conversions.h"
#include "tools/log_generator.h"

namespace tavin1::test {

// A fixed region, so texts do not depend on the machine's locale.
inline RegionalSettings PinnedRegion() {
  return RegionalSettings{'.', std::make_unique<PatternDateTimeFormatter>("dd.MM.yyyy HH:mm:ss")};
}

// A log of telemetry frames, each after a timestamp record with its time.
struct LoggedFrame {
  std::string receiveTime;
  TelemetryFrameBuilder frame;
};

inline std::vector<std::uint8_t> KissLog(const std::vector<LoggedFrame>& frames) {
  std::vector<std::uint8_t> out{kKissFend};
  for (const LoggedFrame& logged : frames) {
    AppendTimestampRecord(out, logged.receiveTime);
    AppendKissFrame(out, logged.frame.Span());
  }
  return out;
}

// `count` nominal frames received a minute apart from 2018-03-05 15:10:56,
// channel 32 raising by one count per frame so every frame is told apart.
inline std::vector<LoggedFrame> MinuteFrames(int count) {
  std::vector<LoggedFrame> frames;
  for (int i = 0; i < count; ++i) {
    TelemetryFrameBuilder frame = NominalTelemetryFrame();
    frame.SetUInt16BE(75, static_cast<std::uint16_t>(800 + i));
    frames.push_back({FormatReceiveTime(1520262656 + 60 * i), frame});
  }
  return frames;
}

inline bool WriteBytes(const QString& path, const std::vector<std::uint8_t>& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) ==
         static_cast<qint64>(bytes.size());
}

inline QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes a log of `frames` into `folder` and gives its path.
inline QString WriteLogIn(const QString& folder, const QString& name, const std::vector<LoggedFrame>& frames) {
  const QString path = folder + u'/' + name;
  if (!WriteBytes(path, KissLog(frames))) qWarning("cannot write %s", qPrintable(path));
  return path;
}

// A chart that draws nothing, for the chart model without a window.
class BlankChart final : public ChannelChart {
 public:
  void Draw(const ChartData&, const ChartRange&) override {}
  void ShowRange(const ChartRange&) override {}
  void SetMarker(int) override {}
  void SetListener(ChartListener*) override {}
  void SetPictureCaption(const QString&, const QString&) override {}
  bool WriteImage(QIODevice&, ChartImageFormat) override { return false; }
};

}  // namespace tavin1::test
