// Winsock 2. The library starts Winsock itself the first time it needs a socket (a host that
// loads the DLL owes it nothing) and leaves it started until the process ends.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <mutex>

#include "platform/net.h"

namespace kvs::platform {

namespace {

// std::call_once makes the first caller run WSAStartup for version 2.2, and makes every other
// caller on any thread wait for it and then skip it. Nothing here calls WSACleanup.
void StartWinsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data{};
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}

SOCKET S(NativeSocket s) { return static_cast<SOCKET>(s); }

// A non-negative count passes through unchanged, so a recv of 0 on a closed stream stays 0. Only
// SOCKET_ERROR is sorted, by WSAGetLastError, into would-block, refused or failed, so that callers
// handle these cases the same way on every system.
long IoResult(int n) {
  if (n != SOCKET_ERROR) return n;
  switch (WSAGetLastError()) {
    case WSAEWOULDBLOCK:
    case WSAEINTR:
    case WSAEINPROGRESS:
    case WSAEMSGSIZE:  // a datagram longer than the buffer: its first bytes were read
      return kIoWouldBlock;
    case WSAECONNRESET:  // on a datagram socket: an ICMP "port unreachable" of an earlier send
    case WSAECONNREFUSED:
      return kIoRefused;
    default:
      return kIoFailed;
  }
}

// Winsock takes int lengths, so a size above 0x7FFFFFFF is cut to it. A 3 GiB send passes
// 2147483647, and the returned count tells the caller how far it got.
int Len(std::size_t n) { return static_cast<int>(n > 0x7FFFFFFF ? 0x7FFFFFFF : n); }

}  // namespace

// Any socket already held is closed first. On failure false is returned with _s left at kNoSocket.
// The non-blocking mode is why Connect and the I/O calls report in-progress or would-block instead
// of waiting.
bool Socket::Open(int family, int type) {
  Close();
  StartWinsock();
  // WSA_FLAG_NO_HANDLE_INHERIT: programs the host starts never inherit the socket.
  const SOCKET s = WSASocketW(family, type, 0, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return false;
  u_long nonBlocking = 1;
  if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
    closesocket(s);
    return false;
  }
  // _s is set only after both creation and the mode switch succeeded, so a half-made socket is
  // never kept.
  _s = static_cast<NativeSocket>(s);
  return true;
}

void Socket::Close() {
  // A second Close does nothing, since _s is already kNoSocket.
  if (_s != kNoSocket) closesocket(S(_s));
  _s = kNoSocket;
}

bool Socket::Bind(const sockaddr* addr, socklen_t len) {
  // Exclusive: a port that another program holds must be refused, not shared.
  BOOL exclusive = TRUE;
  // Only the result of bind decides the return value.
  setsockopt(S(_s), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
             sizeof exclusive);
  return ::bind(S(_s), addr, len) == 0;
}

void Socket::SetNoDelay() {
  BOOL one = TRUE;
  setsockopt(S(_s), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
}

// On this non-blocking socket, connect normally fails with WSAEWOULDBLOCK. InProgress means the
// caller waits for writability, then asks TakeError whether the connect failed.
Socket::Connecting Socket::Connect(const sockaddr* addr, socklen_t len) {
  if (::connect(S(_s), addr, len) == 0) return Connecting::Connected;
  return WSAGetLastError() == WSAEWOULDBLOCK ? Connecting::InProgress : Connecting::Failed;
}

// True when the socket's pending error is set or cannot be read, so an unreadable state counts as
// a failure.
bool Socket::TakeError() {
  int err = 0;
  int errLen = sizeof err;
  return getsockopt(S(_s), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &errLen) != 0 ||
         err != 0;
}

long Socket::Send(const void* data, std::size_t len) {
  return IoResult(::send(S(_s), static_cast<const char*>(data), Len(len), 0));
}

long Socket::SendTo(const void* data, std::size_t len, const sockaddr* to, socklen_t toLen) {
  return IoResult(::sendto(S(_s), static_cast<const char*>(data), Len(len), 0, to, toLen));
}

long Socket::Recv(void* data, std::size_t len) {
  return IoResult(::recv(S(_s), static_cast<char*>(data), Len(len), 0));
}

long Socket::RecvFrom(void* data, std::size_t len, sockaddr_storage& from, socklen_t& fromLen) {
  // Reset on each call: recvfrom reads it as the room in `from` and writes back the sender's
  // address length.
  fromLen = sizeof from;
  return IoResult(::recvfrom(S(_s), static_cast<char*>(data), Len(len), 0,
                             reinterpret_cast<sockaddr*>(&from), &fromLen));
}

std::vector<LocalNetwork> LocalNetworks() {
  std::vector<LocalNetwork> out;
  // Starts at 16 KiB. On ERROR_BUFFER_OVERFLOW, GetAdaptersAddresses stores the needed size in
  // `size`, so the next pass resizes to it. Three tries cover adapters that appear between calls.
  // Any other error, or still too small, gives an empty list.
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  ULONG r = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 3 && r == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size);
    r = GetAdaptersAddresses(AF_INET,
                             GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
                                 GAA_FLAG_SKIP_DNS_SERVER,
                             nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()),
                             &size);
  }
  if (r != NO_ERROR) return out;
  for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); a; a = a->Next) {
    // Only adapters that are up contribute addresses.
    if (a->OperStatus != IfOperStatusUp) continue;
    for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
      const sockaddr* sa = u->Address.lpSockaddr;
      if (!sa || sa->sa_family != AF_INET) continue;
      const auto* v4 = reinterpret_cast<const sockaddr_in*>(sa);
      const unsigned prefix = u->OnLinkPrefixLength > 32 ? 32 : u->OnLinkPrefixLength;
      // The prefix is clamped to 32 so the shift stays within 0 to 31, and prefix 0 avoids a shift
      // by 32. Prefix 24 gives 0xFFFFFFFF << 8 = 0xFFFFFF00.
      const uint32_t mask = prefix == 0 ? 0 : 0xFFFFFFFFu << (32 - prefix);
      // The address is turned to host order so that it can be masked directly with `mask`.
      out.push_back({ntohl(v4->sin_addr.s_addr), mask});
    }
  }
  return out;
}

}  // namespace kvs::platform
