// UI-thread time of the catalog and daily-shortage panels on the generated year (5,000
// products, of which the controller holds its 500): opening the products panel, opening the
// register with 300 records, and one keystroke in the register's search, the store's search and
// the repaint included. Each figure ends with the panel painted, as the user sees it, and is
// reported as median_ms; the targets are 100 ms, 100 ms and 30 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "app_controller/app_controller.h"
#include "gui_shop.h"
#include "models/row_reader.h"
#include "screens/management_panels/products_panel.h"
#include "screens/management_panels/purchases_panel.h"
#include "year_fixture.h"

namespace {

template <typename F>
double millis(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void reportMedian(benchmark::State& state, std::vector<double>& samples) {
  if (samples.empty()) return;
  std::sort(samples.begin(), samples.end());
  state.counters["median_ms"] = samples[samples.size() / 2];
  state.counters["p95_ms"] = samples[samples.size() * 95 / 100];
}

// The year with a signed-in administrator, 300 shortage records of three items each, and a
// window of the size the panels get on a 1366 x 768 screen. The records are removed again when
// the benchmark ends, so that the shared year stays as the other benchmarks expect it.
struct Shop {
  YearFixture& year = YearFixture::shared();
  QTemporaryDir dir;
  std::unique_ptr<AppController> controller;
  std::unique_ptr<QWidget> window;

  explicit Shop(int records) {
    AppDatabase& db = year.db();
    BarcodeScaleSettings label = db.loadBarcodeScaleSettings();
    label.ip = QStringLiteral("127.0.0.1");
    label.networkPort = QStringLiteral("9");
    db.saveBarcodeScaleSettings(label);
    db.upsertSetting(QStringLiteral("setup_completed"), QStringLiteral("true"), QStringLiteral("bool"));
    const QList<qint64>& ids = year.productIds();
    const QDateTime now = models::nowLocal();
    for (int i = 0; i < records; ++i) {
      QList<DailyShortageItem> items;
      for (int k = 0; k < 3; ++k) {
        DailyShortageItem item;
        item.productId = ids[(i * 3 + k) % ids.size()];
        item.productName = QStringLiteral("صنف %1").arg(i * 3 + k);
        item.unit = k == 1 ? ShortageUnit::box : ShortageUnit::kg;
        item.quantity = k + 1;
        items.append(item);
      }
      db.saveDailyShortage(std::nullopt, QStringLiteral("Bench shopper %1").arg(i),
                           QStringLiteral("0770%1").arg(i, 7, 10, QLatin1Char('0')),
                           now.addDays(-(i % 5)), now.addDays(i % 4 - 1),
                           allShortageStatuses[i % 5], QString(), items, 1);
    }

    AppController::Services s;
    ScaleServiceOptions scale;
    scale.helpers.programDir = dir.path();
    scale.helpers.workingDir = dir.path();
    scale.helpers.helperFolder = dir.path();
    scale.keepOffSystemSerialPorts();
    s.scale = std::make_unique<ScaleService>(scale);
    s.receipt = std::make_unique<ReceiptService>(dir.path());
    s.exporter = std::make_unique<ExportService>(db, dir.path());
    UpdateService::Options update;
    update.endpoint = QStringLiteral("https://127.0.0.1:9");
    update.updatesFolder = dir.path();
    s.update = std::make_unique<UpdateService>(update);
    controller = std::make_unique<AppController>(db, std::move(s));
    controller->setErrorHook([](const QString&) {});
    controller->initialize();
    const QString password = QStringLiteral("bench-only");
    db._execute("UPDATE users SET password_hash = ? WHERE id = 1",
                {QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(),
                                                              QCryptographicHash::Sha256).toHex())});
    controller->login(db._scalar("SELECT username FROM users WHERE id = 1").toString(), password);
    controller->refreshSideData(false, true);

    window = std::make_unique<QWidget>();
    window->setLayoutDirection(Qt::RightToLeft);
    new QVBoxLayout(window.get());
    window->resize(830, 650);
    window->show();
    flush();
  }

  ~Shop() {
    window.reset();
    flush();
    controller.reset();
    AppDatabase& db = year.db();
    db._execute(
        "DELETE FROM daily_shortage_items WHERE shortage_id IN "
        "(SELECT id FROM daily_shortages WHERE shopper_name LIKE 'Bench shopper %')");
    db._execute("DELETE FROM daily_shortages WHERE shopper_name LIKE 'Bench shopper %'");
  }

  // Builds the panel in the window and paints it.
  template <class P>
  P* open() {
    auto* panel = new P(*controller, window.get());
    window->layout()->addWidget(panel);
    flush();
    window->repaint();
    return panel;
  }
};

void BM_ProductsPanelOpen(benchmark::State& state) {
  if (guiApp() == nullptr) return state.SkipWithError("no widget application");
  Shop shop(0);
  std::vector<double> samples;
  for (auto _ : state) {
    ProductsPanel* panel = nullptr;
    samples.push_back(millis([&] { panel = shop.open<ProductsPanel>(); }));
    state.counters["products"] = panel->list()->rowCount();
    state.counters["rows_painted"] = panel->list()->lastPaintedRows();
    delete panel;
    flush();
  }
  reportMedian(state, samples);
}
BENCHMARK(BM_ProductsPanelOpen)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_ShortageRegisterOpen300(benchmark::State& state) {
  if (guiApp() == nullptr) return state.SkipWithError("no widget application");
  Shop shop(300);
  std::vector<double> samples;
  for (auto _ : state) {
    PurchasesPanel* panel = nullptr;
    samples.push_back(millis([&] { panel = shop.open<PurchasesPanel>(); }));
    state.counters["records"] = panel->list()->rowCount();
    state.counters["rows_painted"] = panel->list()->lastPaintedRows();
    delete panel;
    flush();
  }
  reportMedian(state, samples);
}
BENCHMARK(BM_ShortageRegisterOpen300)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_ShortageSearchKeystroke(benchmark::State& state) {
  if (guiApp() == nullptr) return state.SkipWithError("no widget application");
  Shop shop(300);
  PurchasesPanel* panel = shop.open<PurchasesPanel>();
  QLineEdit* field = panel->searchField();
  field->setFocus();
  // "0" matches every phone, "07" still all, then back: each keystroke loads and shows up to
  // 300 records with their items.
  const std::pair<Qt::Key, QString> keys[] = {
      {Qt::Key_0, QStringLiteral("0")}, {Qt::Key_7, QStringLiteral("7")},
      {Qt::Key_Backspace, QString()}, {Qt::Key_Backspace, QString()}};
  std::vector<double> samples;
  std::vector<double> store, refresh, repaint;
  int n = 0;
  for (auto _ : state) {
    const auto& [key, text] = keys[n++ % 4];
    samples.push_back(millis([&] {
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
      QApplication::sendEvent(field, &press);
      // The notification, the refresh and the paint of what it changed.
      flush();
    }));
    // The shares of it, each again on its own (not in the figure): the store's search, the
    // panel's refresh from the loaded records, and a repaint of the whole panel.
    state.PauseTiming();
    store.push_back(millis([&] { shop.year.db().dailyShortages(field->text()); }));
    refresh.push_back(millis([&] { panel->refresh(); }));
    repaint.push_back(millis([&] { panel->repaint(); }));
    state.ResumeTiming();
  }
  state.counters["records"] = panel->list()->rowCount();
  const auto median = [](std::vector<double>& list) {
    std::sort(list.begin(), list.end());
    return list[list.size() / 2];
  };
  state.counters["store_median_ms"] = median(store);
  state.counters["refresh_median_ms"] = median(refresh);
  state.counters["repaint_median_ms"] = median(repaint);
  reportMedian(state, samples);
}
BENCHMARK(BM_ShortageSearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace
