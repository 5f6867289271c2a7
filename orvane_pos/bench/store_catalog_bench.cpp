// Catalog look-ups and the sale transaction on a generated year of data. Each benchmark also
// reports the median of its single calls (median_ms), the figure the targets are set on:
// createSale with 30 lines under 5 ms, productByBarcode and productByScaleCode under 1 ms,
// products() under 20 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <random>
#include <vector>

#include "models/selling.h"
#include "year_fixture.h"

namespace {

// Wall time of each call, and the thread's CPU time, which a busy machine disturbs less.
class Medians {
 public:
  // Takes thread CPU time before the wall clock starts and after it stops, so the CPU window
  // encloses the wall window of the same call `f`.
  template <typename F>
  void time(F&& f) {
    const double cpu0 = threadCpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    f();
    wall_.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    cpu_.push_back(threadCpuMs() - cpu0);
  }
  // Sorts the samples in place, so it is meant to run once, after the loop. The p95 index stays
  // within range for any non-empty list: 200 samples give index 190, 1 sample gives index 0.
  void report(benchmark::State& state) {
    if (wall_.empty()) return;
    std::sort(wall_.begin(), wall_.end());
    std::sort(cpu_.begin(), cpu_.end());
    state.counters["median_ms"] = wall_[wall_.size() / 2];
    state.counters["p95_ms"] = wall_[wall_.size() * 95 / 100];
    state.counters["median_cpu_ms"] = cpu_[cpu_.size() / 2];
  }

 private:
  // Counts only the calling thread's CPU time, so work done on other threads during the call does
  // not appear in median_cpu_ms.
  static double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
  }
  std::vector<double> wall_;
  std::vector<double> cpu_;
};

// Every benchmark shares one fixture; each one reports the fixture's build time so a slow first
// build can be told apart from the timed figures.
YearFixture& year(benchmark::State& state) {
  YearFixture& f = YearFixture::shared();
  state.counters["fixture_build_s"] = f.secondsToBuild();
  return f;
}

void BM_CreateSale30Lines(benchmark::State& state) {
  YearFixture& f = year(state);
  AppDatabase& db = f.db();
  const QList<Product> catalog = db.products();
  // A fixed seed draws the same 200 carts on every run, so runs can be compared.
  std::mt19937 rng(7);
  // Needs a non-empty catalog, since the range is 0 to size - 1.
  std::uniform_int_distribution<qsizetype> pick(0, catalog.size() - 1);
  Medians medians;
  for (auto _ : state) {
    // Building the cart is kept out of both the benchmark's timing and the medians; only
    // createSale is measured.
    state.PauseTiming();
    QList<CartLine> lines;
    double total = 0;
    for (int i = 0; i < 30; ++i) {
      const Product& p = catalog[pick(rng)];
      lines.push_back(CartLine::create(p, 1.5, p.salePrice()));
      total += lines.back().total();
    }
    state.ResumeTiming();
    medians.time([&] { db.createSale(1, std::nullopt, lines, QStringLiteral("cash"), 0, total); });
  }
  medians.report(state);
}
BENCHMARK(BM_CreateSale30Lines)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_ProductByBarcode(benchmark::State& state) {
  YearFixture& f = year(state);
  AppDatabase& db = f.db();
  std::mt19937 rng(11);
  std::uniform_int_distribution<qsizetype> pick(0, f.productIds().size() - 1);
  Medians medians;
  for (auto _ : state) {
    // The code is built outside the timed call, so the median covers only the look-up.
    const QString code = AppDatabase::scaleBarcode(f.productIds()[pick(rng)]);
    medians.time([&] { benchmark::DoNotOptimize(db.productByBarcode(code)); });
  }
  medians.report(state);
}
BENCHMARK(BM_ProductByBarcode)->Unit(benchmark::kMicrosecond);

void BM_ProductByScaleCode(benchmark::State& state) {
  YearFixture& f = year(state);
  AppDatabase& db = f.db();
  std::mt19937 rng(13);
  std::uniform_int_distribution<qsizetype> pick(0, f.productIds().size() - 1);
  Medians medians;
  for (auto _ : state) {
    // Pads the id to five digits; for example, id 42 becomes "00042".
    const QString code = QStringLiteral("%1").arg(f.productIds()[pick(rng)], 5, 10, QLatin1Char('0'));
    medians.time([&] { benchmark::DoNotOptimize(db.productByScaleCode(code)); });
  }
  medians.report(state);
}
BENCHMARK(BM_ProductByScaleCode)->Unit(benchmark::kMicrosecond);

void BM_ProductsAll(benchmark::State& state) {
  AppDatabase& db = year(state).db();
  Medians medians;
  for (auto _ : state) medians.time([&] { benchmark::DoNotOptimize(db.products()); });
  medians.report(state);
}
BENCHMARK(BM_ProductsAll)->Unit(benchmark::kMillisecond);

void BM_ProductsOfCategory(benchmark::State& state) {
  AppDatabase& db = year(state).db();
  // Uses the first category the store returns, and the same one on every iteration.
  const qint64 category = db.categories().value(0).id;
  Medians medians;
  for (auto _ : state) medians.time([&] { benchmark::DoNotOptimize(db.products(category)); });
  medians.report(state);
}
BENCHMARK(BM_ProductsOfCategory)->Unit(benchmark::kMillisecond);

}  // namespace
