#pragma once
// The per-user folders that documents and downloads are written to. On Windows these are the
// shell's Documents and Downloads folders; elsewhere the XDG user folders (QStandardPaths).
#include <QString>

namespace platform {

// The folder below each per-user base that holds everything the program writes.
inline constexpr const char* kAppFolderName = "Orvane Lumo";

// The user's documents folder; the home folder when the system names none.
QString userDocumentsFolder();
// The user's downloads folder, or the documents folder when the system has none.
QString userDownloadsFolder();

// The program's folder below the user's downloads folder (downloads/"Orvane Lumo"), which holds
// the updates folder.
QString downloadsAppFolder();

// The program's folder sub below documents ("Orvane Lumo/<sub>"; the user's documents folder
// when documents is empty), made as makeFolder makes it: "Orvane Lumo" and sub are the
// program's own, closed to other accounts, and refused when another account's. Returns its
// absolute path; throws std::runtime_error with makeFolder's reason when it cannot be made.
QString makeDocumentsFolder(const QString& documents, const QString& sub);
// The same folder's absolute path, made or not.
QString documentsFolderPath(const QString& documents, const QString& sub);

}  // namespace platform
