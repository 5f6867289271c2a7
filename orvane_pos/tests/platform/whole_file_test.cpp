// The program's one writer: a file is replaced whole or not at all, and a full disk is an
// error, never an empty or short file reported as written.
#include "platform/whole_file.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstring>
#include <ctime>
#include <functional>
#include <iostream>
#include <utility>

#include "full_disk.h"

namespace {

// Called once, with the hidden file's name, when the writer next renames one of its files into
// place: the test's look at the moment between the finished file and its rename.
std::function<void(const QString& hidden)> atWritersRename;

}  // namespace

// Every rename of this program passes here on its way to the C library's.
extern "C" int rename(const char* from, const char* to) noexcept {
  using Rename = int (*)(const char*, const char*);
  static const auto next = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
  if (atWritersRename && std::strstr(from, ".orvane-part-") != nullptr) {
    std::exchange(atWritersRename, nullptr)(QFile::decodeName(from));
  }
  return next(from, to);
}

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

// Sets a file's times to minutes ago (negative: ahead of now), as the system clock counts.
bool touchMinutesAgo(const QString& path, int minutes) {
  const struct timespec when = {std::time(nullptr) - minutes * 60, 0};
  const struct timespec times[2] = {when, when};
  return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) ==
         0;
}

// The hidden files of a folder whose name starts with "." + name + ".".
QStringList hiddenOf(const QString& folder, const QString& name) {
  QStringList out;
  for (const QString& e : entries(folder)) {
    if (e.startsWith(QLatin1Char('.') + name + QLatin1Char('.'))) out.append(e);
  }
  return out;
}

const char* const kChildTarget = "ORVANE_WHOLE_FILE_CHILD_TARGET";

// The child: starts a whole file, writes a megabyte, says so and waits to be killed.
TEST(WholeFileKilledWriterChild, WritesUntilKilled) {
  if (!qEnvironmentVariableIsSet(kChildTarget)) {
    GTEST_SKIP() << "runs only as the child of WholeFileLeftovers";
  }
  platform::WholeFile file(qEnvironmentVariable(kChildTarget));
  file.write(QByteArray(1 << 20, 'd'));
  std::cout << "ready" << std::endl;
  QElapsedTimer safety;
  safety.start();
  while (safety.elapsed() < 120000) QThread::msleep(50);
}

TEST(WholeFileLeftovers, OnlyAKilledWritersOldHiddenFileGoesNeverALiveOne) {
  QTemporaryDir dir;
  const QString folder = dir.path();
  const QString target = dir.filePath(QStringLiteral("Orvane_Lumo_Setup.exe"));
  platform::writeWholeFile(target, "the earlier installer");

  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kChildTarget), target);
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=WholeFileKilledWriterChild.*")});
  ASSERT_TRUE(child.waitForStarted(10000));
  QByteArray out;
  QElapsedTimer waited;
  waited.start();
  while (!out.contains("ready") && child.state() != QProcess::NotRunning &&
         waited.elapsed() < 60000) {
    child.waitForReadyRead(50);
    out += child.readAllStandardOutput();
  }
  ASSERT_TRUE(out.contains("ready")) << out.toStdString();
  const QStringList hidden = hiddenOf(folder, QStringLiteral("Orvane_Lumo_Setup.exe"));
  ASSERT_EQ(hidden.size(), 1) << hidden.join(' ').toStdString();
  const QString leftover = dir.filePath(hidden.first());

  // While its writer lives the file stays, however old it looks.
  ASSERT_TRUE(touchMinutesAgo(leftover, 60));
  EXPECT_EQ(platform::removeWholeFileLeftovers(folder), 0);
  EXPECT_TRUE(QFileInfo::exists(leftover));

  child.kill();
  ASSERT_TRUE(child.waitForFinished(10000));
  EXPECT_EQ(QFileInfo(leftover).size(), 1 << 20);

  // Names that are not the writer's: others' backups and hidden files of the same shape as an
  // older release's temporaries, which cannot be told apart from them; near misses of the
  // writer's own form; a link and a folder in that form, and a hidden file written a moment
  // ago (its writer may be starting): all stay.
  const QStringList others = {
      QStringLiteral(".orvane_pos.sqlite.backup"), QStringLiteral(".notes.backup"),
      QStringLiteral(".prices.backup"), QStringLiteral(".report.202412"),
      QStringLiteral(".sheet.pdf.Ab12Cd"), QStringLiteral(".profile"),
      QStringLiteral("sheet.pdf.orvane-part-Ab12Cd"), QStringLiteral(".orvane-part-Ab12Cd"),
      QStringLiteral(".sheet.pdf.orvane-part-Ab12C"), QStringLiteral(".sheet.pdf.orvane-part-Ab-2Cd"),
      QStringLiteral(".sheet.pdf.orvane-partAb12Cd"), QStringLiteral(".young.orvane-part-Ab12Cd")};
  for (const QString& name : others) {
    platform::writeWholeFile(dir.filePath(name), "keep");
    if (name != QLatin1String(".young.orvane-part-Ab12Cd")) {
      ASSERT_TRUE(touchMinutesAgo(dir.filePath(name), 60));
    }
  }
  const QString link = dir.filePath(QStringLiteral(".link.orvane-part-Ab12Cd"));
  ASSERT_TRUE(QFile::link(target, link));
  ASSERT_TRUE(touchMinutesAgo(link, 60));
  const QString subfolder = dir.filePath(QStringLiteral(".folder.orvane-part-Ab12Cd"));
  ASSERT_TRUE(QDir().mkdir(subfolder));
  ASSERT_TRUE(touchMinutesAgo(subfolder, 60));
  // A file stamped far ahead (the clock was put back since) counts as old.
  const QString ahead = dir.filePath(QStringLiteral(".window.ini.orvane-part-zZ09aB"));
  platform::writeWholeFile(ahead, "ahead");
  ASSERT_TRUE(touchMinutesAgo(ahead, -60));

  EXPECT_EQ(platform::removeWholeFileLeftovers(folder), 2);
  EXPECT_FALSE(QFileInfo::exists(leftover));
  EXPECT_FALSE(QFileInfo::exists(ahead));
  for (const QString& name : others) {
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(name))) << name.toStdString();
  }
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_TRUE(QFileInfo(subfolder).isDir());
  EXPECT_EQ(readFile(target), "the earlier installer");
  EXPECT_EQ(platform::removeWholeFileLeftovers(dir.filePath(QStringLiteral("missing"))), 0);
}

// The writer keeps its lock until its file has its name: a sweep at the moment between the
// finished file and the rename (the hidden file old by its stamp) leaves it.
TEST(WholeFileLeftovers, AFinishedFileAboutToBeRenamedIsNotSwept) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("sheet.pdf"));
  int swept = -1;
  atWritersRename = [&](const QString& hidden) {
    EXPECT_TRUE(touchMinutesAgo(hidden, 60));
    swept = platform::removeWholeFileLeftovers(dir.path());
  };
  EXPECT_NO_THROW(platform::writeWholeFile(path, "the whole sheet"));
  atWritersRename = nullptr;
  EXPECT_EQ(swept, 0);
  EXPECT_EQ(readFile(path), "the whole sheet");
  EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("sheet.pdf")});
}

// A folder reached through a link is swept only where no other account could have placed the
// link: another account that may write a folder on the path (documents in a folder a group
// shares) could point it into a folder of this account's that it cannot touch itself.
TEST(WholeFileLeftovers, AFolderBehindALinkOthersCouldHavePlacedIsNotSwept) {
  QTemporaryDir dir;
  const QString privateFolder = dir.filePath(QStringLiteral("private"));
  ASSERT_TRUE(QDir().mkpath(privateFolder + QStringLiteral("/Orvane Lumo/exports")));
  const QString leftover =
      privateFolder + QStringLiteral("/Orvane Lumo/exports/.day.xlsx.orvane-part-Ab12Cd");
  platform::writeWholeFile(leftover, "a killed writer's");
  ASSERT_TRUE(touchMinutesAgo(leftover, 60));

  struct Case {
    const char* holder;  // the folder that holds the link
    unsigned mode;       // its mode
    const char* link;    // the link's name in it
    const char* target;
    const char* swept;   // the folder swept, below the holder
    int removed;
  } cases[] = {
      // A group shares the documents: a link in place of the program's folder, or higher up.
      {"shared", 0770, "Orvane Lumo", "../private/Orvane Lumo", "Orvane Lumo/exports", 0},
      {"shared-up", 0775, "documents", "../private", "documents/Orvane Lumo/exports", 0},
      // Everyone may write there, sticky or not.
      {"sticky", 01777, "documents", "../private", "documents/Orvane Lumo/exports", 0},
      // The user's own folder: the link is theirs (documents on another disk), and followed.
      {"own", 0700, "documents", "../private", "documents/Orvane Lumo/exports", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.holder);
    const QString holder = dir.filePath(QString::fromLatin1(c.holder));
    ASSERT_TRUE(QDir().mkdir(holder));
    ASSERT_EQ(::chmod(QFile::encodeName(holder).constData(), c.mode), 0);
    const QByteArray link = QFile::encodeName(holder) + '/' + c.link;
    ASSERT_EQ(::symlink(c.target, link.constData()), 0);
    EXPECT_EQ(platform::removeWholeFileLeftovers(holder + QLatin1Char('/') +
                                                 QString::fromUtf8(c.swept)),
              c.removed);
    EXPECT_EQ(QFileInfo::exists(leftover), c.removed == 0);
  }
}

TEST(WholeFile, ANameFitsWhenItsBytesAreWithinTheFileSystemsLongestName) {
  QTemporaryDir dir;
  EXPECT_TRUE(platform::nameFits(dir.path(), QString(255, QLatin1Char('n'))));
  EXPECT_FALSE(platform::nameFits(dir.path(), QString(256, QLatin1Char('n'))));
  // Bytes, not characters: 128 Arabic letters are 256 bytes.
  EXPECT_FALSE(platform::nameFits(dir.path(), QString(128, QChar(0x0628))));
  EXPECT_TRUE(platform::nameFits(dir.path(), QString(127, QChar(0x0628))));
}

}  // namespace
