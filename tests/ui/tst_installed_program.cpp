// The program as a package installs it: `cmake --install` into a scratch
// root, then the rules an installed window follows (conf.ini from the
// user's and the system's config folders, pictures to the Pictures folder,
// nothing written beside the program) and its answer when there is no
// display.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>
#include <vector>

#include "app/command_line.h"
#include "app/user_folders.h"
#include "settings/conf_ini.h"
#include "tests/ui/ui_test_support.h"
#include "ui/main_window.h"
#include "ui/object_names.h"

namespace tavin1 {

namespace {

bool WriteText(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Where the window looks for conf.ini and pictures; each test sets its own.
constexpr const char* kFolderVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"};

struct Run {
  int exitCode = -1;
  QString output;
  QString error;
};

}  // namespace

class InstalledProgramTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir root_;  // DESTDIR of the installation
  std::unique_ptr<QTemporaryDir> home_;
  QByteArray savedPath_;
  std::vector<std::optional<QByteArray>> savedFolders_;

  QString Bin() const { return root_.path() + QStringLiteral(TAVIN1_INSTALL_BINDIR); }
  QString InstalledDecoder() const { return Bin() + QStringLiteral("/tavin1-decoder"); }
  QString InstalledSystemConfIni() const {
    return root_.path() + QStringLiteral(TAVIN1_INSTALL_SYSCONFDIR "/xdg/tavin1-decoder/conf.ini");
  }
  QString Home() const { return home_->path(); }
  QString UserConfIni() const { return Home() + QStringLiteral("/config/tavin1-decoder/conf.ini"); }
  QString SystemConfIni() const { return Home() + QStringLiteral("/xdg/tavin1-decoder/conf.ini"); }
  QString Pictures() const { return Home() + QStringLiteral("/Pictures/"); }

  // The installed window as it starts: its folder judged as main() judges it.
  std::unique_ptr<MainWindow> InstalledWindow() const {
    return test::NewWindowIn(ProgramFolderRule(Bin()));
  }

  // Runs a program with the scratch home and config folders, from the
  // program's own folder, with only `extra` added to a bare environment.
  Run RunProgram(const QString& program, const QStringList& arguments, const QStringList& extra) const {
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), QString::fromLocal8Bit(savedPath_));
    environment.insert(QStringLiteral("HOME"), Home());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), Home() + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), Home() + QStringLiteral("/xdg"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    for (const QString& pair : extra) environment.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QFileInfo(program).absolutePath());
    process.start(program, arguments);
    Run run;
    if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit) return run;
    run.exitCode = process.exitCode();
    run.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.error = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
  }

 private slots:
  void initTestCase() {
    QVERIFY(root_.isValid());
    savedPath_ = qgetenv("PATH");
    for (const char* name : kFolderVariables) {
      savedFolders_.push_back(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    }
    QProcess install;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DESTDIR"), root_.path());
    install.setProcessEnvironment(environment);
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(TAVIN1_CMAKE), {QStringLiteral("--install"), QStringLiteral(TAVIN1_BUILD_DIR)});
    QVERIFY(install.waitForFinished(120'000));
    QVERIFY2(install.exitCode() == 0, install.readAll().constData());
    QVERIFY(QFileInfo(InstalledDecoder()).isExecutable());
  }
  void init() {
    home_ = std::make_unique<QTemporaryDir>();
    qputenv("HOME", QFile::encodeName(Home()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Home() + QStringLiteral("/config")));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(Home() + QStringLiteral("/xdg")));
  }
  void cleanup() {
    for (std::size_t i = 0; i < savedFolders_.size(); ++i) {
      if (savedFolders_[i]) {
        qputenv(kFolderVariables[i], *savedFolders_[i]);
      } else {
        qunsetenv(kFolderVariables[i]);
      }
    }
    qputenv("PATH", savedPath_);
  }

  // The build tree is told from an installation by the marker the build
  // leaves beside its programs and installing leaves behind.
  void buildTreeTold() {
    const QString built = QFileInfo(QStringLiteral(TAVIN1_DECODER)).absolutePath();
    QCOMPARE(ProgramFolderRule(built), built);
    QCOMPARE(ProgramFolderRule(Bin()), QString());
    QVERIFY(!QFileInfo::exists(Bin() + u'/' + QLatin1String(kBuildTreeMarker)));
  }

  // The system-wide conf.ini the package ships only shows what can be set.
  void shippedConfIniSetsNothing() {
    QFile file(InstalledSystemConfIni());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const ConfIniSettings settings = ParseConfIni(std::string_view(bytes.constData(), bytes.size()));
    QVERIFY(!settings.imagePath);
    QVERIFY(!settings.screenshotShown);
  }

  void confIniSearchOrder_data() {
    QTest::addColumn<QStringList>("present");  // of "program", "user", "system"
    QTest::addColumn<QString>("read");         // the one read, or empty

    QTest::newRow("user's only") << QStringList{"user"} << "user";
    QTest::newRow("system's only") << QStringList{"system"} << "system";
    QTest::newRow("user's wins over the system's") << QStringList{"user", "system"} << "user";
    QTest::newRow("program's folder is never read") << QStringList{"program"} << "";
    QTest::newRow("program's folder loses to the system's") << QStringList{"program", "system"} << "system";
  }
  void confIniSearchOrder() {
    QFETCH(QStringList, present);
    QFETCH(QString, read);

    const QMap<QString, QString> files{{QStringLiteral("program"), Bin() + QStringLiteral("/conf.ini")},
                                       {QStringLiteral("user"), UserConfIni()},
                                       {QStringLiteral("system"), SystemConfIni()}};
    for (const QString& where : present) {
      QVERIFY(WriteText(files[where], "IMAGE_PATH=/" + where.toLatin1() + "/\nSCREENSHOT=no\n"));
    }
    auto window = InstalledWindow();
    QFile::remove(files[QStringLiteral("program")]);

    QCOMPARE(window->ConfIniRead(), files.value(read));
    QCOMPARE(window->PictureFolder(), read.isEmpty() ? Pictures() : u'/' + read + u'/');
    QCOMPARE(test::Control<QPushButton>(*window, object_names::kScreenshotButton)->isVisibleTo(window.get()),
             read.isEmpty());
  }

  // Root may write into /usr/bin; the picture still goes to the Pictures
  // folder, and nothing is left beside the program.
  void pictureGoesToPicturesFolder() {
    QVERIFY(FolderWritable(Bin()));
    const QStringList before = Entries(Bin());
    qputenv("PATH", QFile::encodeName(Home()));  // no converter: the bitmap stays
    auto window = InstalledWindow();
    test::ScriptedUser user(*window);
    window->show();
    window->OpenLogFiles({test::WriteLogIn(Home(), QStringLiteral("pass12.kss"), test::MinuteFrames(2))});
    test::Control<QPushButton>(*window, object_names::kScreenshotButton)->click();

    QCOMPARE(test::StatusLine(*window), Pictures() + QStringLiteral("pass12.bmp saved"));
    QVERIFY(QFileInfo(Pictures() + QStringLiteral("pass12.bmp")).size() > 0);
    QCOMPARE(Entries(Bin()), before);
  }

  // The installed program itself, started from its own folder: it loads,
  // reads no conf.ini there and writes nothing there.
  void installedProgramWritesNothingBesideItself() {
    QVERIFY(WriteText(Bin() + QStringLiteral("/conf.ini"), "IMAGE_PATH=/program/\n"));
    const QStringList before = Entries(Bin());
    const Run run = RunProgram(InstalledDecoder(), {QStringLiteral("--quit-after-load"), QStringLiteral(TAVIN1_SAMPLE_LOG)},
                               {QStringLiteral("QT_QPA_PLATFORM=offscreen")});
    const QStringList after = Entries(Bin());
    QFile::remove(Bin() + QStringLiteral("/conf.ini"));

    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.output.section(u'\n', 1, 1), QStringLiteral("#1 / 300"));
    QCOMPARE(after, before);
    // The remembered log folder went to the user's config folder.
    QVERIFY(QFileInfo::exists(Home() + QStringLiteral("/config/tavin1-decoder/tavin1-decoder.conf")));
  }

  void withoutDisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("refused");

    const QStringList load{QStringLiteral("--quit-after-load"), QStringLiteral(TAVIN1_SAMPLE_LOG)};
    QTest::newRow("no display at all") << QStringList() << QStringList() << 2 << true;
    QTest::newRow("no display, logs named") << load << QStringList() << 2 << true;
    QTest::newRow("version needs none") << QStringList{QStringLiteral("--version")} << QStringList() << 0 << false;
    QTest::newRow("offscreen platform chosen") << load << QStringList{QStringLiteral("QT_QPA_PLATFORM=offscreen")} << 0
                                               << false;
    QTest::newRow("platform as an argument")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen")} + load << QStringList() << 0 << false;
  }
  void withoutDisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(int, exitCode);
    QFETCH(bool, refused);

    const Run run = RunProgram(InstalledDecoder(), arguments, environment);
    QCOMPARE(run.exitCode, exitCode);
    if (refused) {
      QCOMPARE(run.error, kNoDisplayText);
      QCOMPARE(run.output, QString());
    } else {
      QVERIFY(!run.output.isEmpty());
    }
  }
};

}  // namespace tavin1

QTEST_MAIN(tavin1::InstalledProgramTest)
#include "tst_installed_program.moc"
