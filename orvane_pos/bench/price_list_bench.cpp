// UI-thread time of the price list with 5,000 products in the catalog: opening it (the products
// loaded, the rows in view built and the dialog painted), and one keystroke of its search up to
// the repaint. The counters show how many rows exist: rows are built as they come into view and
// kept, never built again per keystroke.
#include <benchmark/benchmark.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

#include "gui_shop.h"
#include "screens/pos_screen/price_list.h"

namespace {

constexpr int kCatalog = 5000;

void BM_PriceListOpen(benchmark::State& state) {
  if (guiApp() == nullptr) return state.SkipWithError("no widget application");
  GuiShop shop(kCatalog);
  QPointer<QuickPriceListDialog> list;
  for (auto _ : state) {
    list = qobject_cast<QuickPriceListDialog*>(
        _showQuickPriceListDialog(shop.window.get(), *shop.controller));
    flush();
    state.PauseTiming();
    if (list.isNull()) return state.SkipWithError("the price list did not open");
    state.counters["shown"] = list->shownCount();
    state.counters["rows_built"] = list->builtRowCount();
    list->reject();
    flush();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PriceListOpen)->Unit(benchmark::kMillisecond);

void BM_PriceListSearchKeystroke(benchmark::State& state) {
  if (guiApp() == nullptr) return state.SkipWithError("no widget application");
  GuiShop shop(kCatalog);
  QPointer<QuickPriceListDialog> list = qobject_cast<QuickPriceListDialog*>(
      _showQuickPriceListDialog(shop.window.get(), *shop.controller));
  if (list.isNull()) return state.SkipWithError("the price list did not open");
  flush();
  QLineEdit* field = list->searchField();
  // Typed letter by letter, then erased letter by letter, again and again.
  const QString word = QStringLiteral("صنف 12");
  int typed = 0;
  bool erasing = false;
  for (auto _ : state) {
    if (!erasing) {
      QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, word.mid(typed, 1));
      QApplication::sendEvent(field, &key);
      erasing = ++typed == word.size();
    } else {
      QKeyEvent key(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
      QApplication::sendEvent(field, &key);
      erasing = --typed > 0;
    }
    flush();
  }
  state.counters["rows_built"] = list->builtRowCount();
  state.counters["shown_at_end"] = list->shownCount();
}
BENCHMARK(BM_PriceListSearchKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
