// Today's report, the side lists, the shortage register search and sign-in on a generated
// year of data. Each benchmark also reports the median and 95th percentile of its single calls
// (median_ms, p95_ms). Targets: reportToday under 30 ms, the side reload (customers, report,
// recent sales, low stock) under 60 ms, dailyShortages with a search text under 30 ms,
// authenticateUser under 5 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench_support.h"
#include "models/models.h"
#include "platform/install_settings.h"
#include "year_fixture.h"

namespace {

// The median and 95th percentile of single calls.
using Samples = bench::Medians;

// The shared year plus a year of shortage records (ten a day, four items each), added once.
AppDatabase& year(benchmark::State& state) {
  YearFixture& f = YearFixture::shared();
  state.counters["fixture_build_s"] = f.secondsToBuild();
  static bool shortagesAdded = false;
  if (!shortagesAdded) {
    shortagesAdded = true;
    AppDatabase& db = f.db();
    const QDate today = QDate::currentDate();
    const auto& products = f.productIds();
    const QStringList shoppers{"Abu Ali", "Umm Hassan", "Karim market", "Salwa", "Hotel Rafidain"};
    for (int day = 0; day < 365; ++day) {
      for (int n = 0; n < 10; ++n) {
        QList<DailyShortageItem> items;
        for (int i = 0; i < 4; ++i) {
          DailyShortageItem item;
          item.productId = products[(day * 40 + n * 4 + i) % products.size()];
          item.productName = QStringLiteral("item %1").arg(i);
          item.unit = i == 1 ? ShortageUnit::box : ShortageUnit::kg;
          item.quantity = 2 + i;
          items.push_back(item);
        }
        const QDateTime recorded(today.addDays(-day), QTime(9, 0));
        db.saveDailyShortage(std::nullopt, shoppers[n % shoppers.size()],
                             QStringLiteral("07%1").arg(700000000 + day * 10 + n), recorded,
                             recorded.addDays(1),
                             static_cast<ShortageStatus>((day + n) % 5), QString(), items, 1);
      }
    }
  }
  return f.db();
}

void BM_ReportToday(benchmark::State& state) {
  AppDatabase& db = year(state);
  Samples samples;
  for (auto _ : state) {
    samples.time([&] { benchmark::DoNotOptimize(db.reportToday()); });
  }
  samples.report(state);
}
BENCHMARK(BM_ReportToday)->Unit(benchmark::kMillisecond);

void BM_SideReload(benchmark::State& state) {
  AppDatabase& db = year(state);
  Samples samples;
  for (auto _ : state) {
    samples.time([&] {
      benchmark::DoNotOptimize(db.customers());
      benchmark::DoNotOptimize(db.reportToday());
      benchmark::DoNotOptimize(db.recentSales());
      benchmark::DoNotOptimize(db.lowStockRows());
    });
  }
  samples.report(state);
}
BENCHMARK(BM_SideReload)->Unit(benchmark::kMillisecond);

void BM_DailyShortagesSearch(benchmark::State& state) {
  AppDatabase& db = year(state);
  Samples samples;
  qsizetype found = 0;
  for (auto _ : state) {
    samples.time([&] { found = db.dailyShortages(QStringLiteral("0770")).size(); });
  }
  state.counters["records"] = static_cast<double>(found);
  samples.report(state);
}
BENCHMARK(BM_DailyShortagesSearch)->Unit(benchmark::kMillisecond);

void BM_DailyShortagesAll(benchmark::State& state) {
  AppDatabase& db = year(state);
  Samples samples;
  for (auto _ : state) {
    samples.time([&] { benchmark::DoNotOptimize(db.dailyShortages()); });
  }
  samples.report(state);
}
BENCHMARK(BM_DailyShortagesAll)->Unit(benchmark::kMillisecond);

void BM_AuthenticateUser(benchmark::State& state) {
  AppDatabase& db = year(state);
  const QString pin = platform::installSetting(QStringLiteral("initialAdminPassword"));
  Samples samples;
  bool ok = true;
  for (auto _ : state) {
    samples.time([&] { ok = ok && db.authenticateUser(QStringLiteral("admin"), pin).has_value(); });
  }
  if (!ok) state.SkipWithError("admin did not sign in");
  samples.report(state);
}
BENCHMARK(BM_AuthenticateUser)->Unit(benchmark::kMillisecond);

}  // namespace
