// The reader's carried state (the stale frame bytes and the receive time)
// has one owner, the session: it goes on from file to file, from Open to
// Open, and into and out of a live pass, whatever fed the bytes.

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "app/channel_chart_model.h"
#include "app/frame_view.h"
#include "app/live_command.h"
#include "app/open_command.h"
#include "telemetry/channel_catalogue.h"
#include "telemetry/telemetry_session.h"
#include "tests/app/live_test_support.h"

namespace tavin1 {

using test::Bytes;
using test::FakeTnc;
using test::Joined;
using test::OnTheWire;

namespace {

const PatternDateTimeFormatter kDates("dd.MM.yyyy HH:mm:ss");

// The commands as the window holds them, with a chart that draws nothing.
struct Commands {
  TelemetrySession session{kDates};
  FrameView view{session.Store(), DisplayContext{'.', &kDates}};
  test::BlankChart chart;
  ChannelChartModel chartModel{session.Store(), view.Context(), chart};
  OpenCommand open{session, view};
  LiveCommand live{session, open, view, chartModel};

  Commands() {
    InitChannelCatalogue(session.Store(), &view);
    live.Reception().SetRetryInterval(100);
  }
  void Open(const QString& path) {
    open.Run([path]() -> std::optional<QStringList> { return QStringList{path}; });
  }
  std::string ReceiveTime(int slot) const { return session.Store().Slot(slot)->receiveTime; }
};

}  // namespace

class ReaderStateTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir folder_;

 private slots:
  void initTestCase() {
    qputenv("HOME", QFile::encodeName(folder_.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder_.path() + QStringLiteral("/config")));
    QStandardPaths::setTestModeEnabled(true);
  }

  // Load A, receive a pass, Disconnect, open B whose first frame comes
  // before any timestamp record: B's frame carries the pass's last receive
  // time, not A's.
  void passReceiveTimeCarriesIntoTheNextOpen() {
    Commands commands;
    const QString a = test::WriteLogIn(folder_.path(), QStringLiteral("a.kss"), test::MinuteFrames(2));
    commands.Open(a);
    QCOMPARE(commands.ReceiveTime(2), test::MinuteFrames(2)[1].receiveTime);

    FakeTnc tnc;
    QVERIFY(tnc.Listen());
    TncTarget target;
    target.host = QStringLiteral("127.0.0.1");
    target.port = tnc.Port();
    QVERIFY(commands.live.Connect(target, folder_.path()));
    QVERIFY(tnc.WaitForClient());
    const std::vector<Bytes> frames = test::TelemetryFrames(2);
    tnc.Send(Joined({OnTheWire(frames[0]), OnTheWire(frames[1])}));
    QVERIFY(QTest::qWaitFor([&] { return commands.live.Reception().TelemetryFrames() == 2; }, 10000));
    commands.live.Disconnect();
    const test::RecordedLog pass = test::ReadRecordedLog(commands.live.Reception().LogPath());
    QCOMPARE(pass.times.size(), std::size_t{2});
    QCOMPARE(commands.ReceiveTime(2), pass.times.back());

    // B: a telemetry frame, then a timestamp record and a second frame.
    Bytes b{kKissFend};
    AppendKissFrame(b, frames[0]);
    AppendTimestampRecord(b, "2019-01-01 00:00:00");
    AppendKissFrame(b, frames[1]);
    const QString bPath = folder_.filePath(QStringLiteral("b.kss"));
    QVERIFY(test::WriteBytes(bPath, b));
    commands.Open(bPath);
    QCOMPARE(commands.session.Store().RecordCount(), 2);
    QCOMPARE(commands.ReceiveTime(1), pass.times.back());
    QCOMPARE(commands.ReceiveTime(2), std::string("2019-01-01 00:00:00"));
  }
};

}  // namespace tavin1

QTEST_GUILESS_MAIN(tavin1::ReaderStateTest)
#include "tst_reader_state.moc"
