/*
 * Builds a controller over a real store in a temporary folder for each test. SetUp writes an
 * install settings file holding the administrator pin and helper folder, points an environment
 * variable at it, creates the service folders, installs a stepping clock, and aims the update
 * endpoint and the label scale at local ports where nothing listens. makeController then builds an
 * AppController from makeServices, whose services all use those folders and ports. TearDown undoes
 * this in reverse order. The other helpers write rows straight into the store, so tests can
 * arrange users, flags, products and discounts without the controller.
 */
#include "controller_fixture.h"

#include <QEventLoop>
#include <QTcpServer>
#include <QThread>

void ControllerTest::SetUp() {
  ASSERT_TRUE(dir_.isValid());
  const QString ini = dir_.filePath("install.ini");
  QFile f(ini);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The shop's helper-program folder is the test's own, so the bridge is present only when a
  // test puts it there.
  f.write(QByteArray("[install]\ninitialAdminPassword=") + kAdminPin +
          "\nscaleHelperFolder=" + helperFolder().toUtf8() + "\n");
  f.close();
  // The ScopedEnv in installSettings_ keeps ORVANE_INSTALL_INI on this file until TearDown resets
  // it, so the setting does not reach the next test.
  installSettings_.emplace("ORVANE_INSTALL_INI", ini.toLocal8Bit());
  for (const QString& sub : {binFolder(), helperFolder(), documentsFolder(), updatesFolder()}) {
    ASSERT_TRUE(QDir().mkpath(sub));
  }
  // Every time the code under test reads comes from this shared clock; clock_ keeps it alive until
  // TearDown removes it from the platform layer.
  clock_ = std::make_shared<SteppingClock>(platform::localTime(2026, 5, 9, 10, 0, 0));
  platform::setClock(clock_);

  // A port that was free a moment ago: nothing answers there unless a test listens on it.
  QTcpServer probe;
  // Port 0 lets the system choose a free port; the number is kept and the server closed, so
  // connections to it are refused.
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  updatePort_ = probe.serverPort();
  probe.close();

  store_ = std::make_unique<AppDatabase>(dir_.filePath("base"));
  store_->open();

  // The label scale of a test shop is on this computer, on a port where nothing listens, so
  // the link that start-up derives from it fails at once instead of reaching out.
  QTcpServer other;
  ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
  const quint16 scalePort = other.serverPort();
  other.close();
  // Only the address and network port change; every other label scale setting keeps what the store
  // loaded.
  BarcodeScaleSettings label = store_->loadBarcodeScaleSettings();
  label.ip = QStringLiteral("127.0.0.1");
  label.networkPort = QString::number(scalePort);
  store_->saveBarcodeScaleSettings(label);
}

void ControllerTest::TearDown() {
  // The controller was given the store, so it goes first; the events it posted while going are run
  // before the store is destroyed, and the clock and environment are restored last.
  controller_.reset();
  processEvents();
  store_.reset();
  platform::setClock(nullptr);
  installSettings_.reset();
}

AppController& ControllerTest::makeController() {
  // The earlier controller is destroyed before the new one is built, so two never run on the store
  // at once.
  controller_.reset();
  controller_ = std::make_unique<AppController>(*store_, makeServices());
  // Any error the controller reports fails the test; tests that expect errors set their own hook.
  controller_->setErrorHook([](const QString& message) {
    ADD_FAILURE() << "unexpected error reported: " << message.toStdString();
  });
  return *controller_;
}

// The second pass runs what the first one queued, so chained work is done too.
void ControllerTest::processEvents(int ms) {
  QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

bool ControllerTest::waitFor(const std::function<bool()>& pred, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  // pred is checked before the time is, so it is tried at least once; the loop gives up only after
  // more than timeoutMs.
  while (!pred()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

qint64 ControllerTest::count(const std::string& table, const std::string& where) {
  // table and where go into the query as written; the default where of 1 counts every row.
  return db()._scalar("SELECT COUNT(*) FROM " + table + " WHERE " + where).toLongLong();
}

qint64 ControllerTest::roleId(const QString& name) {
  return db()._scalar("SELECT id FROM roles WHERE name = ?", {name}).toLongLong();
}

QString ControllerTest::digest(const QString& password) {
  return QString::fromLatin1(
      QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256).toHex());
}

qint64 ControllerTest::insertUser(const QString& username, const QString& password,
                                  const QString& role) {
  // The user is active, named after the username with " name" added, and stores the digest form of
  // the password.
  db()._execute(
      "INSERT INTO users (uuid, name, username, password_hash, role_id, photo_path, "
      "is_active, created_at, updated_at) VALUES (?, ?, ?, ?, ?, '', 1, ?, ?)",
      {AppDatabase::_uuid(), username + " name", username, digest(password), roleId(role),
       AppDatabase::_now(), AppDatabase::_now()});
  return db()._lastInsertId();
}

void ControllerTest::markSetupCompleted() {
  // INSERT OR REPLACE lets this run when the setting already exists.
  db()._execute(
      "INSERT OR REPLACE INTO app_settings (key, value, value_type, updated_at) "
      "VALUES ('setup_completed', 'true', 'bool', ?)",
      {AppDatabase::_now()});
}

void ControllerTest::setFlag(const QString& key, bool enabled) {
  db()._execute(
      "INSERT OR REPLACE INTO feature_flags (key, name, is_enabled, updated_at) "
      "VALUES (?, ?, ?, ?)",
      {key, key, enabled ? 1 : 0, AppDatabase::_now()});
}

Product ControllerTest::insertProduct(const QString& name, SaleType type, double price,
                                      double purchasePrice, double stockKg, double boxWeightKg) {
  // The product goes into the active category with the lowest id.
  const qint64 category = db()._scalar(
      "SELECT id FROM product_categories WHERE is_active = 1 ORDER BY id LIMIT 1").toLongLong();
  const QString now = AppDatabase::_now();
  // price fills both price_per_kg and unit_price, so the product sells at that price whatever its
  // sale type.
  db()._execute(
      "INSERT INTO products (uuid, name, category_id, sale_type, price_per_kg, unit_price, "
      "purchase_price, stock_kg, stock_boxes, box_weight_kg, shelf_life_days, image_token, "
      "is_active, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?, 3, '', 1, ?, ?)",
      {AppDatabase::_uuid(), name, category, toDb(type), price, price, purchasePrice, stockKg,
       boxWeightKg, now, now});
  const qint64 id = db()._lastInsertId();
  // The primary barcode is 77 followed by the id padded to six digits, e.g. id 12 gives 7700000012
  // with the padding 000012, so each product's code differs.
  db()._execute(
      "INSERT INTO product_barcodes (uuid, product_id, code, barcode_type, is_primary, "
      "created_at, updated_at) VALUES (?, ?, ?, 'ean13', 1, ?, ?)",
      {AppDatabase::_uuid(), id, QStringLiteral("77%1").arg(id, 6, 10, QLatin1Char('0')), now,
       now});
  // Read back through products() so the caller gets the fields the store fills in.
  for (const Product& p : db().products()) {
    if (p.id == id) return p;
  }
  ADD_FAILURE() << "product not readable";
  return {};
}

void ControllerTest::insertDiscount(qint64 productId, double minQuantity, const QString& type,
                                    double value) {
  db()._execute(
      "INSERT INTO product_discounts (uuid, product_id, name, min_quantity, discount_type, "
      "value, starts_at, ends_at, is_active, created_at, updated_at) "
      "VALUES (?, ?, 'rule', ?, ?, ?, '2020-01-01T00:00:00.000', '2099-01-01T00:00:00.000', 1, "
      "?, ?)",
      {AppDatabase::_uuid(), productId, minQuantity, type, value, AppDatabase::_now(),
       AppDatabase::_now()});
}

AppController::Services ControllerTest::makeServices() {
  AppController::Services s;
  ScaleServiceOptions scale;
  scale.helpers.programDir = binFolder();
  scale.helpers.workingDir = binFolder();
  scale.helpers.helperFolder = helperFolder();
  // No serial port of this computer is ever tried, and the waits are short.
  scale.keepOffSystemSerialPorts();
  // Taken from the scaleTimings member, which a test can change before makeController.
  scale.timings = scaleTimings;
  s.scale = std::make_unique<ScaleService>(scale);
  s.receipt = std::make_unique<ReceiptService>(documentsFolder());
  s.exporter = std::make_unique<ExportService>(*store_, documentsFolder());
  UpdateService::Options options;
  options.endpoint = updateEndpoint();
  options.updatesFolder = updatesFolder();
  // Short timeouts keep a check against the silent update port from holding up a test.
  options.manifestTimeoutMs = 1500;
  options.downloadTimeoutMs = 1500;
  s.update = std::make_unique<UpdateService>(options);
  return s;
}

void ControllerTest::installBridgeProgram() {
  // A script that only sleeps: it exists and can be started where the scale service looks, but
  // never talks to a scale.
  const QString path = QDir(helperFolder()).filePath(kalvor_helper::bridgeProgramName());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("#!/bin/sh\nsleep 60\n");
  f.close();
  // Without the owner execute bit the file could not be started.
  f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}
