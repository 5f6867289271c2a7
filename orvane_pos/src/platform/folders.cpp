#include "platform/folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

QString envFolder(const char* name) {
  if (qEnvironmentVariableIsEmpty(name)) return {};
  return QDir::cleanPath(qEnvironmentVariable(name));
}

}  // namespace

QString baseFolder() {
  for (const char* name : {"APPDATA", "LOCALAPPDATA"}) {
    const QString v = envFolder(name);
    if (!v.isEmpty()) return v;
  }
  const QString xdg = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (!xdg.isEmpty()) return QDir::cleanPath(xdg);
  return QDir::cleanPath(QDir::tempPath());
}

QString applicationSupportFolder() {
  // Qt's per-application location depends on the organisation and application names of the
  // running QCoreApplication; the program's folder must not, so it is named here.
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (base.isEmpty()) base = QDir::tempPath();
  return QDir::cleanPath(base + QStringLiteral("/Orvane Lumo"));
}

QString productFolder() { return baseFolder() + QStringLiteral("/Orvane Lumo"); }

namespace {

bool fail(QString* errorText, const QString& why) {
  if (errorText) *errorText = why;
  return false;
}

QString systemText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// One of the program's own folders, found in place: it must be this account's, and is closed to
// other accounts. The folder is looked at through a descriptor, so that what is checked and
// tightened is the folder itself even if its name is swapped meanwhile.
bool acceptOwnFolder(const QString& path, const QByteArray& native, const struct stat& entry,
                     QString* errorText) {
  // A link is the owner's way to keep the folder elsewhere (another disk); one that another
  // account put there leads wherever they chose.
  if (S_ISLNK(entry.st_mode) && entry.st_uid != ::geteuid() && entry.st_uid != 0) {
    return fail(errorText, QStringLiteral("The folder '%1' is a link that belongs to another "
                                          "account (uid %2); the program keeps its files only "
                                          "in folders of its own account")
                               .arg(path)
                               .arg(entry.st_uid));
  }
  const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    return fail(errorText, QStringLiteral("Cannot create directory '%1': %2")
                               .arg(path, systemText(err == ENOTDIR ? EEXIST : err)));
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  if (!ok) {
    fail(errorText, QStringLiteral("Cannot open directory '%1': %2").arg(path, systemText(errno)));
  } else if (st.st_uid != ::geteuid()) {
    ok = fail(errorText, QStringLiteral("The folder '%1' belongs to another account (uid %2); "
                                        "the program keeps its files only in folders of its "
                                        "own account")
                             .arg(path)
                             .arg(st.st_uid));
  } else if ((st.st_mode & 077) != 0 && ::fchmod(fd, st.st_mode & 0700) != 0) {
    // Made by an older release, by hand or under a loose umask: closed as a new one is. A file
    // system that keeps no modes (a memory stick) refuses, and the folder is used as before.
  }
  ::close(fd);
  return ok;
}

// Walks path from the root, making the missing folders when make is set; see makeFolder.
bool walkFolders(const QString& path, const QString& own, bool make, QString* errorText) {
  const QString clean = QDir::cleanPath(QDir(path).absolutePath());
  const QString ownClean = own.isEmpty() ? clean : QDir::cleanPath(QDir(own).absolutePath());
  if (clean != ownClean && !clean.startsWith(ownClean + QLatin1Char('/')) && ownClean != "/") {
    return fail(errorText, QStringLiteral("'%1' does not lie in '%2'").arg(clean, ownClean));
  }
  const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  QString current;
  for (const QString& part : parts) {
    current += QLatin1Char('/') + part;
    const bool isOwn = current.size() >= ownClean.size();
    const QByteArray native = QFile::encodeName(current);
    struct stat entry {};
    if (::lstat(native.constData(), &entry) != 0) {
      const int err = errno;
      if (err != ENOENT) {
        return fail(errorText, QStringLiteral("Cannot create directory '%1': %2")
                                   .arg(current, systemText(err)));
      }
      if (!make) return true;  // nothing below a missing folder exists
      if (::mkdir(native.constData(), 0700) == 0) continue;
      const int mkdirErr = errno;
      // Made by someone else in between: looked at as any folder found there.
      if (mkdirErr != EEXIST || ::lstat(native.constData(), &entry) != 0) {
        return fail(errorText, QStringLiteral("Cannot create directory '%1': %2")
                                   .arg(current, systemText(mkdirErr)));
      }
    }
    if (isOwn) {
      if (!acceptOwnFolder(current, native, entry, errorText)) return false;
      continue;
    }
    struct stat st {};
    if (::stat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      return fail(errorText, QStringLiteral("Cannot create directory '%1': %2")
                                 .arg(current, systemText(EEXIST)));
    }
  }
  return true;
}

}  // namespace

bool makeFolder(const QString& path, QString* errorText, const QString& own) {
  return walkFolders(path, own, true, errorText);
}

bool checkOwnFolders(const QString& path, const QString& own, QString* errorText) {
  return walkFolders(path, own, false, errorText);
}

}  // namespace platform
