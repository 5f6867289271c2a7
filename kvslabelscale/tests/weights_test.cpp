// Weights from scales: the UDP listener fed with real datagrams on loopback, and the current
// weight asked of a simulated scale in both protocols.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kvslabelscale.h"
#include "scale_simulator.h"
#include "transport_check.h"
#include "udp_port.h"
#include "uKvUdpServer.h"
#include "uScaleDllExport.h"

using namespace std::chrono_literals;
using kvsim::Bytes;
using kvsim::Request;
using kvsim::Response;

namespace {

struct Reading {
  double weight;
  int lfcode;
  int listener;  // which callback received it
};

std::mutex g_m;
std::condition_variable g_cv;
std::vector<Reading> g_readings;

void Record(double w, int32_t code, int listener) {
  {
    std::lock_guard l(g_m);
    g_readings.push_back({w, code, listener});
  }
  g_cv.notify_all();
}

void KVS_STDCALL First(double w, int32_t code) { Record(w, code, 1); }
void KVS_STDCALL Second(double w, int32_t code) { Record(w, code, 2); }

// Stops the listener from inside its own callback, then goes on running for a moment.
std::atomic<int> g_stopResult{-1};
void KVS_STDCALL Stopper(double w, int32_t code) {
  g_stopResult = kvscaleStopGetWeightbyNet();
  std::this_thread::sleep_for(20ms);
  Record(w, code, 3);
}
// Replaces itself from inside its callback.
void KVS_STDCALL Restarter(double w, int32_t code) {
  g_stopResult = kvscaleStartGetWeightbyNet(Second);
  Record(w, code, 4);
}

class WeightListener : public ::testing::Test {
 protected:
  void SetUp() override {
    kvs::UnloadLibrary();
    port = kvsim::FreeUdpPort();
    kvs::SetWeightListenerPort(port);
    std::lock_guard l(g_m);
    g_readings.clear();
  }
  void TearDown() override {
    kvscaleStopGetWeightbyNet();
    kvs::SetWeightListenerPort(kvs::kWeightPort);
    if (out >= 0) ::close(out);
  }
  void Send(const std::string& text) {
    if (out < 0) out = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(out, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  // Waits until `n` readings have come.
  std::vector<Reading> WaitFor(std::size_t n, std::chrono::milliseconds limit = 3s) {
    std::unique_lock l(g_m);
    g_cv.wait_for(l, limit, [&] { return g_readings.size() >= n; });
    return g_readings;
  }
  // The one reading a datagram gives, or none: a sentinel datagram follows it, so that "none"
  // is seen without waiting on a clock (the listener also goes on after a bad datagram).
  std::optional<Reading> ReadingOf(const std::string& datagram) {
    {
      std::lock_guard l(g_m);
      g_readings.clear();
    }
    Send(datagram);
    Send("KVW:9.999kg L:999999");
    std::vector<Reading> got;
    {
      std::unique_lock l(g_m);
      g_cv.wait_for(l, 3s, [&] { return !g_readings.empty() && g_readings.back().lfcode == 999999; });
      got = g_readings;
    }
    EXPECT_FALSE(got.empty()) << "sentinel lost after: " << datagram;
    if (got.size() < 2) return std::nullopt;
    return got.front();
  }
  uint16_t port = 0;
  int out = -1;
};

TEST_F(WeightListener, DatagramTable) {
  ASSERT_TRUE(kvscaleStartGetWeightbyNet(First));
  struct Case {
    std::string datagram;
    std::optional<std::pair<double, int>> reading;
  };
  const std::vector<Case> cases = {
      {"xKVW:12.345kg L:000123", {{12.345, 123}}},
      // The weight is the text between the marker and "kg", wherever the marker stands.
      {"KVW:12.345kg L:000007", {{12.345, 7}}},
      {"abcdefKVW:0.5kg L:000008", {{0.5, 8}}},
      {"L:000042", {{0.0, 42}}},
      {"KVW:1.2kg", std::nullopt},
      {std::string(" \r\n\0xKVW:1.5kg L:000001\r\n\0\0", 27), {{1.5, 1}}},
      {"xKVW:-0.250kg L:000009", {{-0.25, 9}}},
      {"xKVW:+2kg L:000010", {{2.0, 10}}},
      {"KVW:2.5kg L:12", {{2.5, 12}}},
      {"KVW:3.25kg L:000100 trailing", {{3.25, 100}}},
      {"xKVW:abc kg L:000002", std::nullopt},
      {"xKVW:2,5kg L:000004", std::nullopt},  // the mark is '.', whatever the locale
      {"xKVW:1.0 L:000003", std::nullopt},   // no "kg": no weight text
      {"kg KVW:1.0 L:000003", std::nullopt}, // "kg" only before the marker
      {"xKVW:inf kg L:000005", std::nullopt},
      {"xKVW:1.0kg L:abcdef", std::nullopt},
      {"xKVW:1.0kg", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = ReadingOf(c.datagram);
    ASSERT_EQ(got.has_value(), c.reading.has_value()) << c.datagram;
    if (!got) continue;
    EXPECT_DOUBLE_EQ(got->weight, c.reading->first) << c.datagram;
    EXPECT_EQ(got->lfcode, c.reading->second) << c.datagram;
  }
}

TEST(WeightSenders, OnlyThisComputersNetworksAreScales) {
  const std::vector<kvs::LocalNetwork> nets = {{0x7F000001, 0xFF000000},    // 127.0.0.1/8
                                               {0xC0A8010A, 0xFFFFFF00}};   // 192.168.1.10/24
  EXPECT_TRUE(kvs::FromLocalNetwork(0x7F000001, nets));
  EXPECT_TRUE(kvs::FromLocalNetwork(0x7F123456, nets));
  EXPECT_TRUE(kvs::FromLocalNetwork(0xC0A80163, nets));   // 192.168.1.99
  EXPECT_FALSE(kvs::FromLocalNetwork(0xC0A80263, nets));  // 192.168.2.99: behind a router
  EXPECT_FALSE(kvs::FromLocalNetwork(0x08080808, nets));  // 8.8.8.8
  EXPECT_FALSE(kvs::FromLocalNetwork(0x7F000001, {}));
  // This computer's own list holds the loopback network at least.
  EXPECT_TRUE(kvs::FromLocalNetwork(0x7F000001, kvs::LocalNetworks()));
}

TEST_F(WeightListener, WithoutACallbackDatagramsAreReadAndDropped) {
  ASSERT_TRUE(kvscaleStartGetWeightbyNet(nullptr));
  for (int i = 0; i < 5; ++i) Send("xKVW:1.0kg L:000001");
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(kvscaleStopGetWeightbyNet());
  EXPECT_TRUE(kvscaleStopGetWeightbyNet());  // nothing runs: still true
  EXPECT_TRUE(WaitFor(1, 10ms).empty());
}

TEST_F(WeightListener, ASecondStartReplacesTheListener) {
  ASSERT_TRUE(kvscaleStartGetWeightbyNet(First));
  ASSERT_TRUE(kvscaleStartGetWeightbyNet(Second));  // the same port: the old one is gone
  Send("xKVW:1.0kg L:000001");
  const auto got = WaitFor(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].listener, 2);
  ASSERT_TRUE(kvscaleStopGetWeightbyNet());
  Send("xKVW:1.0kg L:000002");
  EXPECT_EQ(WaitFor(2, 100ms).size(), 1u);
}

TEST_F(WeightListener, APortAlreadyBoundIsRefused) {
  ASSERT_TRUE(kvscaleStartGetWeightbyNet(First));
  const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  const uint16_t other = kvsim::FreeUdpPort();
  a.sin_port = htons(other);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  kvs::SetWeightListenerPort(other);
  // The running listener is stopped first; the new one cannot bind: none is left.
  EXPECT_FALSE(kvscaleStartGetWeightbyNet(Second));
  Send("xKVW:1.0kg L:000001");
  EXPECT_TRUE(WaitFor(1, 100ms).empty());
  ::close(holder);
  EXPECT_TRUE(kvscaleStartGetWeightbyNet(Second));
  port = other;
  Send("xKVW:1.0kg L:000002");
  ASSERT_EQ(WaitFor(1).size(), 1u);
}

TEST_F(WeightListener, StopFromInsideTheCallbackTakesEffectWhenItReturns) {
  ASSERT_TRUE(kvscaleStartGetWeightbyNet(Stopper));
  Send("xKVW:1.0kg L:000001");
  ASSERT_EQ(WaitFor(1).size(), 1u);
  EXPECT_EQ(g_stopResult.load(), 1);
  Send("xKVW:1.0kg L:000002");
  EXPECT_EQ(WaitFor(2, 100ms).size(), 1u);  // no further callback
  // The port is free again and a new listener works.
  ASSERT_TRUE(kvscaleStartGetWeightbyNet(First));
  Send("xKVW:1.0kg L:000003");
  const auto got = WaitFor(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].listener, 1);
}

TEST_F(WeightListener, RestartFromInsideTheCallback) {
  ASSERT_TRUE(kvscaleStartGetWeightbyNet(Restarter));
  Send("xKVW:1.0kg L:000001");
  ASSERT_EQ(WaitFor(1).size(), 1u);
  EXPECT_EQ(g_stopResult.load(), 1);
  Send("xKVW:1.0kg L:000002");
  const auto got = WaitFor(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].listener, 2);
}

TEST_F(WeightListener, UnloadingFreesTheListener) {
  ASSERT_TRUE(kvscaleStartGetWeightbyNet(First));
  kvs::UnloadLibrary();
  Send("xKVW:1.0kg L:000001");
  EXPECT_TRUE(WaitFor(1, 100ms).empty());
  EXPECT_TRUE(kvscaleStartGetWeightbyNet(First));  // the port was let go
}

// The shared library as a host loads it: the listener binds the scales' port 30329 and goes
// with the library.
TEST(WeightListenerLibrary, BindsTheScalesPortAndIsFreedAtUnload) {
  void* h = dlopen(KVS_SHARED_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  auto start = reinterpret_cast<decltype(&kvscaleStartGetWeightbyNet)>(
      dlsym(h, "kvscaleStartGetWeightbyNet"));
  ASSERT_NE(start, nullptr);
  {
    std::lock_guard l(g_m);
    g_readings.clear();
  }
  if (!start(First)) {
    dlclose(h);
    // Another program on this machine (another test run) holds the scales' port.
    GTEST_SKIP() << "UDP port 30329 is in use";
  }
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(30329);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const std::string d = "xKVW:0.125kg L:000077";
  ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  {
    std::unique_lock l(g_m);
    g_cv.wait_for(l, 3s, [] { return !g_readings.empty(); });
    ASSERT_EQ(g_readings.size(), 1u);
    EXPECT_EQ(g_readings[0].lfcode, 77);
  }
  ASSERT_EQ(dlclose(h), 0);
  // The port is free once the library is gone.
  const int again = ::socket(AF_INET, SOCK_DGRAM, 0);
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  EXPECT_EQ(::bind(again, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ::close(again);
  ::close(fd);
}

// ---- the current weight of the connected scale ----

// A scale that answers the weight request with this 16-character reply text.
kvsim::Responder WeightAnswer(int protocol, const std::string& text) {
  return [text, protocol](const Request& r) {
    if (r.isConnect()) return Response::packet(kvsim::connectReply(r, protocol));
    if (r.isDisconnect()) return Response::ack();
    Bytes p(protocol == 2 ? 265 : 261, 0);
    for (std::size_t i = 0; i < 5; ++i) p[i] = r.byte(i);
    const std::size_t at = protocol == 2 ? 7 : 32;
    for (std::size_t i = 0; i < 16 && i < text.size(); ++i) p[at + i] = static_cast<uint8_t>(text[i]);
    return Response::packet(p);
  };
}

class PluWeight : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    kvs::UnloadLibrary();
    kvsim::Options o;
    o.protocol = GetParam();
    o.serial = false;
    o.tcp = false;
    sim = std::make_unique<kvsim::ScaleSimulator>(o);
  }
  void TearDown() override {
    kvscaleDisConnect(0);
    kvs::UnloadLibrary();
  }
  void Connect() {
    int32_t c = 0;
    ASSERT_EQ(kvscaleConnect(sim->host().c_str(), 0, &c), 0);
  }
  // The scale answers the weight request with this 16-character reply text.
  void Answer(const std::string& text) { sim->setResponder(WeightAnswer(GetParam(), text)); }
  std::unique_ptr<kvsim::ScaleSimulator> sim;
};

TEST_P(PluWeight, ReplyTextTable) {
  Connect();
  struct Case {
    const char* text;
    int32_t result;
    double weight;
  };
  for (const Case& c : {Case{"{Weight052.0000}", 0, 0.25}, Case{"{Weight00-052.0}", 0, -0.25},
                        Case{"{Weight052.0-00}", 0, 0.0}, Case{"{WEIght052.0000}", 0, 0.25},
                        Case{"{weiGHT0000.000}", 0, 0.0}, Case{"{Weight  abc   }", 0, 0.0},
                        Case{"[Weight052.0000}", -1, 0.0}, Case{"Weight:052.0000", -1, 0.0}}) {
    Answer(c.text);
    double w = 99.0;
    EXPECT_EQ(kvscaleGetPluWeight(0, &w), c.result) << c.text;
    EXPECT_DOUBLE_EQ(w, c.weight) << c.text;
  }
}

TEST_P(PluWeight, RequestLayout) {
  Connect();
  Answer("{Weight052.0000}");
  sim->clearRequests();
  double w = 0;
  ASSERT_EQ(kvscaleGetPluWeight(0, &w), 0);
  const Request r = sim->requests().at(0);
  EXPECT_TRUE(r.checksumOk);
  if (GetParam() == 2) {
    ASSERT_EQ(r.packet.size(), 265u);
    EXPECT_EQ(Bytes(r.packet.begin(), r.packet.begin() + 7),
              (Bytes{0xD2, 0x30, 0x00, 0xFF, 0x0F, 0x00, 0x00}));
    EXPECT_EQ(Bytes(r.packet.begin() + 7, r.packet.begin() + 263), Bytes(256, 0));
  } else {
    ASSERT_EQ(r.packet.size(), 261u);
    EXPECT_EQ(Bytes(r.packet.begin(), r.packet.begin() + 5), (Bytes{0x0E, 0x03, 0x00, 0xFF, 0x0F}));
    EXPECT_EQ(Bytes(r.packet.begin() + 5, r.packet.begin() + 259), Bytes(254, 0));
  }
}

TEST_P(PluWeight, NotConnectedAndRefused) {
  double w = 99.0;
  EXPECT_EQ(kvscaleGetPluWeight(0, &w), -1);
  EXPECT_EQ(w, 99.0);  // not written without a link
  Connect();
  sim->setResponder([](const Request&) { return Response::refuse(); });
  EXPECT_EQ(kvscaleGetPluWeight(0, &w), -1);
  EXPECT_EQ(w, 0.0);
  EXPECT_EQ(kvscaleGetPluWeight(0, nullptr), -1);
}

TEST_P(PluWeight, BreakWhileTheScaleAnswersEndsTheRead) {
  Connect();
  sim->setResponder([](const Request& r) {
    if (!r.isDisconnect()) kvscaleSetTransBreak(0);  // pressed before the answer goes out
    return Response::ack();
  });
  double w = 99.0;
  EXPECT_EQ(kvscaleGetPluWeight(0, &w), -1);
  EXPECT_EQ(w, 0.0);
}

TEST_P(PluWeight, RequestAndReplyOnEveryTransport) {
  kvsim::ExpectSameOnEveryTransport(
      GetParam(), [protocol = GetParam()] { return WeightAnswer(protocol, "{Weight052.0000}"); },
      [] {
        double w = 0;
        const int32_t result = kvscaleGetPluWeight(0, &w);
        return std::to_string(result) + " " + std::to_string(w);
      });
}

INSTANTIATE_TEST_SUITE_P(Protocols, PluWeight, ::testing::Values(1, 2),
                         [](const auto& info) { return "V" + std::to_string(info.param); });

}  // namespace
