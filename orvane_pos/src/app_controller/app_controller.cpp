// AppController: construction, initialisation, reloads, navigation, rights and the fixed
// rules for the scale links that start-up derives.
#include "app_controller/app_controller.h"

#include <QSet>

#include <QDebug>
#include <QFileInfo>
#include <QMetaObject>
#include <QScopeGuard>
#include <chrono>
#include <exception>

#include "app_controller/controller_texts.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/whole_file.h"

namespace texts = controller_texts;

namespace {

const QString kInvalidArgumentPrefix = QStringLiteral("Invalid argument(s): ");

QDateTime nowLocal() {
  const auto now = platform::clock().now();
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(ms);
}

// The update service remembers in the store's settings, so that a restarted program knows
// which update it already tried.
class StoreUpdateMemory final : public UpdateMemory {
 public:
  explicit StoreUpdateMemory(AppDatabase& database) : database_(database) {}
  QString value(const QString& key) override { return database_.setting(key); }
  void setValue(const QString& key, const QString& value) override {
    database_.upsertSetting(key, value);
  }
  // One transaction: a kill part-way leaves the old record or the new one, never a mix.
  void setValues(const QList<QPair<QString, QString>>& values) override {
    database_.upsertSettings(values);
  }

 private:
  AppDatabase& database_;
};

}  // namespace

QString ActionResult::sentence() const {
  if (ok) return QString();
  // A failure's own text is the database's English; it went to the error hook, which may not
  // have been able to keep it (a full disk).
  if (!refused) return logged ? texts::kStoreFailed : texts::kStoreFailedNotLogged;
  return refusalSentence(errorText.startsWith(kInvalidArgumentPrefix)
                             ? errorText.mid(kInvalidArgumentPrefix.size())
                             : errorText);
}

QString ActionResult::refusalSentence(const QString& own) const {
  if (notRecorded.isEmpty()) return own;
  if (own.isEmpty()) return notRecorded;
  return own + QStringLiteral(". ") + notRecorded;
}

AppController::AppController(AppDatabase& database, Services services, QObject* parent)
    : QObject(parent),
      database_(database),
      scaleService_(std::move(services.scale)),
      receiptService_(std::move(services.receipt)),
      exportService_(std::move(services.exporter)),
      updateService_(std::move(services.update)) {
  if (!scaleService_) scaleService_ = std::make_unique<ScaleService>();
  if (!receiptService_) receiptService_ = std::make_unique<ReceiptService>();
  if (!exportService_) exportService_ = std::make_unique<ExportService>(database_);
  if (!updateService_) updateService_ = std::make_unique<UpdateService>();
  updateService_->setMemory(std::make_shared<StoreUpdateMemory>(database_));
  scaleReading_.statusText = texts::kScaleNotConnected;
}

AppController::~AppController() = default;

// ---- Notifications and results ----------------------------------------------------------

void AppController::notifyListeners() {
  if (notifyPending_) return;
  notifyPending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        notifyPending_ = false;
        Q_EMIT changed();
      },
      Qt::QueuedConnection);
}

void AppController::_message(const QString& text) {
  statusMessage_ = text;
  notifyListeners();
}

bool AppController::_reportError(const QString& message) {
  if (errorHook_) return errorHook_(message);
  qWarning().noquote() << "AppController:" << message;
  return false;
}

ActionResult AppController::_failure(const QString& errorText, bool refused) {
  ActionResult r;
  r.ok = false;
  r.refused = refused;
  r.errorText = errorText;
  return r;
}

ActionResult AppController::_guard(const std::function<void()>& body) {
  ActionResult r;
  try {
    body();
    return r;
  } catch (const StoreArgumentError& e) {
    // A refusal of the input: nothing was written; the calling dialog decides what to show,
    // and the status line stays as it was.
    return _failure(QString::fromStdString(e.what()), true);
  } catch (const std::exception& e) {
    r = _failure(QString::fromUtf8(e.what()), false);
  } catch (...) {
    r = _failure(QStringLiteral("Unknown error"), false);
  }
  r.logged = _reportError(r.errorText);
  // The status line tells this operation's outcome: a failure replaces the success text of
  // the one before (and notifies).
  _message(r.sentence());
  return r;
}

// ---- Rights -----------------------------------------------------------------------------

qint64 AppController::_actingUser() const { return session_ ? session_->id : 1; }

bool AppController::can(const QString& permission) const {
  if (session_) return session_->can(permission);
  // Before the first-run setup nobody can sign in yet: the wizard acts as the administrator.
  if (!setupCompleted_) return setupRights_.contains(permission);
  return false;
}

std::optional<ActionResult> AppController::_require(const QString& permission) {
  if (can(permission)) return std::nullopt;
  _message(texts::kNoRight);
  return _failure(texts::kNoRight, true);
}

std::optional<ActionResult> AppController::_requireAll(std::initializer_list<QString> permissions) {
  for (const QString& p : permissions) {
    if (auto refusal = _require(p)) return refusal;
  }
  return std::nullopt;
}

bool AppController::isDark() const { return settings_.themeMode == QStringLiteral("dark"); }

bool AppController::featureEnabled(const QString& key) const {
  return featureFlags_.value(key, false);
}

bool AppController::canSell() const {
  return session_ && session_->can(QStringLiteral("sell"));
}

bool AppController::canEditPrices() const {
  const auto flag = featureFlags_.constFind(QStringLiteral("price_editing"));
  const bool enabled = flag == featureFlags_.cend() || flag.value();
  return enabled && session_ && session_->can(QStringLiteral("edit_price"));
}

QStringList AppController::moduleRights(const QString& moduleKey) {
  // Modules that show figures or people a user may be kept from; the others show the catalog,
  // stock and customers that selling needs, and gate their operations one by one.
  static const QHash<QString, QStringList> table = {
      {QStringLiteral("sales"), {QStringLiteral("view_basic_reports")}},
      {QStringLiteral("reports"), {QStringLiteral("view_advanced_reports")}},
      {QStringLiteral("expenses"), {QStringLiteral("manage_expenses")}},
      {QStringLiteral("purchases"), {QStringLiteral("daily_shortages.view")}},
      {QStringLiteral("settings"),
       {QStringLiteral("manage_settings"), QStringLiteral("manage_users"),
        QStringLiteral("manage_roles")}},
  };
  return table.value(moduleKey);
}

bool AppController::offersPermission(const QString& permission) {
  // The program prints no invoice, makes no backup, sends no queued change and no WhatsApp
  // message: these four rights gate nothing here.
  static const QSet<QString> gateNothing = {
      QStringLiteral("print_invoice"), QStringLiteral("manage_backups"),
      QStringLiteral("manage_sync"), QStringLiteral("manage_whatsapp")};
  return !gateNothing.contains(permission);
}

bool AppController::canOpenModule(const QString& moduleKey) const {
  const QStringList rights = moduleRights(moduleKey);
  if (rights.isEmpty()) return true;
  for (const QString& right : rights) {
    if (can(right)) return true;
  }
  return false;
}

void AppController::_leaveClosedModule() {
  if (!canOpenModule(activeModule_)) activeModule_ = QStringLiteral("home");
}

void AppController::_reloadSetupRights() {
  const auto admin = database_.sessionForUser(1);
  setupRights_ = admin ? admin->permissions : QSet<QString>{};
}

// ---- Initialisation ---------------------------------------------------------------------

void AppController::initialize() {
  settings_ = database_.loadSettings();
  setupCompleted_ =
      database_.setting(QStringLiteral("setup_completed"), QStringLiteral("false")) ==
      QStringLiteral("true");
  if (setupCompleted_) {
    const QString owner = settings_.ownerName.trimmed();
    database_.updateDefaultAdminName(owner.isEmpty() ? settings_.marketName : owner);
  }
  _reloadSetupRights();
  _forgetTypedNameThrottles();
  featureFlags_ = database_.featureFlags();
  barcodeScaleSettings_ = database_.loadBarcodeScaleSettings();
  _ensureKalvorDllScaleSettings();
  activeScaleSettings_ = database_.activeScaleSettings();
  categories_ = database_.categories();
  // The sign-in face shows neither the products nor the side data: each is read on its first
  // use.
  productsStale_ = true;
  _markSideDataStale();

  if (!subscribed_) {
    subscribed_ = true;
    connect(scaleService_.get(), &ScaleService::readingPublished, this,
            [this](const ScaleReading& reading) { _onScaleReading(reading); });
  }
  _startConfiguredScale();

  // The patch script's report of the last start, if it wrote one.
  try {
    lastUpdateAttempt_ = updateService_->lastAttempt();
  } catch (const std::exception& e) {
    _reportError(QString::fromUtf8(e.what()));
  }

  showHelp_ = !setupCompleted_;
  loading_ = false;
  notifyListeners();

  // The silent check runs once the event loop turns, so the window is not held back by it.
  // Leftovers of killed writers go first, before the check writes into the updates folder.
  QMetaObject::invokeMethod(
      this,
      [this] {
        _removeWriterLeftovers();
        checkForUpdates(false);
      },
      Qt::QueuedConnection);
}

void AppController::_removeWriterLeftovers() {
  // Only this program's writer's hidden files, old and held by no live writer (see
  // platform/whole_file.h), so a second copy on another store that writes into the same
  // documents or updates folder keeps the file it is writing.
  if (!database_.dbPath().isEmpty()) {
    platform::removeWholeFileLeftovers(QFileInfo(database_.dbPath()).absolutePath());
  }
  platform::removeWholeFileLeftovers(platform::productFolder());
  receiptService_->removeWriterLeftovers();
  exportService_->removeWriterLeftovers();
  updateService_->removeWriterLeftovers();
}

void AppController::_onScaleReading(const ScaleReading& reading) {
  scaleReading_ = reading;
  Q_EMIT scaleReadingChanged();
}

void AppController::_startConfiguredScale() {
  // The stored link, else the one the label-scale settings give, stored or at their defaults.
  if (activeScaleSettings_) {
    _startScale(activeScaleSettings_);
  } else {
    _startScale(_scaleConnectionFromBarcode(barcodeScaleSettings_));
  }
}

void AppController::_startScale(const std::optional<ScaleConnectionSettings>& link) {
  // Nothing on the shop's network or serial ports is opened before the first-run setup has
  // finished: a new installation has no scale of its own yet, and whatever answers at a
  // default address is not it.
  if (!setupCompleted_) return;
  // The service reports its own failures as readings; nothing of it may stop the caller.
  try {
    scaleService_->start(true, link);
  } catch (const std::exception& e) {
    _reportError(QString::fromUtf8(e.what()));
  }
}

void AppController::_ensureKalvorDllScaleSettings() {
  // At every start, also before the first-run setup and with the label scale at its default
  // address: the link is only stored here, and nothing is opened before setup has finished
  // (_startScale).
  if (!scaleService_->kalvorBridgeAvailable()) return;
  const QString ip = ScaleService::normalizeKalvorIp(barcodeScaleSettings_.ip);
  ScaleConnectionSettings link = _bridgeLink(ip);
  const qint64 id = database_.replaceScaleSettings(link);
  link.id = id;
  activeScaleSettings_ = link;
  barcodeScaleSettings_ = barcodeScaleSettings_.copyWith(ip, QStringLiteral("4001"),
                                                         QStringLiteral("KALVOR_DLL"));
  database_.saveBarcodeScaleSettings(barcodeScaleSettings_);
  database_.addScaleLog(QStringLiteral("info"), texts::kBridgeAdopted, link.portName);
}

ScaleConnectionSettings AppController::_bridgeLink(const QString& normalizedIp) {
  ScaleConnectionSettings link;
  link.name = texts::kBridgeLinkName;
  link.portName = ScaleService::helperPortForKalvorIp(normalizedIp);
  link.baudRate = 0;
  link.dataBits = 8;
  link.parity = QStringLiteral("none");
  link.stopBits = 1;
  link.protocolType = QStringLiteral("helper");
  link.weightRegex = defaultWeightPattern();
  link.unit = QStringLiteral("kg");
  link.lastSuccessAt = nowLocal();
  return link;
}

ScaleConnectionSettings AppController::_scaleConnectionFromBarcode(const BarcodeScaleSettings& s) {
  const QString ip = s.ip.trimmed();
  const QString address = ScaleService::normalizeKalvorIp(ip);
  QString comPort = s.comPort.trimmed();
  if (comPort.isEmpty()) comPort = QStringLiteral("COM4");
  if (s.type == QStringLiteral("KALVOR_DLL")) return _bridgeLink(address);

  ScaleConnectionSettings link;
  link.name = texts::kScaleNamePrefix + s.type;
  if (!ip.isEmpty()) {
    link.portName = QStringLiteral("tcp://") + ip + QStringLiteral(":") +
                    QString::number(_networkPort(s.networkPort));
    link.protocolType = QStringLiteral("network");
  } else {
    link.portName = comPort;
    link.protocolType = QStringLiteral("serial");
  }
  link.baudRate = 9600;
  link.dataBits = 8;
  link.parity = QStringLiteral("none");
  link.stopBits = 1;
  link.weightRegex = defaultWeightPattern();
  link.unit = QStringLiteral("kg");
  link.lastSuccessAt = nowLocal();
  return link;
}

int AppController::_networkPort(const QString& text) {
  bool ok = false;
  const qlonglong port = text.trimmed().toLongLong(&ok);
  return ok && port >= 1 && port <= 65535 ? static_cast<int>(port) : 4001;
}

// ---- Reloads ------------------------------------------------------------------------------

void AppController::_readOnFirstUse(const std::function<void()>& read) const {
  // Called from a getter, often while a view refreshes: nothing may throw from here.
  try {
    read();
  } catch (const std::exception& e) {
    const_cast<AppController*>(this)->_reportError(QString::fromUtf8(e.what()));
  } catch (...) {
    const_cast<AppController*>(this)->_reportError(QStringLiteral("Unknown error"));
  }
}

void AppController::_loadStaleProducts() const {
  if (!productsStale_) return;
  productsStale_ = false;
  _readOnFirstUse([this] {
    products_ = database_.products(selectedCategoryId_ == 0 ? std::nullopt
                                                             : std::optional(selectedCategoryId_));
  });
}

void AppController::_reloadProducts() {
  productsStale_ = false;
  products_ = database_.products(selectedCategoryId_ == 0 ? std::nullopt
                                                           : std::optional(selectedCategoryId_));
  notifyListeners();
}

void AppController::_reloadSoldProducts(const QList<CartLine>& sold) {
  // Not read since the start: the first use reads every product afresh.
  if (productsStale_) {
    notifyListeners();
    return;
  }
  QSet<qint64> ids;
  for (const CartLine& l : sold) ids.insert(l.product.id);
  for (Product& p : products_) {
    if (!ids.contains(p.id)) continue;
    if (std::optional<Product> fresh = database_.productById(p.id)) p = std::move(*fresh);
  }
  notifyListeners();
}

void AppController::_reloadCategories() { categories_ = database_.categories(); }

void AppController::_loadStaleSideData() const {
  if (!sideDataStale_) return;
  sideDataStale_ = false;
  _readOnFirstUse([this] {
    customers_ = database_.customers();
    todayReport_ = database_.reportToday();
    recentSales_ = _maySeeSales() ? database_.recentSales() : QList<QVariantMap>{};
    lowStockRows_ = database_.lowStockRows();
  });
}

bool AppController::_maySeeSales() const {
  // The sales list is shown by the sales and reports modules only.
  return can(QStringLiteral("view_basic_reports")) ||
         can(QStringLiteral("view_advanced_reports"));
}

void AppController::_clearGatedLists() {
  auditRows_.clear();
  managedUsers_.clear();
  roles_.clear();
  permissions_.clear();
  dailyShortages_.clear();
  recentSales_.clear();
  // Read again, under the rights of whoever uses them next.
  _markSideDataStale();
}

void AppController::_reloadModuleLists() {
  if (activeModule_ == QStringLiteral("home")) return;
  refreshSideData(activeModule_ == QStringLiteral("settings") ||
                      activeModule_ == QStringLiteral("reports"),
                  activeModule_ == QStringLiteral("purchases"));
}

void AppController::_refreshSideData(bool includeAdmin, bool includeShortages) {
  sideDataStale_ = false;
  customers_ = database_.customers();
  todayReport_ = database_.reportToday();
  recentSales_ = _maySeeSales() ? database_.recentSales() : QList<QVariantMap>{};
  lowStockRows_ = database_.lowStockRows();
  if (includeAdmin) {
    // The audit trail and the users list are loaded only for a session that may see them.
    auditRows_ = can(QStringLiteral("view_advanced_reports")) ? database_.auditRows()
                                                               : QList<QVariantMap>{};
    if (can(QStringLiteral("manage_users"))) {
      roles_ = database_.roles();
      permissions_ = database_.permissions();
      permissions_.removeIf(
          [](const PermissionOption& p) { return !offersPermission(p.name); });
      managedUsers_ = database_.managedUsers();
    } else {
      roles_.clear();
      permissions_.clear();
      managedUsers_.clear();
    }
  }
  if (includeShortages) {
    dailyShortages_ = can(QStringLiteral("daily_shortages.view"))
                          ? database_.dailyShortages(shortageSearch_)
                          : QList<DailyShortage>{};
  }
  notifyListeners();
}

ActionResult AppController::refreshSideData(bool includeAdmin, bool includeShortages) {
  return _guard([&] { _refreshSideData(includeAdmin, includeShortages); });
}

ActionResult AppController::reloadProducts() {
  return _guard([&] { _reloadProducts(); });
}

ActionResult AppController::loadActiveProducts(QList<Product>& out) {
  out.clear();
  return _guard([&] { out = database_.products(); });
}

ActionResult AppController::loadSetting(const QString& key, QString& out) {
  out.clear();
  return _guard([&] { out = database_.setting(key, {}); });
}

// ---- Navigation and small operations ------------------------------------------------------

void AppController::selectModule(const QString& moduleKey) {
  if (!canOpenModule(moduleKey)) {
    _message(texts::kNoRight);
    return;
  }
  activeModule_ = moduleKey;
  notifyListeners();
  const bool admin =
      moduleKey == QStringLiteral("settings") || moduleKey == QStringLiteral("reports");
  refreshSideData(admin, moduleKey == QStringLiteral("purchases"));
}

ActionResult AppController::setCategory(qint64 categoryId) {
  selectedCategoryId_ = categoryId;
  return reloadProducts();
}

ActionResult AppController::setShortageSearch(const QString& text) {
  shortageSearch_ = text;
  return _guard([&] {
    dailyShortages_ = can(QStringLiteral("daily_shortages.view")) ? database_.dailyShortages(text)
                                                                   : QList<DailyShortage>{};
    notifyListeners();
  });
}

void AppController::dismissHelp() {
  showHelp_ = false;
  notifyListeners();
}

ActionResult AppController::completeSetup(const AppSettings& settings, bool demoProducts,
                                          int scaleBaudRate) {
  if (setupCompleted_) {
    if (auto refusal = _require(QStringLiteral("manage_settings"))) return *refusal;
  }
  return _guard([&] {
    database_.updateSettings(settings);
    settings_ = settings;
    // The port the wizard asked for is the scale the shop uses from now on, also after a
    // restart: stored as the active link, not only as a setting nothing reads.
    ScaleConnectionSettings link = scaleLinkForPort(settings.scalePort, scaleBaudRate);
    link.id = database_.saveScaleSettings(link);
    database_.addScaleLog(QStringLiteral("info"), texts::kPosScaleAdopted, link.portName);
    activeScaleSettings_ = link;
    const QString owner = settings.ownerName.trimmed();
    database_.updateDefaultAdminName(owner.isEmpty() ? settings.marketName : owner);
    database_.upsertSetting(QStringLiteral("setup_completed"), QStringLiteral("true"),
                            QStringLiteral("bool"));
    setupCompleted_ = true;
    showHelp_ = true;
    _startScale(activeScaleSettings_);
    _message(demoProducts ? texts::kSetupDoneWithDemo : texts::kSetupDone);
  });
}
