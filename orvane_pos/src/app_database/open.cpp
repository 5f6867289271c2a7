#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "app_database/app_database.h"
#include "platform/folders.h"
#include "platform/whole_file.h"

namespace {

const QString kSupportFolderName = QStringLiteral("Orvane Lumo");
const QString kDatabaseFileName = QStringLiteral("orvane_pos.sqlite");
const QString kLegacyFolderName = QStringLiteral("ORVANE POS");
// The files of one database, in the order they are copied. They are renamed into place with
// the main file last: its presence is what tells the next start that a database exists.
constexpr std::array<const char*, 3> kBundleSuffixes = {"", "-wal", "-shm"};
constexpr int kSchemaVersion = 1;

std::filesystem::path fsPath(const QString& p) { return std::filesystem::path(p.toStdString()); }

[[noreturn]] void throwOsError(const std::string& what, const QString& path, int err) {
  throw std::runtime_error(what + ", path = '" + path.toStdString() + "' (OS Error: " +
                           std::strerror(err) + ", errno = " + std::to_string(err) + ")");
}

bool fileExists(const QString& path) {
  std::error_code ec;
  const bool exists = std::filesystem::exists(fsPath(path), ec);
  if (ec) {
    throw std::runtime_error("Cannot check existence of file, path = '" + path.toStdString() +
                             "' (" + ec.message() + ")");
  }
  return exists;
}

// True when anything at all is at path, judged by the entry itself: a link counts, whether
// or not what it points to can be reached (a store kept on another disk or share).
bool entryExists(const QString& path) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(fsPath(path), ec);
  if (ec && status.type() != std::filesystem::file_type::not_found) {
    throw std::runtime_error("Cannot check existence of file, path = '" + path.toStdString() +
                             "' (" + ec.message() + ")");
  }
  return std::filesystem::exists(status);
}

bool isLink(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Makes an empty store file at path when nothing is there, and says whether it did. This is the
// only place a store file is made: SQLite is never asked to create one, so no link is ever
// followed to make a file at its target. Only a file made here may be removed again: a link or
// a file already at path (O_EXCL never follows a link) is left for SQLite to open or to fail on.
bool createStoreFile(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    throwOsError("Cannot create file", path, errno);
  }
  ::close(fd);
  return true;
}

QString normalised(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// Copies source to target byte for byte through the program's one writer: target appears only
// whole and flushed to the disk, so a rename that follows never exposes a partial copy.
void copyFileDurably(const QString& source, const QString& target) {
  const QByteArray src = QFile::encodeName(source);
  const int in = ::open(src.constData(), O_RDONLY | O_CLOEXEC);
  if (in < 0) throwOsError("Cannot open file", source, errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{in};
  platform::WholeFile out(target, 0600);
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      throwOsError("Cannot read file", source, errno);
    }
    out.write(buf, n);
  }
  out.commit();
}

void syncFolder(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

void removeQuietly(const QString& path) {
  std::error_code ec;
  std::filesystem::remove(fsPath(path), ec);
}

// The shop's whole business is in these files: no other account of the computer may read
// them. SQLite creates the "-wal" and "-shm" files with the mode of the main file.
class PrivateFileMode {
 public:
  PrivateFileMode() : previous_(::umask(077)) {}
  ~PrivateFileMode() { ::umask(previous_); }
  PrivateFileMode(const PrivateFileMode&) = delete;
  PrivateFileMode& operator=(const PrivateFileMode&) = delete;

 private:
  mode_t previous_;
};

// A database left readable by an older release is closed to others as well.
void restrictToOwner(const QString& databasePath) {
  for (const char* suffix : kBundleSuffixes) {
    const QByteArray native = QFile::encodeName(databasePath + QLatin1String(suffix));
    struct stat st {};
    if (::stat(native.constData(), &st) == 0 && (st.st_mode & 077) != 0) {
      ::chmod(native.constData(), st.st_mode & 0700);
    }
  }
}

}  // namespace

SQLite::Database& AppDatabase::db() {
  if (!db_) throw std::logic_error("AppDatabase: the database is not open");
  return *db_;
}

const QString& AppDatabase::dbPath() const { return dbPath_; }

QString AppDatabase::_lumoSupportPath(const QString& baseFolder) {
  const QString clean = QDir::cleanPath(baseFolder);
  const QString last = clean.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
  if (last.toLower() == kSupportFolderName.toLower()) return clean;
  return clean + QLatin1Char('/') + kSupportFolderName;
}

QString AppDatabase::databaseFilePath(const QString& baseFolder) {
  const QString base = baseFolder.isEmpty() ? platform::applicationSupportFolder() : baseFolder;
  return _lumoSupportPath(base) + QLatin1Char('/') + kDatabaseFileName;
}

void AppDatabase::requireStoreBehindLink(const QString& baseFolder) {
  const QString file = databaseFilePath(baseFolder);
  // The store file and the folder that holds it are where a shop links its store to another
  // disk or share. While that share is not mounted its mount point is there but empty: a store
  // made there would take the day's sales and be hidden by the shop's own once the share is
  // back. Links further up (a home folder that the system keeps elsewhere) are the computer's
  // layout, and a first start beneath them makes its store as anywhere else.
  for (const QString& entry : {file, QFileInfo(file).path()}) {
    if (!isLink(entry)) continue;
    if (fileExists(file)) return;
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(fsPath(entry), ec);
    throwOsError("Cannot open the store through the link '" + entry.toStdString() + "' to '" +
                     target.string() + "'",
                 file, ENOENT);
  }
}

void AppDatabase::open() {
  if (!dbPath_.isEmpty() || db_) {
    throw std::logic_error("AppDatabase: open may run once per object (dbPath is already set)");
  }
  // The SQLite library answers before any file is touched.
  { SQLite::Database probe(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE); }

  const PrivateFileMode privateFiles;
  const QString base = baseFolder_.isEmpty() ? platform::applicationSupportFolder() : baseFolder_;
  const QString file = databaseFilePath(base);
  // Before anything is made, a legacy copy included.
  requireStoreBehindLink(base);
  QString folderError;
  if (!platform::makeFolder(QFileInfo(file).path(), &folderError)) {
    throw std::runtime_error(folderError.toStdString());
  }
  dbPath_ = file;

  _migrateLegacyDatabaseIfNeeded(base, dbPath_);
  restrictToOwner(dbPath_);

  // A file that this open makes and cannot set up (the disk is full) goes again with the
  // companions made with it: an empty store left beside the lock would be taken for the shop's
  // own by every later look at the folder. Whatever was there before stays: above all a link to
  // a store on a disk or share that is not there yet, which the next start must reach again.
  // (The single-instance lock keeps any other start away from the files meanwhile.)
  const QStringList companions = {dbPath_ + QStringLiteral("-wal"), dbPath_ + QStringLiteral("-shm"),
                                  dbPath_ + QStringLiteral("-journal")};
  QStringList absentCompanions;
  for (const QString& companion : companions) {
    if (!entryExists(companion)) absentCompanions << companion;
  }
  const bool created = createStoreFile(dbPath_);
  try {
    db_ = std::make_unique<SQLite::Database>(dbPath_.toStdString(), SQLite::OPEN_READWRITE);
    _configure();
    _upgradeVersion();
    _runOpenSteps();
  } catch (...) {
    statements_.clear();
    db_.reset();  // closes the connection
    if (created) {
      for (const QString& companion : absentCompanions) removeQuietly(companion);
      removeQuietly(dbPath_);
    }
    throw;
  }
}

void AppDatabase::_migrateLegacyDatabaseIfNeeded(const QString& baseFolder,
                                                 const QString& databasePath) {
  // A link there (even one whose disk is away) is the shop's store: nothing is copied over it.
  if (entryExists(databasePath)) return;
  const QString support = QFileInfo(databasePath).absolutePath();
  const QString target = normalised(databasePath);
  const QString candidates[] = {
      support + QLatin1Char('/') + kSupportFolderName + QLatin1Char('/') + kDatabaseFileName,
      support + QLatin1Char('/') + kSupportFolderName + QLatin1Char('/') + kSupportFolderName +
          QLatin1Char('/') + kDatabaseFileName,
      QDir::cleanPath(baseFolder) + QLatin1Char('/') + kLegacyFolderName + QLatin1Char('/') +
          kDatabaseFileName,
  };
  for (int i = 0; i < 3; ++i) {
    const QString& candidate = candidates[i];
    if (i < 2 && normalised(candidate) == target) continue;
    if (!fileExists(candidate)) continue;
    _copyDatabaseBundle(candidate, databasePath);
    return;
  }
}

void AppDatabase::_copyDatabaseBundle(const QString& sourcePath, const QString& targetPath) {
  const QString folder = QFileInfo(targetPath).absolutePath();
  QString folderError;
  if (!platform::makeFolder(folder, &folderError)) {
    throw std::runtime_error(folderError.toStdString());
  }
  // Every file is first copied under a temporary name beside its target and renamed into
  // place only when all copies succeeded, the main file last: a copy that fails part-way
  // leaves no database at the target, so the next start migrates again.
  const QString partSuffix = QStringLiteral(".migrating");
  struct Item {
    QString target;
    QString temporary;
    bool present;
  };
  std::vector<Item> items;
  for (const char* suffix : kBundleSuffixes) {
    const QString target = targetPath + QLatin1String(suffix);
    items.push_back({target, target + partSuffix, fileExists(sourcePath + QLatin1String(suffix))});
  }
  try {
    for (size_t k = 0; k < items.size(); ++k) {
      if (items[k].present) {
        copyFileDurably(sourcePath + QLatin1String(kBundleSuffixes[k]), items[k].temporary);
      }
    }
  } catch (...) {
    for (const Item& item : items) removeQuietly(item.temporary);
    throw;
  }
  // Companions first, the main file last. A companion that the source lacks must not be
  // left over at the target from an earlier database: SQLite would replay a stray log into
  // the copied file.
  std::vector<QString> placed;
  for (size_t k = 0; k < items.size(); ++k) {
    const Item& item = items[(k + 1) % items.size()];
    if (!item.present) {
      removeQuietly(item.target);
      continue;
    }
    if (::rename(QFile::encodeName(item.temporary).constData(),
                 QFile::encodeName(item.target).constData()) != 0) {
      const int err = errno;
      for (const Item& i : items) removeQuietly(i.temporary);
      for (const QString& p : placed) removeQuietly(p);
      throwOsError("Cannot rename file", item.target, err);
    }
    placed.push_back(item.target);
  }
  syncFolder(folder);
}

void AppDatabase::_configure() {
  db().exec("PRAGMA foreign_keys = ON");
  db().exec("PRAGMA busy_timeout = 5000");
  db().exec("PRAGMA journal_mode = WAL");
  db().exec("PRAGMA synchronous = NORMAL");
}

void AppDatabase::_upgradeVersion() {
  auto userVersion = [this] { return db().execAndGet("PRAGMA user_version").getInt(); };
  if (userVersion() == kSchemaVersion) return;
  SQLite::Transaction transaction(db(), SQLite::TransactionBehavior::EXCLUSIVE);
  // Read again under the lock: another process may have created the file meanwhile.
  const int version = userVersion();
  if (version == kSchemaVersion) return;  // rolled back, nothing written
  if (version == 0) {
    _createSchema();
    _seed();
  }
  db().exec("PRAGMA user_version = " + std::to_string(kSchemaVersion));
  transaction.commit();
}

void AppDatabase::_runOpenSteps() {
  _ensureUserPermissionSchema();
  _ensureManualCashSchema();
  _ensureShortageSchema();
  _ensureScaleSchema();
  _ensureCatalogIndexes();
  _ensureLumoCatalog();
  _ensureBundledProductCatalog();
  _ensureDefaultAdminPassword();
  _ensureRuntimeRows();
  _ensureReportIndexes();
  _ensureSyncPendingCounter();
}
