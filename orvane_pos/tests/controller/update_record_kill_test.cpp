// The record of the last update tried (six settings of the store) is written as one: a kill
// at any moment leaves either the previous record or the new one, whole, never the new
// version and digest beside the old attempt's state and time (which made a new update count as
// already applied).
//
// The test starts this very test program again as a child that writes records through the
// controller's update service as fast as it can, kills it (SIGKILL) at a random moment, and
// reads the record the way the next start does.
#include <QCryptographicHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <iostream>

#include "controller_fixture.h"

namespace {

const char* const kChildStore = "ORVANE_UPDATE_RECORD_CHILD_STORE";
const char* const kStates[] = {"pending", "applied", "not-applied", "started"};

// Record n: every value says n.
UpdateAttempt record(int n) {
  UpdateAttempt a;
  a.version = QStringLiteral("1.0.%1").arg(n);
  a.sha256 = QString::fromLatin1(
      QCryptographicHash::hash("attempt " + QByteArray::number(n), QCryptographicHash::Sha256)
          .toHex());
  a.kind = n % 2 ? QStringLiteral("patch") : QStringLiteral("installer");
  a.state = n % 4 == 1   ? UpdateAttempt::State::Applied
            : n % 4 == 2 ? UpdateAttempt::State::NotApplied
            : n % 4 == 3 ? UpdateAttempt::State::Started
                         : UpdateAttempt::State::Pending;
  a.reason = QStringLiteral("reason-%1").arg(n);
  a.at = QStringLiteral("at-%1").arg(n);
  return a;
}

// The child: writes records 1, 2, 3, ... until it is killed.
TEST(UpdateRecordKillChild, WritesRecordsUntilKilled) {
  if (!qEnvironmentVariableIsSet(kChildStore)) {
    GTEST_SKIP() << "runs only as the child of UpdateRecordKill";
  }
  AppDatabase store(qEnvironmentVariable(kChildStore));
  store.open();
  AppController::Services services;
  services.update = std::make_unique<UpdateService>(UpdateService::Options{});
  AppController controller(store, std::move(services));
  UpdateService& updates = controller.updateService();
  QElapsedTimer safety;
  safety.start();
  for (int n = 1; safety.elapsed() < 120000; ++n) {
    updates.remember(record(n));
    if (n == 1) std::cout << "ready" << std::endl;
  }
}

class UpdateRecordKill : public ControllerTest {};

TEST_F(UpdateRecordKill, AKillWhileTheRecordIsWrittenLeavesTheOldOrTheNewWhole) {
  const QString base = dir_.filePath("base");
  // The record an earlier start left.
  makeController().updateService().remember(record(0));
  controller_.reset();
  store_.reset();

  int advanced = 0;
  for (int kill = 0; kill < 12; ++kill) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildStore), base);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=UpdateRecordKillChild.*")});
    ASSERT_TRUE(child.waitForStarted(10000));
    QByteArray out;
    ASSERT_TRUE(waitFor(
        [&] {
          child.waitForReadyRead(10);
          out += child.readAllStandardOutput();
          return out.contains("ready") || child.state() == QProcess::NotRunning;
        },
        60000));
    ASSERT_TRUE(out.contains("ready")) << out.toStdString();
    QThread::msleep(QRandomGenerator::global()->bounded(5, 200));
    child.kill();
    ASSERT_TRUE(child.waitForFinished(10000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);

    // The next start reads one record, whole.
    AppDatabase store(base);
    store.open();
    const QString version = store.setting(QStringLiteral("update_last_version"));
    ASSERT_TRUE(version.startsWith(QStringLiteral("1.0."))) << version.toStdString();
    const int n = version.mid(4).toInt();
    const UpdateAttempt expected = record(n);
    SCOPED_TRACE("kill " + std::to_string(kill) + ", record " + std::to_string(n));
    EXPECT_EQ(store.setting(QStringLiteral("update_last_sha256")), expected.sha256);
    EXPECT_EQ(store.setting(QStringLiteral("update_last_kind")), expected.kind);
    EXPECT_EQ(store.setting(QStringLiteral("update_last_state")),
              QString::fromLatin1(kStates[n % 4]));
    EXPECT_EQ(store.setting(QStringLiteral("update_last_reason")), expected.reason);
    EXPECT_EQ(store.setting(QStringLiteral("update_last_at")), expected.at);
    if (n > 0) ++advanced;
  }
  // The child did write: the kills came while records were being written.
  EXPECT_GT(advanced, 0);
}

}  // namespace
