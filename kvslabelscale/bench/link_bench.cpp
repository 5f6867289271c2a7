// Exchange cost, break latency and failure timings of the link against the simulated scale.
//
// - Udp*: the library's exchange next to a bare socket round trip through the same simulator;
//   the difference is the library's own time per exchange. The CPU column is the calling
//   thread's CPU time, i.e. what the library spends (system calls included) per exchange.
// - BreakLatency: time from Abort() on another thread to the end of the waiting exchange.
// - Fail*: a silent scale with the default retries; the wall time is the figure to hold against
//   the retry rules, the "cpu_ms" counter shows that the waits do not spin.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "ScaleComm.h"
#include "scale_simulator.h"

using namespace kvs;
using namespace std::chrono_literals;

namespace {

// Header bytes passed with every library exchange; they are the same three bytes that head the raw
// packets and the simulator's replies below.
const uint8_t kHead[] = {0x0E, 0x03, 0x00};

// Opens a link in the given mode on the simulator's address, and in serial mode also uses the
// simulator's serial path. OpenComm's result is not checked, so a failed open only shows in the
// later exchanges.
std::unique_ptr<TKVScaleComm> OpenLink(kvsim::ScaleSimulator& sim, TMode mode) {
  auto link = std::make_unique<TKVScaleComm>(false);
  link->SetMode(mode);
  if (mode == TMode::tmCOM) link->SetCommName(sim.serialPath());
  link->OpenComm(true, sim.host(), sim.port());
  return link;
}

// CPU time of the whole process in milliseconds, so every thread of this process counts; e.g. 2 s
// and 500,000 ns give 2000.5.
double ProcessCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

kvsim::Options NetOnly() {
  kvsim::Options o;
  o.serial = false;
  return o;
}

// Baseline for the library exchanges: each iteration is one send of a 261-byte packet and one
// blocking receive. With dataReply the simulator answers with a 261-byte packet, which the
// 512-byte buffer holds; otherwise it gives its default reply.
void UdpRawRoundTrip(benchmark::State& state, bool dataReply) {
  kvsim::ScaleSimulator sim(NetOnly());
  if (dataReply)
    sim.setResponder([](const kvsim::Request&) {
      return kvsim::Response::packet(kvsim::makePacket(261, {0x0E, 0x03, 0x00}));
    });
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(sim.port());
  inet_pton(AF_INET, sim.host().c_str(), &to.sin_addr);
  const auto packet = kvsim::makePacket(261, {0x0E, 0x03, 0x00});
  uint8_t in[512];
  for (auto _ : state) {
    ::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    benchmark::DoNotOptimize(::recv(fd, in, sizeof in, 0));
  }
  ::close(fd);
}

// Each baseline is registered next to the exchange it is set against: Ack with the download, Data
// with the upload.
void BM_UdpRawRoundTripAck(benchmark::State& state) { UdpRawRoundTrip(state, false); }
void BM_UdpRawRoundTripData(benchmark::State& state) { UdpRawRoundTrip(state, true); }

void BM_UdpDownloadExchange(benchmark::State& state) {
  kvsim::ScaleSimulator sim(NetOnly());
  auto link = OpenLink(sim, TMode::tmUdpIp);
  std::vector<uint8_t> data(256, 0x41);
  for (auto _ : state) {
    // SkipWithError ends the loop at its next check, so one missing answer ends the run.
    if (!link->DownloadDataEx(kHead, data, true)) state.SkipWithError("no acknowledgement");
  }
}

void BM_UdpUploadExchange(benchmark::State& state) {
  kvsim::ScaleSimulator sim(NetOnly());
  sim.setResponder([](const kvsim::Request&) {
    return kvsim::Response::packet(kvsim::makePacket(261, {0x0E, 0x03, 0x00}));
  });
  auto link = OpenLink(sim, TMode::tmUdpIp);
  for (auto _ : state) {
    if (!link->UploadDataBuffEx(kHead, {}, true, spoKALVOR_PV1)) state.SkipWithError("no reply");
  }
}

// range(0) is a TMode value. The scale stays silent, so the exchange waits. The benchmark waits
// until the simulator has the request, then sleeps 20 ms so the exchange is inside its wait, and
// times only the span from Abort to the exchange's return.
void BM_BreakLatency(benchmark::State& state) {
  const auto mode = static_cast<TMode>(state.range(0));
  kvsim::ScaleSimulator sim;
  sim.setResponder([](const kvsim::Request&) { return kvsim::Response::silent(); });
  auto link = OpenLink(sim, mode);
  // A long retry interval keeps the exchange waiting past the abort, so the figure measures the
  // abort and not the end of a retry.
  link->SetRetryInterval(5000);
  for (auto _ : state) {
    link->ClearAbort();
    const std::size_t before = sim.requestCount();
    auto done = std::async(std::launch::async, [&] {
      link->DownloadDataEx(kHead, {}, true);
      return kvsim::Clock::now();
    });
    sim.waitForRequests(before + 1, 5s);
    std::this_thread::sleep_for(20ms);
    const auto t0 = kvsim::Clock::now();
    link->Abort();
    const auto t1 = done.get();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
}

// Each iteration times one exchange that must fail against a silent scale. "sends" is the number
// of requests the simulator saw per iteration, and "cpu_ms" the process CPU time per iteration,
// which stays low only if the waits sleep.
void Fail(benchmark::State& state, TMode mode) {
  kvsim::ScaleSimulator sim;
  sim.setResponder([](const kvsim::Request&) { return kvsim::Response::silent(); });
  auto link = OpenLink(sim, mode);  // RetryCnt 3, RetryInterval 2000
  double cpu = 0;
  for (auto _ : state) {
    const double c0 = ProcessCpuMs();
    if (link->DownloadDataEx(kHead, {}, true)) state.SkipWithError("unexpected answer");
    cpu += ProcessCpuMs() - c0;
  }
  state.counters["sends"] = static_cast<double>(sim.requestCount()) / static_cast<double>(state.iterations());
  state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations());
}

void BM_FailUdp(benchmark::State& state) { Fail(state, TMode::tmUdpIp); }
void BM_FailTcp(benchmark::State& state) { Fail(state, TMode::tmTCPIP); }
void BM_FailSerial(benchmark::State& state) { Fail(state, TMode::tmCOM); }

// The same measurement for Connect over serial, with a shorter retry interval; the connect must
// fail.
void BM_FailSerialConnectSweep(benchmark::State& state) {
  kvsim::ScaleSimulator sim;
  sim.setResponder([](const kvsim::Request&) { return kvsim::Response::silent(); });
  auto link = OpenLink(sim, TMode::tmCOM);
  link->SetRetryInterval(1200);
  double cpu = 0;
  for (auto _ : state) {
    const double c0 = ProcessCpuMs();
    if (link->Connect(kLinkNumber, false, "", "")) state.SkipWithError("unexpected answer");
    cpu += ProcessCpuMs() - c0;
  }
  state.counters["sends"] = static_cast<double>(sim.requestCount()) / static_cast<double>(state.iterations());
  state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_UdpRawRoundTripAck);
BENCHMARK(BM_UdpDownloadExchange);
BENCHMARK(BM_UdpRawRoundTripData);
BENCHMARK(BM_UdpUploadExchange);
// Modes are passed as int and cast back at the top of BM_BreakLatency; manual time reports only
// the Abort-to-return spans.
BENCHMARK(BM_BreakLatency)
    ->Arg(static_cast<int>(TMode::tmCOM))
    ->Arg(static_cast<int>(TMode::tmUdpIp))
    ->Arg(static_cast<int>(TMode::tmTCPIP))
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
// Real time is used because a failing exchange spends its time waiting, which CPU time would not
// count.
BENCHMARK(BM_FailUdp)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FailTcp)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FailSerial)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FailSerialConnectSweep)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
