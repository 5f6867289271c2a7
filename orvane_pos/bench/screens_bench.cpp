// UI-thread time of the selling screen with 500 products on the board: a scale reading
// repainting the scale card, the full refresh after a sale, and a barcode scan up to the
// painted cart row. Each figure includes the paint that follows, as the user sees it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <memory>

#include "app_controller/app_controller.h"
#include "app_database/app_database.h"
#include "bench_support.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/product_boards.h"
#include "screens/pos_screen/sale_console.h"
#include "startup/orvane_app.h"

namespace {

using bench::closedPort;
using bench::flush;

// A signed-in shop with 500 active products, its selling screen shown at 1366 x 768.
struct Shop {
  QTemporaryDir dir;
  std::unique_ptr<AppDatabase> store;
  std::unique_ptr<AppController> controller;
  std::unique_ptr<OrvaneApp> window;
  PosScreen* screen = nullptr;
  QString scanCode;

  Shop() {
    QFile ini(dir.filePath("install.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write("[install]\ninitialAdminPassword=2468\nscaleHelperFolder=" +
              dir.filePath("helpers").toUtf8() + "\n");
    ini.close();
    qputenv("ORVANE_INSTALL_INI", dir.filePath("install.ini").toLocal8Bit());
    for (const char* sub : {"helpers", "bin", "documents", "updates"}) {
      QDir().mkpath(dir.filePath(QString::fromLatin1(sub)));
    }
    store = std::make_unique<AppDatabase>(dir.filePath("base"));
    store->open();
    BarcodeScaleSettings label = store->loadBarcodeScaleSettings();
    label.ip = QStringLiteral("127.0.0.1");
    label.networkPort = QString::number(closedPort());
    store->saveBarcodeScaleSettings(label);
    const qint64 category =
        store->_scalar("SELECT id FROM product_categories ORDER BY id LIMIT 1").toLongLong();
    const qint64 existing = store->_scalar("SELECT COUNT(*) FROM products WHERE is_active = 1").toLongLong();
    for (qint64 i = existing; i < 500; ++i) {
      const QString now = AppDatabase::_now();
      store->_execute(
          "INSERT INTO products (uuid, name, category_id, sale_type, price_per_kg, unit_price, "
          "purchase_price, stock_kg, stock_boxes, box_weight_kg, shelf_life_days, image_token, "
          "is_active, created_at, updated_at) VALUES (?, ?, ?, 'unit', 0, ?, 0, 100000, 0, 0, 3, "
          "'', 1, ?, ?)",
          {AppDatabase::_uuid(), QStringLiteral("صنف %1").arg(i), category, 250 + i, now, now});
      const qint64 id = store->_lastInsertId();
      store->_execute(
          "INSERT INTO product_barcodes (uuid, product_id, code, barcode_type, is_primary, "
          "created_at, updated_at) VALUES (?, ?, ?, 'ean13', 1, ?, ?)",
          {AppDatabase::_uuid(), id, QStringLiteral("88%1").arg(id, 8, 10, QLatin1Char('0')), now, now});
      scanCode = QStringLiteral("88%1").arg(id, 8, 10, QLatin1Char('0'));
    }
    AppController::Services services;
    ScaleServiceOptions scale;
    scale.helpers.programDir = dir.filePath("bin");
    scale.helpers.workingDir = dir.filePath("bin");
    scale.helpers.helperFolder = dir.filePath("helpers");
    scale.listSerialPorts = [] { return QStringList(); };
    services.scale = std::make_unique<ScaleService>(scale);
    services.receipt = std::make_unique<ReceiptService>(dir.filePath("documents"));
    services.exporter = std::make_unique<ExportService>(*store, dir.filePath("documents"));
    UpdateService::Options update;
    update.endpoint = QStringLiteral("https://127.0.0.1:%1").arg(closedPort());
    update.updatesFolder = dir.filePath("updates");
    services.update = std::make_unique<UpdateService>(update);
    controller = std::make_unique<AppController>(*store, std::move(services));
    controller->initialize();
    controller->completeSetup(controller->settings(), false);
    controller->dismissHelp();
    controller->login(QStringLiteral("admin"), QStringLiteral("2468"));
    window = std::make_unique<OrvaneApp>();
    screen = new PosScreen(*controller);
    window->setHomeView(screen);
    window->resize(1366, 768);
    window->show();
    for (int i = 0; i < 10; ++i) flush();
  }
  ~Shop() {
    window.reset();
    flush();
    controller.reset();
    store.reset();
  }
};

void BM_ScaleReadingRepaint(benchmark::State& state) {
  if (bench::dressedApp() == nullptr) return state.SkipWithError("no widget application");
  Shop shop;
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
  if (bench::dressedApp() == nullptr) return state.SkipWithError("no widget application");
  Shop shop;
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
  if (bench::dressedApp() == nullptr) return state.SkipWithError("no widget application");
  Shop shop;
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
