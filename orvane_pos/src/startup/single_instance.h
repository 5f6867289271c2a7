#pragma once
// One program per store: an exclusive lock on a file beside the database file it guards, held
// for the whole life of the process and freed by the system when it ends. The lock lives with
// the store and not under the environment's per-user folders, so that two copies started with
// different environments (another APPDATA, the same XDG_DATA_HOME) still meet at one lock
// whenever they would open one store.
#include <QString>
#include <stdexcept>

namespace startup {

// A refusal because of the program's state (another copy holds the lock).
class StateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "orvane_lumo.lock" in the folder of the database file that AppDatabase opens for storeFolder
// (empty: the platform's); when that file exists and is a link, in the folder of the file it
// leads to, so that every way of naming one store names one lock.
QString lockFilePath(const QString& storeFolder = {});

// Takes the lock of the store (creating its folder, 0700, when missing) or throws StateError
// with the "already open" text. A store reached through a link and not there throws the store's
// own error (AppDatabase::requireStoreBehindLink) before anything is made. A lock name taken by something else (a link, a FIFO, a file of
// another account) throws a sentence naming the file; a file that cannot be opened for another
// reason throws its own error. Once taken,
// the lock is never released by the program.
void _acquireSingleInstanceLock(const QString& storeFolder = {});

}  // namespace startup
