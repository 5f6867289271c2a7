#pragma once
// What the label-scale benchmarks share: a freshly loaded library connected over UDP to a
// simulated scale with memory (any store with a responder()), and the packets it was sent.
#include <chrono>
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

}  // namespace kvsim
