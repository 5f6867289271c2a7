// Start-up: the log, the single-instance lock, the error screen and the application window.
#include <gtest/gtest.h>

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QMap>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <iostream>

#include "app_database/app_database.h"
#include "full_disk.h"
#include "platform/clock.h"
#include "platform/file_lock.h"
#include "platform/folders.h"
#include "qt_gtest_printers.h"
#include "scoped_env.h"
#include "startup/error_handling.h"
#include "startup/orvane_app.h"
#include "startup/qt_translations.h"
#include "startup/single_instance.h"
#include "startup/start.h"
#include "startup/startup_error_app.h"
#include "startup/startup_log.h"
#include "startup/startup_texts.h"
#include "widget_ink.h"

namespace {

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Counts entries by their opening "[time]" line.
int entryCount(const QByteArray& log) {
  int n = 0;
  for (const QByteArray& line : log.split('\n')) {
    if (line.startsWith('[') && line.endsWith(']')) ++n;
  }
  return n;
}

// Every test gets its own APPDATA (log) and XDG data folder (database and its lock).
class StartupTest : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  ScopedEnv appData{"APPDATA", (tmp.path() + "/appdata").toUtf8()};
  ScopedEnv localAppData{"LOCALAPPDATA", std::nullopt};
  ScopedEnv xdg{"XDG_DATA_HOME", (tmp.path() + "/data").toUtf8()};
  QString logPath() const { return tmp.path() + "/appdata/Orvane Lumo/logs/startup.log"; }
  QString lockPath() const { return tmp.path() + "/data/Orvane Lumo/orvane_lumo.lock"; }
  QString databasePath() const { return tmp.path() + "/data/Orvane Lumo/orvane_pos.sqlite"; }
};

}  // namespace

TEST(StartupLogEntry, ExactBytesWithAndWithoutAStack) {
  const struct {
    const char* message;
    const char* stack;
    const char* entry;
  } cases[] = {
      {"boom", "", "[2026-03-04T05:06:07.000]\nboom\n\n\n"},
      {"boom", "#0      main (x)\n", "[2026-03-04T05:06:07.000]\nboom\n#0      main (x)\n\n\n"},
      {"two\nlines", "#0 a\n#1 b", "[2026-03-04T05:06:07.000]\ntwo\nlines\n#0 a\n#1 b\n\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(startup::startupLogEntry("2026-03-04T05:06:07.000", c.message, c.stack),
              QByteArray(c.entry))
        << c.message;
  }
}

TEST_F(StartupTest, TheLockLivesBesideTheStoreAndTheLogUnderTheBaseFolder) {
  EXPECT_EQ(startup::lockFilePath(), lockPath());
  EXPECT_EQ(startup::startupLogPath(), logPath());
  {
    // The log follows the base folder; the lock stays with the store, which has not moved.
    ScopedEnv a("APPDATA", std::nullopt), l("LOCALAPPDATA", "/r/local");
    EXPECT_EQ(startup::lockFilePath(), lockPath());
    EXPECT_EQ(startup::startupLogPath(), QString("/r/local/Orvane Lumo/logs/startup.log"));
  }
  {
    ScopedEnv x("XDG_DATA_HOME", "/r/data");
    EXPECT_EQ(startup::lockFilePath(), QString("/r/data/Orvane Lumo/orvane_lumo.lock"));
  }
  // A store folder handed to start-up: the lock beside the database it names.
  EXPECT_EQ(startup::lockFilePath(tmp.path() + "/shop"),
            tmp.path() + "/shop/Orvane Lumo/orvane_lumo.lock");
  EXPECT_EQ(startup::lockFilePath(tmp.path() + "/shop/Orvane Lumo"),
            tmp.path() + "/shop/Orvane Lumo/orvane_lumo.lock");
  EXPECT_EQ(QFileInfo(AppDatabase::databaseFilePath(tmp.path() + "/shop")).path(),
            tmp.path() + "/shop/Orvane Lumo");
}

TEST_F(StartupTest, OneStoreHasOneProgramWhateverTheEnvironmentSays) {
  startup::Started first = startup::start();
  ASSERT_NE(qobject_cast<OrvaneApp*>(first.window.get()), nullptr);
  ASSERT_TRUE(first.store);
  EXPECT_EQ(first.store->dbPath(), databasePath());

  // Each way of reaching the same store: another APPDATA, the data folder through a link, the
  // database file itself a link from another data folder.
  ASSERT_TRUE(QFile::link(tmp.path() + "/data", tmp.path() + "/data-link"));
  ASSERT_TRUE(platform::makeFolder(tmp.path() + "/alias/Orvane Lumo"));
  ASSERT_TRUE(QFile::link(databasePath(), tmp.path() + "/alias/Orvane Lumo/orvane_pos.sqlite"));
  EXPECT_EQ(startup::lockFilePath(tmp.path() + "/alias"), lockPath());
  struct Way {
    const char* what;
    const char* variable;
    QString value;
    QString log;
  };
  const Way ways[] = {
      {"another APPDATA", "APPDATA", tmp.path() + "/appdata2",
       tmp.path() + "/appdata2/Orvane Lumo/logs/startup.log"},
      {"the data folder through a link", "XDG_DATA_HOME", tmp.path() + "/data-link", logPath()},
      {"the database file a link", "XDG_DATA_HOME", tmp.path() + "/alias", logPath()},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    ScopedEnv changed(way.variable, way.value.toUtf8());
    const int entries = entryCount(readAll(way.log));
    startup::Started second = startup::start();
    auto* screen = qobject_cast<StartupErrorApp*>(second.window.get());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->error(), QString::fromUtf8(startup::kAlreadyRunningText));
    EXPECT_FALSE(second.store);
    EXPECT_EQ(entryCount(readAll(way.log)), entries + 1);
  }

  // Another store is another lock: its own program may run.
  ScopedEnv other("XDG_DATA_HOME", (tmp.path() + "/data2").toUtf8());
  startup::Started third = startup::start();
  EXPECT_NE(qobject_cast<OrvaneApp*>(third.window.get()), nullptr);
  ASSERT_TRUE(third.store);
  EXPECT_EQ(third.store->dbPath(), tmp.path() + "/data2/Orvane Lumo/orvane_pos.sqlite");
}

TEST_F(StartupTest, LogEntriesAreAppendedOldestFirstInUtf8) {
  auto clock = std::make_shared<platform::FixedClock>(platform::localTime(2026, 5, 1, 8, 0, 0));
  platform::setClock(clock);
  startup::_writeStartupLog(QString::fromUtf8(startup::kAlreadyRunningText));
  clock->advance(std::chrono::microseconds(1500));
  startup::_writeStartupLog("second", "#0      f (m+0x1)\n");
  platform::setClock(nullptr);
  EXPECT_EQ(readAll(logPath()),
            QByteArray("[2026-05-01T08:00:00.000]\n") + startup::kAlreadyRunningText +
                "\n\n\n[2026-05-01T08:00:00.001500]\nsecond\n#0      f (m+0x1)\n\n\n");
}

TEST_F(StartupTest, ALogThatCannotBeWrittenIsLostSilently) {
  QFile blocker(tmp.path() + "/blocker");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  ScopedEnv a("APPDATA", (tmp.path() + "/blocker").toUtf8());
  EXPECT_NO_THROW(startup::_writeStartupLog("lost"));
}

TEST_F(StartupTest, AStartOpensTheStoreAndShowsTheWindowHoldingTheLock) {
  startup::Started started = startup::start();
  auto* window = qobject_cast<OrvaneApp*>(started.window.get());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), QString("Orvane Lumo"));
  EXPECT_EQ(window->layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(window->locale().language(), QLocale::Arabic);
  ASSERT_TRUE(started.store);
  EXPECT_EQ(started.store->dbPath(), tmp.path() + "/data/Orvane Lumo/orvane_pos.sqlite");
  EXPECT_EQ(started.store->db().execAndGet("PRAGMA user_version").getInt(), 1);
  ASSERT_TRUE(started.controller);
  EXPECT_FALSE(started.controller->loading());
  EXPECT_FALSE(started.controller->setupCompleted());
  EXPECT_EQ(platform::lockFileExclusive(lockPath()), -1);
  EXPECT_FALSE(QFile::exists(logPath()));
}

namespace {

bool hasArabicLetter(const QString& text) {
  for (const QChar c : text) {
    if (c.script() == QChar::Script_Arabic) return true;
  }
  return false;
}

// The texts of a line edit's right-click menu (Undo, Cut, Copy, Paste, Select All, ...) and of
// the standard buttons of Qt's dialogs, without separators.
QStringList qtOwnTexts() {
  QLineEdit field;
  std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
  QStringList texts;
  for (const QAction* action : menu->actions()) {
    if (!action->isSeparator()) texts << action->text();
  }
  QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  texts << buttons.button(QDialogButtonBox::Ok)->text() << buttons.button(QDialogButtonBox::Cancel)->text();
  return texts;
}

}  // namespace

// Qt's own texts read Arabic once the program has started; where Qt's translations cannot be
// found they stay English, the program goes on, and the log says which file was missing.
TEST_F(StartupTest, QtsOwnTextsReadArabicAfterStartAndEnglishWithALogEntryWithoutTheirFile) {
  startup::Started started = startup::start();
  ASSERT_NE(qobject_cast<OrvaneApp*>(started.window.get()), nullptr);
  const QStringList arabic = qtOwnTexts();
  ASSERT_GE(arabic.size(), 7);
  for (const QString& text : arabic) EXPECT_TRUE(hasArabicLetter(text)) << text;
  EXPECT_FALSE(QFile::exists(logPath()));

  const QString empty = tmp.path() + "/no-translations";
  ASSERT_TRUE(QDir().mkpath(empty));
  EXPECT_FALSE(startup::installQtTranslations(empty));
  const QStringList english = qtOwnTexts();
  // Put back for the tests that follow in this process, whatever the checks below find.
  const bool restored = startup::installQtTranslations();
  ASSERT_FALSE(english.isEmpty());
  EXPECT_TRUE(english.first().startsWith(QStringLiteral("&Undo"))) << english.join(QLatin1Char('|'));
  EXPECT_TRUE(english.contains(QStringLiteral("Cancel"))) << english.join(QLatin1Char('|'));
  for (const QString& text : english) EXPECT_FALSE(hasArabicLetter(text)) << text;
  const QByteArray log = readAll(logPath());
  EXPECT_EQ(entryCount(log), 1);
  EXPECT_TRUE(log.contains((empty + "/qtbase_ar.qm").toUtf8())) << log.toStdString();
  EXPECT_TRUE(log.contains("English")) << log.toStdString();
  EXPECT_TRUE(restored);
  EXPECT_EQ(qtOwnTexts(), arabic);
}

TEST_F(StartupTest, ASecondStartIsRefusedBeforeTheStoreWithOneLogEntry) {
  const int held = platform::lockFileExclusive((platform::makeFolder(tmp.path() + "/data/Orvane Lumo"), lockPath()));
  ASSERT_GE(held, 0);
  startup::Started started = startup::start();
  platform::closeFileLock(held);
  auto* screen = qobject_cast<StartupErrorApp*>(started.window.get());
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->error(), QString::fromUtf8(startup::kAlreadyRunningText));
  EXPECT_FALSE(started.store);
  EXPECT_FALSE(QFile::exists(databasePath()));  // database never touched
  const QByteArray log = readAll(logPath());
  EXPECT_EQ(entryCount(log), 1);
  EXPECT_TRUE(log.contains(startup::kAlreadyRunningText));
}

// The lock lies beside the store, in a folder that others may be able to write: whatever is
// planted under its name is refused with a sentence naming the file, and nothing it leads to is
// touched.
TEST_F(StartupTest, ALockNameTakenBySomethingElseIsRefusedNamingItAndHarmsNothing) {
  const QString folder = tmp.path() + "/data/Orvane Lumo";
  ASSERT_TRUE(platform::makeFolder(folder));
  const QString shopFile = tmp.path() + "/shop-file";
  {
    QFile f(shopFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("the shop's own bytes");
  }
  const QByteArray lock = QFile::encodeName(lockPath());
  const QString nowhere = tmp.path() + "/nowhere";
  struct Case {
    const char* what;
    std::function<void()> plant;
    bool needsRoot = false;
  };
  const Case cases[] = {
      {"a link to a file of the shop's account",
       [&] { ASSERT_EQ(::symlink(QFile::encodeName(shopFile).constData(), lock.constData()), 0); }},
      {"a link to where nothing is",
       [&] { ASSERT_EQ(::symlink(QFile::encodeName(nowhere).constData(), lock.constData()), 0); }},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(lock.constData(), 0600), 0); }},
      {"a folder", [&] { ASSERT_EQ(::mkdir(lock.constData(), 0700), 0); }},
      {"a file of another account",
       [&] {
         QFile f(lockPath());
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.close();
         ASSERT_EQ(::chown(lock.constData(), 12345, 12345), 0);
       },
       true},
  };
  const QString expected = QString::fromUtf8(startup::kLockNameTakenText) + '\n' + lockPath();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && ::geteuid() != 0) {
      std::cout << "[  SKIPPED ] " << c.what << ": handing a file to another account needs root\n";
      continue;
    }
    c.plant();
    if (HasFatalFailure()) return;
    const int entries = entryCount(readAll(logPath()));
    startup::Started started = startup::start();
    auto* screen = qobject_cast<StartupErrorApp*>(started.window.get());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->error(), expected);
    EXPECT_FALSE(started.store);
    EXPECT_FALSE(QFile::exists(databasePath()));
    EXPECT_EQ(entryCount(readAll(logPath())), entries + 1);
    EXPECT_TRUE(readAll(logPath()).contains(expected.toUtf8()));
    EXPECT_EQ(readAll(shopFile), QByteArray("the shop's own bytes"));
    EXPECT_FALSE(QFileInfo::exists(nowhere));
    if (::rmdir(lock.constData()) != 0) {
      ASSERT_EQ(::unlink(lock.constData()), 0);
    }
  }

  // The program's own lock file left by an earlier run: used as it is, never emptied.
  {
    QFile f(lockPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("kept");
  }
  startup::Started started = startup::start();
  EXPECT_NE(qobject_cast<OrvaneApp*>(started.window.get()), nullptr);
  EXPECT_EQ(readAll(lockPath()), QByteArray("kept"));
}

TEST_F(StartupTest, AStoreThatCannotOpenShowsItsErrorAndLogsIt) {
  QFile blocker(tmp.path() + "/data");  // the data folder is a file
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  startup::Started first = startup::start();
  auto* screen = qobject_cast<StartupErrorApp*>(first.window.get());
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(screen->error().contains(tmp.path() + "/data")) << screen->error();
  const QByteArray log = readAll(logPath());
  EXPECT_EQ(entryCount(log), 1);
  EXPECT_TRUE(log.contains(screen->error().toUtf8()));
}

namespace {
// Closes the descriptors of this process that hold the file, as the end of the program that
// took its lock would.
void closeDescriptorsOf(const QString& path) {
  const QString target = QFileInfo(path).canonicalFilePath();
  ASSERT_FALSE(target.isEmpty());
  for (int fd = 3; fd < 4096; ++fd) {
    if (QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).canonicalFilePath() == target) {
      ::close(fd);
    }
  }
}
}  // namespace

// The store kept on a share, the store file a link to it: a start before the share is there
// shows the error screen and leaves the link; the next start, the share back, opens the shop's
// store through it.
TEST_F(StartupTest, AStoreLinkedToAShareThatIsAwayIsKeptForTheNextStart) {
  const QString share = tmp.path() + "/share";
  {
    AppDatabase shop(tmp.path() + "/shop");
    shop.open();
    shop.upsertSetting(QStringLiteral("shop_name"), QStringLiteral("the shop's own"));
  }
  ASSERT_TRUE(QDir().mkpath(QFileInfo(databasePath()).path()));
  ASSERT_TRUE(QFile::link(share + "/orvane_pos.sqlite", databasePath()));
  {
    startup::Started away = startup::start();
    auto* screen = qobject_cast<StartupErrorApp*>(away.window.get());
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(readAll(logPath()).contains(screen->error().toUtf8())) << screen->error();
    EXPECT_EQ(QFileInfo(databasePath()).symLinkTarget(), share + "/orvane_pos.sqlite");
  }
  // The start stopped before it took the lock: there is no store to guard.
  EXPECT_FALSE(QFileInfo::exists(lockPath()));

  ASSERT_TRUE(QDir().rename(tmp.path() + "/shop/Orvane Lumo", share));
  startup::Started back = startup::start();
  ASSERT_NE(qobject_cast<OrvaneApp*>(back.window.get()), nullptr);
  ASSERT_TRUE(back.store);
  EXPECT_EQ(back.store->setting(QStringLiteral("shop_name")), QStringLiteral("the shop's own"));
  EXPECT_EQ(QFileInfo(databasePath()).symLinkTarget(), share + "/orvane_pos.sqlite");
  EXPECT_EQ(entryCount(readAll(logPath())), 1);
}

// The store file or its folder a link to a share whose mount point is there but empty (the
// share not mounted): the start shows the error screen naming the store's path and makes
// nothing on the mount point, neither a store nor the lock; the link stays. The next start with
// the share mounted opens the shop's store.
TEST_F(StartupTest, AStoreBehindALinkToAnEmptyMountPointIsNeverMadeAtStart) {
  const QString shopStore = tmp.path() + "/shop/Orvane Lumo/orvane_pos.sqlite";
  {
    AppDatabase shop(tmp.path() + "/shop");
    shop.open();
    shop.upsertSetting(QStringLiteral("shop_name"), QStringLiteral("the shop's own"));
  }
  const QString folder = QFileInfo(databasePath()).path();
  const struct {
    const char* what;
    QString link;
    QString mount;
    QString target;
  } cases[] = {
      {"the store file a link", databasePath(), tmp.path() + "/mnt1",
       tmp.path() + "/mnt1/orvane_pos.sqlite"},
      {"the store's folder a link", folder, tmp.path() + "/mnt2", tmp.path() + "/mnt2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(QDir().mkpath(c.mount));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(c.link).path()));
    ASSERT_TRUE(QFile::link(c.target, c.link));
    {
      startup::Started away = startup::start();
      auto* screen = qobject_cast<StartupErrorApp*>(away.window.get());
      ASSERT_NE(screen, nullptr);
      EXPECT_TRUE(screen->error().contains("path = '" + databasePath() + "'")) << screen->error();
      EXPECT_TRUE(readAll(logPath()).contains(screen->error().toUtf8()));
      EXPECT_EQ(QDir(c.mount).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                        QDir::NoDotAndDotDot),
                QStringList());
      EXPECT_EQ(QFileInfo(c.link).symLinkTarget(), c.target);
    }

    // The share is mounted.
    ASSERT_TRUE(QFile::copy(shopStore, c.mount + "/orvane_pos.sqlite"));
    {
      startup::Started back = startup::start();
      ASSERT_NE(qobject_cast<OrvaneApp*>(back.window.get()), nullptr);
      ASSERT_TRUE(back.store);
      EXPECT_EQ(back.store->setting(QStringLiteral("shop_name")),
                QStringLiteral("the shop's own"));
    }
    EXPECT_EQ(QFileInfo(c.link).symLinkTarget(), c.target);
    closeDescriptorsOf(c.mount + "/orvane_lumo.lock");
    ASSERT_TRUE(QFile::remove(c.link));
    QDir().rmdir(folder);
  }
}

// A first start on a full disk: the error screen says whether its details reached the log,
// and the store file it could not set up is gone, so only the lock is left. With space again
// the next start opens a new store.
TEST_F(StartupTest, AFirstStartOnAFullDiskLeavesNoStoreAndSaysWhetherItLogged) {
  const QString disk = tmp.path() + "/disk";
  FullDisk full(disk, 16 * 1024);
  if (!full.mounted()) GTEST_SKIP() << "no full disk to test on: " << full.whyNot();
  ScopedEnv data("XDG_DATA_HOME", (disk + "/data").toUtf8());
  const QString store = disk + "/data/Orvane Lumo";
  const QString lock = store + "/orvane_lumo.lock";
  ASSERT_TRUE(full.fill());
  const struct {
    const char* what;
    QString appData;
    bool logged;
  } cases[] = {
      {"the log on another disk", tmp.path() + "/appdata", true},
      {"the log on the full disk", disk + "/appdata", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnv appData("APPDATA", c.appData.toUtf8());
    {
      startup::Started started = startup::start();
      auto* screen = qobject_cast<StartupErrorApp*>(started.window.get());
      ASSERT_NE(screen, nullptr);
      auto* line = screen->findChild<QLabel*>("startupErrorLogLine");
      ASSERT_NE(line, nullptr);
      EXPECT_EQ(line->text(), StartupErrorApp::logLineText(c.logged));
      EXPECT_EQ(readAll(c.appData + "/Orvane Lumo/logs/startup.log").contains(screen->error().toUtf8()),
                c.logged)
          << screen->error().toStdString();
      // A log that could not take the entry is not left behind empty.
      EXPECT_EQ(QFileInfo::exists(c.appData + "/Orvane Lumo/logs/startup.log"), c.logged);
      EXPECT_EQ(QDir(store).entryList(QDir::Files | QDir::Hidden), QStringList{"orvane_lumo.lock"});
      // On a 1366 x 768 screen the reason reads whole, every line of it inside the card.
      screen->resize(1366, 768);
      screen->show();
      auto* reason = screen->findChild<QLabel*>("startupErrorText");
      ASSERT_NE(reason, nullptr);
      QCoreApplication::processEvents();
      EXPECT_GE(reason->height(), reason->heightForWidth(reason->width())) << screen->error().toStdString();
      const QWidget* card = screen->findChild<QWidget*>("startupErrorCard");
      EXPECT_TRUE(card->rect().contains(QRect(reason->mapTo(card, QPoint(0, 0)), reason->size())));
      EXPECT_TRUE(screen->rect().contains(QRect(card->mapTo(screen, QPoint(0, 0)), card->size())));
    }
    closeDescriptorsOf(lock);
  }
  EXPECT_NE(StartupErrorApp::logLineText(false), StartupErrorApp::logLineText(true));

  full.free();
  startup::Started started = startup::start();
  ASSERT_NE(qobject_cast<OrvaneApp*>(started.window.get()), nullptr);
  ASSERT_TRUE(started.store);
  EXPECT_EQ(started.store->db().execAndGet("PRAGMA user_version").getInt(), 1);
}

// ---- The program's folders are the shop's own ----------------------------------------------

namespace {

// Another account for folders handed away; tests run as root, which may hand them.
constexpr uid_t kOtherAccount = 1500;

void handAway(const QString& path) {
  ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), kOtherAccount, kOtherAccount), 0) << path;
}

// Every entry below a folder with what it holds (a link's target, a file's bytes, a folder's
// owner, and the mode of another account's folder): the same before and after means that
// nothing was written there. The shop's own folders may be closed to others meanwhile.
QMap<QString, QString> contentsOf(const QString& folder) {
  QMap<QString, QString> out;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info(path);
    const bool theirs = info.ownerId() != ::geteuid();
    out[path] = info.isSymLink() ? QStringLiteral("link ") + info.symLinkTarget()
                : info.isDir()   ? QStringLiteral("folder of %1 %2")
                                     .arg(info.ownerId())
                                     .arg(theirs ? int(info.permissions()) : 0, 0, 16)
                                 : QString::fromLatin1(readAll(path).toHex());
  }
  return out;
}

}  // namespace

// The shop's folders, with the downloads folder (whose "Orvane Lumo/updates" takes updates) in
// the test's own home.
class OwnFoldersTest : public StartupTest {
 protected:
  ScopedEnv home{"HOME", (tmp.path() + "/home").toUtf8()};
  ScopedEnv config{"XDG_CONFIG_HOME", (tmp.path() + "/home/.config").toUtf8()};
  QString updatesFolder() const { return tmp.path() + "/home/Downloads/Orvane Lumo/updates"; }
  QString bashrc() const { return tmp.path() + "/home/.bashrc"; }
  void SetUp() override {
    ASSERT_TRUE(QDir().mkpath(tmp.path() + "/home"));
    QFile f(bashrc());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("# the shop's shell\n");
  }
};

// Another account made the shop's data folder (the data home its group may write, or sticky),
// put the start-up log there as a link to the shop's ~/.bashrc, and a folder at the lock's name
// so that the start fails. Or it made the logs or the updates folder in the shop's own folders.
// The start stops on the error screen naming the folder and why; nothing is written into the
// folder, through its link or anywhere else, and no store is made.
TEST_F(OwnFoldersTest, AFolderOfAnotherAccountStopsTheStartAndTakesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "handing a folder to another account needs root";
  struct Case {
    const char* what;
    mode_t dataHomeMode;
    bool shopsOwnRenamedAside;
    const char* foreign;  // the folder another account made, below the case's folder
    const char* log;      // in it, a link to the shop's ~/.bashrc where a log would be
  };
  const Case cases[] = {
      {"their data folder in a data home its group may write", 0775, false, "data/Orvane Lumo",
       "logs/startup.log"},
      {"the shop's own data folder renamed aside, theirs in its place", 0775, true,
       "data/Orvane Lumo", "logs/startup.log"},
      {"their data folder in a sticky data home", 01777, false, "data/Orvane Lumo",
       "logs/startup.log"},
      {"their logs folder in the shop's own data folder", 0700, false, "data/Orvane Lumo/logs",
       "startup.log"},
      {"their updates folder in the shop's downloads", 0700, false,
       "home/Downloads/Orvane Lumo/updates", "apply_orvane_patch.log"},
      {"their program folder in the shop's downloads", 0700, false, "home/Downloads/Orvane Lumo",
       "updates/apply_orvane_patch.log"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The log lives in the data folder, as it does when APPDATA is not set.
    const QString base = tmp.path() + QStringLiteral("/case%1").arg(++n);
    ScopedEnv appData("APPDATA", std::nullopt);
    ScopedEnv data("XDG_DATA_HOME", (base + "/data").toUtf8());
    ScopedEnv caseHome("HOME", (base + "/home").toUtf8());
    ASSERT_TRUE(QDir().mkpath(base + "/data"));
    ASSERT_TRUE(QDir().mkpath(base + "/home/Downloads"));
    ASSERT_EQ(::chmod(QFile::encodeName(base + "/data").constData(), c.dataHomeMode), 0);
    const QString shopFolder = base + "/data/Orvane Lumo";
    if (c.shopsOwnRenamedAside) {
      ASSERT_TRUE(platform::makeFolder(shopFolder));
      QFile store(shopFolder + "/orvane_pos.sqlite");
      ASSERT_TRUE(store.open(QIODevice::WriteOnly));
      store.write("the shop's store");
      store.close();
      ASSERT_TRUE(QDir().rename(shopFolder, shopFolder + " (moved)"));
    }
    // Their folder, the link in it, and a folder at the lock's name to make the start fail.
    const QString foreign = base + "/" + c.foreign;
    const QString link = foreign + "/" + c.log;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(link).path()));
    ASSERT_EQ(
        ::symlink(QFile::encodeName(bashrc()).constData(), QFile::encodeName(link).constData()), 0);
    ASSERT_TRUE(QDir().mkpath(foreign + "/orvane_lumo.lock"));
    for (QString path = link; path.size() >= foreign.size(); path = QFileInfo(path).path()) {
      handAway(path);
    }
    handAway(foreign + "/orvane_lumo.lock");
    if (HasFatalFailure()) return;
    const QMap<QString, QString> before = contentsOf(base);

    startup::Started started = startup::start();
    auto* screen = qobject_cast<StartupErrorApp*>(started.window.get());
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->error().contains("'" + foreign + "'")) << screen->error();
    EXPECT_TRUE(screen->error().contains("belongs to another account (uid 1500)"))
        << screen->error();
    EXPECT_FALSE(started.store);
    EXPECT_EQ(readAll(bashrc()), QByteArray("# the shop's shell\n"));
    // Nothing written anywhere in the case's folders but, where the shop's own logs folder
    // could take it, the start-up log's entry.
    QMap<QString, QString> after = contentsOf(base);
    const QString ownLog = shopFolder + "/logs/startup.log";
    const bool logged = after.contains(ownLog) && !before.contains(ownLog);
    if (logged) {
      EXPECT_TRUE(readAll(ownLog).contains(screen->error().toUtf8()));
      after.remove(ownLog);
      after.remove(shopFolder + "/logs");
      after.remove(shopFolder);
    }
    EXPECT_EQ(after, before);
    auto* line = screen->findChild<QLabel*>("startupErrorLogLine");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), StartupErrorApp::logLineText(logged));
  }
}

// A start-up log that another account turned into a link while the shop's folder was open to
// it: the start's error entry is not written through it, the link's target keeps its bytes.
TEST_F(OwnFoldersTest, AStartUpLogThatIsALinkTakesNoEntry) {
  const QString logs = tmp.path() + "/appdata/Orvane Lumo/logs";
  ASSERT_TRUE(platform::makeFolder(logs));
  ASSERT_EQ(::symlink(QFile::encodeName(bashrc()).constData(),
                      QFile::encodeName(logPath()).constData()),
            0);
  ASSERT_TRUE(QDir().mkpath(lockPath()));  // the start fails: a folder at the lock's name
  startup::Started started = startup::start();
  auto* screen = qobject_cast<StartupErrorApp*>(started.window.get());
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->findChild<QLabel*>("startupErrorLogLine")->text(),
            StartupErrorApp::logLineText(false));
  EXPECT_EQ(readAll(bashrc()), QByteArray("# the shop's shell\n"));
  EXPECT_EQ(QFileInfo(logPath()).symLinkTarget(), bashrc());
}

// Folders of the shop's own, made by an older release or by hand under any umask: the start
// goes on as ever and closes them to other accounts, and its log is written where it was.
TEST_F(OwnFoldersTest, AShopWhoseFoldersAreItsOwnStartsUnderAnyUmask) {
  const mode_t kept = ::umask(022);
  int n = 0;
  for (const mode_t mask : {mode_t(0), mode_t(002), mode_t(022), mode_t(077)}) {
    SCOPED_TRACE(mask);
    const QString base = tmp.path() + QStringLiteral("/umask%1").arg(++n);
    ScopedEnv appData("APPDATA", std::nullopt);
    ScopedEnv data("XDG_DATA_HOME", (base + "/data").toUtf8());
    ScopedEnv caseHome("HOME", (base + "/home").toUtf8());
    ::umask(mask);
    const QString shop = base + "/data/Orvane Lumo";
    const QStringList folders = {shop, shop + "/logs", base + "/home/Downloads/Orvane Lumo",
                                 base + "/home/Downloads/Orvane Lumo/updates"};
    for (const QString& folder : folders) ASSERT_TRUE(QDir().mkpath(folder));
    startup::Started started = startup::start();
    EXPECT_NE(qobject_cast<OrvaneApp*>(started.window.get()), nullptr);
    ASSERT_TRUE(started.store);
    EXPECT_EQ(started.store->dbPath(), shop + "/orvane_pos.sqlite");
    for (const QString& folder : folders) {
      struct stat st {};
      ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
      EXPECT_EQ(st.st_mode & 077, 0u) << folder;
    }
    // A second start is refused, and its entry goes into the shop's log.
    startup::Started second = startup::start();
    EXPECT_NE(qobject_cast<StartupErrorApp*>(second.window.get()), nullptr);
    EXPECT_EQ(entryCount(readAll(shop + "/logs/startup.log")), 1);
  }
  ::umask(kept);
}

// On a 1366 x 768 screen the reason reads whole, however many lines it takes: a system error
// naming a long path breaks over lines that all get their height, none wider than the card.
TEST(StartupErrorScreen, TheReasonReadsWholeOnEveryLine) {
  const QString folder = QStringLiteral("/home/kassier/.local/share/Orvane Lumo/");
  const QString errors[] = {
      QStringLiteral("FileSystemException: Cannot open file, path = '") + folder +
          QStringLiteral("orvane_lumo.lock' (OS Error: No space left on device, errno = 28)"),
      QStringLiteral("Cannot create directory '") + folder +
          QStringLiteral("backups/2026-12-16': No space left on device"),
      QStringLiteral("disk I/O error: /media/usb/Orvane Lumo/backups/2026/12/16/before_patch/orvane_pos.sqlite-wal"),
  };
  for (const QString& error : errors) {
    SCOPED_TRACE(error.toStdString());
    StartupErrorApp screen(error, false);
    screen.resize(1366, 768);
    screen.show();
    QCoreApplication::processEvents();
    auto* reason = screen.findChild<QLabel*>("startupErrorText");
    auto* card = screen.findChild<QWidget*>("startupErrorCard");
    ASSERT_TRUE(reason && card);
    EXPECT_GE(reason->height(), reason->heightForWidth(reason->width()));
    EXPECT_TRUE(card->rect().contains(QRect(reason->mapTo(card, QPoint(0, 0)), reason->size())));
    // No laid-out line is wider than the label, and the label is as tall as all of them.
    const QTextDocument* document = reason->findChild<QTextDocument*>();
    ASSERT_NE(document, nullptr);
    EXPECT_LE(document->idealWidth(), reason->width());
    EXPECT_GE(reason->height(), static_cast<int>(document->size().height()) - 1);
  }
}

TEST(StartupErrorScreen, ShowsHeadingWhereTheLogIsAndTheSelectableError) {
  StartupErrorApp screen("SQLite error: disk I/O error\n/path/orvane_pos.sqlite");
  EXPECT_TRUE(screen.windowTitle().isEmpty());
  EXPECT_EQ(screen.layoutDirection(), Qt::RightToLeft);
  auto* heading = screen.findChild<QLabel*>("startupErrorHeading");
  auto* line = screen.findChild<QLabel*>("startupErrorLogLine");
  auto* text = screen.findChild<QLabel*>("startupErrorText");
  ASSERT_TRUE(heading && line && text);
  EXPECT_EQ(heading->text(), QString::fromUtf8(startup::kStartupErrorHeading));
  EXPECT_EQ(heading->font().pixelSize(), 22);
  EXPECT_EQ(heading->font().weight(), QFont::Black);
  EXPECT_EQ(line->text(), StartupErrorApp::logLineText());
  EXPECT_EQ(text->text(), QString("SQLite error: disk I/O error\n/path/orvane_pos.sqlite"));
  EXPECT_EQ(text->textFormat(), Qt::PlainText);  // an error text is never read as markup
  EXPECT_EQ(text->layoutDirection(), Qt::LeftToRight);
  EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_EQ(screen.findChild<QWidget*>("startupErrorCard")->width(), 560);
}

TEST_F(StartupTest, TheErrorScreenNamesTheLogsRealFolderUnderARightToLeftSentence) {
  StartupErrorApp screen(QStringLiteral("database is locked"));
  screen.show();
  QCoreApplication::processEvents();
  auto* line = screen.findChild<QLabel*>("startupErrorLogLine");
  auto* folder = screen.findChild<QLabel*>("startupErrorLogFolder");
  ASSERT_TRUE(line && folder);
  // The sentence as written, naming the logs folder where it named a Windows folder, opened by a
  // right-to-left mark so that it is laid out right to left from its start.
  QString sentence = QString::fromUtf8(startup::kStartupErrorLogLine);
  sentence.replace("AppData", QStringLiteral(u"السجلات"));
  EXPECT_EQ(line->text(), QChar(0x200F) + sentence);
  EXPECT_TRUE(line->text().isRightToLeft());
  // Under it the folder where the log really is, left to right and selectable as it is.
  EXPECT_EQ(folder->text(), QDir::toNativeSeparators(tmp.path() + "/appdata/Orvane Lumo/logs"));
  EXPECT_EQ(folder->textFormat(), Qt::PlainText);  // a folder's name is never read as markup
  EXPECT_EQ(folder->layoutDirection(), Qt::LeftToRight);
  EXPECT_TRUE(folder->textInteractionFlags() & Qt::TextSelectableByMouse);
  // Both are given the height their lines need.
  for (QLabel* label : {line, folder}) {
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->objectName().toStdString();
  }
}

TEST(StartupErrorScreen, TheErrorTextRunsLeftToRightFromTheLeftEvenWhenArabic) {
  // The second-copy refusal is Arabic: left to its own direction it would be laid out right to
  // left and stand at the right of the card.
  for (const QString& error : {QString::fromUtf8(startup::kAlreadyRunningText),
                               QStringLiteral("database is locked")}) {
    StartupErrorApp screen(error);
    screen.show();
    QCoreApplication::processEvents();
    auto* text = screen.findChild<QLabel*>("startupErrorText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), error);
    const auto [left, right] = inkColumns(text);
    ASSERT_LT(left, right);
    EXPECT_LT(left, 6) << error.toStdString();
    EXPECT_LT(right, text->width() - 40) << error.toStdString();
  }
}

namespace {
class Exploding : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) throw std::runtime_error("view failed");
    return QObject::event(e);
  }
};
}  // namespace

TEST_F(StartupTest, AnErrorWhileDeliveringAnEventIsLoggedAndTheLoopGoesOn) {
  Exploding target;
  target.setObjectName("priceBoard");
  QEvent event(QEvent::User);
  bool handled = true;
  EXPECT_NO_THROW(handled = startup::deliverGuarded(&target, &event,
                                                     [&] { return target.event(&event); }));
  EXPECT_FALSE(handled);
  QEvent other(QEvent::Timer);
  EXPECT_NO_THROW(startup::deliverGuarded(&target, &other, [&] { return target.event(&other); }));

  const QByteArray log = readAll(logPath());
  EXPECT_EQ(entryCount(log), 1);
  EXPECT_TRUE(log.contains("view failed\nwhile delivering the event User to QObject \"priceBoard\"\n"))
      << log.toStdString();
}

TEST_F(StartupTest, AnUncaughtErrorIsLoggedWithTheStackWhereItWasThrown) {
  // "fast" forks without re-running the test, so the child writes into this test's folder.
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_DEATH(
      {
        startup::installUncaughtErrorHandler();
        std::thread([] { throw std::runtime_error("worker failed"); }).join();
      },
      "");
  const QByteArray log = readAll(logPath());
  EXPECT_EQ(entryCount(log), 1);
  EXPECT_TRUE(log.contains("]\nworker failed\n#0 ")) << log.toStdString();
}
