#include "uKvUdpServer.h"

#include <charconv>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

namespace kvs {

// ---- datagrams ---------------------------------------------------------------------------------

namespace {

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

// A sign-less '+' is allowed as people and firmware write it; from_chars takes only '-'.
std::string_view DropPlus(std::string_view s) {
  if (s.size() > 1 && s.front() == '+' && s[1] != '-') s.remove_prefix(1);
  return s;
}

bool ReadInteger(std::string_view s, int32_t& out) {
  s = DropPlus(TrimBlanks(s));
  if (s.empty()) return false;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

bool ReadWeightText(std::string_view s, double& out) {
  s = DropPlus(TrimBlanks(s));
  if (s.empty()) return false;
  double v = 0;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

std::optional<WeightDatagram> ParseWeightDatagram(std::string_view bytes) {
  const std::string_view text = TrimBlanks(bytes);
  WeightDatagram d;
  const auto marker = text.find("KVW:");
  if (marker != std::string_view::npos) {
    const auto from = marker + 4;
    const auto unit = text.find("kg", from);
    if (unit == std::string_view::npos) return std::nullopt;  // no weight text: not a number
    if (!ReadWeightText(text.substr(from, unit - from), d.weight)) return std::nullopt;
  }
  const auto code = text.find("L:");
  if (code == std::string_view::npos) return std::nullopt;
  if (!ReadInteger(text.substr(code + 2, 6), d.lfcode)) return std::nullopt;
  return d;
}

// ---- senders -----------------------------------------------------------------------------------

bool FromLocalNetwork(uint32_t sender, const std::vector<LocalNetwork>& networks) {
  for (const auto& n : networks)
    if ((sender & n.mask) == (n.address & n.mask)) return true;
  return false;
}

// ---- the listener ------------------------------------------------------------------------------

TKvUdpServer::TKvUdpServer(TWeightCallBackProc wevcallback, uint16_t port)
    : _port(port), Fwevcallback(wevcallback) {
  if (!_socket.Open(AF_INET, SOCK_DGRAM)) return;
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(port);
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  // No SO_REUSEADDR: a port that another program holds must be refused, not shared.
  if (!_socket.Bind(reinterpret_cast<const sockaddr*>(&any), sizeof any)) {
    _socket.Close();
    return;
  }
  _networks = LocalNetworks();
  _networksRead = std::chrono::steady_clock::now();
  _thread = std::thread([this] { Run(); });
}

bool TKvUdpServer::SenderAccepted(uint32_t sender) {
  if (FromLocalNetwork(sender, _networks)) return true;
  // An address seen for the first time may belong to a network that came up since (a cable
  // plugged in, a new lease): the list is read again, at most once a second.
  const auto now = std::chrono::steady_clock::now();
  if (now - _networksRead < std::chrono::seconds(1)) return false;
  _networks = LocalNetworks();
  _networksRead = now;
  return FromLocalNetwork(sender, _networks);
}

TKvUdpServer::~TKvUdpServer() {
  _stop.store(true);
  _wake.Signal();
  if (_thread.joinable()) {
    // The registry never frees a listener on its own thread; should a host unload the library
    // from inside its weight callback, the thread is let go rather than waited for by itself.
    if (OnListenerThread())
      _thread.detach();
    else
      _thread.join();
  }
  _socket.Close();
}

bool TKvUdpServer::OnListenerThread() const {
  return _thread.joinable() && _thread.get_id() == std::this_thread::get_id();
}

void TKvUdpServer::StopFromCallback() {
  _stop.store(true);
  _socket.Close();  // on the listener thread: nothing else uses the socket now
}

void TKvUdpServer::Run() {
  std::vector<uint8_t> buf(64 * 1024);
  while (!_stop.load()) {
    const auto r = platform::WaitReady(_wake, {_socket.Native(), nullptr}, false, 60000);
    if (r == platform::Waited::Failed) break;
    if (_stop.load()) break;
    if (r == platform::Waited::Woken) _wake.Clear();
    if (r != platform::Waited::Ready) continue;
    // A pending socket error (an ICMP report) is read and dropped, so that the wait sleeps again.
    _socket.TakeError();
    // Everything that has arrived, one datagram at a time, before sleeping again.
    while (!_stop.load()) {
      sockaddr_storage from{};
      socklen_t fromLen = sizeof from;
      const long n = _socket.RecvFrom(buf.data(), buf.size(), from, fromLen);
      if (n < 0) break;
      const auto* v4 = reinterpret_cast<const sockaddr_in*>(&from);
      if (from.ss_family != AF_INET || !SenderAccepted(ntohl(v4->sin_addr.s_addr))) continue;
      IdUDPServerUDPRead(buf.data(), static_cast<std::size_t>(n));
    }
  }
  _ended.store(true);
}

void TKvUdpServer::IdUDPServerUDPRead(const uint8_t* data, std::size_t n) {
  const auto d = ParseWeightDatagram(std::string_view(reinterpret_cast<const char*>(data), n));
  if (!d || !Fwevcallback) return;
  Fwevcallback(d->weight, d->lfcode);
}

// ---- the library's one listener ----------------------------------------------------------------

namespace {

struct Listeners {
  std::mutex m;
  std::unique_ptr<TKvUdpServer> current;
  // Listeners stopped from inside their own callback: their thread ends by itself; they are
  // waited for and freed by the next start or stop made on another thread (or at unload).
  std::vector<std::unique_ptr<TKvUdpServer>> retired;
  std::atomic<uint16_t> port{kWeightPort};

  ~Listeners() {
    std::unique_ptr<TKvUdpServer> last;
    std::vector<std::unique_ptr<TKvUdpServer>> old;
    {
      std::lock_guard lock(m);
      last = std::move(current);
      old = std::move(retired);
    }
    if (last) old.push_back(std::move(last));
    for (auto& l : old)
      if (l->OnListenerThread()) (void)l.release();  // cannot wait for itself; left to the exit
  }
};

Listeners g;

// A listener taken out of the library's reference: waited for and freed here, or, when this is
// its own thread (the host stops it from inside the callback), told to end after the callback.
void Dispose(std::unique_ptr<TKvUdpServer> l) {
  if (!l) return;
  if (l->OnListenerThread()) {
    l->StopFromCallback();
    std::lock_guard lock(g.m);
    g.retired.push_back(std::move(l));
    return;
  }
  l.reset();
}

void ReapRetired() {
  std::vector<std::unique_ptr<TKvUdpServer>> done;
  {
    std::lock_guard lock(g.m);
    for (auto it = g.retired.begin(); it != g.retired.end();) {
      if ((*it)->OnListenerThread()) {
        ++it;
      } else {
        done.push_back(std::move(*it));
        it = g.retired.erase(it);
      }
    }
  }
  // Freed outside the lock: each waits for the end of its callback.
}

}  // namespace

bool StartWeightListener(TWeightCallBackProc callback) {
  StopWeightListener();
  auto fresh = std::make_unique<TKvUdpServer>(callback, g.port.load());
  if (!fresh->Active()) return false;
  std::unique_ptr<TKvUdpServer> raced;
  {
    std::lock_guard lock(g.m);
    raced = std::exchange(g.current, std::move(fresh));
  }
  Dispose(std::move(raced));  // a start made on another thread meanwhile
  return true;
}

void StopWeightListener() {
  std::unique_ptr<TKvUdpServer> taken;
  {
    std::lock_guard lock(g.m);
    taken = std::move(g.current);
  }
  Dispose(std::move(taken));
  ReapRetired();
}

void SetWeightListenerPort(uint16_t port) { g.port.store(port); }
uint16_t WeightListenerPort() { return g.port.load(); }

}  // namespace kvs
