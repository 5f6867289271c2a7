#include "loopback_guard.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace loopback_guard {
namespace {

std::atomic<Reporter> g_reporter{nullptr};
std::atomic<int> g_unreported{0};

bool isLoopbackV4(const in_addr& a) {
  const uint32_t host = ntohl(a.s_addr);
  // 0.0.0.0 as a destination is this host on Linux.
  return (host >> 24) == 127 || host == 0;
}

bool isLoopbackV6(const in6_addr& a) {
  if (IN6_IS_ADDR_LOOPBACK(&a) || IN6_IS_ADDR_UNSPECIFIED(&a)) return true;
  if (IN6_IS_ADDR_V4MAPPED(&a)) {
    in_addr v4{};
    std::memcpy(&v4, &a.s6_addr[12], sizeof v4);
    return isLoopbackV4(v4);
  }
  return false;
}

// Internet destinations beyond loopback give a text naming them; everything else (loopback,
// local sockets, netlink) gives an empty text.
std::string farDestination(const sockaddr* addr, socklen_t len) {
  if (addr == nullptr || len < static_cast<socklen_t>(sizeof(sa_family_t))) return {};
  char text[INET6_ADDRSTRLEN] = {};
  if (addr->sa_family == AF_INET && len >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
    sockaddr_in in{};
    std::memcpy(&in, addr, sizeof in);
    if (isLoopbackV4(in.sin_addr)) return {};
    inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(in.sin_port));
  }
  if (addr->sa_family == AF_INET6 && len >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
    sockaddr_in6 in6{};
    std::memcpy(&in6, addr, sizeof in6);
    if (isLoopbackV6(in6.sin6_addr)) return {};
    inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
    std::string far = "[";
    far += text;
    far += "]:";
    far += std::to_string(ntohs(in6.sin6_port));
    return far;
  }
  return {};
}

// Texts are built by appending: g++ 12 warns falsely (-Wrestrict, GCC bug 105651) when a
// literal is put in front of a temporary string.
std::string named(const char* call, const std::string& far) {
  std::string what = call;
  what += ' ';
  what += far;
  return what;
}

void refuse(const std::string& what) {
  if (Reporter reporter = g_reporter.load(); reporter != nullptr && reporter(what)) return;
  ++g_unreported;
  std::fprintf(stderr, "loopback guard: refused %s (beyond this machine)\n", what.c_str());
}

void failAtExit() {
  if (g_unreported.load() > 0) {
    std::fprintf(stderr, "loopback guard: %d attempt(s) to reach beyond this machine\n",
                 g_unreported.load());
    std::fflush(stderr);
    _exit(3);
  }
}

const int g_atExit = std::atexit(failAtExit);

template <typename Fn>
Fn next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

bool isNumericHost(const char* node) {
  in6_addr buffer{};
  return inet_pton(AF_INET, node, &buffer) == 1 || inet_pton(AF_INET6, node, &buffer) == 1;
}

}  // namespace

void setReporter(Reporter reporter) {
  (void)g_atExit;
  g_reporter.store(reporter);
}

}  // namespace loopback_guard

// These definitions take the place of the C library's for the whole process (the program's
// own symbols come first), then hand every allowed call on to the next definition.
extern "C" {

int connect(int fd, const sockaddr* addr, socklen_t len) {
  static const auto real = loopback_guard::next<int (*)(int, const sockaddr*, socklen_t)>("connect");
  const std::string far = loopback_guard::farDestination(addr, len);
  if (!far.empty()) {
    loopback_guard::refuse(loopback_guard::named("connect", far));
    errno = ENETUNREACH;
    return -1;
  }
  return real(fd, addr, len);
}

ssize_t sendto(int fd, const void* buf, size_t n, int flags, const sockaddr* addr, socklen_t len) {
  static const auto real =
      loopback_guard::next<ssize_t (*)(int, const void*, size_t, int, const sockaddr*, socklen_t)>(
          "sendto");
  const std::string far = loopback_guard::farDestination(addr, len);
  if (!far.empty()) {
    loopback_guard::refuse(loopback_guard::named("sendto", far));
    errno = ENETUNREACH;
    return -1;
  }
  return real(fd, buf, n, flags, addr, len);
}

ssize_t sendmsg(int fd, const msghdr* msg, int flags) {
  static const auto real = loopback_guard::next<ssize_t (*)(int, const msghdr*, int)>("sendmsg");
  if (msg != nullptr) {
    const std::string far = loopback_guard::farDestination(
        static_cast<const sockaddr*>(msg->msg_name), msg->msg_namelen);
    if (!far.empty()) {
      loopback_guard::refuse(loopback_guard::named("sendmsg", far));
      errno = ENETUNREACH;
      return -1;
    }
  }
  return real(fd, msg, flags);
}

// Numeric addresses and "localhost" resolve without asking anyone; any other name would go to
// the network's resolver.
int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** res) {
  static const auto real =
      loopback_guard::next<int (*)(const char*, const char*, const addrinfo*, addrinfo**)>(
          "getaddrinfo");
  if (node != nullptr && !loopback_guard::isNumericHost(node) &&
      strcasecmp(node, "localhost") != 0) {
    loopback_guard::refuse(loopback_guard::named("name look-up", node));
    return EAI_NONAME;
  }
  return real(node, service, hints, res);
}

}  // extern "C"
