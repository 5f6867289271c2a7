// The label-scale helper programs end to end, with a stand-in program: the streaming bridge
// beside the program, and the test program polled from the shop's shared folder.
#include "qt_gtest_printers.h"
#include "scale_test_support.h"

#include "trusted_folder.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace scale_test;
namespace texts = scale_texts;

bool near(double a, double b) { return std::abs(a - b) < 1e-9; }

// Room for the stand-in program to start on a loaded machine before it counts as hung.
ScaleServiceOptions helperOptions() {
  ScaleServiceOptions options = fastOptions();
  options.timings.helperRunLimit = std::chrono::milliseconds(1500);
  return options;
}

ScaleServiceOptions helperOptions(const HelperFolder& folder) {
  ScaleServiceOptions options = helperOptions();
  options.helpers = folder.env;
  return options;
}

// A link that names its helper program, to the scale at 127.0.0.1.
ScaleConnectionSettings namedHelperLink(const QString& program) {
  ScaleConnectionSettings settings = helperSettings(QStringLiteral("127.0.0.1"));
  settings.portName = QStringLiteral("helper://") + program + QStringLiteral("|127.0.0.1");
  return settings;
}

// True while the process named in the file runs. A killed child of a killed helper has exited
// once it is a zombie: taking it out of the process table is up to whoever adopted it (init,
// or a subreaper), which on a loaded machine can take seconds, so a zombie counts as ended.
bool processAlive(const QString& pidFile) {
  QFile f(pidFile);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const pid_t pid = QString::fromLatin1(f.readAll()).trimmed().toInt();
  if (pid <= 0 || ::kill(pid, 0) != 0) return false;
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  // "pid (comm) state ...": the state follows the last ')'.
  const QByteArray line = stat.readAll();
  const qsizetype close = line.lastIndexOf(')');
  const char state = close >= 0 && close + 2 < line.size() ? line[close + 2] : '?';
  return state != 'Z' && state != 'X';
}

// A SIGKILL ends a process at once; the long limit only keeps a broken kill from hanging the
// run, it is not what the test waits for.
constexpr int kKilledWithin = 30000;

QString bridgePath() { return QStringLiteral("app/kalvor_bridge/") + kalvor_helper::bridgeProgramName(); }

TEST(KalvorBridge, StreamsLinesUntilSilentThenRestarts) {
  HelperFolder folder;
  // The test program on the shared folder would be polled; the bridge beside the program wins.
  folder.install(QStringLiteral("shared/") + kalvor_helper::testProgramName());
  const QString bridgeDir = folder.install(bridgePath());
  folder.script(QStringLiteral("out Connect=0\nerr diagnostics\nout 1,250\nsleep 30\n"
                               "out status weight=0.480 ok\nout 12000\nfork-hang\nhang\n"),
                1);
  folder.script(QStringLiteral("out 2.000\nhang\n"), 2);
  folder.script(QStringLiteral("hang\n"));

  ScaleService service(helperOptions(folder));
  Recorder rec(service);
  const ScaleConnectionSettings settings = helperSettings(QStringLiteral(" 10.0.0.9 "));
  service.start(true, settings);

  ASSERT_TRUE(rec.waitForStatus(texts::kHelperReady));
  ASSERT_TRUE(rec.waitForStatus(texts::kBridgeWaiting));
  ASSERT_TRUE(rec.waitFor([](const ScaleReading& r) { return near(r.weight, 1.25) && r.stable; }));
  ASSERT_TRUE(rec.waitFor([](const ScaleReading& r) { return near(r.weight, 0.48) && r.stable; }));
  EXPECT_EQ(rec.last().activePort, settings.portName);
  EXPECT_EQ(rec.last().statusText, texts::kConnectedStable);
  ASSERT_TRUE(waitFor([&] { return QFile::exists(folder.file("child.pid")); }, 15000));
  EXPECT_EQ(service.current().rawSample, QStringLiteral("12000"));
  EXPECT_TRUE(near(service.current().weight, 0.48));

  const QStringList runs = folder.invocations();
  ASSERT_GE(runs.size(), 1);
  EXPECT_EQ(runs[0], bridgeDir + QStringLiteral("\tstdcall --ip 10.0.0.9 --stream --interval 120"));

  // Silence after a reading closes the link, which stops the bridge and what it started.
  ASSERT_TRUE(rec.waitForStatus(texts::kSilent, 5000));
  ASSERT_TRUE(waitFor([&] { return !processAlive(folder.file("child.pid")); }, kKilledWithin));
  // ... and starts it again.
  ASSERT_TRUE(rec.waitFor([](const ScaleReading& r) { return near(r.weight, 2.0); }, 5000));
  ASSERT_GE(folder.invocations().size(), 2);
  EXPECT_EQ(folder.invocations()[1], runs[0]);
  service.stop();
}

TEST(KalvorBridge, ExitIsReportedAndRestarted) {
  for (int code : {0, 3}) {
    SCOPED_TRACE(code);
    HelperFolder folder;
    folder.install(bridgePath());
    folder.script(QStringLiteral("out 1.000\nexit %1\n").arg(code), 1);
    folder.script(QStringLiteral("out 1.500\nhang\n"), 2);
    ScaleService service(helperOptions(folder));
    Recorder rec(service);
    service.start(true, helperSettings());
    const QString ended = code == 0 ? texts::kBridgeEnded : texts::kBridgeFailedExit;
    ASSERT_TRUE(rec.waitForStatus(ended));
    const ScaleReading& r = rec.readings[rec.indexOfStatus(ended)];
    EXPECT_FALSE(r.connected);
    EXPECT_FALSE(r.linkUp);
    EXPECT_FALSE(r.stable);
    ASSERT_TRUE(rec.waitFor([](const ScaleReading& x) { return near(x.weight, 1.5); }, 5000));
    service.stop();
  }
}

TEST(KalvorBridge, NotRestartedWithoutAutoReconnect) {
  HelperFolder folder;
  folder.install(bridgePath());
  folder.script(QStringLiteral("out 1.000\nexit 0\n"));
  ScaleService service(helperOptions(folder));
  Recorder rec(service);
  service.start(false, helperSettings());
  ASSERT_TRUE(rec.waitForStatus(texts::kBridgeEnded));
  spin(400);
  EXPECT_EQ(folder.invocations().size(), 1);
}

TEST(KalvorBridge, StopKillsTheBridgeAndItsChildren) {
  HelperFolder folder;
  folder.install(bridgePath());
  folder.script(QStringLiteral("fork-hang\nout 1.000\nhang\n"));
  ScaleService service(helperOptions(folder));
  Recorder rec(service);
  service.start(true, helperSettings());
  ASSERT_TRUE(rec.waitFor([](const ScaleReading& r) { return near(r.weight, 1.0); }));
  ASSERT_TRUE(processAlive(folder.file("child.pid")));
  service.stop();
  ASSERT_TRUE(waitFor([&] { return !processAlive(folder.file("child.pid")); }, kKilledWithin));
  EXPECT_EQ(service.current().statusText, texts::kNotConnected);
}

TEST(KalvorHelperPoll, TestProgramIsPolled) {
  HelperFolder folder;
  const QString dir = folder.install(QStringLiteral("shared/") + kalvor_helper::testProgramName());
  folder.script(QStringLiteral("out Connect=1 weight=0.480\n"));
  ScaleService service(helperOptions(folder));
  Recorder rec(service);
  service.start(true, helperSettings(QStringLiteral("10.0.0.7")));
  ASSERT_TRUE(rec.waitFor([](const ScaleReading& r) { return near(r.weight, 0.48) && r.stable; }));
  ASSERT_TRUE(waitFor([&] { return folder.invocations().size() >= 3; }, 5000));
  EXPECT_EQ(folder.invocations()[0], dir + QStringLiteral("\tstdcall 10.0.0.7"));
  EXPECT_EQ(service.current().rawSample, QStringLiteral("Connect=1 weight=0.480"));
  service.stop();
  spin(200);  // a run started just before the stop may still log itself
  const qsizetype runs = folder.invocations().size();
  spin(400);
  EXPECT_EQ(folder.invocations().size(), runs);
}

TEST(KalvorHelperPoll, HangingHelperIsKilled) {
  struct Case {
    QString script;
    QString status;
  };
  const Case cases[] = {
      {"fork-hang\nraw partial\nhang\n", texts::kHelperNoValidWeight},
      {"fork-hang\nhang\n", texts::kHelperReadFailed},
      {"out 1.000\nexit 2\n", texts::kHelperNoValidWeight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script.toStdString());
    HelperFolder folder;
    folder.install(QStringLiteral("shared/") + kalvor_helper::testProgramName());
    folder.script(c.script);
    ScaleService service(helperOptions(folder));
    Recorder rec(service);
    service.start(true, helperSettings());
    ASSERT_TRUE(rec.waitForStatus(c.status, 5000));
    const ScaleReading& r = rec.readings[rec.indexOfStatus(c.status)];
    EXPECT_FALSE(r.connected);
    EXPECT_TRUE(r.linkUp);
    EXPECT_FALSE(r.stable);
    if (c.script.contains(QLatin1String("fork-hang"))) {
      // Killed with everything it started.
      EXPECT_TRUE(waitFor([&] { return !processAlive(folder.file("child.pid")); }, kKilledWithin));
    }
    service.stop();
  }
}

TEST(KalvorHelper, BridgeAvailabilityLooksInTheServicesOwnFolders) {
  HelperFolder folder;
  ScaleService service(helperOptions(folder));
  EXPECT_FALSE(service.kalvorBridgeAvailable());
  folder.install(bridgePath());
  EXPECT_TRUE(service.kalvorBridgeAvailable());
  // Another service, other folders: not there.
  HelperFolder empty;
  EXPECT_FALSE(ScaleService(helperOptions(empty)).kalvorBridgeAvailable());
}

TEST(KalvorHelper, MissingProgramIsNotRetried) {
  HelperFolder folder;
  ScaleService service(helperOptions(folder));
  Recorder rec(service);
  service.start(true, helperSettings());
  ASSERT_TRUE(rec.waitForStatus(texts::kHelperMissing));
  EXPECT_FALSE(rec.last().linkUp);
  EXPECT_EQ(rec.last().activePort, helperSettings().portName);
  const size_t count = rec.readings.size();
  spin(400);
  EXPECT_EQ(rec.readings.size(), count);
}

// Another account's program renamed in and out of place under a helper path named in the link,
// as fast as it can, while the real service connects again and again: nothing it puts there is
// ever started, at whatever moment the name is looked at. The same program in a folder nobody
// else may write is started, by the same kind of link.
TEST(KalvorHelper, AProgramRacedIntoAnotherAccountsFolderIsNeverStarted) {
  if (::geteuid() != 0) GTEST_SKIP() << "handing a folder to another account needs root";
  const TrustedFolder root;
  if (!root.isValid()) GTEST_SKIP() << root.whyNot();
  constexpr uid_t kOtherAccount = 12345;
  const auto install = [](const QString& folder, const QString& name, uid_t owner) {
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), owner, owner), 0);
    const QString program = folder + QLatin1Char('/') + name;
    ASSERT_TRUE(QFile::copy(QStringLiteral(KALVOR_BRIDGE_FIXTURE), program));
    ASSERT_EQ(::chmod(QFile::encodeName(program).constData(), 0755), 0);
    ASSERT_EQ(::chown(QFile::encodeName(program).constData(), owner, owner), 0);
    QFile script(folder + QStringLiteral("/bridge_script.txt"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("out 1.000\nexit 0\n");
  };
  ScaleServiceOptions options = fastOptions();
  options.timings.helperRunLimit = std::chrono::milliseconds(1500);
  options.helpers.programDir = root.filePath(QStringLiteral("app"));
  options.helpers.workingDir = root.filePath(QStringLiteral("cwd"));
  options.helpers.helperFolder = root.filePath(QStringLiteral("shared"));

  // The streaming bridge and a polled program, each under the name the link gives.
  for (const QString& name : {kalvor_helper::bridgeProgramName(), QStringLiteral("poll_helper")}) {
    SCOPED_TRACE(name.toStdString());
    const QString theirs = root.filePath(QStringLiteral("theirs-") + name);
    install(theirs, QStringLiteral("spare"), kOtherAccount);
    if (::testing::Test::HasFatalFailure()) return;
    const QByteArray spare = QFile::encodeName(theirs + QStringLiteral("/spare"));
    const QByteArray placed = QFile::encodeName(theirs + QLatin1Char('/') + name);
    std::atomic<bool> stop{false};
    std::thread racer([&] {
      while (!stop.load()) {
        ::rename(spare.constData(), placed.constData());
        ::rename(placed.constData(), spare.constData());
      }
    });
    ScaleService service(options);
    ScaleConnectionSettings settings = helperSettings(QStringLiteral("127.0.0.1"));
    settings.portName = QStringLiteral("helper://") + theirs + QLatin1Char('/') + name +
                        QStringLiteral("|127.0.0.1");
    // A link is started only after it says it is ready; each start is looked at at once, before
    // the next one closes it.
    int started = 0;
    for (int i = 0; i < 300; ++i) {
      service.start(false, settings);
      if (service.current().statusText != texts::kHelperMissing) ++started;
    }
    stop = true;
    racer.join();
    service.stop();
    EXPECT_EQ(started, 0) << "of 300 links to the other account's program";

    // Ours, where nobody else may write: started, from its own folder.
    const QString mine = root.filePath(QStringLiteral("mine-") + name);
    install(mine, name, 0);
    if (::testing::Test::HasFatalFailure()) return;
    settings.portName = QStringLiteral("helper://") + mine + QLatin1Char('/') + name +
                        QStringLiteral("|127.0.0.1");
    ScaleService ours(options);
    Recorder oursRec(ours);
    ours.start(false, settings);
    ASSERT_TRUE(oursRec.waitFor([](const ScaleReading& r) { return near(r.weight, 1.0); }, 30000));
    QFile log(mine + QStringLiteral("/invocations.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readLine().startsWith((mine + QLatin1Char('\t')).toUtf8()));
    ours.stop();
  }
}

void writeScript(const QString& path, const QByteArray& body) {
  ASSERT_TRUE(writeShellScript(path, body)) << path.toStdString();
}

// A wrapper that starts the real program lying beside it, found through its own name.
const QByteArray kWrapper = "exec \"$(dirname \"$0\")/real_helper.sh\" \"$@\"\n";

// A bridge that is a wrapper, as shops install them: it finds the program that reads the scale
// beside itself, whether it is reached by its own name or through a link to it.
TEST(KalvorBridge, AWrapperFindsTheRealBridgeBesideItself) {
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "through a link to the file" : "by its own name");
    HelperFolder folder;
    const QString found = folder.root(QStringLiteral("app/kalvor_bridge/") +
                                      kalvor_helper::bridgeProgramName());
    const QString home = QFileInfo(found).absolutePath();
    const QString release = linked ? folder.root(QStringLiteral("release-1.2")) : home;
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_TRUE(QDir().mkpath(release));
    writeScript(release + QLatin1Char('/') + kalvor_helper::bridgeProgramName(), kWrapper);
    writeScript(release + QStringLiteral("/real_helper.sh"), "echo 1,250\nexec sleep 60\n");
    if (linked) {
      ASSERT_EQ(::symlink(QFile::encodeName(release + QLatin1Char('/') +
                                            kalvor_helper::bridgeProgramName())
                              .constData(),
                          QFile::encodeName(found).constData()),
                0);
    }
    if (::testing::Test::HasFatalFailure()) return;
    ScaleService service(helperOptions(folder));
    Recorder rec(service);
    service.start(true, helperSettings());
    EXPECT_TRUE(rec.waitFor([](const ScaleReading& r) { return near(r.weight, 1.25) && r.stable; },
                            30000))
        << service.current().statusText.toStdString();
    EXPECT_LT(rec.indexOfStatus(texts::kBridgeFailedExit), 0);
    service.stop();
  }
}

// A program named in the link, outside the installation's folders, runs in its own folder and
// looks there first for what it loads: it runs only where no other account may add anything
// beside it. A sticky folder everyone may write is fine further up.
TEST(KalvorHelper, AHelperInAFolderOthersMayWriteIsRefused) {
  const TrustedFolder root;
  if (!root.isValid()) GTEST_SKIP() << root.whyNot();
  struct Case {
    const char* what;
    std::vector<std::pair<QString, mode_t>> folders;  // made in order; the last holds the helper
    QString reason;  // empty: it runs; else the reason logged (%1 is the helper's folder)
  };
  const Case cases[] = {
      {"a sticky folder everyone may write",
       {{"open", 01777}},
       "the folder %1, which holds %1/poll.sh, can be written by other accounts"},
      {"a folder everyone may write", {{"open", 0777}}, "the folder %1 can be written by other accounts"},
      {"a folder its group may write", {{"open", 0770}}, "the folder %1 can be written by other accounts"},
      {"a private folder below a sticky folder everyone may write",
       {{"tmp", 01777}, {"tmp/mine", 0700}},
       {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString base = root.filePath(QString::number(++n));
    ASSERT_TRUE(QDir().mkpath(base));
    QString folder;
    for (const auto& [relative, mode] : c.folders) {
      folder = base + QLatin1Char('/') + relative;
      ASSERT_TRUE(QDir().mkpath(folder));
      ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), mode), 0);
    }
    const QString helper = folder + QStringLiteral("/poll.sh");
    writeScript(helper, kWrapper);
    writeScript(folder + QStringLiteral("/real_helper.sh"), "touch ran\necho weight=0.480\n");
    if (::testing::Test::HasFatalFailure()) return;

    ScaleService service(helperOptions());
    Recorder rec(service);
    const CapturedWarnings warnings;
    service.start(false, namedHelperLink(helper));
    if (c.reason.isEmpty()) {
      EXPECT_TRUE(rec.waitFor([](const ScaleReading& r) { return near(r.weight, 0.48); }, 30000))
          << service.current().statusText.toStdString();
      EXPECT_TRUE(CapturedWarnings::lines().isEmpty())
          << CapturedWarnings::lines().join('\n').toStdString();
    } else {
      ASSERT_TRUE(rec.waitForStatus(texts::kHelperMissing));
      EXPECT_FALSE(rec.last().linkUp);
      EXPECT_EQ(CapturedWarnings::lines(),
                QStringList{"scale helper skipped, " + c.reason.arg(folder) + ": " + helper});
      EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/ran")));
    }
    service.stop();
  }
}

// The shop's own link to its helper, in its private folder inside a sticky folder everyone may
// write, where the folder's name is the bytes FF FE. As text that name reads as EF BF BD EF BF
// BD, a folder another account may make there with a program of its own: the helper is refused
// with its reason, and neither program runs.
TEST(KalvorHelper, AHelperWhoseRealPathIsNotUtf8IsRefusedAndNoOtherStarts) {
  const TrustedFolder root;
  if (!root.isValid()) GTEST_SKIP() << root.whyNot();
  const QString marker = root.filePath(QStringLiteral("ran"));
  const QByteArray tmp = QFile::encodeName(root.filePath(QStringLiteral("tmp")));
  ASSERT_EQ(::mkdir(tmp.constData(), 01777), 0);
  ASSERT_EQ(::chmod(tmp.constData(), 01777), 0);
  ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("shop"))));
  for (const QString& name : {QStringLiteral("poll.sh"), kalvor_helper::bridgeProgramName()}) {
    SCOPED_TRACE(name.toStdString());
    for (const QByteArray& folder : {tmp + "/\xFF\xFE", tmp + "/\xEF\xBF\xBD\xEF\xBF\xBD"}) {
      ::mkdir(folder.constData(), 0700);
      const QString staged = root.filePath(QStringLiteral("staged"));
      writeScript(staged, "echo \"$0\" >>" + QFile::encodeName(marker) + "\necho weight=0.480\n");
      ASSERT_EQ(::rename(QFile::encodeName(staged).constData(),
                         (folder + '/' + QFile::encodeName(name)).constData()),
                0);
    }
    const QString link = root.filePath(QStringLiteral("shop/") + name);
    ASSERT_EQ(::symlink((tmp + "/\xFF\xFE/" + QFile::encodeName(name)).constData(),
                        QFile::encodeName(link).constData()),
              0);
    if (::testing::Test::HasFatalFailure()) return;

    ScaleService service(helperOptions());
    Recorder rec(service);
    const CapturedWarnings warnings;
    service.start(false, namedHelperLink(link));
    ASSERT_TRUE(rec.waitForStatus(texts::kHelperMissing));
    EXPECT_EQ(CapturedWarnings::lines(),
              QStringList{"scale helper skipped, the path " +
                          QFile::decodeName(tmp + "/\xFF\xFE/" + QFile::encodeName(name)) +
                          " is not UTF-8 text: it cannot be started by the name it was "
                          "checked under: " +
                          link});
    EXPECT_FALSE(QFile::exists(marker));
    service.stop();
  }
}

// A script helper runs its interpreter in its place: one in a folder others may write is
// refused with the helper, whether the helper was named in the link or lies beside the program.
TEST(KalvorHelper, AScriptHelperWhoseInterpreterOthersMayChangeIsRefused) {
  const TrustedFolder root;
  if (!root.isValid()) GTEST_SKIP() << root.whyNot();
  const QString marker = root.filePath(QStringLiteral("interpreter-ran"));
  // Interpreters in a folder others may write and in a closed one; the shop's private folder
  // below a sticky folder everyone may write; the program's folder.
  for (const auto& [folder, mode] :
       {std::pair{"open", 0777}, std::pair{"closed", 0755}, std::pair{"tmp/mine", 0700},
        std::pair{"tmp", 01777}, std::pair{"app/kalvor_bridge", 0755}}) {
    ASSERT_TRUE(QDir().mkpath(root.filePath(folder)));
    ASSERT_EQ(::chmod(QFile::encodeName(root.filePath(folder)).constData(),
                      static_cast<mode_t>(mode)),
              0);
  }
  for (const char* folder : {"open", "closed"}) {
    writeScript(root.filePath(QString::fromLatin1(folder) + "/sh"),
                "echo \"$1\" >>" + QFile::encodeName(marker) + "\nexec /bin/sh \"$@\"\n");
  }
  struct Case {
    const char* what;
    QString helper;           // where the helper lies
    const char* interpreter;  // the folder of its interpreter
    bool named;               // named in the link, else found beside the program
  };
  const QString bridge = root.filePath(QStringLiteral("app/kalvor_bridge/")) +
                         kalvor_helper::bridgeProgramName();
  const Case cases[] = {
      {"named, interpreter in a folder others may write", root.filePath("tmp/mine/a.sh"), "open",
       true},
      {"beside the program, interpreter in a folder others may write", bridge, "open", false},
      {"named, interpreter in a closed folder", root.filePath("tmp/mine/b.sh"), "closed", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString interpreter = root.filePath(QString::fromLatin1(c.interpreter) + "/sh");
    QFile f(c.helper);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("#!" + QFile::encodeName(interpreter) + "\necho weight=0.480\n");
    f.close();
    ASSERT_EQ(::chmod(QFile::encodeName(c.helper).constData(), 0755), 0);
    QFile::remove(marker);

    ScaleServiceOptions options = helperOptions();
    options.helpers.programDir = root.filePath(QStringLiteral("app"));
    ScaleService service(options);
    Recorder rec(service);
    const CapturedWarnings warnings;
    service.start(false, c.named ? namedHelperLink(c.helper)
                                 : helperSettings(QStringLiteral("127.0.0.1")));
    if (QLatin1String(c.interpreter) == QLatin1String("closed")) {
      EXPECT_TRUE(rec.waitFor([](const ScaleReading& r) { return near(r.weight, 0.48); }, 30000))
          << service.current().statusText.toStdString();
      EXPECT_TRUE(CapturedWarnings::lines().isEmpty())
          << CapturedWarnings::lines().join('\n').toStdString();
      QFile ran(marker);
      ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
      EXPECT_TRUE(ran.readLine().startsWith(QFile::encodeName(c.helper)));
    } else {
      ASSERT_TRUE(rec.waitForStatus(texts::kHelperMissing));
      EXPECT_EQ(CapturedWarnings::lines(),
                QStringList{"scale helper skipped, the interpreter " + interpreter + " that " +
                            c.helper + " names: the folder " + root.filePath("open") +
                            " can be written by other accounts: " + c.helper});
      EXPECT_FALSE(QFile::exists(marker));
    }
    service.stop();
    QFile::remove(c.helper);
  }
}

}  // namespace
