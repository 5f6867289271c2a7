// A 1 MiB firmware image sent over UDP to the simulated scale. Each block's exchange (the time
// between two progress steps of blocks that go out) is set against a bare socket round trip of
// the same packet through the same simulator; medians of both, so that a loaded machine's
// spikes do not decide the figure. What is left is the library's own time per block, shown as
// a share of the block's time. The whole transfer phase (first block to the end state, without
// the scale's 2 s reconnect pause) and the calling thread's CPU time in it are shown beside.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "firmware_scale.h"
#include "kvslabelscale.h"
#include "scale_simulator.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kImageSize = 1 << 20;

double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Phase {
  Clock::time_point wallStart{}, wallEnd{};
  double cpuStart = 0, cpuEnd = 0;
  int blocks = 0;
  std::vector<Clock::time_point> steps;  // progress steps of the blocks that go out
} g_phase;

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

void KVS_STDCALL OnProgress(const char* /*text*/, int32_t state, int32_t position, int32_t total) {
  if (state == 1 && position == 33) {  // the first block that goes out
    g_phase.wallStart = Clock::now();
    g_phase.cpuStart = ThreadCpuMs();
  }
  if (state == 1 && position >= 33) g_phase.steps.push_back(Clock::now());
  if (state == 4) {
    g_phase.wallEnd = Clock::now();
    g_phase.cpuEnd = ThreadCpuMs();
    g_phase.blocks = total;
  }
}

// Median time of a bare 261-byte request and its acknowledgement through the simulator.
double BareRoundTripUs(const kvsim::ScaleSimulator& sim, int n) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(sim.port());
  inet_pton(AF_INET, sim.host().c_str(), &to.sin_addr);
  kvsim::Bytes packet = kvsim::makePacket(261, {0x0F, 0x40, 0x00});
  uint8_t in[512];
  std::vector<double> us;
  for (int i = 0; i < n; ++i) {
    const auto start = Clock::now();
    ::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::recv(fd, in, sizeof in, 0);
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  ::close(fd);
  return Median(std::move(us));
}

void BM_FirmwareUpgrade1MiBOverUdp(benchmark::State& state) {
  kvsim::Options o;
  o.serial = false;
  o.tcp = false;
  kvsim::ScaleSimulator sim(o);
  kvsim::FirmwareScale scale;
  sim.setResponder(scale.responder());
  const std::string path =
      (std::filesystem::temp_directory_path() / ("kvs_fw_bench_" + std::to_string(::getpid()))).string();
  {
    std::string image(kImageSize, '\0');
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 31);
    std::ofstream(path, std::ios::binary) << image;
  }
  // Rounds of "bare round trips, then an upgrade": a machine under load moves both alike
  // within a round; the median round is reported.
  constexpr int kRounds = 5;
  std::vector<double> totalMs, phaseMs, blockUs, roundTripUs, cpuMs;
  bool failed = false;
  for (auto _ : state) {
    for (int round = 0; round < kRounds && !failed; ++round) {
      roundTripUs.push_back(BareRoundTripUs(sim, 1000));
      g_phase = {};
      int32_t connected = 0;
      const auto start = Clock::now();
      failed = kvscaleUpgradeFirmware(path.c_str(), sim.host().c_str(), 0, &connected, OnProgress) != 0;
      totalMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      phaseMs.push_back(std::chrono::duration<double, std::milli>(g_phase.wallEnd - g_phase.wallStart).count());
      cpuMs.push_back(g_phase.cpuEnd - g_phase.cpuStart);
      std::vector<double> steps;
      for (std::size_t i = 1; i < g_phase.steps.size(); ++i)
        steps.push_back(std::chrono::duration<double, std::micro>(g_phase.steps[i] - g_phase.steps[i - 1]).count());
      blockUs.push_back(Median(std::move(steps)));
    }
  }
  kvscaleDisConnect(0);
  std::filesystem::remove(path);
  if (failed) {
    state.SkipWithError("upgrade failed");
    return;
  }
  const double block = Median(blockUs);
  const double rtt = Median(roundTripUs);
  state.counters["total_ms"] = Median(totalMs);
  state.counters["transfer_ms"] = Median(phaseMs);
  state.counters["block_us"] = block;
  state.counters["bare_round_trip_us"] = rtt;
  state.counters["library_us_per_block"] = block - rtt;
  state.counters["library_share_pct"] = 100.0 * (block - rtt) / block;
  state.counters["caller_cpu_ms"] = Median(cpuMs);
  state.counters["packets"] = g_phase.blocks - 32 + 1;  // blocks sent and the checksum
}
BENCHMARK(BM_FirmwareUpgrade1MiBOverUdp)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
