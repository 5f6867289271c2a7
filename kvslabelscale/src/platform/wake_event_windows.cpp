// The wake event on Windows is a loopback datagram socket that sends to itself, so that one
// select() watches it together with the socket of the link. A serial port cannot be selected:
// its wait looks at the port's input queue in short steps, still woken at once by the event.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "platform/serial_port.h"
#include "platform/wake_event.h"

namespace kvs::platform {

namespace {

SOCKET S(NativeSocket s) { return static_cast<SOCKET>(s); }

}  // namespace

WakeEvent::WakeEvent() {
  Socket s;
  sockaddr_in self{};
  self.sin_family = AF_INET;
  self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof self;
  if (!s.Open(AF_INET, SOCK_DGRAM) ||
      ::bind(S(s.Native()), reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0 ||
      getsockname(S(s.Native()), reinterpret_cast<sockaddr*>(&self), &len) != 0 ||
      ::connect(S(s.Native()), reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0)
    throw std::runtime_error("cannot create a wake socket");
  _in = s.Release();
  _out = _in;
}

WakeEvent::~WakeEvent() {
  if (_in != kNoSocket) closesocket(S(_in));
}

void WakeEvent::Signal() {
  const char b = 1;
  // A full queue already wakes the waiter; nothing more to do then.
  ::send(S(_out), &b, 1, 0);
}

void WakeEvent::Clear() {
  char buf[64];
  while (::recv(S(_in), buf, sizeof buf, 0) > 0) {
  }
}

NativeSocket WakeEvent::Native() const { return _in; }

namespace {

Waited SelectOn(const WakeEvent& wake, NativeSocket target, bool forWrite, int timeoutMs) {
  fd_set readable;
  fd_set writable;
  fd_set failed;
  FD_ZERO(&readable);
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(S(wake.Native()), &readable);
  if (target != kNoSocket) {
    if (forWrite) {
      FD_SET(S(target), &writable);
      FD_SET(S(target), &failed);  // a connect that failed shows here, not as writable
    } else {
      FD_SET(S(target), &readable);
    }
  }
  timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  const int r = ::select(0, &readable, &writable, &failed, &tv);
  if (r == SOCKET_ERROR) return Waited::Failed;
  if (r == 0) return Waited::TimeOut;
  if (FD_ISSET(S(wake.Native()), &readable)) return Waited::Woken;
  if (target != kNoSocket && (FD_ISSET(S(target), &readable) || FD_ISSET(S(target), &writable) ||
                              FD_ISSET(S(target), &failed)))
    return Waited::Ready;
  return Waited::TimeOut;
}

}  // namespace

Waited WaitReady(const WakeEvent& wake, const Waitable& target, bool forWrite, int timeoutMs) {
  if (!target.serial) return SelectOn(wake, target.socket, forWrite, timeoutMs);
  // A serial port takes writes at once (the driver queues them); reads wait for the queue.
  if (forWrite || target.serial->InputWaiting() > 0) return Waited::Ready;
  constexpr int kStepMs = 2;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          end - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return Waited::TimeOut;
    const Waited w = SelectOn(wake, kNoSocket, false, static_cast<int>(std::min<long long>(left, kStepMs)));
    if (w != Waited::TimeOut) return w;
    if (target.serial->InputWaiting() != 0) return Waited::Ready;  // data, or a port gone (-1)
  }
}

}  // namespace kvs::platform
