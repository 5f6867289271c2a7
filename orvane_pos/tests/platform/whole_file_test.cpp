// The program's one writer: a file is replaced whole or not at all, and a full disk is an
// error, never an empty or short file reported as written.
#include "platform/whole_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "full_disk.h"

namespace {

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every entry of a folder, hidden ones too, but the full disk's filler.
QStringList entries(const QString& folder) {
  QStringList out = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  out.removeAll(QStringLiteral(".filler"));
  return out;
}

unsigned modeOf(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

TEST(WholeFile, WritesTheBytesWithTheModeAndReplacesTheTarget) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("sheet.pdf"));
  platform::writeWholeFile(path, "first");
  EXPECT_EQ(readFile(path), "first");
  EXPECT_EQ(modeOf(path), 0600u);

  platform::WholeFile file(path, 0644);
  file.write("sec", 3);
  file.write(QByteArray("ond"));
  EXPECT_EQ(file.size(), 6);
  // Until the commit the target is the earlier file, and the new one is hidden beside it.
  EXPECT_EQ(readFile(path), "first");
  file.commit();
  EXPECT_EQ(readFile(path), "second");
  EXPECT_EQ(modeOf(path), 0644u);
  EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("sheet.pdf")});
  EXPECT_THROW(file.write("more", 4), platform::FileWriteError);
}

TEST(WholeFile, AFileDroppedBeforeItsCommitLeavesTheTargetAsItWas) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("w.xlsx"));
  platform::writeWholeFile(path, "kept");
  {
    platform::WholeFile file(path);
    file.write(QByteArray(100000, 'x'));
  }
  EXPECT_EQ(readFile(path), "kept");
  EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("w.xlsx")});

  platform::WholeFile file(dir.filePath(QStringLiteral("new.bin")));
  file.write("x", 1);
  file.discard();
  EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("w.xlsx")});
}

TEST(WholeFile, AMissingFolderOrANameTooLongIsAnError) {
  QTemporaryDir dir;
  try {
    platform::writeWholeFile(dir.filePath(QStringLiteral("none/file")), "x");
    ADD_FAILURE() << "wrote into a missing folder";
  } catch (const platform::FileWriteError& e) {
    EXPECT_EQ(e.error(), ENOENT);
    EXPECT_FALSE(e.noSpace());
  }
  // A name the file system cannot take: the hidden file is made, the rename says why.
  try {
    platform::writeWholeFile(dir.filePath(QString(300, QLatin1Char('n'))), "x");
    ADD_FAILURE() << "wrote a name too long";
  } catch (const platform::FileWriteError& e) {
    EXPECT_TRUE(e.nameTooLong()) << e.what();
  }
  EXPECT_EQ(entries(dir.path()), QStringList());
  // The longest name that fits is written.
  const QString longest = dir.filePath(QString(255, QLatin1Char('n')));
  platform::writeWholeFile(longest, "fits");
  EXPECT_EQ(readFile(longest), "fits");
}

TEST(WholeFile, AFullDiskIsAnErrorThatChangesNothingAndPassesOnceSpaceIsBack) {
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("disk"));
  FullDisk disk(folder);
  if (!disk.mounted()) GTEST_SKIP() << "no full disk to test on: " << disk.whyNot();
  const QString path = folder + QStringLiteral("/sheet.pdf");
  platform::writeWholeFile(path, "the earlier sheet");
  const QByteArray bytes(40 * 1024, 's');

  const auto refused = [&](const QByteArray& content) {
    try {
      platform::writeWholeFile(path, content);
      ADD_FAILURE() << content.size() << " bytes reported as written on a full disk";
    } catch (const platform::FileWriteError& e) {
      EXPECT_TRUE(e.noSpace()) << e.what();
    }
    EXPECT_EQ(readFile(path), "the earlier sheet");
    EXPECT_EQ(entries(folder), QStringList{QStringLiteral("sheet.pdf")});
  };
  // Less room than the file needs: part of it is written first.
  ASSERT_TRUE(disk.fill(12 * 1024));
  refused(bytes);
  // No room at all, for files within what a buffered writer keeps back until its close.
  disk.free();
  ASSERT_TRUE(disk.fill());
  refused(QByteArray(10 * 1024, 't'));
  refused("x");

  disk.free();
  platform::writeWholeFile(path, bytes);
  EXPECT_EQ(readFile(path), bytes);
}

}  // namespace
