// The history without its window: the span chosen, up to four channels,
// zoom and pan, gaps between passes, the hover text, the frame a
// double-click opens and the CSV of what is shown.

#include <QTemporaryDir>
#include <QtTest>

#include "app/history_model.h"
#include "telemetry/channel_catalogue.h"
#include "telemetry/telemetry_session.h"
#include "telemetry/value_format.h"
#include "tests/app/history_test_support.h"

namespace tavin1 {

using test::ArchivedPasses;

namespace {

// Day, Week and Month spans reach back 1, 7 and 30 of these from the end of the range.
constexpr std::int64_t kDay = 86400;

// Only the first channel's columns are summed; for example, columns holding 2, 0 and 3 frames give
// 5. at(0) throws if no channel was set.
std::uint64_t FramesIn(const std::vector<ChannelColumns>& columns) {
  std::uint64_t frames = 0;
  for (const MinMaxColumn& column : columns.at(0).columns) frames += column.frames;
  return frames;
}

// Where time `t` lies across the view, in the middle of its second.
double FractionOf(const HistoryModel& model, std::int64_t t) {
  // For example, with a 420-second view and t 105 seconds after ViewFrom, this gives (105 + 0.5) /
  // 420 ≈ 0.2512; the half second keeps the fraction inside t's second rather than on its edge.
  return (static_cast<double>(t - model.ViewFrom()) + 0.5) / static_cast<double>(model.ViewTo() - model.ViewFrom());
}

// Channel `channel` of frame `slot` as the window decodes it from the log.
QString Decoded(const QString& log, int slot, int channel) {
  // The log is decoded in a fresh session with the same '.' decimal separator the model is given,
  // so the values expected in the hover text match the window's decoding.
  const PatternDateTimeFormatter dates("dd.MM.yyyy HH:mm:ss");
  TelemetrySession session(dates);
  session.LoadKissLog(log.toStdString());
  return QString::fromStdString(PlainText(session.Store().Slot(slot)->channels[static_cast<std::size_t>(channel)], '.'));
}

}  // namespace

class HistoryModelTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir folder_;
  ArchivedPasses passes_;

 private slots:
  // The passes are archived once and shared by every test; frameToOpen adds a SatNOGS frame, so it
  // builds its own archive and leaves this one unchanged.
  void initTestCase() { passes_ = test::MakeArchivedPasses(folder_.path()); }

  // The end is one second past the newest frame, so the range end is exclusive and the newest
  // frame still falls inside it; Day and Week hold the same 5 frames as LastPass, so no earlier
  // pass lies within a week of the newest frame, while Month and All reach all 23.
  void spanChoice_data() {
    QTest::addColumn<int>("span");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<qint64>("expectedFrom");
    QTest::addColumn<qint64>("expectedTo");
    QTest::addColumn<quint64>("frames");
    const qint64 end = ArchivedPasses::Last() + 1;
    QTest::newRow("last pass") << int(HistorySpan::LastPass) << qint64{0} << qint64{0}
                               << qint64{ArchivedPasses::kStart[2]} << end << quint64{5};
    QTest::newRow("day: to the newest frame") << int(HistorySpan::Day) << qint64{0} << qint64{0} << end - kDay << end
                                              << quint64{5};
    QTest::newRow("week") << int(HistorySpan::Week) << qint64{0} << qint64{0} << end - 7 * kDay << end << quint64{5};
    QTest::newRow("month") << int(HistorySpan::Month) << qint64{0} << qint64{0} << end - 30 * kDay << end
                           << quint64{23};
    QTest::newRow("all") << int(HistorySpan::All) << qint64{0} << qint64{0} << qint64{ArchivedPasses::kFirst} << end
                         << quint64{23};
    const qint64 second = ArchivedPasses::kStart[1];
    QTest::newRow("dates: the second pass, end excluded")
        << int(HistorySpan::Dates) << second << second + 7 * 60 << second << second + 7 * 60 << quint64{7};
  }
  // After SetSpan the view is the whole range; the frame count is read from 400 columns of channel
  // 32.
  void spanChoice() {
    QFETCH(int, span);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(qint64, expectedFrom);
    QFETCH(qint64, expectedTo);
    QFETCH(quint64, frames);
    HistoryModel model(passes_.archive, '.');
    const std::vector<int> channels{32};
    model.SetChannels(channels);
    QVERIFY(model.SetSpan(static_cast<HistorySpan>(span), from, to));
    QCOMPARE(model.RangeFrom(), expectedFrom);
    QCOMPARE(model.RangeTo(), expectedTo);
    QCOMPARE(model.ViewFrom(), expectedFrom);
    QCOMPARE(model.ViewTo(), expectedTo);
    const std::vector<ChannelColumns>* columns = model.Columns(400);
    QVERIFY(columns != nullptr);
    QCOMPARE(FramesIn(*columns), frames);
  }

  // SetSpan fails in three ways: a missing file, which gets an explanation and is not created; a
  // new, empty archive, which gives no error text because nothing is wrong, only no frames; and a
  // file that is not an archive, which is refused and left unchanged.
  void emptyArchiveAndRefusedFile() {
    const QString none = folder_.filePath(QStringLiteral("none.sqlite"));
    HistoryModel missing(none, '.');
    QVERIFY(!missing.SetSpan(HistorySpan::All));
    QVERIFY(!missing.HasRange());
    QCOMPARE(missing.Error(), none + QStringLiteral(" does not exist yet: logs opened or added to the archive go into it"));
    QVERIFY(!QFile::exists(none));

    const QString fresh = folder_.filePath(QStringLiteral("fresh.sqlite"));
    // Opening a path that does not exist creates it as an archive with no frames.
    QVERIFY(Archive::Open(fresh.toStdString()).archive);
    HistoryModel empty(fresh, '.');
    QVERIFY(!empty.SetSpan(HistorySpan::All));
    QVERIFY(!empty.HasRange());
    QCOMPARE(empty.Error(), QString());

    const QString foreign = folder_.filePath(QStringLiteral("notes.txt"));
    QVERIFY(test::WriteBytes(foreign, {'h', 'i', '\n'}));
    HistoryModel refused(foreign, '.');
    QVERIFY(!refused.SetSpan(HistorySpan::All));
    QCOMPARE(refused.Error(),
             foreign + QStringLiteral(" is not an archive of the Tavin-1 Telemetry Decoder; it was left as it is"));
    QCOMPARE(test::ReadBytes(foreign), QByteArray("hi\n"));
  }

  // Repeats and a fifth channel are left out; each unit gets one axis.
  void fourChannels() {
    HistoryModel model(passes_.archive, '.');
    // The repeated 32 is dropped and 0, the fifth distinct channel, is left out; the first four
    // keep their order.
    const std::vector<int> asked{32, 32, 3, 29, 33, 0};
    model.SetChannels(asked);
    QCOMPARE(model.Channels(), (std::vector<int>{32, 3, 29, 33}));
    // Four channels share three axes, one per unit, in the order the units first appear.
    QCOMPARE(model.Units(), (std::vector<std::string>{"V", "C", "mA"}));
    QCOMPARE(model.UnitIndex(3), 0);  // 12V Volt shares the battery's axis
    QVERIFY(model.SetSpan(HistorySpan::All));
    const std::vector<ChannelColumns>* columns = model.Columns(300);
    QVERIFY(columns != nullptr);
    // There is one ChannelColumns per kept channel, in the same order, each with exactly the
    // number of columns asked for.
    QCOMPARE(columns->size(), std::size_t{4});
    for (std::size_t i = 0; i < 4; ++i) {
      QCOMPARE((*columns)[i].channel, model.Channels()[i]);
      QCOMPARE((*columns)[i].columns.size(), std::size_t{300});
    }
  }

  // Between passes the columns stay empty, so no line joins them.
  void gapsStayGaps() {
    HistoryModel model(passes_.archive, '.');
    const std::vector<int> channels{32};
    model.SetChannels(channels);
    QVERIFY(model.SetSpan(HistorySpan::All));
    const int width = 1000;
    const std::vector<MinMaxColumn>& columns = model.Columns(width)->at(0).columns;
    // This is the test's own mapping of a time to a column, in integer arithmetic: with 1000
    // columns over 10000 seconds, a time 2500 seconds into the view lands in column 250.
    const auto column = [&](std::int64_t t) {
      return static_cast<std::size_t>((t - model.ViewFrom()) * width / (model.ViewTo() - model.ViewFrom()));
    };
    QVERIFY(!columns[column(ArchivedPasses::Time(0, 0))].Empty());
    // A day after the tenth frame of the first pass lies between passes, so its column holds no
    // frame.
    QVERIFY(columns[column(ArchivedPasses::Time(0, 9) + kDay)].Empty());
    QVERIFY(!columns[column(ArchivedPasses::Time(1, 0))].Empty());
    std::size_t nonEmpty = 0;
    for (const MinMaxColumn& c : columns) nonEmpty += c.Empty() ? 0 : 1;
    // Frames are bunched into short passes across a long range, so fewer than 20 of the 1000
    // columns hold anything.
    QVERIFY(nonEmpty < 20);
  }

  // For example, "z0.5*0.5 z0.5*8" first halves the view around its middle, giving 210 seconds
  // from 105; the second move would make it 1680 seconds, but it is held to the span of 420
  // seconds from 0.
  void zoomAndPan_data() {
    QTest::addColumn<QString>("moves");  // z<fraction>*<factor> or p<fraction>, blank-separated
    QTest::addColumn<qint64>("from");    // seconds after the first pass began
    QTest::addColumn<qint64>("width");
    // Seven minutes of the second pass: [start, start + 420).
    QTest::newRow("closer at the middle keeps the middle") << QStringLiteral("z0.5*0.5") << qint64{105} << qint64{210};
    QTest::newRow("closer at the left edge keeps it") << QStringLiteral("z0*0.5") << qint64{0} << qint64{210};
    // 1% of 420 seconds would be 4.2 seconds; the view is held at 60.
    QTest::newRow("no closer than a minute") << QStringLiteral("z0*0.01") << qint64{0} << qint64{60};
    QTest::newRow("back out no further than the span") << QStringLiteral("z0.5*0.5 z0.5*8") << qint64{0} << qint64{420};
    // After zooming in at the left edge the view is [0, 210); a pan of 5 views would move it 1050
    // seconds, but it stops where its end meets the span's end at 420.
    QTest::newRow("pan later, stopped at the end") << QStringLiteral("z0*0.5 p0.25 p5") << qint64{210} << qint64{210};
    QTest::newRow("pan earlier, stopped at the start") << QStringLiteral("z1*0.5 p-0.25 p-5") << qint64{0} << qint64{210};
  }
  // Every row starts from the same seven-minute span of the second pass and applies its moves in
  // order; the results are checked as offsets from that pass's start.
  void zoomAndPan() {
    QFETCH(QString, moves);
    QFETCH(qint64, from);
    QFETCH(qint64, width);
    HistoryModel model(passes_.archive, '.');
    const std::int64_t start = ArchivedPasses::kStart[1];
    QVERIFY(model.SetSpan(HistorySpan::Dates, start, start + 420));
    // Each move is split at single blanks and parsed by its first letter; any move that does not
    // start with z is taken as a pan.
    for (const QString& move : moves.split(u' ')) {
      if (move.startsWith(u'z')) {
        const QStringList parts = move.mid(1).split(u'*');
        model.ZoomAt(parts[0].toDouble(), parts[1].toDouble());
      } else {
        model.PanBy(move.mid(1).toDouble());
      }
    }
    QCOMPARE(model.ViewFrom() - start, from);
    QCOMPARE(model.ViewTo() - model.ViewFrom(), width);
  }

  // Index 3 of the second pass is its fourth frame: the hover reports it as frame 4, with values
  // decoded from slot 4 of that pass's log.
  void hoverText() {
    HistoryModel model(passes_.archive, '.');
    const std::vector<int> channels{32, 3};
    model.SetChannels(channels);
    QVERIFY(model.SetSpan(HistorySpan::All));
    const QString log = passes_.logs[1];
    QCOMPARE(model.HoverText(FractionOf(model, ArchivedPasses::Time(1, 3))),
             QStringLiteral("2018-03-07 15:13:56 UTC\nBattery Volt: %1 V\nOBC Temp: %2 C\nlog %3, frame 4")
                 .arg(Decoded(log, 4, 32), Decoded(log, 4, 3), log));
    // Between passes the nearest frame answers: the last of the first pass.
    QCOMPARE(model.HoverText(FractionOf(model, ArchivedPasses::Time(0, 9) + 600)).section(u'\n', -1),
             QStringLiteral("log %1, frame 10").arg(passes_.logs[0]));
  }

  // A double-click opens the log of the frame's earliest receive time at
  // that frame; a SatNOGS frame has no log.
  void frameToOpen() {
    // A separate archive keeps the SatNOGS frame added here out of the shared passes_ that the
    // other tests count.
    const QString archive = folder_.filePath(QStringLiteral("with-satnogs.sqlite"));
    const ArchivedPasses passes = test::MakeArchivedPasses(folder_.path(), archive);
    TelemetryFrameBuilder frame = NominalTelemetryFrame();
    frame.SetUInt16BE(75, 4000);
    // The line written is a time, a bar and then the frame in hex without its first byte.
    const QByteArray hex = QByteArray(reinterpret_cast<const char*>(frame.Span().data()) + 1,
                                      static_cast<qsizetype>(frame.Span().size()) - 1).toHex();
    const QString download = folder_.filePath(QStringLiteral("satnogs.txt"));
    const QByteArray line = "2018-04-01T00:00:00Z|" + hex + "\n";
    QVERIFY(test::WriteBytes(download, std::vector<std::uint8_t>(line.begin(), line.end())));
    {
      // The block closes this connection before the model opens the same archive.
      Archive::Opened opened = Archive::Open(archive.toStdString());
      QVERIFY(opened.archive);
      QVERIFY(!ImportSatnogsFile(*opened.archive, download.toStdString()).archiveFailed);
    }
    HistoryModel model(archive, '.');
    const std::vector<int> channels{32};
    model.SetChannels(channels);
    QVERIFY(model.SetSpan(HistorySpan::All));
    QString why;
    // Index 2 of the third pass is its third frame, so the log opens at frame 3.
    const std::optional<FrameInLog> found = model.LogFrameNear(FractionOf(model, ArchivedPasses::Time(2, 2)), &why);
    QVERIFY(found);
    QCOMPARE(found->log, passes.logs[2]);
    QCOMPARE(found->frame, std::uint64_t{3});

    // The right edge of the view lies nearest to the SatNOGS frame, the newest in the archive; it
    // has no log, so nothing is returned and why says so.
    QVERIFY(!model.LogFrameNear(1.0, &why));
    QCOMPARE(why, QStringLiteral("the frame of 2018-04-01 00:00:00 UTC came from SatNOGS %1; there is no log to open")
                      .arg(download));
  }

  // Three minutes of the second pass hold three frames, one per minute; each line starts with its
  // receive time and a semicolon.
  void exportCsv() {
    HistoryModel model(passes_.archive, '.');
    const std::int64_t start = ArchivedPasses::kStart[1];
    QVERIFY(model.SetSpan(HistorySpan::Dates, start, start + 3 * 60));
    const QString out = folder_.filePath(QStringLiteral("history.csv"));
    QCOMPARE(model.ExportCsv(out, {}), out + QStringLiteral(" has been written (3 frames)"));
    const QList<QByteArray> lines = test::ReadBytes(out).split('\n');
    QCOMPARE(lines.size(), 3 + 2);  // header, 3 frames, the empty piece after the last newline
    QVERIFY(lines[1].startsWith("2018-03-07 15:10:56;"));
    QVERIFY(lines[3].startsWith("2018-03-07 15:12:56;"));

    // Never over the archive or a log of the selection; nothing is touched.
    const QByteArray archiveBefore = test::ReadBytes(passes_.archive);
    // The archive file itself and its -wal journal are both refused, and the archive's bytes are
    // compared afterwards to show that neither attempt changed it.
    QCOMPARE(model.ExportCsv(passes_.archive, {}),
             passes_.archive + QStringLiteral(" has not been written: it would replace the archive"));
    // Nor over its journal, which another connection may be writing.
    QCOMPARE(model.ExportCsv(passes_.archive + QStringLiteral("-wal"), {}),
             passes_.archive + QStringLiteral("-wal has not been written: it would replace the archive"));
    QCOMPARE(test::ReadBytes(passes_.archive), archiveBefore);
    // A guard that keeps a log path makes ExportCsv refuse that path with the selection's reason,
    // and the log keeps its bytes.
    WriteGuard selection;
    selection.Keep(passes_.logs[0].toStdString(), kWouldReplaceSelectedLogReason);
    const QByteArray logBefore = test::ReadBytes(passes_.logs[0]);
    QCOMPARE(model.ExportCsv(passes_.logs[0], selection),
             passes_.logs[0] + QStringLiteral(" has not been written: it would replace a log of the selection"));
    QCOMPARE(test::ReadBytes(passes_.logs[0]), logBefore);
  }
};

}  // namespace tavin1

// A guiless main is enough because the model is tested with no window.
QTEST_GUILESS_MAIN(tavin1::HistoryModelTest)
#include "tst_history_model.moc"
