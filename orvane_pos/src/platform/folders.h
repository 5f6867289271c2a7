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

// Creates path and any missing parents, each new folder with mode 0700. The folders from own
// down to path are the program's own (own: path alone when empty, else path or one of its
// parents): each one that already exists must be a folder of this account, reached through no
// link of another account, and is closed to other accounts (0700). One that is not stops the
// walk with the reason, before anything is made in it: a folder another account made (or put
// in place of the program's) is never written into. Folders above own are not the program's
// and keep their owner and mode. Returns false (and leaves errorText set) when a folder cannot
// be made or is refused.
bool makeFolder(const QString& path, QString* errorText = nullptr, const QString& own = {});

// The same look at the program's folders from own down to path, making none: each one that
// exists must be this account's (and is closed to others); the first missing one ends the walk.
bool checkOwnFolders(const QString& path, const QString& own, QString* errorText = nullptr);

}  // namespace platform
