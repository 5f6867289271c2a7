#pragma once
// An exclusive lock between processes on one file. The descriptor is opened close-on-exec so
// that child processes (scale helpers, the bridge, an update script) never inherit the lock
// and keep it after the program ends.
#include <QString>

#include <stdexcept>

namespace platform {

// The lock's name is taken by something that is no lock file of this account: a link, a FIFO,
// a folder or a device, or a file that another account owns.
class LockNameTaken : public std::runtime_error {
 public:
  LockNameTaken(const QString& path, const QString& what);
  const QString& path() const { return path_; }

 private:
  QString path_;
};

// Opens path for writing, created (0600) when missing, and takes an exclusive, non-waiting lock
// over the whole file. The lock may lie in a folder other accounts can write, so the name is
// never followed when it is a link, a file there is never emptied or written, and the open never
// waits (a FIFO would hold it for ever); only a regular file of this process's account is
// locked. Returns the open descriptor that now holds the lock, or -1 when another open file
// holds it (the file is closed again). Throws LockNameTaken when the name is taken by anything
// else, and std::runtime_error with the system's reason when the file cannot be opened or
// locked for another reason.
int lockFileExclusive(const QString& path);

// Releases the lock by closing the descriptor (tests; the program keeps its lock for life).
void closeFileLock(int fd);

}  // namespace platform
