// The socket layer of the link and of the weight listener: the system's socket headers, and a
// socket that is non-blocking and closed on exec from the start, whose calls report "try again",
// "refused" and "failed" the same way on every system.
#pragma once

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvs::platform {

// What a socket call returns instead of a byte count.
inline constexpr long kIoWouldBlock = -1;  // nothing to read, or no room to write, right now
inline constexpr long kIoRefused = -2;     // an ICMP report of an earlier datagram
inline constexpr long kIoFailed = -3;

using NativeSocket = std::intptr_t;
inline constexpr NativeSocket kNoSocket = -1;

class Socket {
 public:
  Socket() = default;
  ~Socket() { Close(); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // type: SOCK_DGRAM or SOCK_STREAM. False when the system refuses a socket.
  bool Open(int family, int type);
  void Close();
  bool IsOpen() const { return _s != kNoSocket; }
  NativeSocket Native() const { return _s; }
  // Hands the socket over to the caller, who closes it.
  NativeSocket Release() {
    const NativeSocket s = _s;
    _s = kNoSocket;
    return s;
  }

  bool Bind(const sockaddr* addr, socklen_t len);
  void SetNoDelay();
  enum class Connecting { Connected, InProgress, Failed };
  Connecting Connect(const sockaddr* addr, socklen_t len);
  // After a connect in progress became writable: whether it failed. Also reads and drops a
  // pending error (an ICMP report on a datagram socket).
  bool TakeError();

  // Byte counts (0 from Recv: the peer closed the stream), or one of the kIo values.
  long Send(const void* data, std::size_t len);
  long SendTo(const void* data, std::size_t len, const sockaddr* to, socklen_t toLen);
  long Recv(void* data, std::size_t len);
  long RecvFrom(void* data, std::size_t len, sockaddr_storage& from, socklen_t& fromLen);

 private:
  NativeSocket _s = kNoSocket;
};

// An IPv4 network of this computer (host byte order).
struct LocalNetwork {
  uint32_t address = 0;
  uint32_t mask = 0;
};

// The networks of the interfaces that are up, loopback included.
std::vector<LocalNetwork> LocalNetworks();

}  // namespace kvs::platform
