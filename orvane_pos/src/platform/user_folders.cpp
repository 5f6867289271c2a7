#include "platform/user_folders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <stdexcept>

#include "platform/folders.h"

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

QString documentsFolderPath(const QString& documents, const QString& sub) {
  const QString base = documents.isEmpty() ? userDocumentsFolder() : documents;
  return QDir(QDir(base).filePath(QString::fromUtf8(kAppFolderName) + QLatin1Char('/') + sub))
      .absolutePath();
}

QString makeDocumentsFolder(const QString& documents, const QString& sub) {
  const QString folder = documentsFolderPath(documents, sub);
  QString folderError;
  if (!makeFolder(folder, &folderError)) throw std::runtime_error(folderError.toStdString());
  return folder;
}

}  // namespace platform
