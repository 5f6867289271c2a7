// UI-thread time of the selling screen with 500 products on the board: a scale reading
// repainting the scale card, the full refresh after a sale, and a barcode scan up to the
// painted cart row. Each figure includes the paint that follows, as the user sees it.
#include <benchmark/benchmark.h>

#include <QKeyEvent>
#include <QLineEdit>

#include "gui_shop.h"
#include "screens/pos_screen/product_boards.h"
#include "screens/pos_screen/sale_console.h"

namespace {

void BM_ScaleReadingRepaint(benchmark::State& state) {
  if (guiApp() == nullptr) return state.SkipWithError("no widget application");
  GuiShop shop(500);
  state.counters["products"] = shop.screen->productStudio()->grid()->productCount();
  ScaleReading reading;
  reading.connected = true;
  reading.linkUp = true;
  int n = 0;
  for (auto _ : state) {
    reading.weight = 0.5 + (n++ % 100) * 0.013;
    reading.stable = n % 2 == 0;
    Q_EMIT shop.controller->scaleService().readingPublished(reading);
    flush();
  }
}
BENCHMARK(BM_ScaleReadingRepaint)->Unit(benchmark::kMillisecond);

void BM_FullRefreshAfterSale(benchmark::State& state) {
  if (guiApp() == nullptr) return state.SkipWithError("no widget application");
  GuiShop shop(500);
  const QList<Product> products = shop.controller->products();
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 3; ++i) shop.controller->addProduct(products[(n * 3 + i) % products.size()], 1.0);
    flush();
    ++n;
    // The sale itself is the store's work; the figure is what the screen does with it.
    shop.controller->completeSale(std::nullopt, QStringLiteral("cash"));
    state.ResumeTiming();
    flush();
  }
}
BENCHMARK(BM_FullRefreshAfterSale)->Unit(benchmark::kMillisecond);

void BM_BarcodeScanToPaintedRow(benchmark::State& state) {
  if (guiApp() == nullptr) return state.SkipWithError("no widget application");
  GuiShop shop(500);
  QLineEdit* field = shop.screen->saleConsole()->barcodeSearch()->field();
  for (auto _ : state) {
    state.PauseTiming();
    shop.controller->cancelInvoice();
    flush();
    field->setText(shop.scanCode);
    state.ResumeTiming();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field, &press);
    flush();
  }
  if (shop.screen->saleConsole()->cartTable()->rowCount() != 1) state.SkipWithError("scan added no row");
}
BENCHMARK(BM_BarcodeScanToPaintedRow)->Unit(benchmark::kMillisecond);

}  // namespace
