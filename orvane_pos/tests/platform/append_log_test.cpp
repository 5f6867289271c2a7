// The logs' writer: an entry reaches the disk whole or is taken back off, and a full disk never
// leaves an empty log or half an entry behind.
#include "platform/append_log.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "full_disk.h"

namespace {

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(AppendLog, AnEntryThatDoesNotFitLeavesTheLogAsItWasAndNoNewLogBehind) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString folder = tmp.path() + QStringLiteral("/disk");
  FullDisk disk(folder, 64);
  if (!disk.mounted()) GTEST_SKIP() << "no full disk to test on: " << disk.whyNot();
  const QString log = folder + QStringLiteral("/kept.log");
  const QString fresh = folder + QStringLiteral("/fresh.log");
  ASSERT_TRUE(platform::appendLogEntry(log, "first\n"));

  // Room for part of an entry only: what was written of it is taken back off.
  ASSERT_TRUE(disk.fill(4096));
  const QByteArray large(64 * 1024, 'x');
  EXPECT_FALSE(platform::appendLogEntry(log, large));
  EXPECT_EQ(readAll(log), QByteArray("first\n"));
  EXPECT_FALSE(platform::appendLogEntry(fresh, large));
  EXPECT_FALSE(QFileInfo::exists(fresh));
  disk.free();

  // No room at all.
  ASSERT_TRUE(disk.fill());
  EXPECT_FALSE(platform::appendLogEntry(fresh, "entry\n"));
  EXPECT_FALSE(QFileInfo::exists(fresh));
  disk.free();

  EXPECT_TRUE(platform::appendLogEntry(log, "second\n"));
  EXPECT_EQ(readAll(log), QByteArray("first\nsecond\n"));
  EXPECT_TRUE(platform::appendLogEntry(fresh, "entry\n"));
  EXPECT_EQ(readAll(fresh), QByteArray("entry\n"));
}
