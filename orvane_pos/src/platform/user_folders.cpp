#include "platform/user_folders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <stdexcept>

namespace platform {

QString userDocumentsFolder() {
  const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return docs.isEmpty() ? QDir::homePath() : docs;
}

QString userDownloadsFolder() {
  const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  return downloads.isEmpty() ? userDocumentsFolder() : downloads;
}

QString createFolderPath(const QString& path, bool privateToUser) {
  if (path.isEmpty()) throw std::runtime_error("cannot create a folder with an empty path");
  const QString absolute = QDir(path).absolutePath();
  if (!QDir().mkpath(absolute)) {
    throw std::runtime_error("cannot create folder " + absolute.toStdString());
  }
  if (privateToUser &&
      !QFile::setPermissions(absolute, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner)) {
    throw std::runtime_error("cannot restrict folder " + absolute.toStdString());
  }
  return absolute;
}

}  // namespace platform
