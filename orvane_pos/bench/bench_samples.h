#pragma once
// Wall time of single calls within a benchmark, for the figures the targets are set on: the
// median and the 95th percentile (median_ms, p95_ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

class Samples {
 public:
  template <typename F>
  void time(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    ms_.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  // The given percentile of the calls so far (0 when none).
  double percentile(std::size_t percent) {
    if (ms_.empty()) return 0;
    std::sort(ms_.begin(), ms_.end());
    return ms_[std::min(ms_.size() - 1, ms_.size() * percent / 100)];
  }
  void report(benchmark::State& state) {
    if (ms_.empty()) return;
    state.counters["median_ms"] = percentile(50);
    state.counters["p95_ms"] = percentile(95);
  }

 private:
  std::vector<double> ms_;
};
