/*
 * A GoogleTest fixture that builds the application on a temporary folder: SetUp writes the install
 * file and opens the store, makeController wires services to folders there and to ports nobody
 * listens on, and showScreen shows the sales screen. The helpers feed mouse, key and scale input
 * straight in, and settle runs the queued work; makeController comes before showScreen and
 * publishReading.
 */
#include "screens_fixture.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTcpServer>

#include "app_fonts.h"
#include "app_theme.h"
#include "event_wait.h"

namespace {

// Takes a free port from the system and closes it, so right after, nothing listens on it and links
// there fail fast.
quint16 closedPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

// The left button is held during press and double-click events and no button is held once
// released, as Qt reports a real click.
void sendMouse(QWidget* widget, QEvent::Type type, QPoint at) {
  const QPointF local(at);
  QMouseEvent event(type, local, widget->mapToGlobal(local), Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

}  // namespace

void ScreensTest::SetUp() {
  ASSERT_TRUE(dir_.isValid());
  // A static initializer, so fonts, theme and the right-to-left direction are set once per process
  // and hold for every test after it.
  static const bool themed = [] {
    loadAppFonts();
    applyTheme(*qApp, false);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    return true;
  }();
  (void)themed;
  QFile ini(dir_.filePath("install.ini"));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write(QByteArray("[install]\ninitialAdminPassword=") + kAdminPin + "\nscaleHelperFolder=" +
            dir_.filePath("helpers").toUtf8() + "\n");
  ini.close();
  qputenv("ORVANE_INSTALL_INI", dir_.filePath("install.ini").toLocal8Bit());
  for (const char* sub : {"helpers", "bin", "documents", "updates"}) {
    ASSERT_TRUE(QDir().mkpath(dir_.filePath(QString::fromLatin1(sub))));
  }
  store_ = std::make_unique<AppDatabase>(dir_.filePath("base"));
  store_->open();
  BarcodeScaleSettings label = store_->loadBarcodeScaleSettings();
  label.ip = QStringLiteral("127.0.0.1");
  label.networkPort = QString::number(closedPort());
  store_->saveBarcodeScaleSettings(label);
}

void ScreensTest::replaceStore(const QString& folder) {
  const BarcodeScaleSettings label = store_->loadBarcodeScaleSettings();
  { AppDatabase(folder).open(); }
  store_ = std::make_unique<AppDatabase>(folder);
  store_->open();
  store_->saveBarcodeScaleSettings(label);
}

void ScreensTest::TearDown() {
  // The window goes first, then the controller it uses, then the store the controller uses; each
  // settle runs the deferred deletions and queued events of the part just destroyed.
  window_.reset();
  settle();
  controller_.reset();
  settle();
  store_.reset();
  qunsetenv("ORVANE_INSTALL_INI");
}

AppController& ScreensTest::makeController(bool setupDone, bool signIn) {
  AppController::Services services;
  ScaleServiceOptions scale;
  scale.helpers.programDir = dir_.filePath("bin");
  scale.helpers.workingDir = dir_.filePath("bin");
  scale.helpers.helperFolder = dir_.filePath("helpers");
  scale.keepOffSystemSerialPorts();
  services.scale = std::make_unique<ScaleService>(scale);
  services.receipt = std::make_unique<ReceiptService>(dir_.filePath("documents"));
  services.exporter = std::make_unique<ExportService>(*store_, dir_.filePath("documents"));
  UpdateService::Options update;
  update.endpoint = QStringLiteral("https://127.0.0.1:%1").arg(closedPort());
  update.updatesFolder = dir_.filePath("updates");
  // Short timeouts, so update checks against the closed port end quickly.
  update.manifestTimeoutMs = 1500;
  update.downloadTimeoutMs = 1500;
  services.update = std::make_unique<UpdateService>(update);
  controller_ = std::make_unique<AppController>(*store_, std::move(services));
  controller_->setErrorHook([this](const QString& message) { reportedErrors_.append(message); });
  controller_->initialize();
  if (setupDone) {
    AppSettings settings = controller_->settings();
    settings.ownerName = QStringLiteral("Admin");
    EXPECT_TRUE(controller_->completeSetup(settings, false).ok);
    controller_->dismissHelp();
  }
  // Signing in needs a finished setup, so signIn alone does nothing.
  if (setupDone && signIn) {
    EXPECT_TRUE(controller_->login(QStringLiteral("admin"), QString::fromLatin1(kAdminPin)));
  }
  // The link to the closed port fails at once; its reading comes before the test's own.
  wait(100);
  settle();
  return *controller_;
}

PosScreen& ScreensTest::showScreen() {
  window_ = std::make_unique<OrvaneApp>();
  screen_ = new PosScreen(*controller_);
  window_->setHomeView(screen_);
  window_->resize(1366, 768);
  window_->show();
  settle();
  return *screen_;
}

void ScreensTest::settle() {
  // Four rounds, so events posted by handlers in one round are delivered in the next and
  // deleteLater objects are destroyed.
  for (int i = 0; i < 4; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

qint64 ScreensTest::count(const std::string& table, const std::string& where) {
  // table and where go into the SQL text as given, e.g. count("products", "is_active = 1").
  return db()._scalar("SELECT COUNT(*) FROM " + table + " WHERE " + where).toLongLong();
}

Product ScreensTest::product(const QString& name) {
  // First exact match by name; a miss is a test failure and an empty Product.
  for (const Product& p : db().products()) {
    if (p.name == name) return p;
  }
  ADD_FAILURE() << "no product " << name.toStdString();
  return {};
}

Product ScreensTest::insertProduct(const QString& name, SaleType type, double price) {
  // The lowest-id active category; 0 when there is none.
  const qint64 category = db()._scalar(
      "SELECT id FROM product_categories WHERE is_active = 1 ORDER BY id LIMIT 1").toLongLong();
  const QString now = AppDatabase::_now();
  // price goes in as both the per-kilogram and unit price, with 100 in stock and a shelf life of 3
  // days.
  db()._execute(
      "INSERT INTO products (uuid, name, category_id, sale_type, price_per_kg, unit_price, "
      "purchase_price, stock_kg, stock_boxes, box_weight_kg, shelf_life_days, image_token, "
      "is_active, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, 0, 100, 0, 0, 3, '', 1, ?, ?)",
      {AppDatabase::_uuid(), name, category, toDb(type), price, price, now, now});
  const qint64 id = db()._lastInsertId();
  // The barcode is 77 and the id padded to six digits: id 42 gives 77000042.
  db()._execute(
      "INSERT INTO product_barcodes (uuid, product_id, code, barcode_type, is_primary, "
      "created_at, updated_at) VALUES (?, ?, ?, 'ean13', 1, ?, ?)",
      {AppDatabase::_uuid(), id, QStringLiteral("77%1").arg(id, 6, 10, QLatin1Char('0')), now, now});
  if (controller_) controller_->reloadProducts();
  return product(name);
}

qint64 ScreensTest::insertCustomer(const QString& name) {
  EXPECT_TRUE(controller().addCustomer(QString(), name, QString(), 0).ok);
  for (const Customer& c : controller().customers()) {
    if (c.name == name) return c.id;
  }
  ADD_FAILURE() << "customer not stored";
  return 0;
}

void ScreensTest::publishReading(const ScaleReading& reading) {
  ScaleService& service = controller().scaleService();
  // The service is stopped once per controller, so its own link cannot publish over the readings a
  // test sends; a new controller gets this again.
  if (linkClosedFor_ != controller_.get()) {
    service.stop();
    // stop() publishes the closed link through the event loop: deliver that first, since the
    // controller may already hold an equal reading.
    settle();
    EXPECT_TRUE(test_support::waitFor(
        [&] { return controller().scaleReading() == service.current(); }, 5000));
    linkClosedFor_ = controller_.get();
  }
  Q_EMIT service.readingPublished(reading);
  settle();
}

void ScreensTest::press(QWidget* widget, QPoint at) {
  sendMouse(widget, QEvent::MouseButtonPress, at);
}

void ScreensTest::release(QWidget* widget, QPoint at) {
  sendMouse(widget, QEvent::MouseButtonRelease, at);
}

void ScreensTest::click(QWidget* widget, QPoint at) {
  sendMouse(widget, QEvent::MouseButtonPress, at);
  sendMouse(widget, QEvent::MouseButtonRelease, at);
}

void ScreensTest::doubleClick(QWidget* widget, QPoint at) {
  click(widget, at);
  // Press, release, double-click, release: the order in which Qt delivers a real double click.
  sendMouse(widget, QEvent::MouseButtonDblClick, at);
  sendMouse(widget, QEvent::MouseButtonRelease, at);
}

void ScreensTest::typeText(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    // Key code 0 with the character as text, so widgets see typed text and no key.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &release);
  }
}

void ScreensTest::pressKey(QWidget* widget, Qt::Key key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}

bool ScreensTest::becomesActive(QWidget* dialog) {
  return test_support::waitFor([dialog] { return QApplication::activeWindow() == dialog; }, 10000);
}

namespace {
QWidget* keyboardHolder() {
  QWidget* focus = QApplication::focusWidget();
  // Null when no widget has focus and no window is active.
  return focus != nullptr ? focus : QApplication::activeWindow();
}
}  // namespace

void ScreensTest::typeAtKeyboard(const QString& text) {
  // Each key goes where the keyboard is when it is pressed.
  for (const QChar c : text) {
    QWidget* to = keyboardHolder();
    // A failed check returns from typeAtKeyboard at once, without settling.
    ASSERT_NE(to, nullptr) << "no window has the keyboard";
    typeText(to, QString(c));
  }
  settle();
}

void ScreensTest::pressAtKeyboard(Qt::Key key) {
  QWidget* to = keyboardHolder();
  ASSERT_NE(to, nullptr) << "no window has the keyboard";
  pressKey(to, key);
  settle();
}

void ScreensTest::wait(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

qint64 ScreensTest::insertUser(const QString& username, const QString& password, const QString& role) {
  const qint64 roleId = db()._scalar("SELECT id FROM roles WHERE name = ?", {role}).toLongLong();
  // The password is stored as the hexadecimal SHA-256 digest of its UTF-8 bytes; the name is the
  // username with " name" added.
  const QString digest = QString::fromLatin1(
      QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256).toHex());
  db()._execute(
      "INSERT INTO users (uuid, name, username, password_hash, role_id, photo_path, is_active, "
      "created_at, updated_at) VALUES (?, ?, ?, ?, ?, '', 1, ?, ?)",
      {AppDatabase::_uuid(), username + QStringLiteral(" name"), username, digest, roleId,
       AppDatabase::_now(), AppDatabase::_now()});
  return db()._lastInsertId();
}
