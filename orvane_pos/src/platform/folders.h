#pragma once
// Per-user folders of the program. The program was first written for Windows, where the lock
// file and the logs live under %APPDATA% (else %LOCALAPPDATA%, else the temporary folder);
// here the same variables win when they are set, then the per-user XDG data folder, then the
// temporary folder. Folders that the program creates are private to the user (0700).
#include <QString>

namespace platform {

// The folder for the lock file and the logs: $APPDATA, else $LOCALAPPDATA, else the per-user
// XDG data folder, else the temporary folder. Variables that are set but empty count as unset.
QString baseFolder();

// The per-user application-support folder of the program (the database lives below it).
QString applicationSupportFolder();

// The product folder under the base folder: base/"Orvane Lumo".
QString productFolder();

// Creates path and any missing parents, each new folder with mode 0700. For the program's own
// folders: when the last folder already exists it is closed to other accounts (0700, when this
// account owns it); existing parents keep their mode. Returns false (and leaves errorText set)
// when a folder cannot be created.
bool makeFolder(const QString& path, QString* errorText = nullptr);

}  // namespace platform
