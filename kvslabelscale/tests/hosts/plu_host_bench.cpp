// The library's own time per PLU record beyond the round trips, as a host sees it through the
// exports: the same program built for Linux and for Windows (run under Wine), so that one run
// of `./dev windows bench` prints both figures side by side. The scale is a small acknowledging
// responder in this program on a loopback address (it keeps every packet it is sent): the PLU
// export's time is set against the very packets it sent, replayed raw with kvscaleDownLoadData,
// so the scale does the same work both ways and the difference is the library's.
//   kvslabelscale_plu_host_bench LABEL
// Google Benchmark has no Windows build among this project's packages: this is a plain timer.
#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
using SocketHandle = SOCKET;
#define CLOSE_SOCKET closesocket
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
using SocketHandle = int;
#define CLOSE_SOCKET close
#endif

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kvslabelscale.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kBlocks = 250;  // 1,000 PLUs

// Acknowledges every packet; a connect request gets the protocol-1 connect reply.
class Responder {
 public:
  explicit Responder(const char* host) {
    _s = socket(AF_INET, SOCK_DGRAM, 0);
    _addr.sin_family = AF_INET;
    _addr.sin_port = htons(5001);
    inet_pton(AF_INET, host, &_addr.sin_addr);
    _ok = bind(_s, reinterpret_cast<sockaddr*>(&_addr), sizeof _addr) == 0;
    if (_ok) _thread = std::thread([this] { Run(); });
  }
  ~Responder() {
    _stop = true;
    // A datagram to itself ends the wait of the receiving thread.
    const char wake = 0;
    sendto(_s, &wake, 1, 0, reinterpret_cast<const sockaddr*>(&_addr), sizeof _addr);
    if (_thread.joinable()) _thread.join();
    CLOSE_SOCKET(_s);
  }
  bool ok() const { return _ok; }
  std::vector<Bytes> Take() {
    std::lock_guard lock(_m);
    return std::move(_packets);
  }

 private:
  void Run() {
    char buf[512];
    while (!_stop) {
      sockaddr_in from{};
      socklen_t len = sizeof from;
      const int n = static_cast<int>(
          recvfrom(_s, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len));
      if (n <= 1) continue;
      Bytes p(buf, buf + n);
      Bytes reply{0x02};
      if (n >= 3 && p[0] == 0x0E && p[1] == 0x01) {
        reply.assign(261, 0);
        reply[0] = 0x0E;
        reply[1] = 0x01;
        unsigned sum = 0;
        for (int i = 0; i <= 258; ++i) sum += reply[static_cast<std::size_t>(i)];
        reply[259] = static_cast<uint8_t>(sum & 0xFF);
        reply[260] = static_cast<uint8_t>((sum >> 8) & 0xFF);
      } else {
        std::lock_guard lock(_m);
        _packets.push_back(std::move(p));
      }
      sendto(_s, reinterpret_cast<const char*>(reply.data()), static_cast<int>(reply.size()), 0,
             reinterpret_cast<sockaddr*>(&from), len);
    }
  }
  SocketHandle _s;
  sockaddr_in _addr{};
  bool _ok = false;
  std::atomic<bool> _stop{false};
  std::mutex _m;
  std::vector<Bytes> _packets;
  std::thread _thread;
};

std::vector<std::string> Blocks() {
  std::vector<std::string> out;
  for (int b = 0; b < kBlocks; ++b) {
    std::string a = "[";
    for (int j = 0; j < 4; ++j) {
      const int n = b * 4 + j + 1;
      a += std::string(j ? "," : "") + R"({"PluName":"GREEN APPLES )" + std::to_string(n) +
           R"(","LFCode":)" + std::to_string(n) + R"(,"UnitPrice":)" + std::to_string(1000 + n) +
           R"(,"WeightUnit":4,"Deptment":3,"Tare":0.015,"ShlefTime":5,"LabelId":1})";
    }
    out.push_back(a + "]");
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string label = argc > 1 ? argv[1] : "host";
#if defined(_WIN32)
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
#endif
  // Wine binds only the addresses Windows would call local: on loopback, 127.0.0.1.
  const char* host = "127.0.0.1";
  Responder scale(host);
  if (!scale.ok()) {
    std::fprintf(stderr, "cannot bind %s:5001\n", host);
    return 1;
  }
  int32_t connected = 0;
  if (kvscaleConnect(host, 0, &connected) != 0) return 1;
  const auto blocks = Blocks();
  using Clock = std::chrono::steady_clock;
  double exportNs = 0, rawNs = 0;
  for (int pass = 0; pass < 4; ++pass) {
    scale.Take();
    const auto t0 = Clock::now();
    for (int b = 0; b < kBlocks; ++b)
      if (kvscaleDownLoadPLU(0, blocks[static_cast<std::size_t>(b)].c_str(), b) != 0) return 1;
    const auto t1 = Clock::now();
    const auto packets = scale.Take();
    const auto t2 = Clock::now();
    for (const auto& p : packets)
      if (kvscaleDownLoadData(0, p.data(), static_cast<int32_t>(p.size())) != 0) return 1;
    const auto t3 = Clock::now();
    if (pass == 0) continue;  // warming up
    exportNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    rawNs += std::chrono::duration<double, std::nano>(t3 - t2).count();
  }
  kvscaleDisConnect(0);
  const double records = 3.0 * kBlocks * 4;
  std::printf("%-8s PLU download over UDP: %.1f us per record, %.1f us of it round trips, "
              "%.1f us beyond\n",
              label.c_str(), exportNs / records / 1000, rawNs / records / 1000,
              (exportNs - rawNs) / records / 1000);
  return 0;
}
