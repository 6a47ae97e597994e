#include <QSignalSpy>
#include <QtTest>

#include "telemetry/record_store.h"
#include "ui/channel_chart_model.h"
#include "ui/qt_charts_channel_chart.h"

namespace tavin1 {

class ChannelChartTest : public QObject {
  Q_OBJECT

 private:
  // Fills the store with `rows` records received a second apart.
  static void Fill(RecordStore& store, int rows) {
    store.Reset();
    for (int i = 0; i < rows; ++i) {
      TelemetryRecord* record = store.BeginRecord();
      record->receiveTime = QStringLiteral("2018-03-05 15:%1:%2")
                                .arg(i / 60 % 60, 2, 10, QChar(u'0'))
                                .arg(i % 60, 2, 10, QChar(u'0'))
                                .toStdString();
      record->channels[32] = ChannelValue::Double(7 + i / 100.0);
    }
  }

 private slots:
  void labelSpacing_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("labelsShown");

    QTest::newRow("none") << 0 << 1 << 0;
    QTest::newRow("one") << 1 << 1 << 1;
    QTest::newRow("40 rows, every label") << 40 << 1 << 40;
    QTest::newRow("41 rows, 1.025 rounds to 1") << 41 << 1 << 41;
    QTest::newRow("59 rows") << 59 << 1 << 59;
    QTest::newRow("60 rows, 1.5 rounds to 2") << 60 << 2 << 30;
    QTest::newRow("100 rows, 2.5 rounds to 2") << 100 << 2 << 50;
    QTest::newRow("140 rows, 3.5 rounds to 4") << 140 << 4 << 35;
    QTest::newRow("1000 rows") << 1000 << 25 << 40;
  }

  void labelSpacing() {
    QFETCH(int, rows);
    QFETCH(int, step);
    QFETCH(int, labelsShown);

    RecordStore store;
    Fill(store, rows);
    QtChartsChannelChart chart;
    ChannelChartModel model(store, '.', chart);
    model.DrawChannelChart(32);

    QCOMPARE(ChannelChartModel::LabelStep(rows), step);
    QCOMPARE(chart.RowCount(), rows);
    QCOMPARE(model.Data().values.size(), std::size_t(rows));
    const QStringList labels = chart.AxisLabels();
    QCOMPARE(labels.size(), labelsShown);
    if (rows > 0) QCOMPARE(labels.first(), QStringLiteral("15:00:00"));
    if (labelsShown > 1) QCOMPARE(labels.at(1), QString::fromStdString(store.Slot(1 + step)->receiveTime.substr(11)));
  }

  void equalTimesOfDayKeepTheirRows() {
    RecordStore store;
    for (const char* time : {"2018-03-05 15:10:56", "2018-03-06 15:10:56", "2018-03-06 15:11:00",
                             "2018-03-07 15:10:56"}) {
      store.BeginRecord()->receiveTime = time;
    }
    QtChartsChannelChart chart;
    ChannelChartModel model(store, '.', chart);
    model.DrawChannelChart(0);
    QCOMPARE(chart.RowCount(), 4);
    QCOMPARE(chart.AxisLabels(), QStringList({"15:10:56", "15:10:56", "15:11:00", "15:10:56"}));
  }

  void chartsStoredNumbers() {
    // A box shows "&H12345678", "OBC1" or nothing for 2; the chart the number.
    RecordStore store;
    TelemetryRecord* record = store.BeginRecord();
    record->receiveTime = "short";
    record->channels[45] = ChannelValue::Int32(305419896);
    record->channels[4] = ChannelValue::UnsignedByte(2);
    store.BeginRecord()->channels[45] = ChannelValue::Int32(4294967295);
    QtChartsChannelChart chart;
    ChannelChartModel model(store, '.', chart);

    model.DrawChannelChart(45);
    QCOMPARE(model.Data().values.at(0), 305419896.0);
    QCOMPARE(model.Data().values.at(1), 4294967295.0);
    QCOMPARE(model.Data().labels.at(0), QString());  // a receive time too short for a time of day
    model.DrawChannelChart(4);
    QCOMPARE(model.Data().values.at(0), 2.0);
    QVERIFY(std::isnan(model.Data().values.at(1)));  // never filled
  }

  void styleFollowsTheBox() {
    RecordStore store;
    Fill(store, 5);
    QtChartsChannelChart chart;
    ChannelChartModel model(store, ',', chart);
    model.DrawChannelChart(32);
    QCOMPARE(chart.Style(), ChartStyle::Bars);
    model.SetBarsTicked(false);
    model.DrawChannelChart(32);
    QCOMPARE(chart.Style(), ChartStyle::Line);
    QCOMPARE(chart.RowCount(), 5);
    QCOMPARE(model.RowToolTip(2), QStringLiteral("#3\nRX Time: 2018-03-05 15:00:02\nBattery Volt: 7,02 V"));
  }

  void markerAndClicks() {
    RecordStore store;
    Fill(store, 3);
    QtChartsChannelChart chart;
    ChannelChartModel model(store, '.', chart);
    QSignalSpy requested(&model, &ChannelChartModel::FrameRequested);
    model.SetMarkerSlot(3);
    model.DrawChannelChart(32);
    QCOMPARE(chart.MarkerRow(), 2);
    model.SetMarkerSlot(4);  // no such row
    QCOMPARE(chart.MarkerRow(), -1);

    model.OnRowClicked(1);
    model.OnRowClicked(3);
    QCOMPARE(requested.count(), 1);
    QCOMPARE(requested.at(0).at(0).toInt(), 2);

    Fill(store, 0);
    model.DrawChannelChart(32);
    QCOMPARE(chart.RowCount(), 0);
    QVERIFY(chart.AxisLabels().isEmpty());
    QCOMPARE(model.RowToolTip(0), QString());
  }
};

}  // namespace tavin1

QTEST_MAIN(tavin1::ChannelChartTest)
#include "tst_channel_chart.moc"
