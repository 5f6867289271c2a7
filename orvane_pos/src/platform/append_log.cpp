#include "platform/append_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <thread>

namespace platform {

namespace {

// How long a writer waits for the one before it. An entry of a few megabytes is written in far
// less; a writer stopped while it holds the lock costs this entry, never the program's run.
constexpr auto kLockWait = std::chrono::seconds(5);
// A file removed by a writer that made it and could not fill it is opened again this often.
constexpr int kReopenTries = 5;

template <typename Call>
int retrying(const Call& call) {
  int rc = -1;
  do {
    rc = call();
  } while (rc < 0 && errno == EINTR);
  return rc;
}

// The folder the log lies in, open, when it is this account's and no one else may write it.
int openLogFolder(const QByteArray& folder) {
  const int fd =
      retrying([&] { return ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() ||
      (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

enum class Turn { locked, noLocks, notGiven };

Turn lockInTurn(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + kLockWait;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Turn::locked;
    if (errno != EWOULDBLOCK && errno != EINTR) return Turn::noLocks;
    if (std::chrono::steady_clock::now() >= deadline) return Turn::notGiven;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// A log opened and locked: the file at the name, a regular file of this account with no other
// name, still in its folder. A file system that keeps no locks (some shares) is written
// without: each entry still goes in one write with O_APPEND.
struct OpenLog {
  int folder = -1;
  int fd = -1;
  bool created = false;
  bool locked = false;
  off_t size = 0;

  ~OpenLog() {
    if (fd >= 0) ::close(fd);
    if (folder >= 0) ::close(folder);
  }
};

bool openAndLock(const QString& path, OpenLog& log, QByteArray& name) {
  const QFileInfo info(path);
  name = QFile::encodeName(info.fileName());
  log.folder = openLogFolder(QFile::encodeName(info.path()));
  if (log.folder < 0 || name.isEmpty()) return false;
  for (int attempt = 0; attempt < kReopenTries; ++attempt) {
    // Never through a link, and never held up by a FIFO. Read too, for the last byte.
    constexpr int flags = O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    log.created = false;
    log.fd = retrying([&] { return ::openat(log.folder, name.constData(), flags); });
    if (log.fd < 0 && errno == ENOENT) {
      log.fd = retrying(
          [&] { return ::openat(log.folder, name.constData(), flags | O_CREAT | O_EXCL, 0600); });
      log.created = log.fd >= 0;
      if (log.fd < 0 && errno == EEXIST) continue;  // another writer made it in between
    }
    if (log.fd < 0) return false;
    struct stat st {};
    if (::fstat(log.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        st.st_nlink > 1) {
      return false;
    }
    const Turn turn = lockInTurn(log.fd);
    log.locked = turn == Turn::locked;
    if (turn == Turn::notGiven || ::fstat(log.fd, &st) != 0) return false;
    // The writer before removed the file it had made and could not fill: a new one is made.
    if (st.st_nlink == 0) {
      ::close(log.fd);
      log.fd = -1;
      continue;
    }
    log.size = st.st_size;
    return true;
  }
  return false;
}

// Whether the file ends on a line of its own (or is empty).
bool endsALine(const OpenLog& log) {
  if (log.size == 0) return true;
  char last = 0;
  return ::pread(log.fd, &last, 1, log.size - 1) == 1 && last == '\n';
}

bool writeAll(int fd, const char* data, qsizetype size, qsizetype& written) {
  written = 0;
  while (written < size) {
    const ssize_t n = ::write(fd, data + written, static_cast<size_t>(size - written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += n;
  }
  return true;
}

}  // namespace

bool appendLogEntry(const QString& path, const QByteArray& bytes) noexcept {
  try {
    OpenLog log;
    QByteArray name;
    if (!openAndLock(path, log, name)) return false;
    // A writer killed half-way left a piece: this entry starts on the next line.
    const QByteArray entry = endsALine(log) ? bytes : '\n' + bytes;
    qsizetype written = 0;
    const bool whole =
        writeAll(log.fd, entry.constData(), entry.size(), written) && ::fsync(log.fd) == 0;
    if (!whole) {
      // Under the lock the bytes past the old end are this call's alone; without one, only
      // while the file is as long as they make it.
      struct stat st {};
      const bool onlyOurs =
          log.locked || (::fstat(log.fd, &st) == 0 && st.st_size == log.size + written);
      if (written > 0 && onlyOurs && ::ftruncate(log.fd, log.size) != 0) {
        // The piece stays; the next entry still starts on a line of its own.
      }
      if (log.created && ::fstat(log.fd, &st) == 0 && st.st_size == 0) {
        ::unlinkat(log.folder, name.constData(), 0);
      }
    }
    const int fd = log.fd;
    log.fd = -1;
    return ::close(fd) == 0 && whole;
  } catch (...) {
    return false;
  }
}

int openLogForAppending(const QString& path) noexcept {
  try {
    OpenLog log;
    QByteArray name;
    if (!openAndLock(path, log, name)) return -1;
    if (!endsALine(log)) {
      qsizetype written = 0;
      if (!writeAll(log.fd, "\n", 1, written)) return -1;
    }
    // The lock goes with this descriptor's last close; the program started with it must not
    // hold the program's own writers off for its whole run.
    ::flock(log.fd, LOCK_UN);
    const int fd = log.fd;
    log.fd = -1;
    return fd;
  } catch (...) {
    return -1;
  }
}

}  // namespace platform
