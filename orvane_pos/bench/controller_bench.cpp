// The controller on a generated year of data: start-up initialisation, completing a sale with
// its reloads, and a weighed-item barcode scan. Each benchmark also reports the median of its
// single calls (median_ms), the figure the targets are set on: initialize under 300 ms,
// completeSale with its reloads under 80 ms, addBarcode under 2 ms.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <memory>

#include "app_controller/app_controller.h"
#include "bench_support.h"

namespace {

using bench::localServices;
using bench::Medians;
using bench::signedInController;

void BM_Initialize(benchmark::State& state) {
  YearFixture& f = bench::preparedYear(state);
  QTemporaryDir dir;
  Medians m;
  for (auto _ : state) {
    AppController c(f.db(), localServices(f.db(), dir.path()));
    c.setErrorHook([](const QString&) {});
    m.time([&] { c.initialize(); });
    benchmark::DoNotOptimize(c.products().size());
  }
  m.report(state);
}
BENCHMARK(BM_Initialize)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_CompleteSale(benchmark::State& state) {
  YearFixture& f = bench::preparedYear(state);
  QTemporaryDir dir;
  auto c = signedInController(f.db(), dir.path());
  const QList<Product> products = f.db().products();
  Medians m;
  int next = 0;
  for (auto _ : state) {
    for (int i = 0; i < 3; ++i) {
      c->addProduct(products[next++ % products.size()], 1.5);
    }
    m.time([&] { c->completeSale(std::nullopt, QStringLiteral("cash")); });
    if (!c->session()) state.SkipWithError("not signed in");
    if (!c->cart().isEmpty()) state.SkipWithError("the sale was not completed");
  }
  m.report(state);
}
BENCHMARK(BM_CompleteSale)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_AddBarcodeWeighed(benchmark::State& state) {
  YearFixture& f = bench::preparedYear(state);
  QTemporaryDir dir;
  auto c = signedInController(f.db(), dir.path());
  const QList<qint64>& ids = f.productIds();
  Medians m;
  int next = 0;
  for (auto _ : state) {
    const qint64 id = ids[next++ % ids.size()];
    // Prefix 27, the item's scale code, 1.234 kg, amount 2500.
    const QString code = QStringLiteral("27%1" "01234" "02500").arg(id % 100000, 5, 10, QLatin1Char('0'));
    m.time([&] { c->addBarcode(code); });
    if (c->cart().size() >= 50) c->cancelInvoice();
  }
  m.report(state);
}
BENCHMARK(BM_AddBarcodeWeighed)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
