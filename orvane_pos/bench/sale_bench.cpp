// The sale transaction on the generated year: AppDatabase::createSale with three lines (the
// shop's usual sale) and, interleaved with it on the same file, the same transaction in bare
// SQLite (bare_sqlite_sale.c, every statement prepared once). Reports the median and 95th
// percentile of both and their ratio, measured in the same run under the same load.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "bare_sqlite_sale.h"
#include "bench_support.h"
#include "models/selling.h"
#include "platform/clock.h"
#include "platform/host.h"
#include "year_fixture.h"

namespace {

void BM_CreateSale(benchmark::State& state) {
  YearFixture& f = YearFixture::shared();
  state.counters["fixture_build_s"] = f.secondsToBuild();
  AppDatabase& db = f.db();
  const QList<Product> catalog = db.products();
  bare_sale* bare = bare_sale_open(db.dbPath().toUtf8().constData());
  if (bare == nullptr) return state.SkipWithError("bare SQLite could not open the file");
  const std::string host = platform::hostName().toStdString();
  bench::Medians program, anchor;
  int next = 0;
  int failed = 0;
  for (auto _ : state) {
    QList<CartLine> lines;
    std::vector<std::string> names, types;
    std::vector<bare_sale_line> bareLines;
    double total = 0;
    for (int i = 0; i < 3; ++i) {
      const Product& p = catalog[next++ % catalog.size()];
      lines.push_back(CartLine::create(p, 1.5, p.salePrice()));
      total += lines.back().total();
      names.push_back(p.name.toStdString());
      types.push_back(toDb(p.saleType).toStdString());
    }
    for (int i = 0; i < 3; ++i) {
      const Product& p = lines[i].product;
      bareLines.push_back({p.id, names[static_cast<size_t>(i)].c_str(),
                           types[static_cast<size_t>(i)].c_str(), 1.5, lines[i].unitPrice,
                           p.boxWeightKg});
    }
    program.time([&] { db.createSale(1, std::nullopt, lines, QStringLiteral("cash"), 0, total); });
    const platform::TimePoint now = platform::clock().now();
    const std::string nowText = platform::isoTimeText(now);
    const long long micros =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    anchor.time([&] {
      const int rc =
          bare_sale_run(bare, 1, bareLines.data(), 3, nowText.c_str(), micros, host.c_str());
      if (failed == 0) failed = rc;
    });
  }
  bare_sale_close(bare);
  if (failed != 0) {
    const std::string why = "the bare SQLite sale failed: " + std::string(sqlite3_errstr(failed));
    return state.SkipWithError(why.c_str());
  }
  program.report(state);
  anchor.report(state, "bare_");
  for (const char* figure : {"median_ms", "p95_ms"}) {
    const double bare = state.counters[std::string("bare_") + figure];
    if (bare > 0) {
      state.counters[std::string("ratio_") + figure] = state.counters[figure] / bare;
    }
  }
}
BENCHMARK(BM_CreateSale)->Unit(benchmark::kMillisecond)->Iterations(400);

}  // namespace
