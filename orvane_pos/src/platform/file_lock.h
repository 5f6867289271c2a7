#pragma once
// An exclusive lock between processes on one file. The descriptor is opened close-on-exec so
// that child processes (scale helpers, the bridge, an update script) never inherit the lock
// and keep it after the program ends.
#include <QString>

namespace platform {

// Opens path for writing (created when missing, emptied when present) and takes an exclusive,
// non-waiting lock over the whole file. Returns the open descriptor that now holds the lock,
// or -1 when another open file holds it (the file is closed again). Throws std::runtime_error
// with the system's reason when the file cannot be opened or locked for another reason.
int lockFileExclusive(const QString& path);

// Releases the lock by closing the descriptor (tests; the program keeps its lock for life).
void closeFileLock(int fd);

}  // namespace platform
