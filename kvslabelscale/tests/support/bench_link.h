#pragma once
// What the label-scale benchmarks share: a freshly loaded library connected over UDP to a
// simulated scale with memory (any store with a responder()), and the packets it was sent.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "kvslabelscale.h"
#include "scale_simulator.h"
#include "uScaleDllExport.h"

namespace kvsim {

template <class Memory>
struct BenchLink {
  explicit BenchLink(int protocol) : memory(protocol) {
    kvs::UnloadLibrary();
    Options o;
    o.protocol = protocol;
    o.serial = false;
    o.tcp = false;
    sim = std::make_unique<ScaleSimulator>(o);
    sim->setResponder(memory.responder());
    int32_t connected = 0;
    ok = kvscaleConnect(sim->host().c_str(), 0, &connected) == 0;
    sim->clearRequests();
  }
  ~BenchLink() {
    kvscaleDisConnect(0);
    kvs::UnloadLibrary();
  }
  BenchLink(const BenchLink&) = delete;
  BenchLink& operator=(const BenchLink&) = delete;
  // The packets the scale received since the last call.
  std::vector<Bytes> Sent() {
    std::vector<Bytes> out;
    for (const auto& r : sim->requests()) out.push_back(r.packet);
    sim->clearRequests();
    return out;
  }
  Memory memory;
  std::unique_ptr<ScaleSimulator> sim;
  bool ok = false;
};

inline double Nanoseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::nano>(d).count();
}

// Times an export against the very packets it sends, replayed raw on the same link
// (kvscaleUploadData for a reading export, kvscaleDownLoadData otherwise): the scale does the
// same work both ways, so the difference is the library's own time. `run` is one pass of the
// export, false when it failed; it runs once first to learn its packets. Adds the time of every
// iteration to exportNs and rawNs; false (the benchmark skipped) on a failure.
template <class Memory>
bool TimeAgainstRawPackets(benchmark::State& state, BenchLink<Memory>& link, bool upload,
                           const std::function<bool()>& run, double& exportNs, double& rawNs) {
  using Clock = std::chrono::steady_clock;
  link.Sent();
  if (!run()) {
    state.SkipWithError("the export failed");
    return false;
  }
  // The raw exports send packets of the link's length. A request of the other protocol (a
  // protocol-1 request of a family that always speaks protocol 1, on a protocol-2 link) is
  // replayed in that length with the checksum that length carries, so that the scale takes it
  // and does the same work as for the export's.
  auto packets = link.Sent();
  const auto current = kvs::CurrentLink();
  const std::size_t linkLength = current ? static_cast<std::size_t>(current->PackDataLen()) : 0;
  for (auto& p : packets) {
    if (linkLength == 0 || p.size() == linkLength) continue;
    p.resize(linkLength, 0);
    p = kvsim::withChecksum(std::move(p));
  }
  std::vector<uint8_t> reply(265);
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (!run()) {
      state.SkipWithError("the export failed");
      return false;
    }
    const auto t1 = Clock::now();
    for (const auto& p : packets) {
      const auto n = static_cast<int32_t>(p.size());
      const int32_t r = upload ? kvscaleUploadData(0, p.data(), n, reply.data())
                               : kvscaleDownLoadData(0, p.data(), n);
      if (r != 0) {
        state.SkipWithError("the raw exchange failed");
        return false;
      }
    }
    const auto t2 = Clock::now();
    link.sim->clearRequests();
    exportNs += Nanoseconds(t1 - t0);
    rawNs += Nanoseconds(t2 - t1);
  }
  return true;
}

}  // namespace kvsim
