#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace platform {
namespace {

std::runtime_error systemError(const char* what, const QByteArray& native, int err) {
  return std::runtime_error(std::string(what) + ", path = '" + native.toStdString() +
                            "' (OS Error: " + std::strerror(err) + ", errno = " +
                            std::to_string(err) + ")");
}

// What the entry is when it is not a lock file this account may use; none when it is one.
std::optional<QString> foreignEntry(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return QStringLiteral("a link");
  if (S_ISFIFO(st.st_mode)) return QStringLiteral("a FIFO");
  if (S_ISDIR(st.st_mode)) return QStringLiteral("a folder");
  if (!S_ISREG(st.st_mode)) return QStringLiteral("not a regular file");
  if (st.st_uid != ::geteuid()) {
    return QStringLiteral("a file of another account (uid %1)").arg(st.st_uid);
  }
  return std::nullopt;
}

}  // namespace

LockNameTaken::LockNameTaken(const QString& path, const QString& what)
    : std::runtime_error(QStringLiteral("the lock file %1 is %2").arg(path, what).toStdString()),
      path_(path) {}

int lockFileExclusive(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  int fd = -1;
  do {
    fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int err = errno;
    // A link (refused by O_NOFOLLOW), a FIFO without a reader, a folder, a file this account
    // may not open: the name is something else's, which the caller says in its own words.
    struct stat st {};
    if (::lstat(native.constData(), &st) == 0) {
      if (const std::optional<QString> what = foreignEntry(st)) throw LockNameTaken(path, *what);
    }
    throw systemError("Cannot open file", native, err);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    throw systemError("Cannot open file", native, err);
  }
  if (const std::optional<QString> what = foreignEntry(st)) {
    ::close(fd);
    throw LockNameTaken(path, *what);
  }
  int rc = -1;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return -1;
    throw systemError("Cannot lock file", native, err);
  }
  return fd;
}

void closeFileLock(int fd) {
  if (fd >= 0) ::close(fd);
}

}  // namespace platform
