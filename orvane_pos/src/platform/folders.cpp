#include "platform/folders.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

bool makeFolder(const QString& path, QString* errorText) {
  const QString clean = QDir::cleanPath(QDir(path).absolutePath());
  if (QFileInfo(clean).isDir()) {
    // The program's own folder, made by an older release or by hand, is closed to other
    // accounts as a new one is. Its parents are not the program's and stay as they are.
    const QByteArray native = QFile::encodeName(clean);
    struct stat st {};
    if (::stat(native.constData(), &st) == 0 && (st.st_mode & 077) != 0 &&
        st.st_uid == ::geteuid()) {
      ::chmod(native.constData(), st.st_mode & 0700);
    }
    return true;
  }
  // Walk down from the root, creating what is missing.
  const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  QString current = clean.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral(".");
  for (const QString& part : parts) {
    current += QLatin1Char('/') + part;
    const QByteArray native = QFile::encodeName(current);
    if (::mkdir(native.constData(), 0700) == 0) continue;
    const int err = errno;
    struct stat st {};
    if (err == EEXIST && ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    if (errorText) {
      *errorText = QStringLiteral("Cannot create directory '%1': %2")
                       .arg(current, QString::fromLocal8Bit(std::strerror(err)));
    }
    return false;
  }
  return true;
}

}  // namespace platform
