/*
 * Qt tests for the channel chart. ChannelChartModel reads one channel from a RecordStore into
 * values and row labels and hands them to a QtChartsChannelChart. The chart draws them, reports
 * row positions and sends clicks, drags, wheel turns and hovers back to the model. The helpers
 * fill the store with receive times a second or a minute apart, so every label can be predicted.
 * The model keeps a zoomed row range across redraws until the store shrinks or ForgetZoom is
 * called, and raises FrameRequested and SaveImageRequested. Other tests cover label spacing,
 * value-axis texts per locale and style, and saving the chart as PNG or SVG with a caption band.
 */
#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>

#include "locale/regional_settings.h"
#include "telemetry/time_conversions.h"
#include "ui/chart_image.h"
#include "ui_test_support.h"

#include "telemetry/record_store.h"
#include "app/channel_chart_model.h"
#include "ui/qt_charts_channel_chart.h"

namespace tavin1 {

class ChannelChartTest : public QObject {
  Q_OBJECT

 private:
  // Fills the store with `rows` records received a second apart.
  static void Fill(RecordStore& store, int rows) {
    // Row i is received at 15:MM:SS from 15:00:00, so i = 61 gives 15:01:01. Channel 32 rises by
    // 0.01 per row from 7.00.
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

  // `rows` records received a minute apart from `start` (seconds since
  // 1970), channel 50 holding the same time.
  static void FillMinutes(RecordStore& store, int rows, std::int64_t start) {
    store.Reset();
    for (int i = 0; i < rows; ++i) {
      TelemetryRecord* record = store.BeginRecord();
      // Channel 50 carries the same seconds as the receive time, so the date-axis tests can read
      // them back.
      record->receiveTime = FormatReceiveTime(static_cast<double>(start + 60 * i));
      record->channels[50] = ChannelValue::Int32(start + 60 * i);
      record->channels[32] = ChannelValue::Double(7 + i / 100.0);
    }
  }

  static void Send(QWidget* target, QEvent* event) { QApplication::sendEvent(target, event); }
  static void Mouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    // The button is always the left one. held gives the buttons down during the event, which is
    // NoButton on release.
    QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    Send(target, &event);
  }

 private slots:
  void labelSpacing_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("labelsShown");

    // LabelStep is rows / 40 rounded half to even, at least 1. 41 gives 1.025, hence 1; 60 gives
    // 1.5, hence 2; 100 gives 2.5, hence 2; 140 gives 3.5, hence 4; 1000 gives 25. The labels
    // shown are rows / step rounded up.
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
    // Labels show only the time of day. Label 1 belongs to row step, which is slot 1 + step since
    // slots are one-based.
    if (labelsShown > 1) QCOMPARE(labels.at(1), QString::fromStdString(store.Slot(1 + step)->receiveTime.substr(11)));
  }

  // Equal times on different days still give one label per row. A label carries the date only
  // where the day differs from the previous row's.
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
    // Each row keeps its label; where the day changes the date says so.
    QCOMPARE(chart.AxisLabels(),
             QStringList({"15:10:56", "2018-03-06 15:10:56", "15:11:00", "2018-03-07 15:10:56"}));
  }

  void chartsStoredNumbers() {
    // A box shows "&H12345678", "OBC1" or nothing for 2; the chart the number.
    RecordStore store;
    TelemetryRecord* record = store.BeginRecord();
    record->receiveTime = "short";
    record->channels[45] = ChannelValue::Int32(305419896);
    record->channels[4] = ChannelValue::UnsignedByte(2);
    // The second record gets no channel 4 value, which shows as NaN in the channel 4 chart below.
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
    // Bars is the style before SetBarsTicked is called. SetBarsTicked(false) takes effect on the
    // next draw.
    QCOMPARE(chart.Style(), ChartStyle::Bars);
    model.SetBarsTicked(false);
    model.DrawChannelChart(32);
    QCOMPARE(chart.Style(), ChartStyle::Line);
    QCOMPARE(chart.RowCount(), 5);
    // The tool tip numbers rows from 1, so row 2 is #3. It gives the receive time, then the value
    // with the model's separator, two decimals and the unit.
    QCOMPARE(model.RowToolTip(2), QStringLiteral("#3\nRX Time: 2018-03-05 15:00:02\nBattery Volt: 7,02 V"));
  }

  void markerAndClicks() {
    RecordStore store;
    Fill(store, 3);
    QtChartsChannelChart chart;
    ChannelChartModel model(store, '.', chart);
    QSignalSpy requested(&model, &ChannelChartModel::FrameRequested);
    // The marker slot is one-based, so slot 3 marks row 2. A slot past the rows gives -1 at once,
    // without a redraw.
    model.SetMarkerSlot(3);
    model.DrawChannelChart(32);
    QCOMPARE(chart.MarkerRow(), 2);
    model.SetMarkerSlot(4);  // no such row
    QCOMPARE(chart.MarkerRow(), -1);

    // Clicking row 1 requests slot 2. Row 3 lies past the last of the three rows and requests
    // nothing.
    model.OnRowClicked(1);
    model.OnRowClicked(3);
    QCOMPARE(requested.count(), 1);
    QCOMPARE(requested.at(0).at(0).toInt(), 2);

    // An emptied store redraws to no rows, no labels and an empty tool tip.
    Fill(store, 0);
    model.DrawChannelChart(32);
    QCOMPARE(chart.RowCount(), 0);
    QVERIFY(chart.AxisLabels().isEmpty());
    QCOMPARE(model.RowToolTip(0), QString());
  }

  void valueAxisUnit_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("unit");
    QTest::newRow("Battery Volt") << 32 << QStringLiteral("V");
    QTest::newRow("OBC Curr") << 8 << QStringLiteral("mA");
    QTest::newRow("RSSI") << 44 << QStringLiteral("dBm");
    QTest::newRow("Load Average") << 0 << QStringLiteral("%");
    QTest::newRow("Heartbeat, no unit") << 5 << QString();
  }

  void valueAxisUnit() {
    QFETCH(int, channel);
    QFETCH(QString, unit);
    RecordStore store;
    Fill(store, 5);
    QtChartsChannelChart chart;
    ChannelChartModel model(store, '.', chart);
    model.DrawChannelChart(channel);
    QCOMPARE(chart.ValueAxisTitle(), unit);
  }

  void valueAxisSeparator_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("bars");
    QTest::addColumn<QStringList>("labels");
    // 7.00 to 7.04 V: in steps of 0.01 as a line, of 1 V from 0 as bars.
    QTest::newRow("de_DE line") << QStringLiteral("de_DE") << false
                                << QStringList{"7,00", "7,01", "7,02", "7,03", "7,04"};
    QTest::newRow("en_US line") << QStringLiteral("en_US") << false
                                << QStringList{"7.00", "7.01", "7.02", "7.03", "7.04"};
    // Bars start from 0, so the axis runs in whole volts from 0 to 8 and its labels carry no
    // decimals.
    QTest::newRow("de_DE bars from zero") << QStringLiteral("de_DE") << true
                                          << QStringList{"0", "1", "2", "3", "4", "5", "6", "7", "8"};
  }

  void valueAxisSeparator() {
    QFETCH(QString, locale);
    QFETCH(bool, bars);
    QFETCH(QStringList, labels);
    // The locale supplies the decimal separator and the date formatter the model is built with.
    const RegionalSettings region = RegionalSettingsFor(QLocale(locale));
    RecordStore store;
    Fill(store, 5);
    QtChartsChannelChart chart;
    ChannelChartModel model(store, DisplayContext{region.decimalSeparator, region.dateFormatter.get()}, chart);
    model.SetBarsTicked(bars);
    model.DrawChannelChart(32);
    QCOMPARE(chart.ValueAxisLabels(), labels);
  }

  void numberTexts_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("step");
    QTest::addColumn<QString>("text");
    // The decimals follow the step: 1e9 gives none, 0.1 one, 0.05 two, 0.002 three. -1e-17 rounds
    // to zero and prints without its sign.
    QTest::newRow("whole numbers") << 4294967295.0 << 1e9 << QStringLiteral("4294967295");
    QTest::newRow("a tick next to zero") << -1e-17 << 0.1 << QStringLiteral("0,0");
    QTest::newRow("negative") << -276.25 << 0.05 << QStringLiteral("-276,25");
    QTest::newRow("a step of 0.002") << 0.004 << 0.002 << QStringLiteral("0,004");
  }

  void numberTexts() {
    QFETCH(double, value);
    QFETCH(double, step);
    QFETCH(QString, text);
    QCOMPARE(ChannelChartModel::NumberText(value, step, ','), text);
  }

  void dateChannelReadsAsDates_data() {
    QTest::addColumn<bool>("bars");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    // 15:10:56 to 15:14:56: ticks a minute apart on whole minutes.
    QTest::newRow("line") << false << QStringLiteral("05.03.2018 15:10:00") << QStringLiteral("05.03.2018 15:15:00");
    // From zero, 1970, in whole days.
    QTest::newRow("bars") << true << QStringLiteral("01.01.1970 00:00:00") << QString();
  }

  void dateChannelReadsAsDates() {
    QFETCH(bool, bars);
    QFETCH(QString, first);
    QFETCH(QString, last);
    const PatternDateTimeFormatter dates("dd.MM.yyyy HH:mm:ss");
    RecordStore store;
    // Five rows a minute apart from 1520262656, that is 15:10:56 to 15:14:56.
    FillMinutes(store, 5, 1520262656);
    QtChartsChannelChart chart;
    ChannelChartModel model(store, DisplayContext{'.', &dates}, chart);
    model.SetBarsTicked(bars);
    model.DrawChannelChart(50);
    const QStringList labels = chart.ValueAxisLabels();
    QVERIFY(labels.size() >= 2);
    QCOMPARE(labels.first(), first);
    if (!last.isEmpty()) QCOMPARE(labels.last(), last);
    const QRegularExpression dateTime(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d$"));
    for (const QString& label : labels) QVERIFY2(dateTime.match(label).hasMatch(), qPrintable(label));
    // A date channel gets no unit title on its value axis.
    QCOMPARE(chart.ValueAxisTitle(), QString());
  }

  void datesAcrossMidnight_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("labels");
    // 2018-03-05 23:58:00 on, a minute apart.
    QTest::newRow("every row labelled")
        << 4 << QStringList{"23:58:00", "23:59:00", "2018-03-06 00:00:00", "00:01:00"};
    // 1000 rows, every 25th labelled: 23:58, 00:23, 00:48, ...
    QStringList spaced{"23:58:00", "2018-03-06 00:23:00"};
    // 1520294280 is 2018-03-05 23:58:00. Label k stands 25 rows, so 25 minutes, after label k - 1.
    // Only label 1, at 00:23, falls on a new day and carries the date; the last one, 975 minutes
    // on, is still on 2018-03-06.
    for (int label = 2; label < 40; ++label) {
      spaced.append(QString::fromStdString(FormatReceiveTime(1520294280.0 + 60 * 25 * label).substr(11)));
    }
    QTest::newRow("every 25th row labelled") << 1000 << spaced;
  }

  void datesAcrossMidnight() {
    QFETCH(int, rows);
    QFETCH(QStringList, labels);
    RecordStore store;
    FillMinutes(store, rows, 1520294280);  // 2018-03-05 23:58:00
    QtChartsChannelChart chart;
    ChannelChartModel model(store, '.', chart);
    model.DrawChannelChart(32);
    QCOMPARE(chart.AxisLabels(), labels);
  }

  // The row labels are drawn by the chart itself: each under its row, below
  // the plot and inside the view, standing up when they would not fit.
  void rowLabelsStandUnderTheirRows_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("standing");
    QTest::newRow("12 rows side by side") << 12 << 900 << false;
    QTest::newRow("12 rows in a narrow view") << 12 << 300 << true;
    QTest::newRow("30 rows across midnight") << 30 << 657 << true;
    QTest::newRow("1000 rows, every 25th labelled") << 1000 << 657 << true;
  }

  void rowLabelsStandUnderTheirRows() {
    QFETCH(int, rows);
    QFETCH(int, width);
    QFETCH(bool, standing);
    RecordStore store;
    // Starts rows / 2 minutes before 23:58, so the date changes inside the range; 12 rows, for
    // example, run from 23:52 to 00:03.
    FillMinutes(store, rows, 1520294280 - 60 * (rows / 2));  // midnight in the middle
    QtChartsChannelChart chart;
    chart.resize(width, 233);
    chart.show();
    // Waits until the window is shown, so the label geometry below comes from a real layout.
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    ChannelChartModel model(store, '.', chart);
    model.DrawChannelChart(32);
    // Lets the chart lay out its labels before they are measured.
    QCoreApplication::processEvents();

    QCOMPARE(chart.AxisLabelsStanding(), standing);
    const QList<QRect> rects = chart.AxisLabelRects();
    QCOMPARE(rects.size(), static_cast<qsizetype>(model.Range().labels.size()));
    const int plotBottom = chart.RowPosition(0).y();  // a bar's middle is above the plot's edge
    // A standing label is rotated, so its thickness across the axis is its width; a lying one's is
    // its height.
    const auto thickness = [&](const QRect& rect) { return standing ? rect.width() : rect.height(); };
    // The last label serves as the measure of one line of text. A dated label, being two lines, is
    // more than half as thick again.
    const int oneLine = thickness(rects.last());
    int shown = 0;
    for (qsizetype i = 0; i < rects.size(); ++i) {
      // A null rect marks a label that was left out.
      if (rects[i].isNull()) continue;
      ++shown;
      const QRect& rect = rects[i];
      // Each label's centre must lie within one pixel of its row's x.
      QVERIFY2(std::abs(rect.center().x() - chart.RowPosition(model.Range().labels[i].row).x()) <= 1,
               qPrintable(model.Range().labels[i].text));
      QVERIFY(rect.top() > plotBottom);
      QVERIFY2(chart.viewport()->rect().contains(rect), qPrintable(model.Range().labels[i].text));
      // A label with a date stands on two lines, date over time.
      const bool dated = model.Range().labels[i].text.contains(u' ');
      QCOMPARE(thickness(rect) > oneLine * 3 / 2, dated);
    }
    // Only a label at the very edge may be left out.
    QVERIFY(shown >= rects.size() - 1);

    // A view made wide or narrow enough lays them down or stands them up.
    chart.resize(standing ? 40 * width : width / 4, 233);
    QCoreApplication::processEvents();
    QCOMPARE(chart.AxisLabelsStanding(), !standing);
  }

  void zoom_data() {
    QTest::addColumn<QString>("actions");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("labels");

    // "w<row>:<steps>" a wheel turn over a row, "s<a>:<b>" a rubber band,
    // "o" a zoom out.
    QTest::newRow("unzoomed, every 25th row labelled") << QStringLiteral("") << 0 << 999 << 40;
    // A wheel notch halves the shown range around the row: 1000 rows become 250 to 749. At either
    // end the range is clamped, so w0 gives 0 to 499. Turning out doubles the range but never
    // beyond the whole chart. A rubber band shows exactly its rows in either direction, and never
    // fewer than four, so 500 widens to 499 to 502. The label count follows LabelStep of the rows
    // shown: 500 rows give 12.5, rounded to 12, hence 42 labels.
    QTest::newRow("wheel in over the middle") << QStringLiteral("w500:1") << 250 << 749 << 42;
    QTest::newRow("wheel in twice") << QStringLiteral("w500:1 w500:1") << 375 << 624 << 42;
    QTest::newRow("two notches at once") << QStringLiteral("w500:2") << 375 << 624 << 42;
    QTest::newRow("wheel in at the first row") << QStringLiteral("w0:1") << 0 << 499 << 42;
    QTest::newRow("wheel in at the last row") << QStringLiteral("w999:1") << 500 << 999 << 42;
    QTest::newRow("wheel in, then out again") << QStringLiteral("w300:1 w300:-1") << 0 << 999 << 40;
    QTest::newRow("wheel out of the whole chart") << QStringLiteral("w500:-1") << 0 << 999 << 40;
    QTest::newRow("rubber band, every second row labelled") << QStringLiteral("s100:199") << 100 << 199 << 50;
    QTest::newRow("rubber band drawn leftwards") << QStringLiteral("s199:100") << 100 << 199 << 50;
    QTest::newRow("rubber band of one row widens to four") << QStringLiteral("s500:500") << 499 << 502 << 4;
    QTest::newRow("rubber band inside a closer look") << QStringLiteral("w500:1 s300:310") << 300 << 310 << 11;
    QTest::newRow("as close as it goes") << QStringLiteral("s10:13 w11:1") << 10 << 13 << 4;
    QTest::newRow("zoom out") << QStringLiteral("s100:199 o") << 0 << 999 << 40;
  }

  void zoom() {
    QFETCH(QString, actions);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, labels);

    RecordStore store;
    FillMinutes(store, 1000, 1520262656);
    QtChartsChannelChart chart;
    ChannelChartModel model(store, '.', chart);
    model.DrawChannelChart(32);
    // An action is a letter followed by numbers separated by ':'. w passes a row and a count of
    // notches, s the two ends of a band.
    for (const QString& action : actions.split(u' ', Qt::SkipEmptyParts)) {
      const QStringList numbers = action.mid(1).split(u':');
      if (action.startsWith(u'w')) model.OnWheel(numbers[0].toInt(), numbers[1].toInt());
      if (action.startsWith(u's')) model.OnRowsSelected(numbers[0].toInt(), numbers[1].toInt());
      if (action == QStringLiteral("o")) model.OnZoomOut();
    }
    QCOMPARE(chart.FirstRowShown(), first);
    QCOMPARE(chart.LastRowShown(), last);
    QCOMPARE(model.Range().first, first);
    QCOMPARE(model.Range().last, last);
    const QStringList shown = chart.AxisLabels();
    QCOMPARE(shown.size(), labels);
    // The first label is the time of day of the first shown row, read from slot first + 1.
    QCOMPARE(shown.first(), QString::fromStdString(store.Slot(first + 1)->receiveTime.substr(11)));

    // Another channel keeps the closer look; fewer rows end it.
    model.DrawChannelChart(8);
    QCOMPARE(chart.FirstRowShown(), first);
    QCOMPARE(chart.LastRowShown(), last);
    FillMinutes(store, 999, 1520262656);
    model.DrawChannelChart(8);
    QCOMPARE(chart.FirstRowShown(), 0);
    QCOMPARE(chart.LastRowShown(), 998);
  }

  void framesAddedKeepTheCloserLook() {
    RecordStore store;
    FillMinutes(store, 100, 1520262656);
    QtChartsChannelChart chart;
    ChannelChartModel model(store, '.', chart);
    model.DrawChannelChart(32);
    // ZoomTo takes zero-based first and last rows. Frames added later keep that range; only
    // ForgetZoom returns to the whole chart.
    model.ZoomTo(10, 19);
    for (int i = 0; i < 20; ++i) store.BeginRecord()->receiveTime = "2018-03-05 17:00:00";
    model.DrawChannelChart(32);
    QCOMPARE(chart.RowCount(), 120);
    QCOMPARE(chart.FirstRowShown(), 10);
    QCOMPARE(chart.LastRowShown(), 19);
    model.ForgetZoom();
    model.DrawChannelChart(32);
    QCOMPARE(chart.FirstRowShown(), 0);
    QCOMPARE(chart.LastRowShown(), 119);
  }

  void zoomWithTheMouse() {
    RecordStore store;
    FillMinutes(store, 1000, 1520262656);
    QtChartsChannelChart chart;
    chart.resize(657, 233);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    ChannelChartModel model(store, '.', chart);
    QSignalSpy requested(&model, &ChannelChartModel::FrameRequested);
    model.DrawChannelChart(32);
    QWidget* viewport = chart.viewport();

    // A drag from row 100 to row 199 is a rubber band, not a click.
    const QPoint from = chart.RowPosition(100);
    const QPoint to = chart.RowPosition(199);
    Mouse(viewport, QEvent::MouseButtonPress, from, Qt::LeftButton);
    Mouse(viewport, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    Mouse(viewport, QEvent::MouseMove, to, Qt::LeftButton);
    Mouse(viewport, QEvent::MouseButtonRelease, to, Qt::NoButton);
    // Within one row, since the drag points are pixel positions.
    QVERIFY(std::abs(chart.FirstRowShown() - 100) <= 1);
    QVERIFY(std::abs(chart.LastRowShown() - 199) <= 1);
    QCOMPARE(requested.count(), 0);

    // A click still picks the frame under it.
    const QPoint row150 = chart.RowPosition(150);
    Mouse(viewport, QEvent::MouseButtonPress, row150, Qt::LeftButton);
    Mouse(viewport, QEvent::MouseButtonRelease, row150, Qt::NoButton);
    QCOMPARE(requested.count(), 1);
    // Row 150 requests slot 151, rows being zero-based and slots one-based.
    QCOMPARE(requested.at(0).at(0).toInt(), 151);

    // A right click leaves the closer look.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, row150, viewport->mapToGlobal(row150));
    Send(viewport, &rightClick);
    QCOMPARE(chart.FirstRowShown(), 0);
    QCOMPARE(chart.LastRowShown(), 999);

    // The wheel zooms in around the row under it.
    const QPoint row500 = chart.RowPosition(500);
    // An angle delta of 120 is one notch forward, which zooms in around the row under the pointer.
    QWheelEvent wheel(row500, viewport->mapToGlobal(row500), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    Send(viewport, &wheel);
    QVERIFY(std::abs(chart.FirstRowShown() - 250) <= 1);
    QVERIFY(std::abs(chart.LastRowShown() - 749) <= 1);
    // Over the closer look a click picks the frame under it, too.
    const QPoint row400 = chart.RowPosition(400);
    Mouse(viewport, QEvent::MouseButtonPress, row400, Qt::LeftButton);
    Mouse(viewport, QEvent::MouseButtonRelease, row400, Qt::NoButton);
    QCOMPARE(requested.last().at(0).toInt(), 401);
    // The value axis beside the plot is no row.
    const QPoint onAxis(2, row400.y());
    Mouse(viewport, QEvent::MouseButtonPress, onAxis, Qt::LeftButton);
    Mouse(viewport, QEvent::MouseButtonRelease, onAxis, Qt::NoButton);
    // The count stays at 2, so the press on the axis requested nothing.
    QCOMPARE(requested.count(), 2);
  }

  // The tool tip follows the pointer's column anywhere over the plot, in
  // both styles, as a click does; a 1-pixel line is no target.
  void hoverNamesTheRowOfTheColumn_data() {
    QTest::addColumn<bool>("bars");
    QTest::addColumn<int>("above");  // pixels above the row's point
    QTest::addColumn<bool>("onPlot");
    QTest::newRow("bars, on the bar") << true << 0 << true;
    QTest::newRow("bars, over the bar") << true << 30 << true;
    QTest::newRow("line, on the line") << false << 0 << true;
    QTest::newRow("line, above the line") << false << 15 << true;
    QTest::newRow("line, below the line") << false << -15 << true;
    QTest::newRow("line, on the value axis") << false << 0 << false;
  }

  void hoverNamesTheRowOfTheColumn() {
    QFETCH(bool, bars);
    QFETCH(int, above);
    QFETCH(bool, onPlot);
    RecordStore store;
    Fill(store, 50);
    QtChartsChannelChart chart;
    chart.resize(657, 233);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    ChannelChartModel model(store, '.', chart);
    model.SetBarsTicked(bars);
    model.DrawChannelChart(32);
    QWidget* viewport = chart.viewport();

    // Moves the point up by `above` pixels, down when it is negative; the x of row 25's column
    // stays.
    const QPoint row25 = chart.RowPosition(25) - QPoint(0, above);
    const QPoint pointer = onPlot ? row25 : QPoint(2, row25.y());
    Mouse(viewport, QEvent::MouseMove, pointer, Qt::NoButton);
    // Off the plot, on the value axis, the hovered row is -1.
    QCOMPARE(chart.HoveredRow(), onPlot ? 25 : -1);
    // The pointer leaves the chart: no row.
    QEvent leave(QEvent::Leave);
    Send(viewport, &leave);
    QCOMPARE(chart.HoveredRow(), -1);
  }

  void saveAsPicture_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("start");
    // The suffix picks the format and is matched in either case. pass and pass.kss get .png
    // appended, so the log beside them stays intact.
    QTest::newRow("PNG") << QStringLiteral("pass.png") << QStringLiteral("pass.png") << QByteArray("\x89PNG\r\n");
    QTest::newRow("SVG") << QStringLiteral("pass.svg") << QStringLiteral("pass.svg") << QByteArray("<?xml");
    QTest::newRow("SVG in capitals") << QStringLiteral("PASS.SVG") << QStringLiteral("PASS.SVG") << QByteArray("<?xml");
    QTest::newRow("no suffix is a PNG") << QStringLiteral("pass") << QStringLiteral("pass.png") << QByteArray("\x89PNG\r\n");
    QTest::newRow("a log's name never writes over the log")
        << QStringLiteral("pass.kss") << QStringLiteral("pass.kss.png") << QByteArray("\x89PNG\r\n");
  }

  void saveAsPicture() {
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QFETCH(QByteArray, start);
    QTemporaryDir dir;
    // A log named pass.kss sits in the folder, so the test can check that saving leaves it
    // untouched.
    QFile log(dir.filePath(QStringLiteral("pass.kss")));
    QVERIFY(log.open(QIODevice::WriteOnly));
    log.write("log");
    log.close();

    RecordStore store;
    Fill(store, 50);
    QtChartsChannelChart chart;
    chart.resize(657, 233);
    ChannelChartModel model(store, '.', chart);
    model.DrawChannelChart(32);
    chart.SetPictureCaption(QStringLiteral("Battery Volt (V)"), QStringLiteral("pass.kss"));
    const QString path = dir.filePath(written);
    // SaveChartImage returns a status text naming the path actually written.
    QCOMPARE(SaveChartImage(chart, dir.filePath(chosen)), path + QStringLiteral(" has been written"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith(start));
    QCOMPARE(test::ReadBytes(dir.filePath(QStringLiteral("pass.kss"))), QByteArray("log"));
    if (start == "<?xml") {
      QVERIFY(bytes.contains("<svg"));
      QVERIFY(bytes.contains(">Battery Volt (V)<"));
      QVERIFY(bytes.contains(">pass.kss<"));
      return;
    }
    // The caption stands in a band of its own over the whole chart: text
    // at both ends of the band, the chart below it at its full size.
    const QImage image = QImage::fromData(bytes).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(image.width(), chart.width());
    // The picture is taller than the chart by the caption band, whose height is measured here.
    const int band = image.height() - chart.height();
    QVERIFY(band > 10);
    // Any pixel darker than mid-grey in the band, between the given columns, counts as text.
    const auto inkBetween = [&](int left, int right) {
      for (int y = 0; y < band; ++y) {
        for (int x = left; x < right; ++x) {
          if (qGray(image.pixel(x, y)) < 128) return true;
        }
      }
      return false;
    };
    QVERIFY(inkBetween(0, 100));                                    // the channel
    QVERIFY(inkBetween(image.width() - 60, image.width()));         // the log
    QVERIFY(!inkBetween(image.width() / 2 - 40, image.width() / 2));  // and nothing between
  }

  // "<log>-<channel>.png" in the picture folder, cut at the log name's
  // last dot.
  void proposedPictureName_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("log");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("proposed");
    // The folder is joined as a plain prefix, so a value without a trailing slash becomes the
    // start of the name. No log gives chart, and channel -1 drops the channel suffix.
    QTest::newRow("a log") << "/home/op/Pictures/" << "/logs/pass12.kss" << 32 << "/home/op/Pictures/pass12-32.png";
    QTest::newRow("dots in the name") << "/p/" << "/logs/tavin1-2018.03.05.kss" << 0 << "/p/tavin1-2018.03.05-0.png";
    QTest::newRow("a dot in a folder only") << "/p/" << "/logs.d/pass12" << 50 << "/p/pass12-50.png";
    QTest::newRow("IMAGE_PATH joined as it is") << "/shots/tavin-" << "/logs/pass12.kss" << 4 << "/shots/tavin-pass12-4.png";
    QTest::newRow("no log yet") << "/p/" << "" << 32 << "/p/chart-32.png";
    QTest::newRow("no channel yet") << "/p/" << "/logs/pass12.kss" << -1 << "/p/pass12.png";
  }

  void proposedPictureName() {
    QFETCH(QString, folder);
    QFETCH(QString, log);
    QFETCH(int, channel);
    QFETCH(QString, proposed);
    QCOMPARE(ProposedChartImagePath(folder, log, channel), proposed);
  }

  // The save dialog opens on the proposed name; a picture folder that does
  // not exist (a fresh account without ~/Pictures) gives the same name in
  // the home folder, never a file named after the missing folder.
  void pictureDialogStart_data() {
    QTest::addColumn<QString>("folder");  // under a fresh folder standing in for the home folder
    QTest::addColumn<bool>("exists");
    QTest::newRow("the folder exists") << "Pictures" << true;
    QTest::newRow("no Pictures folder") << "Pictures" << false;
    QTest::newRow("a missing folder in a missing folder") << "gone/Pictures" << false;
  }

  void pictureDialogStart() {
    QFETCH(QString, folder);
    QFETCH(bool, exists);
    QTemporaryDir home;
    // HOME points at a fresh temporary folder for the home-folder fallback and is set back once
    // the dialog has run.
    const QByteArray realHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    const QString pictures = home.filePath(folder);
    if (exists) QVERIFY(QDir().mkpath(pictures));
    const QString proposed = pictures + QStringLiteral("/pass12-32.png");
    const QString start = exists ? proposed : home.filePath(QStringLiteral("pass12-32.png"));
    QCOMPARE(ChartImageDialogStart(proposed), start);

    QString directory;
    QString name;
    // The callback reads the dialog's folder and its file-name field, then rejects the dialog,
    // which makes the dialog function return nullopt.
    const auto answer = test::AnswerModal<QFileDialog>([&](QFileDialog* dialog) {
      directory = dialog->directory().absolutePath();
      name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
      dialog->reject();
    });
    QCOMPARE(SystemChartImageDialog(nullptr)(proposed), std::nullopt);
    qputenv("HOME", realHome);
    QCOMPARE(directory, QFileInfo(start).absolutePath());
    QCOMPARE(name, QStringLiteral("pass12-32.png"));
    // The dialog must not create a Pictures folder that was missing.
    QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("Pictures"))) || exists);
  }

  void pictureThatCannotBeWritten() {
    RecordStore store;
    QtChartsChannelChart chart;
    const QString path = QStringLiteral("/nonexistent-folder/chart.png");
    // The folder does not exist, so writing fails. The status names the path and a reason after
    // the colon, and no file appears.
    const QString status = SaveChartImage(chart, path);
    QVERIFY2(status.startsWith(path + QStringLiteral(" has not been written: ")), qPrintable(status));
    QVERIFY(!QFile::exists(path));
  }

  void contextMenuOffersThePicture() {
    RecordStore store;
    Fill(store, 3);
    QtChartsChannelChart chart;
    ChannelChartModel model(store, '.', chart);
    QSignalSpy asked(&model, &ChannelChartModel::SaveImageRequested);
    // The menu is owned here through unique_ptr. Triggering its one action must raise
    // SaveImageRequested once.
    std::unique_ptr<QMenu> menu(chart.NewContextMenu());
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Save chart as PNG/SVG\u2026"));
    menu->actions().at(0)->trigger();
    QCOMPARE(asked.count(), 1);
  }
};

}  // namespace tavin1

// Creates the QApplication the widget tests need and runs every private slot as a test.
QTEST_MAIN(tavin1::ChannelChartTest)
#include "tst_channel_chart.moc"
