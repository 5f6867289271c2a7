/*
 * Makes the wake event a non-blocking pipe, and each wait one poll() over the pipe's read end plus
 * the target's descriptor. Signal leaves a byte unread, so every wait reports Woken until Clear
 * drains it.
 */
#include "platform/wake_event.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/serial_port.h"

namespace kvs::platform {

WakeEvent::WakeEvent() {
  int fds[2] = {-1, -1};
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("cannot create a wake pipe: ") + std::strerror(errno));
  _in = fds[0];
  _out = fds[1];
}

WakeEvent::~WakeEvent() {
  ::close(static_cast<int>(_in));
  ::close(static_cast<int>(_out));
}

void WakeEvent::Signal() {
  const char b = 1;
  // A full pipe already wakes the reader; nothing more to do then.
  [[maybe_unused]] const auto r = ::write(static_cast<int>(_out), &b, 1);
}

void WakeEvent::Clear() {
  char buf[64];
  while (::read(static_cast<int>(_in), buf, sizeof buf) > 0) {
  }
}

NativeSocket WakeEvent::Native() const { return _in; }

int SerialFd(const SerialPort& port);

Waited WaitReady(const WakeEvent& wake, const Waitable& target, bool forWrite, int timeoutMs) {
  pollfd fds[2];
  nfds_t n = 0;
  fds[n++] = {static_cast<int>(wake.Native()), POLLIN, 0};
  const int fd = target.serial ? SerialFd(*target.serial) : static_cast<int>(target.socket);
  const short events = forWrite ? POLLOUT : POLLIN;
  if (fd >= 0) fds[n++] = {fd, events, 0};
  const int r = ::poll(fds, n, timeoutMs);
  // An interrupting signal counts as a time-out, so the caller waits again instead of failing.
  if (r < 0) return errno == EINTR ? Waited::TimeOut : Waited::Failed;
  if (r == 0) return Waited::TimeOut;
  // The wake end is checked first, so Woken wins when the target became ready in the same poll.
  if (fds[0].revents & POLLIN) return Waited::Woken;
  // Any revents counts, so an error or hang-up on the target also ends the wait as Ready.
  if (n == 2 && fds[1].revents != 0) return Waited::Ready;
  return Waited::TimeOut;
}

}  // namespace kvs::platform
