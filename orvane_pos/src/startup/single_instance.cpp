#include "startup/single_instance.h"

#include "platform/file_lock.h"
#include "platform/folders.h"
#include "startup/startup_texts.h"

namespace startup {

QString lockFilePath() { return platform::productFolder() + QStringLiteral("/orvane_lumo.lock"); }

void _acquireSingleInstanceLock() {
  QString folderError;
  if (!platform::makeFolder(platform::productFolder(), &folderError)) {
    throw std::runtime_error(folderError.toStdString());
  }
  // The descriptor stays open on purpose: closing it would release the lock.
  if (platform::lockFileExclusive(lockFilePath()) < 0) throw StateError(kAlreadyRunningText);
}

}  // namespace startup
