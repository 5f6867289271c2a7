#pragma once
// What the benchmarks on the generated year share: medians of single calls, the shared year
// prepared for a controller that stays on this computer, and a signed-in controller on it.
// (The screens' own shop and widget application are in gui_shop.h.)
#include <benchmark/benchmark.h>

#include <QString>
#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "app_controller/app_controller.h"
#include "year_fixture.h"

// Times single calls; reports their median (median_ms) and 95th percentile (p95_ms), the
// figures the targets are set on.
class Medians {
 public:
  template <typename F>
  void time(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    samples_.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  void report(benchmark::State& state, const char* prefix = "");

 private:
  std::vector<double> samples_;
};

// The shared year, with a label scale that points at this computer (nothing listens), so that
// starting the scale service never reaches out of the machine.
YearFixture& benchYear(benchmark::State& state);

// Services that stay on this computer: no helper programs, documents in the folder, an update
// endpoint where nothing answers.
AppController::Services localServices(AppDatabase& db, const QString& folder);

// An initialised controller with the administrator signed in (a password of the benchmark's
// own is set on user 1).
std::unique_ptr<AppController> signedInController(AppDatabase& db, const QString& folder);
