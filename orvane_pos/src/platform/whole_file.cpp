#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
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

}  // namespace platform
