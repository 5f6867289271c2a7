#include "platform/whole_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <utility>

namespace platform {

namespace {

// The longest name most file systems take, in bytes.
constexpr qsizetype kNameMax = 255;

// What ends every hidden file's name before its six random characters: a mark no other
// program puts in its names, so that the start-up sweep can tell this writer's files from
// everything else (backups, a user's hidden notes, other programs' temporaries).
constexpr char kTemporaryMark[] = ".orvane-part-";
constexpr size_t kTemporaryMarkSize = sizeof(kTemporaryMark) - 1;
constexpr size_t kRandomSize = 6;  // mkostemp's XXXXXX

std::string describe(const QString& path, const char* step, int error) {
  std::string text = "cannot write " + path.toStdString() + " (" + step + "): ";
  text += error != 0 ? std::strerror(error) : "the file does not hold the bytes written";
  return text;
}

// The hidden file's name: "." + the target's name + ".orvane-part-XXXXXX", the name cut short
// where the whole would be too long, so that a name that fits the file system gets its hidden
// file too (and one that does not is refused by the rename, with the system's own reason).
QByteArray temporaryTemplate(const QString& path) {
  const QFileInfo info(path);
  QString name = info.fileName();
  const qsizetype ending = static_cast<qsizetype>(kTemporaryMarkSize + kRandomSize);
  while (!name.isEmpty() &&
         QFile::encodeName(QLatin1Char('.') + name).size() + ending > kNameMax) {
    name.chop(name.size() > 1 && name.at(name.size() - 1).isLowSurrogate() ? 2 : 1);
  }
  return QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + name) + kTemporaryMark +
         QByteArray(kRandomSize, 'X');
}

void syncFolderOf(const QByteArray& file) {
  const qsizetype slash = file.lastIndexOf('/');
  const QByteArray folder = slash > 0 ? file.left(slash) : QByteArray("/");
  const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // The rename is done; a folder that cannot be flushed (some file systems refuse) leaves it
  // to the system's own write-back.
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

FileWriteError::FileWriteError(const QString& path, const char* step, int error)
    : std::runtime_error(describe(path, step, error)), path_(path), error_(error) {}

bool FileWriteError::noSpace() const {
  return error_ == ENOSPC
#ifdef EDQUOT
         || error_ == EDQUOT
#endif
      ;
}

bool FileWriteError::nameTooLong() const { return error_ == ENAMETOOLONG; }

WholeFile::WholeFile(const QString& path, unsigned mode) : path_(path), mode_(mode) {
  if (path.isEmpty() || QFileInfo(path).fileName().isEmpty()) {
    throw FileWriteError(path, "name", EINVAL);
  }
  target_ = QFile::encodeName(QFileInfo(path).absoluteFilePath());
  QByteArray name = temporaryTemplate(path);
  do {
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) throw FileWriteError(path, "create", errno);
  temporary_ = name;
  // Held until the file is renamed into place or dropped (the system releases it when the
  // process dies): removeWholeFileLeftovers leaves a locked file alone. A file system without
  // such locks still has the age rule.
  ::flock(fd_, LOCK_EX | LOCK_NB);
}

WholeFile::~WholeFile() {
  if (!committed_) discard();
}

void WholeFile::discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temporary_.isEmpty() && !committed_) ::unlink(temporary_.constData());
  temporary_.clear();
}

void WholeFile::fail(const char* step, int error) {
  discard();
  throw FileWriteError(path_, step, error);
}

void WholeFile::write(const char* data, qint64 size) {
  if (fd_ < 0 || committed_) throw FileWriteError(path_, "write", EBADF);
  qint64 done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd_, data + done, static_cast<size_t>(size - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("write", errno);
    }
    // A regular file that takes nothing more is full.
    if (n == 0) fail("write", ENOSPC);
    done += n;
    written_ += n;
  }
}

void WholeFile::commit() {
  if (fd_ < 0 || committed_) throw FileWriteError(path_, "commit", EBADF);
  if (::fchmod(fd_, static_cast<mode_t>(mode_)) != 0) fail("mode", errno);
  int rc = 0;
  do {
    rc = ::fsync(fd_);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) fail("flush", errno);
  struct stat st {};
  if (::fstat(fd_, &st) != 0) fail("size", errno);
  if (st.st_size != written_) fail("size", 0);
  // The lock lives as long as any descriptor of the file: a second one keeps it through the
  // checked close (which a network file system uses to report what it could not store) until
  // the file has its name, so that a sweep never takes a finished file about to be renamed.
  const int second = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (second < 0) fail("lock", errno);
  const int first = std::exchange(fd_, second);
  // Linux releases the descriptor whatever close() says; EINTR leaves the flushed data whole.
  if (::close(first) != 0 && errno != EINTR) fail("close", errno);
  if (::rename(temporary_.constData(), target_.constData()) != 0) fail("rename", errno);
  committed_ = true;
  temporary_.clear();
  ::close(std::exchange(fd_, -1));
  syncFolderOf(target_);
}

void writeWholeFile(const QString& path, const QByteArray& bytes, unsigned mode) {
  WholeFile file(path, mode);
  file.write(bytes);
  file.commit();
}

bool nameFits(const QString& folder, const QString& name) {
  long most = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
  if (most <= 0) most = kNameMax;
  return QFile::encodeName(name).size() <= most;
}

namespace {

// "." + at least one byte + the mark + the six letters or digits mkostemp puts in place of
// XXXXXX.
bool leftoverName(const char* name) {
  const size_t length = std::strlen(name);
  constexpr size_t kEnding = kTemporaryMarkSize + kRandomSize;
  if (length < 2 + kEnding || name[0] != '.') return false;
  if (std::memcmp(name + length - kEnding, kTemporaryMark, kTemporaryMarkSize) != 0) return false;
  for (size_t i = length - kRandomSize; i < length; ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
      return false;
    }
  }
  return true;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The kernel's own limit on links followed in one path.
constexpr int kMaxLinks = 40;

// A link that only root or this account could have placed: the folder holding it is theirs
// and no other account may write it.
bool linkPlacedByUs(int holder) {
  struct stat st {};
  if (::fstat(holder, &st) != 0) return false;
  return (st.st_uid == 0 || st.st_uid == ::geteuid()) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

void pushComponents(std::deque<QByteArray>& pending, const QByteArray& path) {
  const QList<QByteArray> parts = path.split('/');
  for (auto it = parts.crbegin(); it != parts.crend(); ++it) {
    if (!it->isEmpty() && *it != ".") pending.push_front(*it);
  }
}

// The folder, opened for reading, reached from the root one component at a time through
// descriptors, so that what is swept is the folder actually reached, whatever is renamed on the
// way meanwhile. A link is followed only where no other account could have placed it (a home
// folder the system moved, the user's own documents on another disk); one in a folder that a
// group or everyone may write, or that another account owns, leaves the folder unswept: it may
// lead into a folder of this account that its placer cannot touch. -1 when the folder cannot be
// reached so.
int openFolderToSweep(const QString& folder) {
  std::deque<QByteArray> pending;
  pushComponents(pending, QFile::encodeName(QFileInfo(folder).absoluteFilePath()));
  int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  int links = 0;
  const auto giveUp = [&fd] {
    ::close(fd);
    return -1;
  };
  while (fd >= 0 && !pending.empty()) {
    const QByteArray name = std::move(pending.front());
    pending.pop_front();
    struct stat st {};
    if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return giveUp();
    if (S_ISLNK(st.st_mode)) {
      if (++links > kMaxLinks || !linkPlacedByUs(fd)) return giveUp();
      QByteArray target(static_cast<qsizetype>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
      const ssize_t n = ::readlinkat(fd, name.constData(), target.data(),
                                     static_cast<size_t>(target.size()));
      // Empty, unreadable, or changed since it was looked at: not followed.
      if (n <= 0 || n >= target.size()) return giveUp();
      target.truncate(n);
      if (target.startsWith('/')) {
        ::close(fd);
        fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
      }
      pushComponents(pending, target);
      continue;
    }
    // A link put in its place since it was looked at is not followed: the open fails.
    const int next =
        ::openat(fd, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(fd);
    fd = next;
  }
  if (fd < 0) return -1;
  const int readable = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ::close(fd);
  return readable;
}

}  // namespace

int removeWholeFileLeftovers(const QString& folder) {
  const int dirFd = openFolderToSweep(folder);
  if (dirFd < 0) return 0;
  DIR* dir = ::fdopendir(dirFd);
  if (dir == nullptr) {
    ::close(dirFd);
    return 0;
  }
  // The files carry the kernel's time; a file stamped in the future (the clock was put back)
  // is judged by the distance either way.
  const std::time_t now = std::time(nullptr);
  const uid_t self = ::geteuid();
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (!leftoverName(name)) continue;
    struct stat seen {};
    if (::fstatat(dirFd, name, &seen, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(seen.st_mode) || seen.st_uid != self) continue;
    const std::time_t age = now - seen.st_mtime;
    if (age < kLeftoverMinutes * 60 && age > -kLeftoverMinutes * 60) continue;
    const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {};
    // A live writer holds its lock; the name must still be the file that was looked at.
    if (::fstat(fd, &opened) == 0 && sameFile(opened, seen) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      struct stat again {};
      if (::fstatat(dirFd, name, &again, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(again, seen) &&
          ::unlinkat(dirFd, name, 0) == 0) {
        ++removed;
      }
    }
    ::close(fd);
  }
  ::closedir(dir);
  return removed;
}

}  // namespace platform
