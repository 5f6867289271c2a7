/*
 * Finds the per-user documents and downloads folders, falling back from downloads to documents to
 * home. Builds the program's folder below documents, and makes it through makeFolder, turning
 * makeFolder's failure into an exception.
 */
#include "platform/user_folders.h"

#include <QDir>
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

QString downloadsAppFolder() {
  const QDir downloads(userDownloadsFolder());
  return QDir(downloads.filePath(QString::fromUtf8(kAppFolderName))).absolutePath();
}

QString documentsFolderPath(const QString& documents, const QString& sub) {
  const QString base = documents.isEmpty() ? userDocumentsFolder() : documents;
  // A relative documents path is made absolute against the current folder.
  return QDir(QDir(base).filePath(QString::fromUtf8(kAppFolderName) + QLatin1Char('/') + sub))
      .absolutePath();
}

QString makeDocumentsFolder(const QString& documents, const QString& sub) {
  const QString folder = documentsFolderPath(documents, sub);
  QString folderError;
  // The third argument is the same path with an empty sub: the "Orvane Lumo" folder itself.
  if (!makeFolder(folder, &folderError, documentsFolderPath(documents, {}))) {
    throw std::runtime_error(folderError.toStdString());
  }
  return folder;
}

}  // namespace platform
