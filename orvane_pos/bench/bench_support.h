#pragma once
// What several benchmarks share: services that stay on this computer, the UI thread's CPU time
// and the median of single timed calls. The screens' shop is in gui_shop.h.
#include <benchmark/benchmark.h>

#include <QString>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app_controller/app_controller.h"
#include "year_fixture.h"

namespace bench {

// Services that stay on this computer: no helper programs, documents in `folder`, an update
// endpoint where nothing answers.
AppController::Services localServices(AppDatabase& db, const QString& folder);

// The shared generated year, with a label scale that points at this computer (nothing
// listens) and setup complete, so that a controller on it stays on this machine and can sign
// in. Reports how long the year took to build (fixture_build_s).
YearFixture& preparedYear(benchmark::State& state);

// An initialised controller on the store with the administrator signed in (a password of the
// benchmark's own is set on user 1).
std::unique_ptr<AppController> signedInController(AppDatabase& db, const QString& folder);

// A TCP port of this computer where nothing listens.
quint16 closedPort();

// CPU time the calling thread has used, in milliseconds: on a busy machine the figure for work
// on the UI thread that excludes waiting for a processor.
double threadCpuMs();

// The median (median_ms) and 95th percentile (p95_ms) of single timed calls; the counters'
// names start with `prefix` when one is given.
class Medians {
 public:
  template <typename F>
  void time(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    add(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  // A sample measured by the caller, in milliseconds.
  void add(double ms) { samples_.push_back(ms); }
  void report(benchmark::State& state, const std::string& prefix = {});

 private:
  std::vector<double> samples_;
};

}  // namespace bench
