// Opening the database file: where it lives, how an older installation's file is taken over,
// the connection settings, and the one-time version gate.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app_database/app_database.h"
#include "app_database_test_access.h"
#include "full_disk.h"
#include "qt_gtest_printers.h"

namespace {

QString join(const QString& a, const QString& b) { return a + QLatin1Char('/') + b; }

// A small SQLite file (optionally in WAL mode) holding one marker text.
void makeMarkedDatabase(const QString& path, const std::string& marker) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  SQLite::Database d(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  d.exec("CREATE TABLE marker (name TEXT)");
  SQLite::Statement insert(d, "INSERT INTO marker VALUES (?)");
  insert.bind(1, marker);
  insert.exec();
}

std::string markerOf(const QString& path) {
  SQLite::Database d(path.toStdString(), SQLite::OPEN_READONLY);
  return d.execAndGet("SELECT group_concat(name, ',') FROM marker").getString();
}

class OpenTest : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  QString base() const { return join(tmp.path(), "Roaming"); }
  QString support() const { return join(base(), "Orvane Lumo"); }
  QString dbFile() const { return join(support(), "orvane_pos.sqlite"); }
};

}  // namespace

TEST(LumoSupportPath, BaseNamedOrvaneLumoInAnyCaseIsItselfOthersGetTheFolder) {
  const struct {
    const char* base;
    const char* support;
  } cases[] = {
      {"/home/a/.local/share/Orvane Lumo", "/home/a/.local/share/Orvane Lumo"},
      {"/home/a/orvane lumo", "/home/a/orvane lumo"},
      {"/home/a/ORVANE LUMO/", "/home/a/ORVANE LUMO"},
      {"/home/a/oRvAnE lUmO", "/home/a/oRvAnE lUmO"},
      {"/home/a/Roaming", "/home/a/Roaming/Orvane Lumo"},
      {"/home/a/Orvane Lumo/data", "/home/a/Orvane Lumo/data/Orvane Lumo"},
      {"/home/a/Orvane Lumo 2", "/home/a/Orvane Lumo 2/Orvane Lumo"},
      {"/home/a/OrvaneLumo", "/home/a/OrvaneLumo/Orvane Lumo"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AppDatabaseTestAccess::lumoSupportPath(c.base), QString(c.support)) << c.base;
  }
}

TEST_F(OpenTest, NewFileIsCreatedUnderTheSupportFolderWithTheConnectionSettings) {
  AppDatabase store(base());
  EXPECT_THROW(store.db(), std::logic_error);
  store.open();
  EXPECT_EQ(store.dbPath(), dbFile());
  EXPECT_TRUE(QFileInfo::exists(dbFile()));
  auto& d = store.db();
  EXPECT_EQ(d.execAndGet("PRAGMA user_version").getInt(), 1);
  EXPECT_EQ(d.execAndGet("PRAGMA foreign_keys").getInt(), 1);
  EXPECT_EQ(d.execAndGet("PRAGMA busy_timeout").getInt(), 5000);
  EXPECT_EQ(d.execAndGet("PRAGMA journal_mode").getString(), "wal");
  EXPECT_EQ(d.execAndGet("PRAGMA synchronous").getInt(), 1);  // NORMAL
  // Folders the program makes are the user's own.
  EXPECT_EQ(QFileInfo(support()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
}

TEST_F(OpenTest, OpenRunsOncePerObjectAndChangesNothingTheSecondTime) {
  AppDatabase store(base());
  store.open();
  const QString path = store.dbPath();
  EXPECT_THROW(store.open(), std::logic_error);
  EXPECT_EQ(store.dbPath(), path);
  EXPECT_NO_THROW(store.db().execAndGet("SELECT count(*) FROM app_settings"));
}

TEST_F(OpenTest, AFileAboveVersionOneIsSetToOneWithoutTheCreateStep) {
  {
    AppDatabase store(base());
    store.open();
    // A base table is never recreated by later opens; its absence shows that no create step
    // ran (which would also fail on the tables that do exist).
    store.db().exec("DROP TABLE backups");
    store.db().exec("PRAGMA user_version = 2");
  }
  AppDatabase again(base());
  ASSERT_NO_THROW(again.open());
  EXPECT_EQ(again.db().execAndGet("PRAGMA user_version").getInt(), 1);
  EXPECT_FALSE(again.db().tableExists("backups"));
}

TEST_F(OpenTest, AFailedCreateStepLeavesVersionZeroAndNothingCreated) {
  // A file at version 0 that already holds a table of the same name as a base table: the
  // create step fails part-way and the whole creation rolls back.
  QDir().mkpath(support());
  {
    SQLite::Database d(dbFile().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    d.exec("CREATE TABLE users (x TEXT)");
  }
  AppDatabase store(base());
  EXPECT_THROW(store.open(), SQLite::Exception);
  EXPECT_THROW(store.db(), std::logic_error);  // connection closed
  SQLite::Database d(dbFile().toStdString(), SQLite::OPEN_READONLY);
  EXPECT_EQ(d.execAndGet("PRAGMA user_version").getInt(), 0);
  EXPECT_FALSE(d.tableExists("roles"));
  EXPECT_FALSE(d.tableExists("daily_shortages"));
}

// On a full disk a new file cannot be set up: it goes again with its companions, so no empty
// store is left to be taken for the shop's. A file that was there before stays, empty or not,
// and is set up once there is space.
TEST_F(OpenTest, OnAFullDiskANewFileIsRemovedAndAnExistingOneKept) {
  FullDisk full(base(), 16 * 1024);
  if (!full.mounted()) GTEST_SKIP() << "no full disk to test on: " << full.whyNot();
  ASSERT_TRUE(QDir().mkpath(support()));
  ASSERT_TRUE(full.fill());
  {
    AppDatabase store(base());
    EXPECT_ANY_THROW(store.open());
  }
  EXPECT_EQ(QDir(support()).entryList(QDir::Files | QDir::Hidden), QStringList());

  {
    QFile empty(dbFile());
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  }
  {
    AppDatabase store(base());
    EXPECT_ANY_THROW(store.open());
  }
  EXPECT_TRUE(QFileInfo::exists(dbFile()));

  full.free();
  AppDatabase store(base());
  ASSERT_NO_THROW(store.open());
  EXPECT_EQ(store.db().execAndGet("PRAGMA user_version").getInt(), 1);
}

// A shop may keep its store on another disk or share, the store file a link to it. A start
// while that disk is away fails, and leaves the link as it was: neither removed as a file this
// open made, nor replaced by the copy of a legacy database that waits beside it. The next
// start with the disk back opens the shop's own store through the link.
TEST_F(OpenTest, ALinkedStoreWhoseDiskIsAwayIsKeptAndOpenedOnceTheDiskIsBack) {
  const QString disk = join(tmp.path(), "share");
  const QString shop = join(tmp.path(), "shop");
  {
    AppDatabase store(shop);
    store.open();
    store.upsertSetting(QStringLiteral("shop_name"), QStringLiteral("the shop's own"));
  }
  makeMarkedDatabase(join(base(), "ORVANE POS/orvane_pos.sqlite"), "legacy");
  ASSERT_TRUE(QDir().mkpath(support()));
  const QString target = join(disk, "orvane_pos.sqlite");
  ASSERT_TRUE(QFile::link(target, dbFile()));

  for (int start = 0; start < 2; ++start) {
    AppDatabase away(base());
    EXPECT_ANY_THROW(away.open()) << start;
    EXPECT_EQ(QFileInfo(dbFile()).symLinkTarget(), target) << start;
    EXPECT_EQ(QDir(support()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                        QDir::NoDotAndDotDot),
              QStringList{"orvane_pos.sqlite"})
        << start;
    EXPECT_FALSE(QFileInfo::exists(disk)) << start;
  }

  // The disk is back.
  ASSERT_TRUE(QDir().rename(join(shop, "Orvane Lumo"), disk));
  AppDatabase back(base());
  ASSERT_NO_THROW(back.open());
  EXPECT_EQ(back.setting(QStringLiteral("shop_name")), QStringLiteral("the shop's own"));
  EXPECT_EQ(QFileInfo(dbFile()).symLinkTarget(), target);
}

// While the share that holds a linked store is not mounted, its mount point is there but empty.
// Whether the link is the store file or the folder that holds it, the open fails naming the
// store's path and makes nothing on the mount point: no new empty store to take the day's sales
// and be hidden once the share is back, no copy of the legacy database waiting beside it. The
// link stays, and with the share mounted the open reads the shop's store through it.
TEST_F(OpenTest, AStoreBehindALinkToAnEmptyMountPointIsNeverMade) {
  const QString shopStore = join(tmp.path(), "shop/Orvane Lumo/orvane_pos.sqlite");
  {
    AppDatabase shop(join(tmp.path(), "shop"));
    shop.open();
    shop.upsertSetting(QStringLiteral("shop_name"), QStringLiteral("the shop's own"));
  }
  makeMarkedDatabase(join(base(), "ORVANE POS/orvane_pos.sqlite"), "legacy");
  const QString mount = join(tmp.path(), "mnt");
  const struct {
    const char* what;
    QString link;
    QString target;
  } cases[] = {
      {"the store file a link", dbFile(), join(mount, "orvane_pos.sqlite")},
      {"the store's folder a link", support(), mount},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(QDir().mkpath(mount));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(c.link).path()));
    ASSERT_TRUE(QFile::link(c.target, c.link));
    for (int start = 0; start < 2; ++start) {
      AppDatabase away(base());
      try {
        away.open();
        ADD_FAILURE() << "open succeeded";
      } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("path = '" + dbFile().toStdString() + "'"),
                  std::string::npos)
            << e.what();
      }
      EXPECT_EQ(QDir(mount).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                      QDir::NoDotAndDotDot),
                QStringList());
      EXPECT_EQ(QFileInfo(c.link).symLinkTarget(), c.target);
    }

    // The share is mounted.
    ASSERT_TRUE(QFile::copy(shopStore, join(mount, "orvane_pos.sqlite")));
    {
      AppDatabase back(base());
      ASSERT_NO_THROW(back.open());
      EXPECT_EQ(back.setting(QStringLiteral("shop_name")), QStringLiteral("the shop's own"));
    }
    EXPECT_EQ(QFileInfo(c.link).symLinkTarget(), c.target);
    ASSERT_TRUE(QFile::remove(c.link));
    QDir().rmdir(support());
    ASSERT_TRUE(QDir(mount).removeRecursively());
  }
}

TEST_F(OpenTest, AnExistingFileIsNeverReplacedByALegacyOne) {
  makeMarkedDatabase(dbFile(), "current");
  makeMarkedDatabase(join(base(), "ORVANE POS/orvane_pos.sqlite"), "legacy");
  makeMarkedDatabase(join(support(), "Orvane Lumo/orvane_pos.sqlite"), "nested");
  AppDatabaseTestAccess::migrateLegacyDatabaseIfNeeded(base(), dbFile());
  EXPECT_EQ(markerOf(dbFile()), "current");
}

TEST_F(OpenTest, LegacyCandidatesAreTakenInOrderAndCopiedNotMoved) {
  const QString nested = join(support(), "Orvane Lumo/orvane_pos.sqlite");
  const QString doubleNested = join(support(), "Orvane Lumo/Orvane Lumo/orvane_pos.sqlite");
  const QString oldest = join(base(), "ORVANE POS/orvane_pos.sqlite");
  makeMarkedDatabase(doubleNested, "candidate 2");
  makeMarkedDatabase(oldest, "candidate 3");
  AppDatabaseTestAccess::migrateLegacyDatabaseIfNeeded(base(), dbFile());
  EXPECT_EQ(markerOf(dbFile()), "candidate 2");

  QFile::remove(dbFile());
  makeMarkedDatabase(nested, "candidate 1");
  AppDatabaseTestAccess::migrateLegacyDatabaseIfNeeded(base(), dbFile());
  EXPECT_EQ(markerOf(dbFile()), "candidate 1");
  for (const QString& p : {nested, doubleNested, oldest}) EXPECT_TRUE(QFileInfo::exists(p)) << p;

  QFile::remove(dbFile());
  QFile::remove(nested);
  QFile::remove(doubleNested);
  AppDatabaseTestAccess::migrateLegacyDatabaseIfNeeded(base(), dbFile());
  EXPECT_EQ(markerOf(dbFile()), "candidate 3");
}

TEST_F(OpenTest, ALogWithoutItsIndexKeepsItsRowsThroughTheCopy) {
  const QString legacy = join(base(), "ORVANE POS/orvane_pos.sqlite");
  {
    AppDatabase old(join(tmp.path(), "old/Orvane Lumo"));  // a full database of an older install
    old.open();
    QDir().mkpath(join(base(), "ORVANE POS"));
    old.db().exec("PRAGMA wal_checkpoint(TRUNCATE)");
    ASSERT_TRUE(QFile::copy(old.dbPath(), legacy));
  }
  // The older program is still running: its rows sit in the log, not yet in the main file.
  SQLite::Database writer(legacy.toStdString(), SQLite::OPEN_READWRITE);
  writer.exec("PRAGMA journal_mode = WAL");
  writer.exec("PRAGMA wal_autocheckpoint = 0");
  writer.exec(
      "INSERT INTO app_settings (key, value, value_type, updated_at) "
      "VALUES ('legacy_probe', 'Legacy market', 'string', '2024-01-01T00:00:00.000')");
  ASSERT_TRUE(QFileInfo(legacy + "-wal").size() > 0);
  ASSERT_TRUE(QFile::remove(legacy + "-shm"));

  AppDatabase store(base());
  store.open();
  EXPECT_EQ(store.db().execAndGet("SELECT value FROM app_settings WHERE key = 'legacy_probe'")
                .getString(),
            "Legacy market");
}

TEST_F(OpenTest, ACopyThatFailsPartWayLeavesNoDatabaseAndIsRetriedNextTime) {
  const QString legacy = join(base(), "ORVANE POS/orvane_pos.sqlite");
  makeMarkedDatabase(legacy, "legacy");
  // A log that cannot be read: a folder where the file should be.
  QDir().mkpath(legacy + "-wal");
  EXPECT_ANY_THROW(AppDatabaseTestAccess::migrateLegacyDatabaseIfNeeded(base(), dbFile()));
  EXPECT_FALSE(QFileInfo::exists(dbFile()));
  const QStringList left = QDir(support()).entryList(QDir::Files | QDir::NoDotAndDotDot);
  EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();

  QDir(legacy + "-wal").removeRecursively();
  AppDatabaseTestAccess::migrateLegacyDatabaseIfNeeded(base(), dbFile());
  EXPECT_EQ(markerOf(dbFile()), "legacy");
}

TEST_F(OpenTest, AStrayLogAtTheTargetIsNotReplayedIntoTheCopy) {
  // A log left beside a database that no longer exists must not be applied to the copy.
  {
    AppDatabase other(join(tmp.path(), "other"));
    other.open();
    SQLite::Database writer(other.dbPath().toStdString(), SQLite::OPEN_READWRITE);
    writer.exec("PRAGMA wal_autocheckpoint = 0");
    writer.exec("CREATE TABLE stray (x)");
    QDir().mkpath(support());
    ASSERT_TRUE(QFile::copy(other.dbPath() + "-wal", dbFile() + "-wal"));
  }
  const QString legacy = join(base(), "ORVANE POS/orvane_pos.sqlite");
  makeMarkedDatabase(legacy, "legacy");
  AppDatabaseTestAccess::migrateLegacyDatabaseIfNeeded(base(), dbFile());
  EXPECT_FALSE(QFileInfo::exists(dbFile() + "-wal"));
  EXPECT_EQ(markerOf(dbFile()), "legacy");
}

TEST_F(OpenTest, ALegacyPathThatCannotBeCheckedEndsOpenWithThePath) {
  // A link that points at itself cannot be resolved: the check fails rather than says "no".
  QDir().mkpath(base());
  ASSERT_TRUE(QFile::link("ORVANE POS", join(base(), "ORVANE POS")));
  AppDatabase store(base());
  try {
    store.open();
    FAIL() << "open succeeded";
  } catch (const std::runtime_error& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("Cannot check existence of file"), std::string::npos) << what;
    EXPECT_NE(what.find((base() + "/ORVANE POS/orvane_pos.sqlite").toStdString()),
              std::string::npos)
        << what;
  }
  EXPECT_FALSE(QFileInfo::exists(dbFile()));
}

namespace {

// The permission bits of a file or folder (without the type bits).
mode_t modeOf(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 07777;
  return st.st_mode & 07777;
}

}  // namespace

TEST_F(OpenTest, TheShopsFilesAndFolderAreTheUsersAloneWhateverTheUmask) {
  // A permissive umask, as a desktop session may have.
  const mode_t previous = ::umask(022);
  {
    AppDatabase store(base());
    store.open();
    store.db().exec("CREATE TABLE probe (x)");  // the log files exist while the file is open
    for (const char* suffix : {"", "-wal", "-shm"}) {
      const QString path = dbFile() + QLatin1String(suffix);
      ASSERT_TRUE(QFileInfo::exists(path)) << suffix;
      EXPECT_EQ(modeOf(path), 0600u) << suffix;
    }
    EXPECT_EQ(modeOf(support()), 0700u);
  }
  ::umask(previous);
}

TEST_F(OpenTest, AnExistingOpenFolderAndDatabaseAreClosedToOthers) {
  { AppDatabase first(base()); first.open(); }
  ASSERT_EQ(::chmod(QFile::encodeName(support()).constData(), 0755), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(dbFile()).constData(), 0644), 0);
  AppDatabase again(base());
  again.open();
  EXPECT_EQ(modeOf(support()), 0700u);
  EXPECT_EQ(modeOf(dbFile()), 0600u);
  // The folders above the program's own are not the program's to change.
  EXPECT_EQ(modeOf(base()) & 0700, 0700u);
}
