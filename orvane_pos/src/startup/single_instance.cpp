#include "startup/single_instance.h"

#include <QDir>
#include <QFileInfo>

#include "app_database/app_database.h"
#include "platform/file_lock.h"
#include "platform/folders.h"
#include "startup/startup_texts.h"

namespace startup {

QString lockFilePath(const QString& storeFolder) {
  const QString database = AppDatabase::databaseFilePath(storeFolder);
  const QString real = QFileInfo(database).canonicalFilePath();
  return QFileInfo(real.isEmpty() ? database : real).path() + QStringLiteral("/orvane_lumo.lock");
}

void _acquireSingleInstanceLock(const QString& storeFolder) {
  // A store behind a link whose share is away has no folder of its own to lock in: the lock
  // would be made through the link, on the empty mount point.
  AppDatabase::requireStoreBehindLink(storeFolder);
  const QString lock = lockFilePath(storeFolder);
  QString folderError;
  if (!platform::makeFolder(QFileInfo(lock).path(), &folderError)) {
    throw std::runtime_error(folderError.toStdString());
  }
  int fd = -1;
  try {
    fd = platform::lockFileExclusive(lock);
  } catch (const platform::LockNameTaken& taken) {
    throw std::runtime_error(std::string(kLockNameTakenText) + '\n' +
                             QDir::toNativeSeparators(taken.path()).toStdString());
  }
  // The descriptor stays open on purpose: closing it would release the lock.
  if (fd < 0) throw StateError(kAlreadyRunningText);
}

}  // namespace startup
