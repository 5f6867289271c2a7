#include "platform/append_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

namespace platform {

namespace {

int openForAppend(const QByteArray& name, bool& created) {
  created = false;
  int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd >= 0 || errno != ENOENT) return fd;
  fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    created = true;
    return fd;
  }
  // Another process made it in between: append to theirs.
  return errno == EEXIST ? ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC) : -1;
}

}  // namespace

bool appendLogEntry(const QString& path, const QByteArray& bytes) noexcept {
  try {
    const QByteArray name = QFile::encodeName(path);
    bool created = false;
    const int fd = openForAppend(name, created);
    if (fd < 0) return false;
    struct stat before {};
    const bool sized = ::fstat(fd, &before) == 0;
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
      const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      data += n;
      left -= n;
    }
    bool whole = left == 0 && ::fsync(fd) == 0;
    if (!whole && sized) {
      // Only what this call wrote is taken back: the file must be as long as before plus it,
      // or someone appended after it and the file stays as it is.
      const off_t written = static_cast<off_t>(bytes.size() - left);
      struct stat after {};
      if (written > 0 && ::fstat(fd, &after) == 0 && after.st_size == before.st_size + written) {
        if (::ftruncate(fd, before.st_size) != 0) {
          // The half entry stays; nothing more can be done for it here.
        }
      }
      if (created && ::fstat(fd, &after) == 0 && after.st_size == 0) ::unlink(name.constData());
    }
    if (::close(fd) != 0) whole = false;
    return whole;
  } catch (...) {
    return false;
  }
}

}  // namespace platform
