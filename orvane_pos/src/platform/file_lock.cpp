#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace platform {

int lockFileExclusive(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  int fd = -1;
  do {
    fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int err = errno;
    throw std::runtime_error("Cannot open file, path = '" + native.toStdString() +
                             "' (OS Error: " + std::strerror(err) + ", errno = " +
                             std::to_string(err) + ")");
  }
  int rc = -1;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return -1;
    throw std::runtime_error("Cannot lock file, path = '" + native.toStdString() +
                             "' (OS Error: " + std::strerror(err) + ", errno = " +
                             std::to_string(err) + ")");
  }
  return fd;
}

void closeFileLock(int fd) {
  if (fd >= 0) ::close(fd);
}

}  // namespace platform
