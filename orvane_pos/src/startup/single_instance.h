#pragma once
// One copy of the program per user: an exclusive lock on a file under the product folder,
// held for the whole life of the process and freed by the system when it ends.
#include <QString>
#include <stdexcept>

namespace startup {

// A refusal because of the program's state (another copy holds the lock).
class StateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// base folder/Orvane Lumo/orvane_lumo.lock
QString lockFilePath();

// Takes the lock or throws StateError with the "already open" text. A file that cannot be
// opened throws its own error. Once taken, the lock is never released by the program.
void _acquireSingleInstanceLock();

}  // namespace startup
