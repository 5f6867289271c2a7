// A label scale for tests and benchmarks. It listens on UDP and TCP (port 5001 of a loopback
// address of its own, so that parallel tests never meet) and on a pseudo-terminal, decodes the
// requests and answers them as a script says. Its packet and frame code is its own, written from
// the packet tables, never the library's encoder: a wrong layout in the library fails a test.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kvsim {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

enum class Via { Udp, Tcp, Serial };

// One request as the scale received it.
struct Request {
  Via via = Via::Udp;
  Bytes packet;        // the packet (unpacked from its frame on the serial line)
  Bytes frame;         // serial: the 302 frame bytes as received
  int frameProtocol = 0;   // serial: 1 (bit-packed frame) or 2 (plain frame)
  bool checksumOk = true;  // the packet's own checksum (and the frame's)
  int baud = 0;            // serial: line speed when the frame arrived
  bool heard = true;       // serial: false when the line speed did not match the scale's
  Clock::time_point at{};
  uint8_t byte(std::size_t i) const { return i < packet.size() ? packet[i] : 0; }
  bool isConnect() const { return byte(0) == 0x0E && byte(1) == 0x01; }
  bool isDisconnect() const { return byte(0) == 0x0E && byte(1) == 0x02; }
};

// What the scale does with one request.
struct Response {
  enum class Kind { Ack, Refuse, Packet, BadChecksum, Silent, Raw, Close };
  Kind kind = Kind::Ack;
  Bytes bytes;  // Packet / BadChecksum: the whole packet, checksum set by the simulator; Raw: as is
  std::chrono::milliseconds delay{0};
  std::optional<Bytes> strangerFirst;  // UDP: these bytes come first from another address
  std::size_t splitAt = 0;  // TCP and serial: send the first n bytes, pause, then the rest

  static Response ack() { return {}; }
  static Response refuse() { return {Kind::Refuse, {}, {}, {}, 0}; }
  static Response silent() { return {Kind::Silent, {}, {}, {}, 0}; }
  static Response close() { return {Kind::Close, {}, {}, {}, 0}; }
  static Response packet(Bytes p) { return {Kind::Packet, std::move(p), {}, {}, 0}; }
  static Response badChecksum(Bytes p) { return {Kind::BadChecksum, std::move(p), {}, {}, 0}; }
  static Response raw(Bytes b) { return {Kind::Raw, std::move(b), {}, {}, 0}; }
  Response&& after(std::chrono::milliseconds d) && {
    delay = d;
    return std::move(*this);
  }
};

using Responder = std::function<Response(const Request&)>;

struct Options {
  bool udp = true;
  bool tcp = true;
  bool serial = true;
  uint16_t port = 5001;  // the port that kvscaleConnect always uses
  int protocol = 1;      // the default connect reply carries the protocol-2 tag when 2
  int onlyAtBaud = 0;    // serial: frames sent at another speed are not heard (0: any)
  std::string sendKey;   // authenticated handshake: the host's key (checked in the request)
  std::string answerKey; // ... and the scale's key (its digest goes into the reply)
};

class ScaleSimulator {
 public:
  explicit ScaleSimulator(Options options = {});
  ~ScaleSimulator();
  ScaleSimulator(const ScaleSimulator&) = delete;
  ScaleSimulator& operator=(const ScaleSimulator&) = delete;

  const std::string& host() const { return _host; }
  uint16_t port() const { return _options.port; }
  const std::string& serialPath() const { return _serialPath; }

  // The script: called for every heard request; the default answers a connect with the
  // connect reply of Options and every other request with an acknowledgement.
  void setResponder(Responder r);
  Response defaultResponse(const Request& r) const;
  void setOnlyAtBaud(int baud);

  std::vector<Request> requests() const;
  std::size_t requestCount() const;
  bool waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const;
  void clearRequests();
  // The current speed of the serial line (as the host set it).
  int serialBaud() const;
  // Whether a TCP client is connected right now.
  bool tcpClientConnected() const;

 private:
  void run();
  void onRequest(Request req, int replyFd, const void* udpPeer, unsigned udpPeerLen);
  void sendReply(const Request& req, const Response& resp, int replyFd, const void* udpPeer,
                 unsigned udpPeerLen);
  void serialBytes(const uint8_t* data, std::size_t n);
  void tcpBytes(std::size_t client);

  Options _options;
  std::string _host;
  std::string _serialPath;
  int _udpFd = -1;
  int _listenFd = -1;
  int _strangerFd = -1;
  int _masterFd = -1;
  int _slaveFd = -1;
  int _stopPipe[2] = {-1, -1};
  std::atomic<int> _onlyAtBaud{0};
  struct TcpClient {
    int fd = -1;
    Bytes pending;
    Clock::time_point lastByte{};
  };
  std::vector<TcpClient> _tcpClients;
  std::atomic<int> _tcpClientCount{0};
  Bytes _serialPending;

  mutable std::mutex _mutex;
  mutable std::condition_variable _cv;
  std::vector<Request> _requests;
  Responder _responder;
  std::thread _thread;
};

// ---- packet tables, written independently of the library ----

// Sets the checksum: 261-byte packets sum bytes 0..258 into 259..260, 262-byte ones 0..259 into
// 260..261, 265-byte ones 0..262 into 263..264 (16-bit, low byte first).
Bytes withChecksum(Bytes packet);
bool checksumOk(const Bytes& packet);
// A packet of `length` bytes beginning with `head`, zeros, and its checksum.
Bytes makePacket(std::size_t length, const Bytes& head, const Bytes& data = {},
                 std::size_t dataAt = 0);
// The 302-byte serial frame of a packet (bit-packed for 261/262 bytes, plain for 265).
Bytes serialFrame(const Bytes& packet);
// The packet inside a serial frame; frameProtocol 1 or 2, checksumOk from the packet.
Bytes unpackFrame(const Bytes& frame, int& frameProtocol, bool& ok);
// The connect reply: 0E 01 00, the protocol-2 tag at 3..14 when protocol is 2, and the digest of
// the time text of `request` followed by answerKey at 32..63 when a key is given.
Bytes connectReply(const Request& request, int protocol, const std::string& answerKey = "");
// "YYMMDDHHMM" from the BCD date and time of a connect request.
std::string connectTimeText(const Request& request);
std::string md5Upper(const std::string& text);

}  // namespace kvsim
