/*
 * Runs a fake scale on a background thread that serves a random loopback UDP address, a TCP
 * listener and/or a pseudo-terminal. It cuts incoming bytes into request packets, records every
 * request and sends back what the responder, or the default connect handling, answers. The free
 * functions build and check the formats: 16-bit additive checksums, the 302-byte serial frame with
 * bit-packing for short packets, and the connect reply with its MD5 proof. The constructor opens
 * every descriptor before starting the thread. run polls them with a stop pipe that the destructor
 * writes before joining and closing.
 */
#include "scale_simulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>

namespace kvsim {

// ---- packet tables -----------------------------------------------------------------------------

namespace {

// A 265-byte packet sums bytes 0..262 into 263..264, and a 262-byte one sums 0..259 into 260..261.
// Every other length is treated as 261 bytes and sums 0..258 into 259..260.
std::pair<std::size_t, std::size_t> sumRange(std::size_t len) {
  // (last byte summed, where the sum goes)
  if (len == 265) return {262, 263};
  if (len == 262) return {259, 260};
  return {258, 259};
}

unsigned sum16(const Bytes& p, std::size_t last) {
  unsigned s = 0;
  // A plain byte sum cut to 16 bits; the size bound makes a short packet sum only the bytes it
  // has.
  for (std::size_t i = 0; i <= last && i < p.size(); ++i) s += p[i];
  return s & 0xFFFFu;
}

int baudOf(speed_t s) {
  switch (s) {
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    // Speeds outside this list read as 0.
    default: return 0;
  }
}

}  // namespace

Bytes withChecksum(Bytes packet) {
  const auto [last, at] = sumRange(packet.size());
  // A short packet is zero-extended so the sum slots exist. The low byte goes first, so a 261-byte
  // packet holding only 0x0E, 0x01 gets 0x0F, 0x00 at bytes 259..260.
  if (packet.size() < at + 2) packet.resize(at + 2, 0);
  const unsigned s = sum16(packet, last);
  packet[at] = static_cast<uint8_t>(s % 256);
  packet[at + 1] = static_cast<uint8_t>(s / 256);
  return packet;
}

bool checksumOk(const Bytes& packet) {
  const auto [last, at] = sumRange(packet.size());
  // A packet too short for its checksum slots counts as bad instead of being read past its end.
  if (packet.size() < at + 2) return false;
  const unsigned s = sum16(packet, last);
  return packet[at] == s % 256 && packet[at + 1] == s / 256;
}

Bytes makePacket(std::size_t length, const Bytes& head, const Bytes& data, std::size_t dataAt) {
  Bytes p(length, 0);
  // head goes at 0 and data at dataAt, both clipped to length; any gaps stay zero before the
  // checksum is added.
  for (std::size_t i = 0; i < head.size() && i < length; ++i) p[i] = head[i];
  for (std::size_t i = 0; i < data.size() && dataAt + i < length; ++i) p[dataAt + i] = data[i];
  return withChecksum(std::move(p));
}

Bytes serialFrame(const Bytes& packet) {
  Bytes f(302, 0);
  f[0] = 0x03;
  // A 265-byte packet is copied unpacked into frame bytes 1..263, its checksum moves to 298..299
  // and 0x04 goes at 300. Bytes 264..297 stay zero, and their clear top bits let unpackFrame tell
  // this layout from the packed one.
  if (packet.size() == 265) {
    for (std::size_t i = 0; i < 263; ++i) f[1 + i] = packet[i];
    f[298] = packet[263];
    f[299] = packet[264];
    f[300] = 0x04;
    f[301] = 0xFF;
    return f;
  }
  // Bit-packed: seven bytes without their top bit, then one byte collecting those top bits.
  std::size_t out = 1;
  // 37 groups of 7 cover packet bytes 0..258 in frame bytes 1..296. Each byte written here has bit
  // 7 set, and bit k of a group's last byte carries the top bit of its k-th byte.
  for (std::size_t group = 0; group < 37; ++group) {
    uint8_t tops = 0;
    for (std::size_t k = 0; k < 7; ++k) {
      const uint8_t b = packet[group * 7 + k];
      f[out++] = static_cast<uint8_t>(0x80 | (b & 0x7F));
      tops = static_cast<uint8_t>(tops | ((b >> 7) << k));
    }
    f[out++] = static_cast<uint8_t>(0x80 | tops);
  }
  // out == 297
  const bool long262 = packet.size() == 262;
  const std::size_t sumLo = long262 ? 260 : 259;
  uint8_t tops = 0;
  // A 262-byte packet has one more data byte (259). That byte takes frame byte 297, its top bit
  // goes in bit 2 of the tops byte, and the checksum moves to 298..299.
  if (long262) {
    f[297] = static_cast<uint8_t>(0x80 | (packet[259] & 0x7F));
    tops = static_cast<uint8_t>((packet[259] >> 7) << 2);
  }
  const std::size_t at = long262 ? 298 : 297;
  f[at] = static_cast<uint8_t>(0x80 | (packet[sumLo] & 0x7F));
  f[at + 1] = static_cast<uint8_t>(0x80 | (packet[sumLo + 1] & 0x7F));
  tops = static_cast<uint8_t>(tops | (packet[sumLo] >> 7) | ((packet[sumLo + 1] >> 7) << 1));
  // The tops byte has bit 7 set, so in the 262 layout frame byte 300 can never equal 0x04;
  // unpackFrame relies on this to tell 261 from 262.
  f[at + 2] = static_cast<uint8_t>(0x80 | tops);
  if (!long262) f[300] = 0x04;
  f[301] = 0xFF;
  return f;
}

Bytes unpackFrame(const Bytes& frame, int& frameProtocol, bool& ok) {
  bool packed = true;
  // Only a packed frame has bit 7 set in every byte 1..299.
  for (std::size_t i = 1; i <= 299; ++i)
    if (!(frame[i] & 0x80)) packed = false;
  if (!packed) {
    frameProtocol = 2;
    Bytes p(265, 0);
    for (std::size_t i = 0; i < 263; ++i) p[i] = frame[1 + i];
    p[263] = frame[298];
    p[264] = frame[299];
    // ok needs the start, 0x04 and 0xFF markers and a good checksum; the packet is returned even
    // when ok is false.
    ok = frame[0] == 0x03 && frame[300] == 0x04 && frame[301] == 0xFF && checksumOk(p);
    return p;
  }
  frameProtocol = 1;
  const bool long262 = frame[300] != 0x04;
  Bytes p(long262 ? 262 : 261, 0);
  std::size_t in = 1;
  for (std::size_t group = 0; group < 37; ++group) {
    const uint8_t tops = frame[in + 7];
    for (std::size_t k = 0; k < 7; ++k)
      p[group * 7 + k] = static_cast<uint8_t>((frame[in + k] & 0x7F) | (((tops >> k) & 1) << 7));
    in += 8;
  }
  const uint8_t tops = long262 ? frame[300] : frame[299];
  if (long262) p[259] = static_cast<uint8_t>((frame[297] & 0x7F) | (((tops >> 2) & 1) << 7));
  const std::size_t at = long262 ? 298 : 297;
  const std::size_t sumLo = long262 ? 260 : 259;
  p[sumLo] = static_cast<uint8_t>((frame[at] & 0x7F) | ((tops & 1) << 7));
  p[sumLo + 1] = static_cast<uint8_t>((frame[at + 1] & 0x7F) | (((tops >> 1) & 1) << 7));
  // The 0x04 marker is not checked, since its absence is what marks the 262 layout.
  ok = frame[0] == 0x03 && frame[301] == 0xFF && checksumOk(p);
  return p;
}

std::string md5Upper(const std::string& text) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  // EVP_Digest writes the 16-byte MD5 digest into d and its length into n. Each byte then becomes
  // two upper-case hex digits, 32 characters in all.
  EVP_Digest(text.data(), text.size(), d, &n, EVP_md5(), nullptr);
  std::string out;
  char buf[3];
  for (unsigned i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%02X", d[i]);
    out += buf;
  }
  return out;
}

std::string connectTimeText(const Request& r) {
  std::string t;
  // Request bytes 7..11 hold two BCD digits each, high nibble first, giving ten characters; for
  // example, 0x24 yields "24".
  for (std::size_t i = 7; i <= 11; ++i) {
    t += static_cast<char>('0' + (r.byte(i) >> 4));
    t += static_cast<char>('0' + (r.byte(i) & 0x0F));
  }
  return t;
}

Bytes connectReply(const Request& request, int protocol, const std::string& answerKey) {
  Bytes p(261, 0);
  p[0] = 0x0E;
  p[1] = 0x01;
  if (protocol == 2) {
    // The 12-character tag is written at bytes 3..14 only in a protocol-2 reply; protocol 1 leaves
    // those bytes zero.
    const char* tag = "KALVOR_PV2.0";
    for (std::size_t i = 0; i < 12; ++i) p[3 + i] = static_cast<uint8_t>(tag[i]);
  }
  if (!answerKey.empty()) {
    // The proof is the MD5 of the request's time text followed by the key, written as 32 hex
    // characters at bytes 32..63. With no key, those bytes stay zero.
    const std::string d = md5Upper(connectTimeText(request) + answerKey);
    for (std::size_t i = 0; i < 32; ++i) p[32 + i] = static_cast<uint8_t>(d[i]);
  }
  return withChecksum(std::move(p));
}

// ---- the simulator -----------------------------------------------------------------------------

namespace {

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

bool bindTo(int fd, const std::string& host, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, host.c_str(), &a.sin_addr);
  return ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

void writeAll(int fd, const uint8_t* data, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. On the pty master, send fails with
    // ENOTSOCK, and plain write is used instead.
    const ssize_t w = ::send(fd, data + done, n - done, MSG_NOSIGNAL);
    if (w > 0) {
      done += static_cast<std::size_t>(w);
    } else if (w < 0 && errno == ENOTSOCK) {
      const ssize_t v = ::write(fd, data + done, n - done);
      if (v > 0) {
        done += static_cast<std::size_t>(v);
        continue;
      }
      // A full buffer or an interrupt waits up to 50 ms for room and retries. Any other error, or
      // a zero-length write, stops silently with the rest unsent.
      if (v < 0 && (errno == EAGAIN || errno == EINTR)) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 50);
        continue;
      }
      return;
    } else if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 50);
    } else {
      return;
    }
  }
}

}  // namespace

ScaleSimulator::ScaleSimulator(Options options) : _options(std::move(options)) {
  _onlyAtBaud = _options.onlyAtBaud;
  if (pipe2(_stopPipe, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("pipe");

  if (_options.udp || _options.tcp) {
    std::random_device rd;
    std::mt19937 gen(rd());
    std::uniform_int_distribution<int> octet(1, 254);
    // Tries up to 200 random 127.x.y.z addresses, each octet 1..254, until one accepts every
    // requested socket on the same port, so parallel tests avoid a shared fixed address.
    for (int tries = 0; tries < 200 && _host.empty(); ++tries) {
      const std::string h = "127." + std::to_string(octet(gen)) + "." +
                            std::to_string(octet(gen)) + "." + std::to_string(octet(gen));
      int u = -1, t = -1;
      bool ok = true;
      if (_options.udp) {
        u = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ok = ok && bindTo(u, h, _options.port);
      }
      if (ok && _options.tcp) {
        t = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(t, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        ok = bindTo(t, h, _options.port) && ::listen(t, 4) == 0;
      }
      // On failure, both sockets of this try are closed and another address is tried.
      if (!ok) {
        if (u >= 0) ::close(u);
        if (t >= 0) ::close(t);
        continue;
      }
      _host = h;
      _udpFd = u;
      _listenFd = t;
    }
    if (_host.empty()) throw std::runtime_error("no free loopback address for the simulator");
    if (_udpFd >= 0) setNonBlocking(_udpFd);
    if (_listenFd >= 0) setNonBlocking(_listenFd);
    // The stranger socket sits on a different loopback address with a system-chosen port, so a
    // datagram it sends comes from a source the library never contacted.
    _strangerFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    bindTo(_strangerFd, _host == "127.0.0.1" ? "127.0.0.2" : "127.0.0.1", 0);
  }

  if (_options.serial) {
    termios raw{};
    // Raw mode at 9600 baud, so the binary frames pass with no line editing or translation.
    cfmakeraw(&raw);
    cfsetispeed(&raw, B9600);
    cfsetospeed(&raw, B9600);
    char name[128] = {};
    if (openpty(&_masterFd, &_slaveFd, name, &raw, nullptr) != 0)
      throw std::runtime_error("openpty failed");
    // The slave's device name is the serial port that tests hand to the library.
    _serialPath = name;
    setNonBlocking(_masterFd);
    fcntl(_masterFd, F_SETFD, FD_CLOEXEC);
    fcntl(_slaveFd, F_SETFD, FD_CLOEXEC);
  }
  // Started last, so run sees every descriptor opened above.
  _thread = std::thread([this] { run(); });
}

ScaleSimulator::~ScaleSimulator() {
  const char b = 1;
  // The byte on the stop pipe wakes poll in run, which then returns. Joining before closing keeps
  // the thread away from closed descriptors.
  [[maybe_unused]] auto r = ::write(_stopPipe[1], &b, 1);
  if (_thread.joinable()) _thread.join();
  for (auto& c : _tcpClients)
    if (c.fd >= 0) ::close(c.fd);
  for (int fd : {_udpFd, _listenFd, _strangerFd, _masterFd, _slaveFd, _stopPipe[0], _stopPipe[1]})
    if (fd >= 0) ::close(fd);
}

void ScaleSimulator::setResponder(Responder r) {
  std::lock_guard lock(_mutex);
  _responder = std::move(r);
}

// A request heard at another baud is recorded with heard false and gets no reply; 0 hears every
// baud.
void ScaleSimulator::setOnlyAtBaud(int baud) { _onlyAtBaud = baud; }

Response ScaleSimulator::defaultResponse(const Request& r) const {
  if (r.isConnect()) {
    if (!_options.sendKey.empty()) {
      // The host proves its key first; a wrong digest gets no proof back.
      std::string got(r.packet.begin() + 32, r.packet.begin() + 64);
      // The digest in request bytes 32..63 must equal the MD5 of the time text and sendKey. A
      // mismatch still gets a connect reply, but without the answer proof.
      if (got != md5Upper(connectTimeText(r) + _options.sendKey))
        return Response::packet(connectReply(r, _options.protocol));
    }
    return Response::packet(connectReply(r, _options.protocol, _options.answerKey));
  }
  return Response::ack();
}

std::vector<Request> ScaleSimulator::requests() const {
  std::lock_guard lock(_mutex);
  return _requests;
}

std::size_t ScaleSimulator::requestCount() const {
  std::lock_guard lock(_mutex);
  return _requests.size();
}

bool ScaleSimulator::waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(_mutex);
  // Returns false if fewer than n requests are recorded when the timeout runs out; onRequest
  // notifies after recording each request.
  return _cv.wait_for(lock, timeout, [&] { return _requests.size() >= n; });
}

void ScaleSimulator::clearRequests() {
  std::lock_guard lock(_mutex);
  _requests.clear();
}

int ScaleSimulator::serialBaud() const {
  termios t{};
  // Reads the slave side's current output speed, so a speed the library sets on the port shows up
  // here; a failed read gives 0.
  if (_slaveFd < 0 || tcgetattr(_slaveFd, &t) != 0) return 0;
  return baudOf(cfgetospeed(&t));
}

bool ScaleSimulator::tcpClientConnected() const { return _tcpClientCount.load() > 0; }

void ScaleSimulator::onRequest(Request req, int replyFd, const void* udpPeer, unsigned udpPeerLen) {
  req.at = Clock::now();
  Responder responder;
  {
    std::lock_guard lock(_mutex);
    // Copied under the lock and called without it, so a responder may call requests() or
    // setResponder without deadlocking.
    responder = _responder;
  }
  Response resp;
  // A scale takes no packet whose checksum is wrong: it refuses it before any script sees it,
  // so a wrong checksum from the library can never pass as a good request.
  if (req.heard) {
    if (!req.checksumOk)
      resp = Response::refuse();
    else
      resp = responder ? responder(req) : defaultResponse(req);
  }
  {
    std::lock_guard lock(_mutex);
    // Recorded before the reply goes out, so a test waiting in waitForRequests sees the request
    // even when the reply is silent or delayed.
    _requests.push_back(req);
  }
  _cv.notify_all();
  // A request not heard at this baud is recorded but gets no reply.
  if (!req.heard) return;
  sendReply(req, resp, replyFd, udpPeer, udpPeerLen);
}

void ScaleSimulator::sendReply(const Request& req, const Response& resp, int replyFd,
                               const void* udpPeer, unsigned udpPeerLen) {
  // The delay runs on the simulator thread, so no other request is read while it lasts.
  if (resp.delay.count() > 0) std::this_thread::sleep_for(resp.delay);
  Bytes out;
  switch (resp.kind) {
    case Response::Kind::Silent: return;
    case Response::Kind::Close:
      // Close acts only on TCP: the client on replyFd is closed and uncounted, and run drops it
      // after the pass. For UDP or serial, Close simply sends nothing.
      if (req.via == Via::Tcp) {
        for (auto& c : _tcpClients)
          if (c.fd == replyFd) {
            ::close(c.fd);
            c.fd = -1;
            --_tcpClientCount;
          }
      }
      return;
    // Ack is the single byte 0x02, and refuse is 0x55.
    case Response::Kind::Ack: out = {0x02}; break;
    case Response::Kind::Refuse: out = {0x55}; break;
    case Response::Kind::Raw: out = resp.bytes; break;
    case Response::Kind::Packet:
    case Response::Kind::BadChecksum: {
      // The checksum is always recomputed; BadChecksum then XORs its low byte with 0x5A, so it
      // cannot match.
      Bytes p = withChecksum(resp.bytes);
      if (resp.kind == Response::Kind::BadChecksum) {
        const auto at = sumRange(p.size()).second;
        p[at] = static_cast<uint8_t>(p[at] ^ 0x5A);
      }
      // Serial replies go out as 302-byte frames, while UDP and TCP get the bare packet.
      out = req.via == Via::Serial ? serialFrame(p) : p;
      break;
    }
  }
  if (req.via == Via::Udp) {
    // An optional stranger datagram goes first, from the other address. splitAt has no effect on
    // UDP.
    if (resp.strangerFirst && _strangerFd >= 0)
      ::sendto(_strangerFd, resp.strangerFirst->data(), resp.strangerFirst->size(), 0,
               static_cast<const sockaddr*>(udpPeer), udpPeerLen);
    ::sendto(_udpFd, out.data(), out.size(), 0, static_cast<const sockaddr*>(udpPeer), udpPeerLen);
  } else if (resp.splitAt > 0 && resp.splitAt < out.size()) {
    // Splitting with a 30 ms gap makes the reply arrive over two reads on the stream.
    writeAll(replyFd, out.data(), resp.splitAt);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    writeAll(replyFd, out.data() + resp.splitAt, out.size() - resp.splitAt);
  } else {
    writeAll(replyFd, out.data(), out.size());
  }
}

void ScaleSimulator::serialBytes(const uint8_t* data, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    // Bytes before a 0x03 start are dropped. Once a frame has begun, every byte, 0x03 included,
    // counts toward its 302.
    if (_serialPending.empty() && data[i] != 0x03) continue;  // noise before a frame
    _serialPending.push_back(data[i]);
    if (_serialPending.size() == 302) {
      Request req;
      req.via = Via::Serial;
      req.frame = _serialPending;
      bool ok = false;
      req.packet = unpackFrame(_serialPending, req.frameProtocol, ok);
      req.checksumOk = ok;
      req.baud = serialBaud();
      const int only = _onlyAtBaud.load();
      // heard is false only when a baud filter is set and the port's current speed differs from
      // it.
      req.heard = only == 0 || only == req.baud;
      _serialPending.clear();
      onRequest(std::move(req), _masterFd, nullptr, 0);
    }
  }
}

void ScaleSimulator::tcpBytes(std::size_t client) {
  auto& c = _tcpClients[client];
  for (;;) {
    if (c.pending.empty()) return;
    const uint8_t first = c.pending[0];
    // Protocol-2 packets are 265 bytes, the custom-font block (head 5F) 262, the rest 261.
    const std::size_t want = (first == 0xD0 || first == 0xD2 || first == 0xD4) ? 265
                             : first == 0x5F                                   ? 262
                                                                               : 261;
    // An incomplete packet waits for more bytes, or for run's 50 ms quiet rule.
    if (c.pending.size() < want) return;
    Request req;
    req.via = Via::Tcp;
    req.packet.assign(c.pending.begin(), c.pending.begin() + static_cast<long>(want));
    // Several packets arriving in one read are handled one after another by this loop.
    c.pending.erase(c.pending.begin(), c.pending.begin() + static_cast<long>(want));
    req.checksumOk = checksumOk(req.packet);
    const int fd = c.fd;
    onRequest(std::move(req), fd, nullptr, 0);
    // Stops if the reply closed this client.
    if (_tcpClients[client].fd < 0) return;
  }
}

void ScaleSimulator::run() {
  std::vector<pollfd> fds;
  uint8_t buf[2048];
  for (;;) {
    fds.clear();
    fds.push_back({_stopPipe[0], POLLIN, 0});
    if (_udpFd >= 0) fds.push_back({_udpFd, POLLIN, 0});
    if (_listenFd >= 0) fds.push_back({_listenFd, POLLIN, 0});
    if (_masterFd >= 0) fds.push_back({_masterFd, POLLIN, 0});
    const std::size_t clientsAt = fds.size();
    for (auto& c : _tcpClients) fds.push_back({c.fd, POLLIN, 0});
    // Packets of a length the heads do not tell (raw ones) are taken whole after a short pause.
    int timeout = 200;
    // A client holding a partial packet shortens the poll to 20 ms, so the 50 ms quiet rule fires
    // soon after.
    for (auto& c : _tcpClients)
      if (!c.pending.empty()) timeout = 20;
    const int r = ::poll(fds.data(), fds.size(), timeout);
    if (r < 0 && errno != EINTR) return;
    // Any event on the stop pipe ends the thread.
    if (fds[0].revents) return;
    const auto now = Clock::now();
    // Entries 1 up to clientsAt are the UDP, listener and pty descriptors; the client descriptors
    // follow them.
    for (std::size_t i = 1; i < clientsAt; ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      if (fds[i].fd == _udpFd) {
        sockaddr_storage peer{};
        socklen_t len = sizeof peer;
        const ssize_t n = ::recvfrom(_udpFd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&peer), &len);
        if (n <= 0) continue;
        Request req;
        req.via = Via::Udp;
        req.packet.assign(buf, buf + n);
        req.checksumOk = checksumOk(req.packet);
        onRequest(std::move(req), _udpFd, &peer, len);
      } else if (fds[i].fd == _listenFd) {
        const int fd = ::accept4(_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
          int one = 1;
          setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
          // A client accepted in this pass has no pollfd yet; the idx bound below skips it until
          // the next pass.
          _tcpClients.push_back({fd, {}, now});
          ++_tcpClientCount;
        }
      } else if (fds[i].fd == _masterFd) {
        const ssize_t n = ::read(_masterFd, buf, sizeof buf);
        if (n > 0) serialBytes(buf, static_cast<std::size_t>(n));
      }
    }
    for (std::size_t k = 0; k < _tcpClients.size(); ++k) {
      auto& c = _tcpClients[k];
      const std::size_t idx = clientsAt + k;
      // Hang-up and error also lead to recv, and a zero or negative result closes the client.
      if (c.fd >= 0 && idx < fds.size() && (fds[idx].revents & (POLLIN | POLLHUP | POLLERR))) {
        const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n <= 0) {
          ::close(c.fd);
          c.fd = -1;
          --_tcpClientCount;
          continue;
        }
        c.pending.insert(c.pending.end(), buf, buf + n);
        c.lastByte = now;
        tcpBytes(k);
      } else if (c.fd >= 0 && !c.pending.empty() && now - c.lastByte > std::chrono::milliseconds(50)) {
        Request req;
        req.via = Via::Tcp;
        req.packet = std::move(c.pending);
        c.pending.clear();
        req.checksumOk = checksumOk(req.packet);
        onRequest(std::move(req), c.fd, nullptr, 0);
      }
    }
    // Closed clients are removed only here, after the pass, so client indexes match fds while it
    // is in use.
    std::erase_if(_tcpClients, [](const TcpClient& c) { return c.fd < 0; });
  }
}

}  // namespace kvsim
