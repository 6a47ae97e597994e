#include <set>

#include <QSignalSpy>
#include <QtTest>

#include "telemetry/channel_catalogue.h"
#include "telemetry/telemetry_session.h"
#include "app/frame_view.h"
#include "tests/app/app_test_support.h"

namespace tavin1 {
namespace {

const PatternDateTimeFormatter kDates("dd.MM.yyyy HH:mm:ss");

// The session and the view as the window holds them, without any widget.
struct ViewFixture {
  TelemetrySession session{kDates};
  FrameView view{session.Store(), DisplayContext{'.', &kDates}};

  ViewFixture() { InitChannelCatalogue(session.Store(), &view); }

  // A new load of `count` frames; channel 32 counts 800, 801, ...
  void Load(int count) {
    session.ResetRecords();
    const std::vector<std::uint8_t> log = test::KissLog(test::MinuteFrames(count));
    session.LoadKissBytes(log);
  }
};

// The signals of one refresh, taken together.
struct Spies {
  explicit Spies(FrameView& view)
      : range(&view, &FrameView::ScrollRangeChanged),
        position(&view, &FrameView::PositionChanged),
        counter(&view, &FrameView::CounterChanged),
        labels(&view, &FrameView::FrameLabelsChanged),
        boxes(&view, &FrameView::BoxTextChanged),
        highlights(&view, &FrameView::HighlightChanged),
        chart(&view, &FrameView::ChartRequested) {}
  QSignalSpy range, position, counter, labels, boxes, highlights, chart;
};

}  // namespace

class FrameViewTest : public QObject {
  Q_OBJECT

 private slots:
  // A refresh after a store of each size, from the start-up state or after
  // the user had moved to frame `before` of an earlier load of 50.
  void refresh_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("before");  // 0: no earlier load
    QTest::addColumn<QString>("counter");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("box32");
    QTest::addColumn<bool>("positionSignal");

    // Nothing stored: the counter and the boxes keep what they showed.
    QTest::newRow("0 frames at start-up") << 0 << 0 << QString() << 1 << QString() << false;
    QTest::newRow("0 frames after 50") << 0 << 40 << QStringLiteral("#40 / 50") << 1 << QStringLiteral("7.53") << true;
    QTest::newRow("1 frame") << 1 << 0 << QStringLiteral("#1 / 1") << 1 << QStringLiteral("7.18") << false;
    // The position beyond the new end is pulled back to it.
    QTest::newRow("1 frame, position beyond the end") << 1 << 40 << QStringLiteral("#1 / 1") << 1
                                                       << QStringLiteral("7.18") << true;
    QTest::newRow("1000 frames") << 1000 << 0 << QStringLiteral("#1 / 1000") << 1 << QStringLiteral("7.18") << false;
    QTest::newRow("1000 frames, position kept") << 1000 << 40 << QStringLiteral("#40 / 1000") << 40
                                                << QStringLiteral("7.53") << false;
  }

  void refresh() {
    QFETCH(int, stored);
    QFETCH(int, before);
    QFETCH(QString, counter);
    QFETCH(int, position);
    QFETCH(QString, box32);
    QFETCH(bool, positionSignal);

    ViewFixture fixture;
    if (before > 0) {
      fixture.Load(50);
      fixture.view.Refresh();
      fixture.view.MoveTo(before);
    }
    fixture.Load(stored);
    Spies spies(fixture.view);
    fixture.view.Refresh();

    QCOMPARE(fixture.view.Scroll().Maximum(), stored);
    QCOMPARE(fixture.view.Scroll().Position(), position);
    QCOMPARE(fixture.view.CounterText(), counter);
    QCOMPARE(fixture.view.BoxText(32), box32);
    QCOMPARE(spies.position.count() == 1, positionSignal);
    QVERIFY(spies.position.count() <= 1);
    QVERIFY(spies.range.count() <= 1);
    QVERIFY(spies.counter.count() <= 1);
    QVERIFY(spies.labels.count() <= 1);
    // Each box is written at most once per refresh.
    std::set<int> written;
    for (const QList<QVariant>& signal : spies.boxes) QVERIFY(written.insert(signal.at(0).toInt()).second);
    QCOMPARE(spies.chart.count(), 0);

    // A second refresh with nothing changed changes nothing.
    Spies again(fixture.view);
    fixture.view.Refresh();
    QCOMPARE(again.range.count() + again.position.count() + again.counter.count() + again.labels.count() +
                 again.boxes.count() + again.highlights.count(),
             0);
  }

  // Selecting a channel ticks it, moves the highlight, charts it and shows
  // the frame under the position; with nothing stored, no frame at all
  // ("#1 / 0"), though slot 1 still holds an earlier load's frame.
  void channelChange_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("counter");
    QTest::addColumn<QString>("box32");
    QTest::newRow("1000 frames") << 1000 << QStringLiteral("#3 / 1000") << QStringLiteral("7.19");
    QTest::newRow("0 frames after 5") << 0 << QStringLiteral("#1 / 0") << QString();
  }

  void channelChange() {
    QFETCH(int, stored);
    QFETCH(QString, counter);
    QFETCH(QString, box32);

    ViewFixture fixture;
    fixture.Load(5);
    fixture.view.SelectChannel(32);
    fixture.view.MoveTo(3);
    fixture.view.ClearValueBoxes();
    fixture.Load(stored);

    Spies spies(fixture.view);
    fixture.view.SelectChannel(45);
    QCOMPARE(fixture.view.CheckedOption(), 45);
    QCOMPARE(fixture.view.SelectedChannel(), 45);
    QVERIFY(fixture.view.Highlighted(45));
    QVERIFY(!fixture.view.Highlighted(32));
    QCOMPARE(spies.highlights.count(), 2);  // the old box and the new one
    QCOMPARE(spies.chart.count(), 1);
    QCOMPARE(spies.chart.first().at(0).toInt(), 45);
    QCOMPARE(fixture.view.ChartCaption(), QStringLiteral("ADCS Status"));
    QCOMPARE(fixture.view.CounterText(), counter);
    QCOMPARE(fixture.view.BoxText(32), box32);
    QCOMPARE(fixture.view.ReceiveTimeText().isEmpty(), stored == 0);
    QCOMPARE(spies.counter.count(), 1);
  }
};

}  // namespace tavin1

QTEST_GUILESS_MAIN(tavin1::FrameViewTest)
#include "tst_frame_view.moc"
