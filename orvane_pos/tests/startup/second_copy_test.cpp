// The real program started twice: the second copy is refused before it touches the database.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <functional>

#include "platform/file_lock.h"
#include "qt_gtest_printers.h"
#include "startup/startup_texts.h"

namespace {

bool waitUntil(const std::function<bool()>& done, int timeoutMs = 60000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QThread::msleep(20);
  }
  return true;
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class Program {
 public:
  explicit Program(const QProcessEnvironment& env) {
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.start(QStringLiteral(ORVANE_BINARY_DIR "/orvane_pos"), {});
    process_.waitForStarted(30000);
  }
  ~Program() {
    process_.kill();
    process_.waitForFinished(10000);
  }
  bool running() { return process_.state() == QProcess::Running && !process_.waitForFinished(300); }
  void stop() {
    process_.kill();
    process_.waitForFinished(10000);
  }

 private:
  QProcess process_;
};

}  // namespace

TEST(SecondCopy, IsRefusedWithTheLockMessageAndOneLogEntryAndTheFirstGoesOn) {
  QTemporaryDir tmp;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("APPDATA", tmp.path() + "/appdata");
  env.remove("LOCALAPPDATA");
  env.insert("XDG_DATA_HOME", tmp.path() + "/data");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  const QString lock = tmp.path() + "/data/Orvane Lumo/orvane_lumo.lock";
  const QString log = tmp.path() + "/appdata/Orvane Lumo/logs/startup.log";
  const QString database = tmp.path() + "/data/Orvane Lumo/orvane_pos.sqlite";
  const auto lockHeldElsewhere = [&] {
    if (!QFile::exists(lock)) return false;
    const int fd = platform::lockFileExclusive(lock);
    platform::closeFileLock(fd);
    return fd < 0;
  };

  auto first = std::make_unique<Program>(env);
  ASSERT_TRUE(waitUntil([&] { return QFile::exists(database) && lockHeldElsewhere(); }));

  {
    Program second(env);
    ASSERT_TRUE(waitUntil([&] { return readAll(log).contains(startup::kAlreadyRunningText); }));
    EXPECT_TRUE(second.running());  // it stays on its error screen until closed
    EXPECT_EQ(readAll(log).count("]\n"), 1);
    EXPECT_TRUE(first->running());
  }
  {
    // Another APPDATA, the same store: refused all the same, in the log of its own APPDATA.
    QProcessEnvironment otherEnv = env;
    otherEnv.insert("APPDATA", tmp.path() + "/appdata2");
    const QString otherLog = tmp.path() + "/appdata2/Orvane Lumo/logs/startup.log";
    Program second(otherEnv);
    ASSERT_TRUE(
        waitUntil([&] { return readAll(otherLog).contains(startup::kAlreadyRunningText); }));
    EXPECT_TRUE(second.running());
    EXPECT_EQ(readAll(otherLog).count("]\n"), 1);
    EXPECT_TRUE(first->running());
  }

  first->stop();
  Program third(env);
  ASSERT_TRUE(waitUntil(lockHeldElsewhere));
  EXPECT_TRUE(third.running());
  EXPECT_EQ(readAll(log).count("]\n"), 1);
}
