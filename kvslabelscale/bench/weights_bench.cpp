// The UDP weight listener under a steady stream: datagrams sent on loopback at 1,000 per second,
// each carrying its sequence number as the PLU code. Reported: the time from the send to the
// callback's entry (an upper bound of "received → callback entered", as the loopback transit is
// inside it) as median, 99th percentile and maximum, and the datagrams lost.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "kvslabelscale.h"
#include "udp_port.h"
#include "uKvUdpServer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kDatagrams = 3000;  // three seconds at 1,000 per second

std::array<std::atomic<int64_t>, kDatagrams> g_entered;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

void KVS_STDCALL OnWeight(double /*weight*/, int32_t lfcode) {
  if (lfcode >= 0 && lfcode < kDatagrams) g_entered[static_cast<std::size_t>(lfcode)] = NowNs();
}

void BM_WeightDatagramToCallback(benchmark::State& state) {
  const uint16_t port = kvsim::FreeUdpPort();
  kvs::SetWeightListenerPort(port);
  if (!kvscaleStartGetWeightbyNet(OnWeight)) {
    state.SkipWithError("listener could not bind");
    return;
  }
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<int64_t> sent(kDatagrams);
  std::vector<double> latencyUs;
  int lost = 0;
  for (auto _ : state) {
    for (auto& e : g_entered) e = 0;
    const auto start = Clock::now();
    for (int i = 0; i < kDatagrams; ++i) {
      std::this_thread::sleep_until(start + std::chrono::microseconds(1000LL * i));
      char text[64];
      const int n = std::snprintf(text, sizeof text, "KVW:%d.%03dkg L:%06d", i / 1000, i % 1000, i);
      sent[static_cast<std::size_t>(i)] = NowNs();
      ::sendto(fd, text, static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int i = 0; i < kDatagrams; ++i) {
      const int64_t e = g_entered[static_cast<std::size_t>(i)].load();
      if (e == 0)
        ++lost;
      else
        latencyUs.push_back(static_cast<double>(e - sent[static_cast<std::size_t>(i)]) / 1e3);
    }
  }
  ::close(fd);
  kvscaleStopGetWeightbyNet();
  kvs::SetWeightListenerPort(kvs::kWeightPort);
  std::sort(latencyUs.begin(), latencyUs.end());
  auto at = [&](double q) {
    return latencyUs.empty() ? 0.0
                             : latencyUs[static_cast<std::size_t>(q * static_cast<double>(latencyUs.size() - 1))];
  };
  state.counters["median_us"] = at(0.5);
  state.counters["p99_us"] = at(0.99);
  state.counters["max_us"] = latencyUs.empty() ? 0.0 : latencyUs.back();
  state.counters["lost"] = lost;
  state.counters["datagrams"] = kDatagrams;
}
BENCHMARK(BM_WeightDatagramToCallback)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
