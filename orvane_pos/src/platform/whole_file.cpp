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
#include <string>

namespace platform {

namespace {

// The longest name most file systems take, in bytes.
constexpr qsizetype kNameMax = 255;

std::string describe(const QString& path, const char* step, int error) {
  std::string text = "cannot write " + path.toStdString() + " (" + step + "): ";
  text += error != 0 ? std::strerror(error) : "the file does not hold the bytes written";
  return text;
}

// The hidden file's name: "." + the target's name + ".XXXXXX", the name cut short where the
// whole would be too long, so that a name that fits the file system gets its hidden file too
// (and one that does not is refused by the rename, with the system's own reason).
QByteArray temporaryTemplate(const QString& path) {
  const QFileInfo info(path);
  QString name = info.fileName();
  while (!name.isEmpty() &&
         QFile::encodeName(QLatin1Char('.') + name).size() + 7 > kNameMax) {
    name.chop(name.size() > 1 && name.at(name.size() - 1).isLowSurrogate() ? 2 : 1);
  }
  return QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + name +
                           QStringLiteral(".XXXXXX"));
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
  const int fd = fd_;
  fd_ = -1;
  // Linux releases the descriptor whatever close() says; EINTR leaves the flushed data whole.
  if (::close(fd) != 0 && errno != EINTR) fail("close", errno);
  if (::rename(temporary_.constData(), target_.constData()) != 0) fail("rename", errno);
  committed_ = true;
  temporary_.clear();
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

// "." + at least one byte + "." + the six letters or digits mkostemp puts in place of XXXXXX.
bool leftoverName(const char* name) {
  const size_t length = std::strlen(name);
  constexpr size_t kEnding = 7;  // "." + six characters
  if (length < 2 + kEnding || name[0] != '.' || name[length - kEnding] != '.') return false;
  for (size_t i = length - kEnding + 1; i < length; ++i) {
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

}  // namespace

int removeWholeFileLeftovers(const QString& folder) {
  const QByteArray encoded = QFile::encodeName(folder);
  const int dirFd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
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
