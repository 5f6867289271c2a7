/*
 * Gives Linux file access on raw file descriptors, passing paths to the system as bytes with no
 * conversion. A File holds one descriptor, which is -1 while closed. Each open first closes any
 * earlier descriptor and rejects anything that is not a regular file. ReadAt uses positioned reads
 * and leaves the file offset alone, while Append relies on O_APPEND to write at the end.
 * LibraryFolder finds the shared object that holds this code through dladdr.
 */
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

namespace kvs::platform {

std::string LibraryFolder() {
  Dl_info info{};
  // If the module holding this function cannot be found, the current folder is used.
  if (dladdr(reinterpret_cast<const void*>(&LibraryFolder), &info) == 0 || !info.dli_fname)
    return "./";
  std::string path = info.dli_fname;
  const auto slash = path.find_last_of('/');
  // A module name with no folder part also gives the current folder.
  if (slash == std::string::npos) return "./";
  return path.substr(0, slash + 1);
}

std::filesystem::path NativePath(const std::string& path) { return std::filesystem::path(path); }

struct File::Native {
  int fd = -1;
};

File::File() : _native(std::make_unique<Native>()) {}

File::~File() { Close(); }

namespace {

bool IsRegular(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool File::OpenRead(const std::string& path) {
  Close();
  _native->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (_native->fd >= 0 && IsRegular(_native->fd)) return true;
  // This also closes a descriptor that opened but was not a regular file.
  Close();
  return false;
}

bool File::OpenAppend(const std::string& path, bool& created) {
  Close();
  created = false;
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  // The file is created only when it is missing. O_EXCL makes the create fail if another process
  // made the file meanwhile, so created is true only when this call made it.
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    created = fd >= 0;
  }
  _native->fd = fd;
  if (fd >= 0 && IsRegular(fd)) return true;
  Close();
  return false;
}

bool File::Close() {
  const int fd = _native->fd;
  _native->fd = -1;
  // Closing a File that is already closed succeeds, which lets the destructor and every open call
  // Close unconditionally.
  return fd < 0 || ::close(fd) == 0;
}

uint64_t File::Size() const {
  struct stat st {};
  if (_native->fd < 0 || ::fstat(_native->fd, &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

bool File::ReadAt(uint64_t offset, uint8_t* out, std::size_t n) const {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r =
        ::pread(_native->fd, out + done, n - done, static_cast<off_t>(offset + done));
    // An interrupted read is retried. A return of 0 is end of file before n bytes, which counts as
    // a short read and fails.
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += static_cast<std::size_t>(r);
  }
  return true;
}

bool File::Append(const uint8_t* data, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r = ::write(_native->fd, data + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    // A write that returns 0 is treated as failure, so the loop cannot spin forever.
    if (r <= 0) return false;
    done += static_cast<std::size_t>(r);
  }
  return true;
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool TruncateFile(const std::string& path, uint64_t size) {
  return ::truncate(path.c_str(), static_cast<off_t>(size)) == 0;
}

}  // namespace kvs::platform
