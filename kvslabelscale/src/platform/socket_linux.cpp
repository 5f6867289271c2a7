/*
 * Implements Socket and LocalNetworks over POSIX sockets. Sockets are made non-blocking and
 * close-on-exec in the socket call itself. Every transfer passes through IoResult, which folds
 * errno into the kIo values of net.h. A non-blocking connect runs as Connect returning InProgress,
 * then a wait for the socket to become writable, then TakeError to learn whether it failed.
 */
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <cerrno>

#include "platform/net.h"

namespace kvs::platform {

namespace {

// ECONNREFUSED on a datagram socket reports an ICMP message for an earlier send. It is kept apart
// so the caller can tell it from a hard failure.
long IoResult(ssize_t n) {
  if (n >= 0) return static_cast<long>(n);
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return kIoWouldBlock;
  if (errno == ECONNREFUSED) return kIoRefused;
  return kIoFailed;
}

int Fd(NativeSocket s) { return static_cast<int>(s); }

}  // namespace

// Any socket already held is closed first, so Open can be called again.
bool Socket::Open(int family, int type) {
  Close();
  const int fd = ::socket(family, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  _s = fd;
  return true;
}

void Socket::Close() {
  if (_s != kNoSocket) ::close(Fd(_s));
  _s = kNoSocket;
}

bool Socket::Bind(const sockaddr* addr, socklen_t len) { return ::bind(Fd(_s), addr, len) == 0; }

void Socket::SetNoDelay() {
  int one = 1;
  setsockopt(Fd(_s), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

Socket::Connecting Socket::Connect(const sockaddr* addr, socklen_t len) {
  if (::connect(Fd(_s), addr, len) == 0) return Connecting::Connected;
  return errno == EINPROGRESS ? Connecting::InProgress : Connecting::Failed;
}

// Reading SO_ERROR also clears it. A failing getsockopt counts as an error.
bool Socket::TakeError() {
  int err = 0;
  socklen_t errLen = sizeof err;
  return getsockopt(Fd(_s), SOL_SOCKET, SO_ERROR, &err, &errLen) != 0 || err != 0;
}

long Socket::Send(const void* data, std::size_t len) {
  // MSG_NOSIGNAL: a peer that closed the connection must not end the host with SIGPIPE.
  return IoResult(::send(Fd(_s), data, len, MSG_NOSIGNAL));
}

long Socket::SendTo(const void* data, std::size_t len, const sockaddr* to, socklen_t toLen) {
  return IoResult(::sendto(Fd(_s), data, len, MSG_NOSIGNAL, to, toLen));
}

long Socket::Recv(void* data, std::size_t len) {
  return IoResult(::recv(Fd(_s), data, len, MSG_DONTWAIT));
}

long Socket::RecvFrom(void* data, std::size_t len, sockaddr_storage& from, socklen_t& fromLen) {
  // fromLen is reset on each call, because recvfrom shrinks it to the size of the sender's
  // address.
  fromLen = sizeof from;
  return IoResult(::recvfrom(Fd(_s), data, len, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
                             &fromLen));
}

std::vector<LocalNetwork> LocalNetworks() {
  std::vector<LocalNetwork> out;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return out;
  for (const ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)) continue;
    const auto* a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
    const auto* m = reinterpret_cast<const sockaddr_in*>(i->ifa_netmask);
    out.push_back({ntohl(a->sin_addr.s_addr), m ? ntohl(m->sin_addr.s_addr) : 0xFFFFFFFFu});
  }
  ::freeifaddrs(list);
  return out;
}

}  // namespace kvs::platform
