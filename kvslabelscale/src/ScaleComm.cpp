// The link object: opening and closing the transports, the three write paths, collecting reply
// bytes and the waits. Waits watch the transport and the wake event together, measured with the
// monotonic clock, so a break from another thread ends them at once and nothing spins.
#include "ScaleComm.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kvs {

namespace {

constexpr int kTcpConnectTimeoutMs = 1200;
constexpr int kTcpConnectAttempts = 3;
constexpr int kTcpReplyWaitMs = 1500;
constexpr int kTcpReadTimeoutMs = 6000;
constexpr int kPortSettleMs = 300;
constexpr int kMaxReply = 312;

// Restores a flag on every way out of a scope.
class RunFlag {
 public:
  explicit RunFlag(std::atomic<bool>& f) : _f(f) { _f.store(true); }
  ~RunFlag() { _f.store(false); }
  RunFlag(const RunFlag&) = delete;
  RunFlag& operator=(const RunFlag&) = delete;

 private:
  std::atomic<bool>& _f;
};

bool SameAddress(const sockaddr_storage& a, const sockaddr_storage& b) {
  if (a.ss_family != b.ss_family) {
    // An IPv4 scale seen through an IPv6 socket arrives as a mapped address.
    const sockaddr_storage* v6 = a.ss_family == AF_INET6 ? &a : &b;
    const sockaddr_storage* v4 = a.ss_family == AF_INET ? &a : &b;
    if (v6->ss_family != AF_INET6 || v4->ss_family != AF_INET) return false;
    const auto* s6 = reinterpret_cast<const sockaddr_in6*>(v6);
    const auto* s4 = reinterpret_cast<const sockaddr_in*>(v4);
    return IN6_IS_ADDR_V4MAPPED(&s6->sin6_addr) &&
           std::memcmp(&s6->sin6_addr.s6_addr[12], &s4->sin_addr, 4) == 0;
  }
  if (a.ss_family == AF_INET)
    return reinterpret_cast<const sockaddr_in&>(a).sin_addr.s_addr ==
           reinterpret_cast<const sockaddr_in&>(b).sin_addr.s_addr;
  if (a.ss_family == AF_INET6)
    return std::memcmp(&reinterpret_cast<const sockaddr_in6&>(a).sin6_addr,
                       &reinterpret_cast<const sockaddr_in6&>(b).sin6_addr, 16) == 0;
  return false;
}

}  // namespace

TBaudRate BaudRateToIndex(int baud) {
  switch (baud) {
    case 9600: return tbu9600;
    case 19200: return tbu19200;
    case 38400: return tbu38400;
    case 57600: return tbu57600;
    case 115200: return tbu115200;
    default: return tbu9600;
  }
}

TKVScaleComm::TKVScaleComm(bool AIsOnlyUseKV1) : FIsOnlyUseKV1(AIsOnlyUseKV1) {}

TKVScaleComm::~TKVScaleComm() {
  Abort();
  CloseUdp();
  CloseTcp();
  Comm1.Close();
}

void TKVScaleComm::SetBaudRate(TBaudRate index) {
  if (index < tbu9600 || index > tbu115200) index = tbu9600;
  FBaudRate = index;
  if (Comm1.IsOpen()) Comm1.SetBaudRate(BaudRateTable[static_cast<std::size_t>(index)]);
}

void TKVScaleComm::SetIsBreak(bool v) { FIsBreak.store(v); }

void TKVScaleComm::Abort() {
  Error.store(true);
  isAbort.store(true);
  _wake.Signal();
}

void TKVScaleComm::ClearAbort() {
  isAbort.store(false);
  Error.store(false);
  _wake.Clear();
}

TKVScaleComm::WaitResult TKVScaleComm::WaitFd(const platform::Waitable& target, bool forWrite,
                                               Clock::time_point deadline) {
  for (;;) {
    if (AbortRequested()) return WaitResult::Aborted;
    const auto now = Clock::now();
    if (now >= deadline) return WaitResult::TimeOut;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    switch (platform::WaitReady(_wake, target, forWrite,
                                static_cast<int>(std::min<long long>(left, 60000)))) {
      case platform::Waited::Ready: return WaitResult::Ready;
      case platform::Waited::Failed: return WaitResult::Aborted;
      case platform::Waited::TimeOut: break;  // the loop head decides
      case platform::Waited::Woken:
        if (AbortRequested()) return WaitResult::Aborted;
        _wake.Clear();  // a stale signal from an abort that has been cleared since
        break;
    }
  }
}

void TKVScaleComm::SleepMs(int ms) {
  WaitFd({}, false, Clock::now() + std::chrono::milliseconds(std::max(ms, 0)));
}

// ---- OpenComm ------------------------------------------------------------------------------

void TKVScaleComm::OpenComm(bool Enable, const std::string& Ahost, int Aport) {
  if (isRun.load()) return;
  switch (FMode) {
    case TMode::tmUdpIp:
      if (Enable) {
        _resolved.ok = false;  // a new connect looks the name up again
        FHost = Ahost;
        FPort = Aport;
      } else {
        CloseUdp();
      }
      break;
    case TMode::tmTCPIP:
      if (Enable) {
        _resolved.ok = false;
        FHost = Ahost;
        FPort = Aport;
        ConnetScaleTcp();
      } else {
        CloseTcp();
      }
      break;
    case TMode::tmCOM:
      if (Enable) {
        Comm1.Close();
        SleepMs(kPortSettleMs);
        Comm1.Open(FCommName, BaudRateTable[static_cast<std::size_t>(FBaudRate)]);
        FisActive = true;
      } else {
        FisActive = false;
        Comm1.Close();
        SleepMs(kPortSettleMs);
      }
      break;
  }
}

void TKVScaleComm::CloseOtherTransports() {
  if (isRun.load()) return;
  if (FMode != TMode::tmUdpIp) CloseUdp();
  if (FMode != TMode::tmTCPIP) CloseTcp();
  if (FMode != TMode::tmCOM && Comm1.IsOpen()) {
    FisActive = false;
    Comm1.Close();
  }
}

// ---- reply state ---------------------------------------------------------------------------

void TKVScaleComm::ResetReplyState() {
  Error.store(false);
  Reply = 0;
  Offset = 0;
  ReceiveStatus = -1;
  // Only the bytes of this reply may be read afterwards: an earlier reply left in the buffer
  // would otherwise pass for a new one.
  RecvCommData.fill(0);
  FRecvCommLen = 0;
}

void TKVScaleComm::ProcessRecvData(const uint8_t* bytes, int length) {
  const int n = std::clamp(std::min(length, kMaxReply - Offset), 0, kMaxReply);
  std::memcpy(RecvCommData.data() + Offset, bytes, static_cast<std::size_t>(n));
  Offset += n;
  FRecvCommLen = std::max(FRecvCommLen, Offset);
  if (ReceiveStatus == -1 && (RecvCommData[0] == 0x02 || RecvCommData[0] == 0x55)) {
    Reply = RecvCommData[0];
    ReceiveStatus = 1;
    Offset = 0;
    return;
  }
  ReceiveStatus = 0;
  if (Offset >= 301) {
    ReceiveStatus = 1;
    Offset = 0;
  }
}

// ---- serial --------------------------------------------------------------------------------

void TKVScaleComm::spCommWrite(const uint8_t* Data, std::size_t len) {
  isSendDataEmpty = false;
  _sendBuf.fill(0);
  _sendLen = std::min(len, _sendBuf.size() - 1);
  std::memcpy(_sendBuf.data(), Data, _sendLen);
  _sendPos = 0;
  // Bytes still waiting from an earlier exchange (a late reply, the trailer of a frame that was
  // complete without it) must not be read as the start of the reply to this one.
  Comm1.FlushInput();
}

bool TKVScaleComm::SendSerialPending(Clock::time_point deadline) {
  if (!Comm1.IsOpen()) {
    Error.store(true);  // a closed port answers nothing: fail now rather than wait it out
    return false;
  }
  while (_sendPos < _sendLen) {
    const auto r = WaitFd(Serial(), true, deadline);
    if (r == WaitResult::Aborted) {
      Error.store(true);
      return false;
    }
    if (r == WaitResult::TimeOut) return false;
    const long n = Comm1.Write(_sendBuf.data() + _sendPos, _sendLen - _sendPos);
    if (n == platform::kIoWouldBlock) continue;
    if (n < 0) {
      Error.store(true);
      return false;
    }
    _sendPos += static_cast<std::size_t>(n);
  }
  // The bytes are with the driver; wait until they are on the line, so that the reply time
  // starts after the request has gone (at 9600 bit/s a frame takes about 300 ms).
  while (Comm1.OutputWaiting() > 0) {
    const auto r = WaitFd({}, false, std::min(deadline, Clock::now() + std::chrono::milliseconds(2)));
    if (r == WaitResult::Aborted) {
      Error.store(true);
      return false;
    }
    if (Clock::now() >= deadline) return false;
  }
  isSendDataEmpty = true;
  return true;
}

int TKVScaleComm::WaitReply(int interval) {
  if (isRun.load()) return 0;  // no reply: every caller treats it as a failed attempt
  RunFlag running(isRun);
  ResetReplyState();
  isTimeOut = false;

  // Phase 1: the request goes out (at most five intervals).
  if (!isSendDataEmpty) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(5LL * std::max(interval, 0));
    SendSerialPending(deadline);
  }
  if (AbortRequested()) Error.store(true);
  isTimeOut = false;

  // Phase 2: the reply.
  if (!Error.load()) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(interval);
    if (interval < 0) isTimeOut = true;
    std::array<uint8_t, kMaxReply> chunk{};
    while (!isTimeOut && !Error.load() && ReceiveStatus < 1) {
      const auto r = WaitFd(Serial(), false, deadline);
      if (r == WaitResult::TimeOut) {
        isTimeOut = true;
        break;
      }
      if (r == WaitResult::Aborted) {
        Error.store(true);
        break;
      }
      const long n = Comm1.Read(chunk.data(), chunk.size());
      if (n > 0) {
        FRecvLen = static_cast<int>(n);
        ProcessRecvData(chunk.data(), static_cast<int>(n));
      } else if (n == 0) {
        // The other side of a terminal is gone (closed pseudo-terminal, adapter being
        // unplugged): nothing readable before the deadline, but do not spin on it.
        WaitFd({}, false, std::min(deadline, Clock::now() + std::chrono::milliseconds(20)));
      } else if (n != platform::kIoWouldBlock) {
        Error.store(true);
      }
    }
  }

  if (Error.load()) return kWaitError;
  if (isTimeOut) return kWaitTimeOut;
  if (Reply == 0x55) return kWaitRefused;
  if (Reply == 0x02) return kWaitAck;
  return kWaitData;
}

// ---- UDP -----------------------------------------------------------------------------------

bool TKVScaleComm::ResolveHost(int socktype, sockaddr_storage& addr, socklen_t& len) {
  // Name lookups can take long; an exchange resolves only when the address has changed.
  if (_resolved.ok && _resolved.host == FHost && _resolved.port == FPort &&
      _resolved.socktype == socktype) {
    addr = _resolved.addr;
    len = _resolved.len;
    return true;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = socktype;
  addrinfo* res = nullptr;
  const std::string port = std::to_string(FPort);
  if (getaddrinfo(FHost.c_str(), port.c_str(), &hints, &res) != 0 || !res) return false;
  // Prefer IPv4: scales on a shop network have IPv4 addresses.
  const addrinfo* pick = res;
  for (const addrinfo* p = res; p; p = p->ai_next)
    if (p->ai_family == AF_INET) {
      pick = p;
      break;
    }
  std::memcpy(&addr, pick->ai_addr, pick->ai_addrlen);
  len = pick->ai_addrlen;
  freeaddrinfo(res);
  _resolved = {true, FHost, FPort, socktype, addr, len};
  return true;
}

void TKVScaleComm::CloseUdp() { _udp.Close(); }

int TKVScaleComm::ScaleUdpWrite(const uint8_t* vbuf, int Count) {
  if (isRun.load()) return kWaitError;
  RunFlag running(isRun);
  return ScaleUdpWriteLocked(vbuf, Count);
}

int TKVScaleComm::ScaleUdpWriteLocked(const uint8_t* vbuf, int Count) {
  int result = kWaitError;
  int attempt = 0;
  Error.store(false);
  const std::size_t count = static_cast<std::size_t>(std::clamp(Count, 0, kMaxReply));

  sockaddr_storage scale{};
  socklen_t scaleLen = 0;
  if (!ResolveHost(SOCK_DGRAM, scale, scaleLen)) {
    Error.store(true);
    return kWaitError;
  }
  if (_udp.IsOpen() && _udpFamily != scale.ss_family) CloseUdp();
  if (!_udp.IsOpen()) {
    _udpFamily = scale.ss_family;
    if (!_udp.Open(scale.ss_family, SOCK_DGRAM)) {
      Error.store(true);
      return kWaitError;
    }
  }

  std::array<uint8_t, kMaxReply> in{};
  while (!Error.load()) {
    if (FIsBreak.load()) {
      result = kWaitTimeOut;
      break;
    }
    if (AbortRequested()) {
      Error.store(true);
      break;
    }
    if (FRetryCnt < attempt) {
      SleepMs(10);
      result = kWaitTimeOut;
      break;
    }
    // Late replies to an earlier request are dropped before this one goes out.
    while (_udp.Recv(in.data(), in.size()) >= 0) {
    }
    if (_udp.SendTo(vbuf, count, reinterpret_cast<const sockaddr*>(&scale), scaleLen) < 0) {
      Error.store(true);
      break;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(FRetryInterval);
    bool done = false;
    for (;;) {
      const auto r = WaitFd(On(_udp), false, deadline);
      if (r == WaitResult::Aborted) {
        Error.store(true);
        break;
      }
      if (r == WaitResult::TimeOut) break;
      sockaddr_storage from{};
      socklen_t fromLen = sizeof from;
      const long n = _udp.RecvFrom(in.data(), in.size(), from, fromLen);
      if (n == platform::kIoWouldBlock) continue;
      if (n == platform::kIoRefused) continue;  // an ICMP report; the scale may still answer
      if (n < 0) {
        Error.store(true);
        break;
      }
      // Only the scale answers for the scale; anything else on this port is ignored.
      if (!SameAddress(from, scale)) continue;
      FRecvLen = static_cast<int>(n);
      if (n > 0) {
        ResetReplyState();
        ProcessRecvData(in.data(), static_cast<int>(n));
        result = Reply == 0x55 ? kWaitRefused : Reply == 0x02 ? kWaitAck : kWaitData;
        done = true;
      }
      break;
    }
    if (done) return result;
    if (!Error.load()) ++attempt;
  }
  if (Error.load()) result = kWaitError;
  return result;
}

// ---- TCP -----------------------------------------------------------------------------------

void TKVScaleComm::CloseTcp() {
  _tcp.Close();
  FScaleTcpConnected = false;
}

bool TKVScaleComm::ConnetScaleTcp() {
  FScaleTcpConnected = false;
  for (int attempt = 1; attempt <= kTcpConnectAttempts; ++attempt) {
    CloseTcp();
    if (AbortRequested()) return false;
    sockaddr_storage addr{};
    socklen_t len = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kTcpConnectTimeoutMs);
    if (!ResolveHost(SOCK_STREAM, addr, len)) continue;
    if (!_tcp.Open(addr.ss_family, SOCK_STREAM)) continue;
    _tcp.SetNoDelay();
    const auto r = _tcp.Connect(reinterpret_cast<const sockaddr*>(&addr), len);
    if (r == platform::Socket::Connecting::Failed) {
      CloseTcp();
      continue;
    }
    if (r == platform::Socket::Connecting::InProgress) {
      if (WaitFd(On(_tcp), true, deadline) != WaitResult::Ready || _tcp.TakeError()) {
        CloseTcp();
        continue;
      }
    }
    FScaleTcpConnected = true;
    return true;
  }
  return false;
}

void TKVScaleComm::DrainTcpInput() {
  std::array<uint8_t, 512> junk{};
  for (;;) {
    const long n = _tcp.Recv(junk.data(), junk.size());
    if (n > 0) continue;
    if (n == 0) CloseTcp();  // the scale closed the connection since the last exchange
    return;
  }
}

bool TKVScaleComm::TcpSendAll(const uint8_t* data, std::size_t len, Clock::time_point deadline) {
  std::size_t sent = 0;
  while (sent < len) {
    // A scale that closed the connection fails the send; it never ends the host (no SIGPIPE).
    const long n = _tcp.Send(data + sent, len - sent);
    if (n >= 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n != platform::kIoWouldBlock) return false;
    if (WaitFd(On(_tcp), true, deadline) != WaitResult::Ready) return false;
  }
  return true;
}

int TKVScaleComm::ScaleTcpWrite(const uint8_t* vbuf, int Count) {
  if (isRun.load()) return -1;
  RunFlag running(isRun);
  return ScaleTcpWriteLocked(vbuf, Count);
}

int TKVScaleComm::ScaleTcpWriteLocked(const uint8_t* vbuf, int Count) {
  if (AbortRequested()) {
    Error.store(true);
    return -1;
  }
  if (FScaleTcpConnected) DrainTcpInput();
  if (!FScaleTcpConnected && !ConnetScaleTcp()) return -1;
  const std::size_t count = static_cast<std::size_t>(std::clamp(Count, 0, kMaxReply));
  const auto sendDeadline = [] { return Clock::now() + std::chrono::milliseconds(kTcpReadTimeoutMs); };
  auto failed = [this] {
    CloseTcp();
    return -1;
  };
  if (!TcpSendAll(vbuf, count, sendDeadline())) return AbortRequested() ? -1 : failed();

  std::array<uint8_t, kMaxReply> in{};
  long got = 0;
  for (int pass = 1;; ++pass) {
    const int passWaitMs = _tcpLongWaitMs > 0 ? _tcpLongWaitMs : kTcpReplyWaitMs;
    const auto r = WaitFd(On(_tcp), false, Clock::now() + std::chrono::milliseconds(passWaitMs));
    if (r == WaitResult::Aborted) {
      Error.store(true);
      return -1;
    }
    if (r == WaitResult::TimeOut) {
      if (pass == 1) {
        if (!TcpSendAll(vbuf, count, sendDeadline())) return AbortRequested() ? -1 : failed();
        continue;
      }
      return -1;
    }
    got = _tcp.Recv(in.data(), in.size());
    if (got > 0) break;
    if (got == 0) return failed();  // closed by the scale
    if (got != platform::kIoWouldBlock) return failed();
    --pass;  // a wake-up without data does not count as a silence
  }

  std::size_t total = static_cast<std::size_t>(got);
  // An acknowledgement or refusal is one byte; anything after it in the same read belongs to
  // nothing we asked (a second answer to a re-sent request) and is dropped.
  const bool oneByteAnswer = in[0] == 0x02 || in[0] == 0x55;
  if (oneByteAnswer) {
    total = 1;
  } else {
    // A stream: the reply packet may come in several pieces; read it whole.
    const std::size_t expected = std::max<std::size_t>(count, 1);
    const auto deadline = sendDeadline();
    while (total < expected) {
      const auto r = WaitFd(On(_tcp), false, deadline);
      if (r == WaitResult::Aborted) {
        Error.store(true);
        return -1;
      }
      if (r == WaitResult::TimeOut) return -1;
      const long n = _tcp.Recv(in.data() + total, expected - total);
      if (n > 0) {
        total += static_cast<std::size_t>(n);
      } else if (n == 0) {
        return failed();
      } else if (n != platform::kIoWouldBlock) {
        return failed();
      }
    }
  }
  FRecvLen = static_cast<int>(total);
  ResetReplyState();
  ProcessRecvData(in.data(), static_cast<int>(total));
  if (oneByteAnswer && Reply == 0x55) return -1;  // a refusal, as on the other transports
  return Reply == 0x02 ? 1 : 2;
}

}  // namespace kvs
