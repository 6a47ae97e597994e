// The window connected to a real KISS TNC: Dire Wolf decoding audio made by
// its gen_packets, and a serial line made of a pseudo-terminal pair.

#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <map>

#include "app/live_command.h"
#include "share/sids_form.h"
#include "tests/app/live_test_support.h"
#include "tools/sids_stub/sids_test_server.h"
#include "ui/share_features.h"
#include "ui_test_support.h"

namespace tavin1 {

using test::Bytes;

namespace {

constexpr int kWaitMs = 30000;

// One packet line for gen_packets in monitor form. The line's newline
// becomes the last byte of the info field, so `info` holds one byte less
// than the frame will. Bytes outside the printable range are written <0xNN>.
QByteArray PacketLine(const Bytes& info) {
  QByteArray line = "TAVIN1>CQ:";
  for (std::uint8_t byte : info) {
    if (byte >= 0x20 && byte < 0x7F && byte != '<') {
      line += static_cast<char>(byte);
    } else {
      line += QStringLiteral("<0x%1>").arg(byte, 2, 16, QChar(u'0')).toLatin1();
    }
  }
  return line + '\n';
}

// 131 info bytes (plus the newline: 132) give a 149-byte KISS frame: the
// command byte, 16 bytes of addresses, control and PID, then the info.
// Mostly printable, with a few bytes KISS must escape; never DB followed
// by DC, which the log reader takes for an escaped C0.
Bytes TelemetryInfo(quint32 seed) {
  QRandomGenerator random(seed);
  Bytes info(131);
  for (std::uint8_t& byte : info) byte = static_cast<std::uint8_t>(random.bounded(0x20, 0x7F));
  for (std::uint8_t& byte : info) {
    if (byte == '<') byte = '>';
  }
  info[20] = 0xC0;
  info[40] = 0xDB;
  info[60] = 0x00;
  return info;
}

struct Pass {
  QByteArray packets;            // gen_packets' input
  std::vector<Bytes> telemetryInfos;  // each with its newline
  int otherPackets = 0;
};

Pass MakePass(quint32 firstSeed, int telemetry) {
  Pass pass;
  for (int i = 0; i < telemetry; ++i) {
    const Bytes info = TelemetryInfo(firstSeed + static_cast<quint32>(i));
    pass.packets += PacketLine(info);
    Bytes withNewline = info;
    withNewline.push_back('\n');
    pass.telemetryInfos.push_back(withNewline);
    if (i % 2 == 0) {
      pass.packets += "QZ0QZ-1>APRS,WIDE1-1:>station on the air\n";
      ++pass.otherPackets;
    }
  }
  return pass;
}

quint16 FreeLoopbackPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

// Runs a program with an argument list, never a shell; waits bounded.
QByteArray RunTool(const QString& program, const QStringList& args, int* exitCode = nullptr) {
  QProcess process;
  process.start(program, args);
  if (!process.waitForFinished(kWaitMs)) process.kill();
  process.waitForFinished(1000);
  if (exitCode != nullptr) *exitCode = process.exitCode();
  return process.readAllStandardOutput();
}

QList<QByteArray> CsvLines(const QString& log) {
  int exitCode = -1;
  const QByteArray csv = RunTool(QStringLiteral(TAVIN1_CSV_TOOL), {log}, &exitCode);
  if (exitCode != 0) qWarning("tavin1-csv %s failed", qPrintable(log));
  return csv.split('\n');
}

// One Dire Wolf reading audio from its standard input and serving KISS on
// a loopback port.
class DireWolf {
 public:
  DireWolf(QString program, QString folder, quint16 port) : program_(std::move(program)), folder_(std::move(folder)) {
    QFile conf(folder_ + QStringLiteral("/dw.conf"));
    conf.open(QIODevice::WriteOnly);
    conf.write(QStringLiteral("ADEVICE stdin null\nARATE 44100\nCHANNEL 0\nMODEM 1200\nKISSPORT %1\nAGWPORT 0\n")
                   .arg(port)
                   .toLatin1());
    port_ = port;
  }
  ~DireWolf() { Kill(); }

  bool Start() {
    process_ = std::make_unique<QProcess>();
    process_->setWorkingDirectory(folder_);
    process_->setProcessChannelMode(QProcess::MergedChannels);
    process_->start(program_, {QStringLiteral("-c"), folder_ + QStringLiteral("/dw.conf"), QStringLiteral("-t"),
                               QStringLiteral("0"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-")});
    output_.clear();
    QObject::connect(process_.get(), &QProcess::readyRead, [this] { output_ += process_->readAll(); });
    if (!process_->waitForStarted(kWaitMs)) return false;
    // Ready once it says so; a probe connection would count as a client.
    return QTest::qWaitFor([this] { return output_.contains("Ready to accept KISS TCP client"); }, kWaitMs);
  }
  // Dire Wolf sends a frame only to the clients it has taken on by then,
  // which can be later than their connection is made.
  bool WaitForClients(int count) {
    return QTest::qWaitFor([&] { return output_.count("Attached to KISS TCP client") >= count; }, kWaitMs);
  }
  void Play(const QByteArray& wav) { process_->write(wav); }
  void EndOfAudio() { process_->closeWriteChannel(); }
  bool WaitForExit() { return process_->state() == QProcess::NotRunning || process_->waitForFinished(kWaitMs); }
  void Kill() {
    if (process_ == nullptr) return;
    process_->kill();
    process_->waitForFinished(5000);
    process_.reset();
  }
  const QByteArray& Output() const { return output_; }

 private:
  QString program_;
  QString folder_;
  quint16 port_ = 0;
  std::unique_ptr<QProcess> process_;
  QByteArray output_;
};

// A second KISS client beside the window: what Dire Wolf delivered.
class Listener {
 public:
  bool Connect(quint16 port) {
    socket_ = std::make_unique<QTcpSocket>();
    QObject::connect(socket_.get(), &QTcpSocket::readyRead, [this] { bytes_ += socket_->readAll(); });
    socket_->connectToHost(QHostAddress::LocalHost, port);
    return socket_->waitForConnected(kWaitMs);
  }
  // Complete frames so far, as they were on the wire.
  QByteArray Bytes() const { return bytes_; }
  void Close() {
    if (socket_ != nullptr) bytes_ += socket_->readAll();
    socket_.reset();
  }

 private:
  std::unique_ptr<QTcpSocket> socket_;
  QByteArray bytes_;
};

// The recorded log without its timestamp records: each is 22 bytes, C0 09,
// 19 characters that need no escape, C0.
QByteArray WithoutTimestampRecords(const QByteArray& log) {
  QByteArray out;
  qsizetype at = 0;
  while (at < log.size()) {
    if (log.size() - at >= 22 && log[at] == '\xC0' && log[at + 1] == '\x09' && log[at + 21] == '\xC0') {
      at += 22;
      continue;
    }
    out += log[at++];
  }
  return out;
}

}  // namespace

class LiveTncTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir folder_;
  QString direwolf_;
  QString genPackets_;

  bool MakeWav(const Pass& pass, const QString& name) {
    const QString packets = folder_.filePath(name + QStringLiteral(".txt"));
    QFile file(packets);
    if (!file.open(QIODevice::WriteOnly) || file.write(pass.packets) != pass.packets.size()) return false;
    file.close();
    int exitCode = -1;
    RunTool(genPackets_, {QStringLiteral("-o"), folder_.filePath(name + QStringLiteral(".wav")), packets}, &exitCode);
    return exitCode == 0;
  }

  QByteArray Wav(const QString& name) const { return test::ReadBytes(folder_.filePath(name + QStringLiteral(".wav"))); }

 private slots:
  void initTestCase() {
    qputenv("HOME", QFile::encodeName(folder_.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder_.filePath(QStringLiteral("config"))));
    QStandardPaths::setTestModeEnabled(true);
    direwolf_ = QStandardPaths::findExecutable(QStringLiteral("direwolf"));
    genPackets_ = QStandardPaths::findExecutable(QStringLiteral("gen_packets"));
  }

  void passThroughDireWolfSurvivesItsRestart() {
    if (direwolf_.isEmpty() || genPackets_.isEmpty()) {
      QSKIP("Dire Wolf is not installed (Debian package direwolf, which scripts/setup.sh installs)");
    }
    const Pass first = MakePass(100, 4);
    const Pass second = MakePass(200, 4);
    QVERIFY(MakeWav(first, QStringLiteral("first")));
    QVERIFY(MakeWav(second, QStringLiteral("second")));

    const quint16 port = FreeLoopbackPort();
    DireWolf tnc(direwolf_, folder_.path(), port);
    QVERIFY(tnc.Start());

    MainWindow window(test::PinnedRegion(), folder_.path());
    window.SetRecordFolder(folder_.path());
    window.Live().Reception().SetRetryInterval(200);
    // Every telemetry frame received goes on to a telemetry server.
    testing::SidsTestServer telemetryServer;
    ShareSettings sharing;
    sharing.on = true;
    sharing.callSign = QStringLiteral("DL1ABC-2");
    sharing.location = QStringLiteral("50.12,8.25");
    sharing.noradId = QStringLiteral("99999");
    sharing.servers = {{telemetryServer.Url(), {}}};
    new ShareFeatures(window, sharing);
    window.show();
    const LiveReception& reception = window.Live().Reception();
    TncTarget target;
    target.host = QStringLiteral("127.0.0.1");
    target.port = port;
    QVERIFY(window.ConnectToTnc(target));
    QVERIFY(QTest::qWaitFor([&] { return reception.CurrentState() == LiveReception::State::Connected; }, kWaitMs));
    Listener listener;
    QVERIFY(listener.Connect(port));
    QVERIFY2(tnc.WaitForClients(2), tnc.Output().constData());

    tnc.Play(Wav(QStringLiteral("first")));
    QVERIFY2(QTest::qWaitFor([&] { return reception.TelemetryFrames() == 4 && reception.OtherFrames() == 2; }, kWaitMs),
             tnc.Output().constData());

    // Killed in the middle of the stream, then back on the same port.
    tnc.Kill();
    QVERIFY(QTest::qWaitFor([&] { return reception.CurrentState() == LiveReception::State::Waiting; }, kWaitMs));
    QVERIFY(window.findChild<QLineEdit*>(QStringLiteral("Text4"))->text().startsWith(
        QStringLiteral("Connection to 127.0.0.1:%1 lost").arg(port)));
    listener.Close();
    QVERIFY(tnc.Start());
    QVERIFY(QTest::qWaitFor([&] { return reception.CurrentState() == LiveReception::State::Connected; }, kWaitMs));
    QVERIFY(listener.Connect(port));
    QVERIFY2(tnc.WaitForClients(2), tnc.Output().constData());

    tnc.Play(Wav(QStringLiteral("second")));
    QVERIFY2(QTest::qWaitFor([&] { return reception.TelemetryFrames() == 8 && reception.OtherFrames() == 4; }, kWaitMs),
             tnc.Output().constData());
    // Only now: at the end of its audio Dire Wolf exits at once, dropping
    // frames it has decoded but not yet sent.
    tnc.EndOfAudio();
    QVERIFY(tnc.WaitForExit());
    QTest::qWait(100);
    listener.Close();
    const QString log = reception.LogPath();
    window.Live().Disconnect();

    // Byte for byte what Dire Wolf sent, once the timestamp records are out.
    const QByteArray recorded = test::ReadBytes(log);
    QCOMPARE(WithoutTimestampRecords(recorded), listener.Bytes());

    // The telemetry frames are the ones sent.
    const test::RecordedLog frames = test::ReadRecordedLog(log);
    QVERIFY(frames.timestampBeforeEachFrame);
    std::vector<Bytes> telemetry;
    for (const Bytes& frame : frames.frames) {
      if (frame.size() == 149) telemetry.push_back(frame);
    }
    std::vector<Bytes> sentInfos = first.telemetryInfos;
    sentInfos.insert(sentInfos.end(), second.telemetryInfos.begin(), second.telemetryInfos.end());
    QCOMPARE(telemetry.size(), sentInfos.size());
    for (std::size_t i = 0; i < telemetry.size(); ++i) {
      QCOMPARE(Bytes(telemetry[i].begin() + 17, telemetry[i].end()), sentInfos[i]);
    }

    // The server got each telemetry frame byte for byte as Dire Wolf sent
    // it (without the KISS command byte), under its recorded receive time.
    std::vector<Bytes> sentByDireWolf;
    KissStreamSplitter splitter;
    const QByteArray wire = listener.Bytes();
    splitter.Feed(std::span(reinterpret_cast<const std::uint8_t*>(wire.constData()), static_cast<std::size_t>(wire.size())),
                  [&](std::span<const std::uint8_t> frame) {
                    if (frame.size() == 149) sentByDireWolf.emplace_back(frame.begin() + 1, frame.end());
                  });
    QCOMPARE(sentByDireWolf.size(), std::size_t(8));
    QVERIFY(QTest::qWaitFor([&] { return telemetryServer.RequestCount() >= 8; }, kWaitMs));
    std::map<QString, QString> shared;  // frame field -> timestamp field
    for (const testing::SidsTestServer::Request& request : telemetryServer.Requests()) {
      shared[request.Field(QStringLiteral("frame"))] = request.Field(QStringLiteral("timestamp"));
    }
    QCOMPARE(shared.size(), std::size_t(8));
    std::vector<std::string> telemetryTimes;
    for (std::size_t i = 0; i < frames.frames.size(); ++i) {
      if (frames.frames[i].size() == 149) telemetryTimes.push_back(frames.times[i]);
    }
    for (std::size_t i = 0; i < sentByDireWolf.size(); ++i) {
      const QString hex = QString::fromStdString(FrameHex(sentByDireWolf[i]));
      QVERIFY2(shared.count(hex) == 1, qPrintable(hex));
      QCOMPARE(QByteArray::fromHex(hex.toLatin1()),
               QByteArray(reinterpret_cast<const char*>(sentByDireWolf[i].data()), qsizetype(sentByDireWolf[i].size())));
      QString time = QString::fromStdString(telemetryTimes[i]);
      time[10] = u'T';
      QCOMPARE(shared[hex], time + QStringLiteral(".000Z"));
    }

    // tavin1-csv reads the recorded log as it reads the same frames logged
    // any other way (with the same receive times).
    std::vector<test::LoggedFrame> expected;
    std::size_t next = 0;
    for (std::size_t i = 0; i < frames.frames.size(); ++i) {
      if (frames.frames[i].size() != 149) continue;
      Bytes frame(telemetry[next].begin(), telemetry[next].begin() + 17);
      frame.insert(frame.end(), sentInfos[next].begin(), sentInfos[next].end());
      TelemetryFrameBuilder::Bytes array{};
      std::copy(frame.begin(), frame.end(), array.begin());
      expected.push_back({frames.times[i], TelemetryFrameBuilder(array)});
      ++next;
    }
    const QString reference = test::WriteLogIn(folder_.path(), QStringLiteral("reference.kss"), expected);
    const QList<QByteArray> csv = CsvLines(log);
    QCOMPARE(csv.size(), 1 + 8 + 1);  // header, the frames, nothing after the last CR LF
    QCOMPARE(csv, CsvLines(reference));

    // The window shows the last frame, as the same log opened shows it.
    QCOMPARE(window.View().CounterText(), QStringLiteral("#8 / 8"));
    MainWindow opened(test::PinnedRegion(), folder_.path());
    opened.LoadLogs({reference});
    opened.View().MoveTo(8);
    for (int channel = 0; channel < kChannelCount; ++channel) {
      QCOMPARE(window.View().BoxText(channel), opened.View().BoxText(channel));
    }
    // The recorder writes UTC; the live view says so.
    QCOMPARE(window.View().ReceiveTimeText(), opened.View().ReceiveTimeText() + QStringLiteral(" UTC"));
    QCOMPARE(window.View().CallSignsText(), opened.View().CallSignsText());
  }

  void serialLineThroughAPseudoTerminalPair() {
    const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
    if (socat.isEmpty()) QSKIP("socat is not installed (Debian package socat, which scripts/setup.sh installs)");
    QProcess pair;
    pair.start(socat, {QStringLiteral("-d"), QStringLiteral("-d"), QStringLiteral("pty,raw,echo=0"),
                       QStringLiteral("pty,raw,echo=0")});
    QStringList ptys;
    QVERIFY(QTest::qWaitFor([&] {
      pair.waitForReadyRead(100);
      const QString err = QString::fromLocal8Bit(pair.readAllStandardError());
      static const QRegularExpression ptyLine(QStringLiteral("PTY is (\\S+)"));
      for (const QRegularExpressionMatch& match : ptyLine.globalMatch(err)) ptys << match.captured(1);
      return ptys.size() == 2;
    }, kWaitMs));

    MainWindow window(test::PinnedRegion(), folder_.path());
    window.SetRecordFolder(folder_.path());
    const LiveReception& reception = window.Live().Reception();
    const std::optional<TncTarget> target = ParseTncTarget(ptys[0] + QStringLiteral(":9600"));
    QVERIFY(target);
    QVERIFY(window.ConnectToTnc(*target));
    QCOMPARE(reception.CurrentState(), LiveReception::State::Connected);

    QFile line(ptys[1]);
    QVERIFY(line.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
    const std::vector<Bytes> frames = test::TelemetryFrames(3);
    const Bytes wire = test::Joined({test::OnTheWire(frames[0]), test::OnTheWire(frames[1]), test::OnTheWire(frames[2])});
    // Half a frame first, as a slow line delivers it.
    line.write(reinterpret_cast<const char*>(wire.data()), 100);
    QTest::qWait(50);
    line.write(reinterpret_cast<const char*>(wire.data()) + 100, static_cast<qint64>(wire.size()) - 100);
    QVERIFY(QTest::qWaitFor([&] { return reception.TelemetryFrames() == 3; }, kWaitMs));
    QTest::qWait(100);
    QCOMPARE(window.findChild<QLineEdit*>(QStringLiteral("Text4"))->text(),
             QStringLiteral("Connected to %1:9600: 3 telemetry frames, 0 other frames").arg(ptys[0]));
    QCOMPARE(window.View().CounterText(), QStringLiteral("#3 / 3"));

    // The line goes away, as when a USB adapter is pulled out.
    line.close();
    pair.kill();
    pair.waitForFinished(5000);
    QVERIFY(QTest::qWaitFor([&] { return reception.CurrentState() == LiveReception::State::Waiting; }, kWaitMs));
    QVERIFY2(window.findChild<QLineEdit*>(QStringLiteral("Text4"))->text().startsWith(
                 QStringLiteral("Connection to %1:9600 lost (").arg(ptys[0])),
             qPrintable(window.findChild<QLineEdit*>(QStringLiteral("Text4"))->text()));
    window.Live().Disconnect();
    QCOMPARE(test::ReadRecordedLog(reception.LogPath()).frames, frames);
  }
};

}  // namespace tavin1

QTEST_MAIN(tavin1::LiveTncTest)
#include "tst_live_tnc.moc"
