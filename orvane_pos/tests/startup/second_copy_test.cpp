// The real program started twice: the second copy is refused before it touches the database.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_lock.h"
#include "qt_gtest_printers.h"
#include "real_program.h"
#include "startup/startup_texts.h"

using namespace real_program;

TEST(SecondCopy, IsRefusedWithTheLockMessageAndOneLogEntryAndTheFirstGoesOn) {
  const Shop shop;
  const QTemporaryDir& tmp = shop.tmp;
  const QProcessEnvironment& env = shop.env;
  const QString &lock = shop.lock, &log = shop.log, &database = shop.database;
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

// Something planted under the lock's name in the real program's start: it neither waits on a
// FIFO nor writes through a link, and says which file is in the way.
TEST(LockName, APlantedFifoOrLinkIsRefusedWithoutWaitingOrWritingThroughIt) {
  const Shop shop;
  const QTemporaryDir& tmp = shop.tmp;
  const QProcessEnvironment& env = shop.env;
  const QString &lock = shop.lock, &log = shop.log, &database = shop.database;
  const QString shopFile = tmp.path() + "/shop-file";
  {
    QFile f(shopFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("the shop's own bytes");
  }
  ASSERT_TRUE(QDir().mkpath(tmp.path() + "/data/Orvane Lumo"));
  const QByteArray native = QFile::encodeName(lock);
  const struct {
    const char* what;
    std::function<int()> plant;
  } cases[] = {
      {"a FIFO", [&] { return ::mkfifo(native.constData(), 0600); }},
      {"a link", [&] { return ::symlink(QFile::encodeName(shopFile).constData(), native.constData()); }},
  };
  const QByteArray expected = QByteArray(startup::kLockNameTakenText) + '\n' + native;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.plant(), 0);
    const int entries = readAll(log).count("]\n");
    {
      Program program(env);
      ASSERT_TRUE(waitUntil([&] { return readAll(log).count("]\n") > entries; }));
      EXPECT_TRUE(readAll(log).contains(expected)) << readAll(log).toStdString();
      EXPECT_TRUE(program.running());  // on its error screen
    }
    EXPECT_FALSE(QFile::exists(database));
    EXPECT_EQ(readAll(shopFile), QByteArray("the shop's own bytes"));
    ASSERT_EQ(::unlink(native.constData()), 0);
  }
}
