// The logs' writer: an entry reaches the disk whole or is taken back off, and a full disk never
// leaves an empty log or half an entry behind. A log is written only in a folder of this account
// that no one else may write, never through a link; writers take turns, and each entry starts
// on a line of its own.
#include "platform/append_log.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <functional>
#include <iostream>
#include <map>

#include "full_disk.h"

namespace {

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// Another account for files handed away; tests run as root, which may hand them.
constexpr uid_t kOtherAccount = 1500;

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

// Whatever another account could have put at the log's name or made of its folder takes no
// entry, for the program's writers and for a program started to append to the log alike; the
// file a link leads to keeps its bytes, and nothing is made where it points.
TEST(AppendLog, ALogIsWrittenOnlyInAFolderOfItsOwnAndNeverThroughALink) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString shopFile = tmp.path() + QStringLiteral("/bashrc");
  const QString nowhere = tmp.path() + QStringLiteral("/nowhere");
  struct Case {
    const char* what;
    std::function<void(const QString& folder, const QString& log)> plant;
    bool needsRoot = false;
  };
  const Case cases[] = {
      {"a link to a file of the shop's account",
       [&](const QString&, const QString& log) {
         ASSERT_EQ(::symlink(native(shopFile).constData(), native(log).constData()), 0);
       }},
      {"a link to where nothing is",
       [&](const QString&, const QString& log) {
         ASSERT_EQ(::symlink(native(nowhere).constData(), native(log).constData()), 0);
       }},
      {"a hard link to a file of the shop's account",
       [&](const QString&, const QString& log) {
         ASSERT_EQ(::link(native(shopFile).constData(), native(log).constData()), 0);
       }},
      {"a FIFO", [&](const QString&, const QString& log) {
         ASSERT_EQ(::mkfifo(native(log).constData(), 0600), 0);
       }},
      {"a folder its group may write",
       [&](const QString& folder, const QString&) {
         ASSERT_EQ(::chmod(native(folder).constData(), 0770), 0);
       }},
      {"a folder everyone may write, sticky",
       [&](const QString& folder, const QString&) {
         ASSERT_EQ(::chmod(native(folder).constData(), 01777), 0);
       }},
      {"a folder of another account",
       [&](const QString& folder, const QString&) {
         ASSERT_EQ(::chown(native(folder).constData(), kOtherAccount, kOtherAccount), 0);
       },
       true},
      {"a log of another account",
       [&](const QString&, const QString& log) {
         ASSERT_TRUE(writeFile(log, "theirs\n"));
         ASSERT_EQ(::chown(native(log).constData(), kOtherAccount, kOtherAccount), 0);
       },
       true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && ::geteuid() != 0) {
      std::cout << "[  SKIPPED ] " << c.what << ": handing a file to another account needs root\n";
      continue;
    }
    ASSERT_TRUE(writeFile(shopFile, "the shop's own lines\n"));
    const QString folder = tmp.path() + QStringLiteral("/logs%1").arg(++n);
    ASSERT_EQ(::mkdir(native(folder).constData(), 0700), 0);
    const QString log = folder + QStringLiteral("/startup.log");
    c.plant(folder, log);
    if (HasFatalFailure()) return;
    // What lies at the name, read only when it is a file (a FIFO would hold the reader).
    const auto atTheName = [&log] { return QFileInfo(log).isFile() ? readAll(log) : QByteArray(); };
    const QByteArray before = atTheName();

    EXPECT_FALSE(platform::appendLogEntry(log, "entry\n"));
    EXPECT_EQ(platform::openLogForAppending(log), -1);
    EXPECT_EQ(readAll(shopFile), QByteArray("the shop's own lines\n"));
    EXPECT_FALSE(QFileInfo::exists(nowhere));
    EXPECT_EQ(atTheName(), before);
  }

  // The same folder, its own again, with nothing at the name: the entry is written.
  const QString own = tmp.path() + QStringLiteral("/own");
  ASSERT_EQ(::mkdir(native(own).constData(), 0700), 0);
  EXPECT_TRUE(platform::appendLogEntry(own + QStringLiteral("/startup.log"), "entry\n"));
  EXPECT_EQ(readAll(own + QStringLiteral("/startup.log")), QByteArray("entry\n"));
  struct stat st {};
  ASSERT_EQ(::stat(native(own + QStringLiteral("/startup.log")).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A writer killed half-way through an entry (here by the file-size limit, which stops it between
// two writes) leaves its piece; the next entry, and a program started to append to the log,
// begin on the next line.
TEST(AppendLog, AfterAWriterKilledHalfWayTheNextEntryStartsOnItsOwnLine) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  ::chmod(native(tmp.path()).constData(), 0700);
  const QString log = tmp.path() + QStringLiteral("/startup.log");
  ASSERT_TRUE(platform::appendLogEntry(log, "[first]\nwhole\n\n"));
  const qint64 start = QFileInfo(log).size();
  const QByteArray large = "[killed]\n" + QByteArray(1700 * 1024, 'k') + "\n\n";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    const rlimit size{static_cast<rlim_t>(start + 600 * 1024), RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &size);
    platform::appendLogEntry(log, large);
    ::_exit(0);  // not reached: the second write past the limit ends the process
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  const QByteArray piece = readAll(log);
  ASSERT_EQ(piece.size(), start + 600 * 1024);  // the killed writer's piece is there

  ASSERT_TRUE(platform::appendLogEntry(log, "[next]\nwhole\n\n"));
  EXPECT_EQ(readAll(log), piece + "\n[next]\nwhole\n\n");

  // A piece at the end again: a program started to append begins on the next line too.
  ASSERT_TRUE(QFile::resize(log, QFileInfo(log).size() - 2));
  const QByteArray cut = readAll(log);
  const int fd = platform::openLogForAppending(log);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "script line\n", 12), 12);
  ::close(fd);
  EXPECT_EQ(readAll(log), cut + "\nscript line\n");
}

// Several writers at once on a nearly full disk, as several copies of the program on one log:
// every entry reported written is in the log whole, once; every line of the log is one whole
// entry (none glued to another, none cut), and none that failed is left behind.
TEST(AppendLog, SeveralWritersOnANearlyFullDiskNeitherTakeBackNorGlueEntries) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString folder = tmp.path() + QStringLiteral("/disk");
  FullDisk disk(folder, 256);
  if (!disk.mounted()) GTEST_SKIP() << "no full disk to test on: " << disk.whyNot();
  const QString log = folder + QStringLiteral("/startup.log");
  constexpr int kWriters = 5;
  constexpr int kEntries = 4;
  // One line per entry, of 4 to 47 KB, named by round, writer and number.
  const auto entryOf = [](int round, int writer, int number) {
    const int kb = 4 + (round * 7 + writer * 13 + number * 5) % 44;
    return "<" + QByteArray::number(round) + "." + QByteArray::number(writer) + "." +
           QByteArray::number(number) + ":" + QByteArray(kb * 1024, char('a' + writer)) + ">\n";
  };
  int failed = 0;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    QFile::remove(log);
    ASSERT_TRUE(disk.fill(96 * 1024 + (round % 5) * 16 * 1024));
    pid_t writers[kWriters] = {};
    int results[kWriters] = {};
    for (int w = 0; w < kWriters; ++w) {
      int pipeEnds[2];
      ASSERT_EQ(::pipe(pipeEnds), 0);
      writers[w] = ::fork();
      ASSERT_GE(writers[w], 0);
      if (writers[w] == 0) {
        ::close(pipeEnds[0]);
        char written[kEntries];
        for (int e = 0; e < kEntries; ++e) {
          written[e] = platform::appendLogEntry(log, entryOf(round, w, e)) ? '1' : '0';
        }
        const bool told = ::write(pipeEnds[1], written, kEntries) == kEntries;
        ::_exit(told ? 0 : 1);
      }
      ::close(pipeEnds[1]);
      results[w] = pipeEnds[0];
    }
    QSet<QByteArray> reported;
    std::map<QByteArray, bool> known;  // every entry of the round: reported written or not
    for (int w = 0; w < kWriters; ++w) {
      char written[kEntries] = {};
      EXPECT_EQ(::read(results[w], written, kEntries), kEntries);
      ::close(results[w]);
      int status = 0;
      EXPECT_EQ(::waitpid(writers[w], &status, 0), writers[w]);
      for (int e = 0; e < kEntries; ++e) {
        const QByteArray line = entryOf(round, w, e).chopped(1);
        known[line] = written[e] == '1';
        if (written[e] == '1') reported.insert(line);
        failed += written[e] != '1';
      }
    }
    QSet<QByteArray> found;
    const QByteArray text = readAll(log);
    EXPECT_TRUE(text.isEmpty() || text.endsWith('\n'));
    for (const QByteArray& line : text.split('\n')) {
      if (line.isEmpty()) continue;
      const auto it = known.find(line);
      EXPECT_TRUE(it != known.end()) << "not a whole entry: " << line.left(24).toStdString()
                                     << "... (" << line.size() << " bytes)";
      if (it != known.end()) {
        EXPECT_TRUE(it->second) << "left behind though not written: "
                                << line.left(12).toStdString();
        EXPECT_FALSE(found.contains(line));
        found.insert(line);
      }
    }
    for (const QByteArray& line : reported) {
      EXPECT_TRUE(found.contains(line)) << "reported written, not in the log: "
                                        << line.left(12).toStdString();
    }
    disk.free();
    if (HasFailure()) break;
  }
  // The disk was nearly full indeed: entries were refused along the way.
  EXPECT_GT(failed, 0);
}
