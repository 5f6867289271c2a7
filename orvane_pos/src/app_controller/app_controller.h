#pragma once
// AppController: the one state holder of the program. Start-up builds it on the opened store
// and runs initialize() before the window is shown; from then on every screen reads its state
// and calls its operations.
//
// How the screens use it:
// - State is read through the const getters below. Lists are replaced whole by reloads, so a
//   screen must not keep a reference to one across a change notification.
// - changed() is emitted after operations, at most once per event-loop turn (several changes
//   in one turn give one signal). scaleReadingChanged() is emitted for every new scale reading
//   and nothing else, so a reading repaints only the scale card.
// - Operations never throw. Each one catches what the store or a service throws: a store
//   refusal (StoreArgumentError) and a missing right come back as a refused ActionResult, any
//   other error as a failed one, which is also handed to the error hook (start-up points it at
//   startup.log). Dialogs show ActionResult::sentence(): the refusal's Arabic sentence, or for a
//   failure a sentence of ours (the database's own text goes to the hook, never to a dialog).
//   A failure's sentence also replaces the status message, so that it never keeps the success
//   of the operation before; a refusal leaves the status message as it was.
// - Counter refusals: every refusal or failure of the counter's operations (addProduct,
//   addBarcode, setManualWeight, completeSale, removeLine, cancelInvoice, suspendInvoice,
//   restoreHeldInvoice, removeHeldInvoice) is also announced by counterRefused(), which the
//   selling screen shows for a few seconds beside its barcode field. So are the products a
//   restored held invoice leaves behind because they were deleted while it was held.
// - Rights: every operation that names a right checks it first (can()); a refusal writes
//   nothing, sets the status message and is returned as refused. Before the first-run setup is
//   complete, with nobody signed in, the rights are those of the first user (the administrator).
//
// The implementation is split by area: app_controller.cpp (state, initialisation, reloads,
// rights), app_controller_cart.cpp (cart, held invoices, session, sale) and
// app_controller_operations.cpp (catalog, people, money, shortages, users, settings,
// documents, updates, the point of sale's scale link).
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "app_database/app_database.h"
#include "models/models.h"
#include "platform/clock.h"
#include "services/export_service.h"
#include "services/receipt_service.h"
#include "services/scale_service/scale_service.h"
#include "services/update_service.h"

// The outcome of an operation, for the screens that react to a failure.
struct ActionResult {
  bool ok = true;
  // Nothing was written: the user lacks the right, or the store refused the input.
  bool refused = false;
  // The error's full text; for a store refusal "Invalid argument(s): " followed by the
  // sentence, for a missing right the refusal text.
  QString errorText;
  // A file written by the operation (the PDF sheet, the workbook).
  QString path;
  // For a failure: whether the error hook recorded errorText (its entry reached startup.log).
  bool logged = false;
  // For a refused password whose count of wrong passwords the store could not keep (a full
  // disk): the sentence that says so. The wait the count earns holds in this run all the same.
  QString notRecorded;

  // What a person is shown: for a refusal, errorText without the "Invalid argument(s): "
  // prefix (the Arabic sentence); for a failure, a sentence of ours that asks to try again and
  // says that the error was recorded only when it was.
  QString sentence() const;
  // A screen's own refusal sentence (a wrong password), followed by notRecorded when there is
  // one.
  QString refusalSentence(const QString& own) const;
  explicit operator bool() const { return ok; }
};

// What a manager's password is asked for: the price of one cart line, or the price of one
// product. An approval given for one never pays for another.
struct PriceApprovalTarget {
  QString lineId;        // the cart line's id; empty for a product's own price
  qint64 productId = 0;

  static PriceApprovalTarget forLine(const CartLine& line) { return {line.id, line.product.id}; }
  static PriceApprovalTarget forProduct(const Product& product) { return {QString(), product.id}; }
  bool operator==(const PriceApprovalTarget&) const = default;
};

// The result of a scale-link test as the scale-link panel sees it.
struct BarcodeScaleSyncResult {
  bool success = false;
  QString message;
};

class AppController : public QObject {
  Q_OBJECT

 public:
  // The services the controller owns. Any left empty is created with its defaults; tests hand
  // in services set up for a temporary folder or a local endpoint.
  struct Services {
    std::unique_ptr<ScaleService> scale;
    std::unique_ptr<ReceiptService> receipt;
    std::unique_ptr<ExportService> exporter;
    std::unique_ptr<UpdateService> update;
  };

  // The store is shared with start-up, which opened it, and must outlive the controller.
  // Creates the services; starts nothing.
  explicit AppController(AppDatabase& database, Services services = {},
                         QObject* parent = nullptr);
  ~AppController() override;
  AppController(const AppController&) = delete;
  AppController& operator=(const AppController&) = delete;

  // Where errors that no screen shows go (start-up: startup.log). Default: the console, which
  // records nothing. The hook answers whether it recorded the error (the entry reached the
  // disk), so that no dialog says an error was recorded when it was not; a hook that answers
  // nothing (a test's list of errors) keeps every error it is given.
  template <class Hook>
  void setErrorHook(Hook hook) {
    if constexpr (std::is_void_v<std::invoke_result_t<Hook&, const QString&>>) {
      errorHook_ = [hook = std::move(hook)](const QString& message) mutable {
        hook(message);
        return true;
      };
    } else {
      errorHook_ = std::move(hook);
    }
  }

  // ---- State (read only for the screens) ----------------------------------------------
  AppDatabase& database() const { return database_; }
  ScaleService& scaleService() const { return *scaleService_; }
  ReceiptService& receiptService() const { return *receiptService_; }
  ExportService& exportService() const { return *exportService_; }
  UpdateService& updateService() const { return *updateService_; }

  bool loading() const { return loading_; }
  bool setupCompleted() const { return setupCompleted_; }
  bool loggedIn() const { return loggedIn_; }
  bool showHelp() const { return showHelp_; }
  const QString& activeModule() const { return activeModule_; }
  const QString& shortageSearch() const { return shortageSearch_; }
  qint64 selectedCategoryId() const { return selectedCategoryId_; }
  const QString& statusMessage() const { return statusMessage_; }
  const AppSettings& settings() const { return settings_; }
  const std::optional<UserSession>& session() const { return session_; }
  const ScaleReading& scaleReading() const { return scaleReading_; }
  const std::optional<ScaleConnectionSettings>& activeScaleSettings() const {
    return activeScaleSettings_;
  }
  const BarcodeScaleSettings& barcodeScaleSettings() const { return barcodeScaleSettings_; }
  // Today's figures, the customers, the recent sales and the low stock rows: read again first
  // when a sale has left them stale.
  const DashboardReport& todayReport() const {
    _loadStaleSideData();
    return todayReport_;
  }
  const QList<ProductCategory>& categories() const { return categories_; }
  // Read on first use after start: the sign-in face shows no product.
  const QList<Product>& products() const {
    _loadStaleProducts();
    return products_;
  }
  const QList<Customer>& customers() const {
    _loadStaleSideData();
    return customers_;
  }
  const QList<CartLine>& cart() const { return cart_; }
  const QList<HeldInvoice>& heldInvoices() const { return heldInvoices_; }
  const QMap<QString, bool>& featureFlags() const { return featureFlags_; }
  const QList<QVariantMap>& recentSales() const {
    _loadStaleSideData();
    return recentSales_;
  }
  const QList<QVariantMap>& lowStockRows() const {
    _loadStaleSideData();
    return lowStockRows_;
  }
  const QList<QVariantMap>& auditRows() const { return auditRows_; }
  const QList<DailyShortage>& dailyShortages() const { return dailyShortages_; }
  const QList<ManagedUser>& managedUsers() const { return managedUsers_; }
  const QList<RoleOption>& roles() const { return roles_; }
  const QList<PermissionOption>& permissions() const { return permissions_; }
  const std::optional<UpdateCheckResult>& lastUpdateResult() const { return lastUpdateResult_; }
  bool checkingUpdates() const { return checkingUpdates_; }
  // The last update install tried on this installation and how it ended (kept in the store's
  // settings; the patch script's report is taken in at start-up).
  const std::optional<UpdateAttempt>& lastUpdateAttempt() const { return lastUpdateAttempt_; }
  int nextHeldInvoiceNumber() const { return nextHeldInvoiceNumber_; }
  // A sale is being stored (the complete button stays disabled meanwhile).
  bool completingSale() const { return completingSale_; }

  // ---- Initialisation, reloads, navigation (app_controller.cpp) ------------------------
  // Every active product (the price list's rows), through the guarded path: a store failure
  // leaves out empty and is reported like any other.
  ActionResult loadActiveProducts(QList<Product>& out);
  // A stored setting's text (the printers panel reads its list), through the guarded path:
  // empty when the store fails.
  ActionResult loadSetting(const QString& key, QString& out);
  // Loads everything, adopts the bridge program's scale, starts the scale service and the
  // silent update check. Throws what the store throws: start-up shows its error screen.
  void initialize();
  ActionResult refreshSideData(bool includeAdmin = false, bool includeShortages = false);
  ActionResult reloadProducts();
  void selectModule(const QString& moduleKey);
  ActionResult setCategory(qint64 categoryId);
  ActionResult setShortageSearch(const QString& text);
  void dismissHelp();
  // The setup wizard's last step; demoProducts only changes the message. The scale port typed
  // in the wizard (settings.scalePort, at scaleBaudRate for a serial port) becomes the stored
  // scale link, and the scale service opens it.
  ActionResult completeSetup(const AppSettings& settings, bool demoProducts,
                             int scaleBaudRate = 9600);

  bool isDark() const;
  bool featureEnabled(const QString& key) const;
  bool canSell() const;
  bool canEditPrices() const;
  // Whether the session may open the back-office module (its rail entry is disabled and the
  // module host shows nothing otherwise). "home" and modules without a right of their own
  // open for everyone.
  bool canOpenModule(const QString& moduleKey) const;
  // The right that opens a module: any one of them; empty for a module open to everyone.
  static QStringList moduleRights(const QString& moduleKey);
  // Whether the users section offers the permission for granting. A right that no operation of
  // this program checks is not offered, so that granting it cannot look as if it did
  // something; where it is stored (seeded role grants, a user's own grants) it stays.
  static bool offersPermission(const QString& permission);
  // Whether the session (or, before setup with nobody signed in, the administrator) holds the
  // permission; the screens disable what this says no to.
  bool can(const QString& permission) const;

  // ---- Cart, held invoices, session and sale (app_controller_cart.cpp) -----------------
  ActionResult addProduct(const Product& product, std::optional<double> forcedQuantity = {},
                          std::optional<double> forcedPrice = {});
  ActionResult addBarcode(const QString& text);
  // Needs sell, as building the cart does.
  void removeLine(const CartLine& line);
  // approved: a manager password was verified for this edit (verifyManagerPassword).
  ActionResult updateLinePrice(const CartLine& line, const QString& reason, bool approved,
                               double newPrice);
  bool updateProductPrices(bool approved, const Product& product, double purchasePrice,
                           double salePrice, const QString& reason = defaultPriceReason());
  double subtotal() const;
  double discountTotal() const;
  double total() const;
  // paymentType "cash" or "debt". One sale per call: a call while a sale is being stored
  // records nothing.
  ActionResult completeSale(std::optional<qint64> customerId, const QString& paymentType);
  // Needs cancel_invoice.
  void cancelInvoice();
  void suspendInvoice();
  // Lines of products deleted since the invoice was held are left out, and named.
  void restoreHeldInvoice(const HeldInvoice& invoice);
  // Needs delete_invoice; the held-invoices dialog shows a refusal.
  ActionResult removeHeldInvoice(const HeldInvoice& invoice);
  bool login(const QString& username, const QString& password);
  // login with its outcome: a refused name or password is refused; a store that cannot be read
  // is a failure (also handed to the error hook), which the login card tells apart.
  ActionResult signIn(const QString& username, const QString& password);
  void logout();
  // True when an active manager or super_admin has the password. A success approves one price
  // change (named with that manager in its audit row): of the line or product the password was
  // asked for (checkManagerPassword), else of the first one a change is tried for. Values that
  // are refused (a price of 0, a blank reason) leave it for their correction; a stored change
  // spends it, and so does releasePriceApproval when its dialog closes. After
  // kAttemptsBeforeWait wrong passwords in a row the check refuses every password, right ones
  // included, for a wait that grows with each lock; counted per signed-in user. The start of
  // each wait is audited once, with the count of wrong passwords; refusals within it are not.
  // Sign-in is limited the same way per login, with one count shared by every name that is no
  // login.
  bool verifyManagerPassword(const QString& password);
  // The price list is unlocked once for all its rows: while it holds the approval, each of
  // its changes is approved by the manager who unlocked it. Releasing ends the approval.
  void holdPriceApproval(bool hold);
  // The dialog that asked for the approval of `target` has closed: an approval still unspent
  // for it (or not yet tied to any) ends. The price list's held approval ends only with
  // holdPriceApproval(false).
  void releasePriceApproval(const PriceApprovalTarget& target);
  // The wait left before the signed-in user may try a manager password again, as the
  // sentence the password dialog shows; empty when a password may be tried.
  QString managerPasswordWaitText() const;
  static constexpr int kAttemptsBeforeWait = 5;
  static constexpr int kFirstWaitSeconds = 30;
  // The same check with its outcome: a wrong password is refused; a store that cannot be read
  // is a failure, never a wrong password.
  ActionResult checkManagerPassword(const QString& password,
                                    std::optional<PriceApprovalTarget> target = std::nullopt);
  // A weight typed by hand; refused when it is 0 or less, or not a finite weight a scale could
  // show.
  ActionResult setManualWeight(double kg);

  static QString defaultPriceReason();

  // ---- Business operations (app_controller_operations.cpp) -----------------------------
  ActionResult saveCatalogProduct(qint64 categoryId, const QString& imageToken,
                                  const QString& name, const std::optional<Product>& existing,
                                  SaleType saleType, double boxWeightKg, double purchasePrice,
                                  double salePrice, double stockBoxes, double stockKg,
                                  int shelfLifeDays);
  ActionResult deleteCatalogProduct(const Product& product);
  ActionResult saveProductCategory(const std::optional<ProductCategory>& existing,
                                   const QString& colorHex, const QString& name);
  ActionResult deleteProductCategory(const ProductCategory& category);
  ActionResult addIncoming(const Product& product, const QString& supplierName,
                           double boxWeightKg, double boxes, double purchasePrice);

  ActionResult addCustomer(const QString& address, const QString& name, const QString& phone,
                           double debtLimit);
  ActionResult payDebt(const Customer& customer, double amount);
  ActionResult addExpense(const QString& categoryName, const QString& notes, double amount);
  ActionResult addManualCashTotals(const QString& notes, double expenseAmount,
                                   double incomeAmount);

  ActionResult saveDailyShortage(const QList<DailyShortageItem>& items, const QString& notes,
                                 const QString& phone, const QDateTime& recordDate,
                                 const QDateTime& requiredDate, const QString& shopperName,
                                 ShortageStatus status, std::optional<qint64> id = std::nullopt);
  ActionResult changeDailyShortageStatus(const DailyShortage& record, ShortageStatus status);
  ActionResult duplicateDailyShortage(const DailyShortage& record);
  ActionResult convertShortageToPurchase(const DailyShortage& record);
  // path: the written PDF.
  ActionResult printDailyShortage(const DailyShortage& record);

  ActionResult saveUser(const std::optional<ManagedUser>& existing, bool active,
                        const QString& name, const QString& password,
                        const QSet<QString>& permissionNames, qint64 roleId,
                        const QString& username);
  ActionResult saveMainSettings(const QString& marketName, const QString& phone,
                                const QString& printerName, const QStringList& printers);

  // path: the written workbook.
  ActionResult exportExcel();

  // An update already tried (applied, started or failed) is not installed again by a check;
  // retryUpdate checks and installs it all the same.
  UpdateCheckResult checkForUpdates(bool manual = true);
  UpdateCheckResult retryUpdate();
  bool installDownloadedUpdate();

  ActionResult savePosScaleSettings(const ScaleConnectionSettings& link,
                                    const BarcodeScaleSettings& barcodeSettings);
  // Tests the link on the running scale service (up to 6 s) and calls done once, later, on
  // this thread, with the outcome (also when the right is missing). The scale-link panel keeps
  // its buttons disabled until then.
  void testPosScaleConnection(const ScaleConnectionSettings& link,
                              std::function<void(const BarcodeScaleSyncResult&)> done);

  // ---- Helpers with fixed rules (public for their tests) -------------------------------
  // The link start-up uses when no link is stored, derived from the label-scale settings.
  static ScaleConnectionSettings _scaleConnectionFromBarcode(const BarcodeScaleSettings& s);
  // The link through the bridge program for a label scale at the address.
  static ScaleConnectionSettings _bridgeLink(const QString& normalizedIp);
  // A network port typed as text: 1 to 65535, anything else 4001.
  static int _networkPort(const QString& text);
  // A link as the scale-link panel saves and tests it.
  static ScaleConnectionSettings _normalizeScaleConnection(const ScaleConnectionSettings& s);
  // The link a typed scale port names, normalised: "tcp://host:port" or "host:port" is a
  // network scale; anything else a serial port (COMn or a device path) at baudRate.
  static ScaleConnectionSettings scaleLinkForPort(const QString& typedPort, int baudRate);
  // A serial scale on the port (COMn or a device path) at the speed, normalised.
  static ScaleConnectionSettings serialScaleLink(const QString& port, int baudRate);
  // A network scale at "host:port" (a leading "tcp://" may be typed), normalised.
  static ScaleConnectionSettings networkScaleLink(const QString& address);

 Q_SIGNALS:
  void changed();
  void scaleReadingChanged();
  // A counter operation refused or failed, or a held invoice came back without its deleted
  // products; the sentence to show.
  void counterRefused(const QString& sentence);

 private:
  // Sets the status message and notifies.
  UpdateCheckResult _checkForUpdates(bool manual, bool retry);
  void _installUpdate(const QString& file, const QString& version);
  void _message(const QString& text);
  // Schedules one changed() for this event-loop turn.
  void notifyListeners();

  qint64 _actingUser() const;
  // A refusal for a missing permission (status message set), or none when it is held.
  std::optional<ActionResult> _require(const QString& permission);
  std::optional<ActionResult> _requireAll(std::initializer_list<QString> permissions);
  // Back to "home" when the session may no longer open the shown module.
  void _leaveClosedModule();

  // Wrong passwords in a row and the wait they earned.
  struct AttemptThrottle {
    // Wrong passwords since the last wait began.
    int failures = 0;
    int locks = 0;
    platform::TimePoint until{};
  };
  // The length of the wait that the lock-th lock earns (locks from 1): 30 s, doubled with each
  // lock, at most 16 minutes.
  static int _waitSeconds(int locks);
  static constexpr int kLongestWaitDoublings = 5;
  // Seconds left to wait, or 0 when an attempt may be checked.
  static qint64 _secondsLeft(const AttemptThrottle& t);
  // Wrong passwords since the count began (the last right password).
  static int _wrongAttempts(const AttemptThrottle& t);
  // Counts a wrong password; true when it starts a wait.
  static bool _countFailure(AttemptThrottle& t);
  // Cuts a wait that ends further ahead than its own length from now (the clock was put
  // back since it was set) to now plus that length; true when it was cut.
  static bool _boundWait(AttemptThrottle& t);
  // The sign-in count of a login ("login:" + its id), or the one count shared by every name
  // that is no login ("login:other").
  static QString _signInThrottleKey(std::optional<qint64> loginId);
  // The count of a sign-in key or of one asker at the manager check ("manager:" + id). It is
  // kept in the store (app_settings "password_wait." + key), so that closing and reopening the
  // program does not give a guesser a fresh count; its wait is bounded on every look.
  AttemptThrottle& _throttle(const QString& key) const;
  void _storeThrottle(const QString& key, const AttemptThrottle& t) const;
  // Counts a wrong password under the key and keeps the count. When the count begins a wait,
  // the wait is stored together with its audit row (lockAction, user and entity id; the typed
  // login name, or none for a null text), in one transaction. A count the store cannot keep
  // still holds in this run; the result is then the sentence that says it was not recorded
  // (for ActionResult::notRecorded), else empty.
  QString _countWrongPassword(const QString& key, std::optional<qint64> userId,
                              const QString& lockAction, const QString& entityId,
                              const QString& username);
  // Forgets the count and deletes its row.
  void _forgetThrottle(const QString& key);
  // Deletes the counts older releases kept under every name typed at sign-in.
  void _forgetTypedNameThrottles();
  // Whether the session may see the sales list (the sales or the reports module).
  bool _maySeeSales() const;
  // Empties every list that a right gates (audit rows, users, roles, permissions, daily
  // shortages, recent sales) and marks the side data for a new read: the user changed.
  void _clearGatedLists();
  // Reloads the lists of the shown module, after a sign-in.
  void _reloadModuleLists();
  // The manager whose password approves this price change of `target`, when the caller says it
  // asked for one. An approval not yet tied to a line or product is tied to this one.
  std::optional<qint64> _priceApproval(bool approved, const PriceApprovalTarget& target);
  // A change under the approval was stored: it is spent, unless the price list holds it.
  void _spendPriceApproval();
  // Runs body; turns what it throws into a result and reports unexpected errors.
  ActionResult _guard(const std::function<void()>& body);
  ActionResult _failure(const QString& errorText, bool refused);
  // Hands the error to the hook; whether it was recorded.
  bool _reportError(const QString& message);

  void _reloadProducts();
  // After a sale: only the stock of the products it sold changed, so those rows are read again
  // in place; the list's members and order stay as a full reload would give them.
  void _reloadSoldProducts(const QList<CartLine>& sold);
  void _refreshSideData(bool includeAdmin, bool includeShortages);
  // A sale changes the side data that only the back-office panels and the complete dialog show;
  // the selling screen does not. It is marked stale and read again on its first use, so that
  // the emptied cart is painted without waiting for today's figures. A store failure then goes
  // to the error hook and the previous figures stay.
  void _markSideDataStale() { sideDataStale_ = true; }
  void _loadStaleSideData() const;
  void _loadStaleProducts() const;
  // Runs a late read for a getter; a store failure goes to the error hook.
  void _readOnFirstUse(const std::function<void()>& read) const;
  void _reloadCategories();
  void _reloadSetupRights();
  void _ensureKalvorDllScaleSettings();
  // Starts the scale service on a link; does nothing before the first-run setup is complete.
  void _startScale(const std::optional<ScaleConnectionSettings>& link);
  // The stored link, else the one derived from the label-scale settings (stored or their
  // defaults).
  void _startConfiguredScale();
  // Removes what whole-file writers killed mid-write left in the program's folders: the
  // store's, the product folder, the documents folders and the updates folder.
  void _removeWriterLeftovers();
  void _holdCurrentInvoice();
  ActionResult _addProduct(const Product& product, std::optional<double> forcedQuantity,
                           std::optional<double> forcedPrice);
  ActionResult _addBarcode(const QString& text);
  ActionResult _completeSale(std::optional<qint64> customerId, const QString& paymentType);
  // Announces a refused or failed counter operation; passes the result on.
  ActionResult _atCounter(const ActionResult& result);
  static QList<CartLine> _copyLines(const QList<CartLine>& lines);
  double _storedPurchasePrice(const Product& product);
  // Stores a price change whose right was checked; false (status message set) on refusal.
  bool _storeProductPrices(const Product& product, double purchasePrice, double salePrice,
                           const QString& reason, std::optional<qint64> approver);
  void _onScaleReading(const ScaleReading& reading);

  AppDatabase& database_;
  std::unique_ptr<ScaleService> scaleService_;
  std::unique_ptr<ReceiptService> receiptService_;
  std::unique_ptr<ExportService> exportService_;
  std::unique_ptr<UpdateService> updateService_;
  std::function<bool(const QString&)> errorHook_;

  bool loading_ = true;
  bool setupCompleted_ = false;
  bool loggedIn_ = false;
  bool showHelp_ = false;
  QString activeModule_ = QStringLiteral("home");
  QString shortageSearch_;
  qint64 selectedCategoryId_ = 0;
  QString statusMessage_;
  AppSettings settings_;
  std::optional<UserSession> session_;
  ScaleReading scaleReading_;
  std::optional<ScaleConnectionSettings> activeScaleSettings_;
  BarcodeScaleSettings barcodeScaleSettings_;
  mutable DashboardReport todayReport_;
  QList<ProductCategory> categories_;
  mutable QList<Product> products_;
  mutable bool productsStale_ = false;
  mutable QList<Customer> customers_;
  QList<CartLine> cart_;
  QList<HeldInvoice> heldInvoices_;
  QMap<QString, bool> featureFlags_;
  mutable QList<QVariantMap> recentSales_;
  mutable QList<QVariantMap> lowStockRows_;
  mutable bool sideDataStale_ = false;
  QList<QVariantMap> auditRows_;
  QList<DailyShortage> dailyShortages_;
  QList<ManagedUser> managedUsers_;
  QList<RoleOption> roles_;
  QList<PermissionOption> permissions_;
  std::optional<UpdateCheckResult> lastUpdateResult_;
  std::optional<UpdateAttempt> lastUpdateAttempt_;
  bool checkingUpdates_ = false;
  int nextHeldInvoiceNumber_ = 1;

  bool completingSale_ = false;
  bool notifyPending_ = false;
  bool subscribed_ = false;
  // The manager whose password approved the next price change, if any, and what it was asked
  // for (none: the first change tried under it).
  struct PriceApproval {
    qint64 manager = 0;
    std::optional<PriceApprovalTarget> target;
  };
  std::optional<PriceApproval> priceApproval_;
  bool holdPriceApproval_ = false;
  mutable QHash<QString, AttemptThrottle> throttles_;
  // The administrator's permissions, used before setup while nobody is signed in.
  QSet<QString> setupRights_;
};
