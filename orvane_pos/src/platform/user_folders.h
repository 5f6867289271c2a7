#pragma once
// The per-user folders that documents and downloads are written to. On Windows these are the
// shell's Documents and Downloads folders; elsewhere the XDG user folders (QStandardPaths).
#include <QFileDevice>
#include <QString>

namespace platform {

// The folder below each per-user base that holds everything the program writes.
inline constexpr const char* kAppFolderName = "Orvane Lumo";

// The user's documents folder; the home folder when the system names none.
QString userDocumentsFolder();
// The user's downloads folder, or the documents folder when the system has none.
QString userDownloadsFolder();

// Creates path with every missing parent and returns its absolute path. When privateToUser is
// set the last folder is restricted to its owner (files that get run are kept there). Throws
// std::runtime_error when the folder cannot be made.
QString createFolderPath(const QString& path, bool privateToUser = false);

// The program's folder sub below documents ("Orvane Lumo/<sub>"; the user's documents folder
// when documents is empty), made as makeFolder makes it: closed to other accounts. Returns its
// absolute path; throws std::runtime_error with makeFolder's reason when it cannot be made.
QString makeDocumentsFolder(const QString& documents, const QString& sub);
// The same folder's absolute path, made or not.
QString documentsFolderPath(const QString& documents, const QString& sub);

}  // namespace platform
