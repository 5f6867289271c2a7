#pragma once
// A small disk that the test fills: a tmpfs mounted on a folder in a mount namespace of the
// calling thread's own (unshare(CLONE_NEWNS) moves only the calling thread), so neither the
// machine nor the test's other threads see it. Processes started from the thread meanwhile
// (the patch script) see it too. When the disk goes away the mount is dropped and the thread
// goes back to the process's mount namespace.
//
// Mounting needs root (CI runs the tests as root, inside `unshare -n`); where it is not
// allowed, mounted() is false and whyNot() says why, for GTEST_SKIP().
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>

class FullDisk {
 public:
  // A tmpfs of sizeKb kilobytes on folder (made when missing).
  explicit FullDisk(const QString& folder, int sizeKb = 64)
      : folder_(QFile::encodeName(QDir(folder).absolutePath())) {
    if (!QDir().mkpath(QDir(folder).absolutePath())) {
      why_ = "cannot make the folder " + folder.toStdString();
      return;
    }
    original_ = ::open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
    if (original_ < 0) {
      why_ = std::string("cannot open this process's mount namespace: ") + std::strerror(errno);
      return;
    }
    if (::unshare(CLONE_NEWNS) != 0) {
      why_ = std::string("cannot make a mount namespace (needs root): ") + std::strerror(errno);
      closeOriginal();
      return;
    }
    // Nothing mounted here may reach the machine's own mounts.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      why_ = std::string("cannot make the mounts private: ") + std::strerror(errno);
      leave();
      return;
    }
    const QByteArray options = "size=" + QByteArray::number(sizeKb) + "k,mode=0700";
    if (::mount("orvane_full_disk", folder_.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
      why_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
      leave();
      return;
    }
    mounted_ = true;
  }

  ~FullDisk() {
    if (mounted_) ::umount2(folder_.constData(), MNT_DETACH);
    leave();
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& whyNot() const { return why_; }

  // Fills the disk with a hidden file, leaving about leaveBytes free. Returns false when the
  // disk did not end full.
  bool fill(qint64 leaveBytes = 0) {
    const QByteArray path = folder_ + "/.filler";
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    char block[4096] = {};
    off_t size = 0;
    for (;;) {
      const ssize_t n = ::write(fd, block, sizeof block);
      if (n <= 0) break;
      size += n;
    }
    const bool full = errno == ENOSPC;
    if (leaveBytes > 0 && ::ftruncate(fd, size > leaveBytes ? size - leaveBytes : 0) != 0) {
      ::close(fd);
      return false;
    }
    ::close(fd);
    return full;
  }

  // Space is back: the filler is removed.
  void free() { ::unlink((folder_ + "/.filler").constData()); }

 private:
  void closeOriginal() {
    if (original_ >= 0) ::close(original_);
    original_ = -1;
  }
  void leave() {
    if (original_ >= 0) ::setns(original_, CLONE_NEWNS);
    closeOriginal();
  }

  QByteArray folder_;
  int original_ = -1;
  bool mounted_ = false;
  std::string why_;
};
