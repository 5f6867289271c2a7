/*
 * Sets up the widget fixtures for the screen benchmarks. guiApp themes the running application
 * once, and flush drains the event queue so a timed step includes its repaint. GuiShop writes its
 * own install file, opens a fresh store and tops up the active products with barcoded unit items
 * in one transaction, then runs setup and sign-in before showing the selling screen. YearScreen
 * shows the same screen over the shared generated year. Both destructors drop the window before
 * the controller, so the widgets go while the controller they use still exists.
 */
#include "gui_shop.h"

#include <QDir>
#include <QFile>

#include "app_fonts.h"
#include "app_theme.h"
#include "bench_support.h"
#include "screens/management_panels/module_host.h"
#include "screens/register_screens.h"

using bench::closedPort;

QApplication* guiApp() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app == nullptr) return nullptr;
  // The static lambda runs fonts, theme and direction only on the first call per process; later
  // calls just return the application.
  static const bool dressed = [app] {
    loadAppFonts();
    applyTheme(*app, false);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    return true;
  }();
  (void)dressed;
  return app;
}

void flush() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  // A second send picks up events posted while the first batch and the paint were being processed.
  QCoreApplication::sendPostedEvents();
}

GuiShop::GuiShop(int products) {
  QFile ini(dir.filePath("install.ini"));
  ini.open(QIODevice::WriteOnly);
  // The password must match the one passed to login in the constructor, and the helper folder is
  // created just below.
  ini.write("[install]\ninitialAdminPassword=2468\nscaleHelperFolder=" +
            dir.filePath("helpers").toUtf8() + "\n");
  ini.close();
  // The scope is in place before the store opens, so opening reads this file.
  settings.emplace(dir.filePath("install.ini"));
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
  const qint64 existing =
      store->_scalar("SELECT COUNT(*) FROM products WHERE is_active = 1").toLongLong();
  store->_execute("BEGIN");
  // Only the shortfall is inserted: if the store already has `products` or more active products,
  // nothing is added and scanCode stays empty.
  for (qint64 i = existing; i < products; ++i) {
    const QString now = AppDatabase::_now();
    store->_execute(
        "INSERT INTO products (uuid, name, category_id, sale_type, price_per_kg, unit_price, "
        "purchase_price, stock_kg, stock_boxes, box_weight_kg, shelf_life_days, image_token, "
        "is_active, created_at, updated_at) VALUES (?, ?, ?, 'unit', 0, ?, 0, 100000, 0, 0, 3, "
        "'', 1, ?, ?)",
        {AppDatabase::_uuid(), QStringLiteral("صنف %1").arg(i), category, 250 + i, now, now});
    const qint64 id = store->_lastInsertId();
    // Id 42 gives "8800000042".
    scanCode = QStringLiteral("88%1").arg(id, 8, 10, QLatin1Char('0'));
    store->_execute(
        "INSERT INTO product_barcodes (uuid, product_id, code, barcode_type, is_primary, "
        "created_at, updated_at) VALUES (?, ?, ?, 'ean13', 1, ?, ?)",
        {AppDatabase::_uuid(), id, scanCode, now, now});
  }
  store->_execute("COMMIT");
  controller = std::make_unique<AppController>(*store, bench::localServices(*store, dir.path()));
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

GuiShop::~GuiShop() {
  window.reset();
  // Flushing before the controller goes lets deferred deletions of the window's widgets run while
  // it still exists.
  flush();
  controller.reset();
  store.reset();
  settings.reset();
}

YearScreen::YearScreen(benchmark::State& state) {
  YearFixture& year = bench::preparedYear(state);
  registerScreens();
  controller = bench::signedInController(year.db(), dir.path());
  window = std::make_unique<OrvaneApp>();
  screen = new PosScreen(*controller);
  window->setHomeView(screen);
  window->resize(1366, 768);
  window->show();
  settle();
}

YearScreen::~YearScreen() {
  window.reset();
  settle();
  controller.reset();
}

void YearScreen::settle() {
  for (int i = 0; i < 4; ++i) {
    flush();
    // Objects queued with deleteLater, such as a replaced panel, are destroyed here rather than
    // inside a later timed step.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

void YearScreen::select(const QString& key) {
  controller->selectModule(key);
  flush();
}

bool YearScreen::shows(const QString& key) const {
  auto* host = qobject_cast<ModulePanel*>(screen->productArea());
  return host != nullptr && host->moduleKey() == key && host->panel() != nullptr;
}
