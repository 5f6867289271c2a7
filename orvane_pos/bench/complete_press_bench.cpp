// A cash sale on the generated year as the cashier makes it: from the press of "تأكيد" in the
// complete dialog to the selling screen painted with the emptied cart (the sale stored, the
// controller's reloads, every view refreshed and painted). Target: median under 8 ms.
#include <benchmark/benchmark.h>

#include <QPushButton>

#include "bench_support.h"
#include "gui_shop.h"
#include "screens/pos_screen/sale_actions.h"
#include "screens/pos_screen/sale_console.h"

namespace {

using bench::Medians;

void BM_CompletePressToEmptiedCart(benchmark::State& state) {
  if (guiApp() == nullptr) return state.SkipWithError("no widget application");
  YearScreen s(state);
  const QList<Product> products = s.controller->products();
  Medians wall, cpu;
  int next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 3; ++i) s.controller->addProduct(products[next++ % products.size()], 1.5);
    YearScreen::settle();
    CompleteSaleDialog* dialog = _showCompleteDialog(s.window.get(), *s.controller);
    YearScreen::settle();
    state.ResumeTiming();
    const double cpu0 = bench::threadCpuMs();
    wall.time([&] {
      dialog->confirmButton()->click();
      flush();
    });
    cpu.add(bench::threadCpuMs() - cpu0);
    state.PauseTiming();
    if (!s.controller->cart().isEmpty()) state.SkipWithError("the sale was not completed");
    YearScreen::settle();
    state.ResumeTiming();
  }
  if (s.screen->saleConsole()->cartTable()->rowCount() != 0) {
    state.SkipWithError("the cart still shows lines");
  }
  wall.report(state);
  cpu.report(state, "cpu_");
}
BENCHMARK(BM_CompletePressToEmptiedCart)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
