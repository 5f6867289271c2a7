#include "platform/wake_event.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace kvs::platform {

WakeEvent::WakeEvent() {
  if (pipe2(_fds, O_NONBLOCK | O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("cannot create a wake pipe: ") + std::strerror(errno));
}

WakeEvent::~WakeEvent() {
  for (int fd : _fds)
    if (fd >= 0) ::close(fd);
}

void WakeEvent::Signal() {
  const char b = 1;
  // A full pipe already wakes the reader; nothing more to do then.
  [[maybe_unused]] const auto r = ::write(_fds[1], &b, 1);
}

void WakeEvent::Clear() {
  char buf[64];
  while (::read(_fds[0], buf, sizeof buf) > 0) {
  }
}

}  // namespace kvs::platform
