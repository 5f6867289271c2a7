#pragma once
// AppDatabase: the one owner of the SQLite connection of the program. Every business read and
// write goes through it. It is synchronous and runs on the UI thread; each write is one
// transaction that includes its audit row. Refusals throw StoreArgumentError and write nothing.
//
// The implementation is split by area, one .cpp each: app_database.cpp (row helpers),
// open.cpp, schema.cpp, seed.cpp, catalog.cpp, sales.cpp, shortages.cpp, users.cpp,
// money.cpp, report.cpp, settings.cpp. Declarations below are grouped the same way; add an
// area's operations in its own group.
#include <SQLiteCpp/SQLiteCpp.h>

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app_database/store_argument_error.h"
#include "models/models.h"

class AppDatabase {
 public:
  // baseFolder: the per-user application-support folder to use; empty asks the platform.
  explicit AppDatabase(QString baseFolder = {});
  ~AppDatabase();
  AppDatabase(const AppDatabase&) = delete;
  AppDatabase& operator=(const AppDatabase&) = delete;

  // ---- Opening (open.cpp) -------------------------------------------------------------
  // Opens (creating or upgrading as needed) the database file under the support folder and
  // runs every on-open step. Runs once per object: a second call throws std::logic_error and
  // changes nothing. Any failure is thrown unchanged, with the connection closed; a database
  // file that this call created is removed again.
  void open();
  // The open connection; throws std::logic_error before open has finished.
  SQLite::Database& db();
  // Full path of the database file; empty before open.
  const QString& dbPath() const;
  // The database file that open() uses for a base folder (empty: the platform's), known before
  // anything is opened: start-up keeps its single-instance lock beside it.
  static QString databaseFilePath(const QString& baseFolder = {});
  // Throws when the database file of the base folder is reached through a link (the file, or
  // the folder that holds it) and is not there: the disk or share that holds the shop's store
  // is away, and a store made there now would hide the shop's once it is back. The error names
  // the file and the link. Only looks: nothing is created or changed.
  static void requireStoreBehindLink(const QString& baseFolder = {});

  // ---- Audit rows (users.cpp) ---------------------------------------------------------
  // One audit row written on its own, outside any transaction of the caller's; no user id
  // stores NULL (an attempt under a login name no account has).
  void audit(std::optional<qint64> userId, const QString& action, const QString& entityType,
             const QString& entityId, const QString& newValue, const QString& oldValue = {});
  // The id of the account with that login name (trimmed), active or not; none when no account
  // has it.
  std::optional<qint64> userIdByUsername(const QString& username);

  // ---- Catalog, prices and incoming goods (catalog.cpp) -------------------------------
  // Product rows carry category_name and the primary barcode; a product whose category row
  // is gone is not found.
  // Active products, of one category when categoryId is above 0; by sort order, then name;
  // at most 500.
  QList<Product> products(std::optional<qint64> categoryId = std::nullopt);
  // Active categories except the reserved "all" row, by sort order, then name.
  QList<ProductCategory> categories();
  // The first active product whose primary barcode is the trimmed code, or whose id is the
  // code read as a whole number; none for an empty code.
  std::optional<Product> productByBarcode(const QString& code);
  // The first product, active or not, whose id is the scale code without its leading zeros,
  // or whose primary barcode begins with "20" and the scale code as given.
  std::optional<Product> productByScaleCode(const QString& scaleCode);
  // The product with this id, active or not (a cart line may name one deleted since), or none.
  std::optional<Product> productById(qint64 id);
  // Those of the ids that name an active product (not deleted).
  QSet<qint64> activeProductIds(const QSet<qint64>& ids);
  // Active discount rules of a product valid now, largest minimum quantity first.
  QList<DiscountRule> discountsForProduct(qint64 productId);

  struct SaveProductArgs {
    qint64 categoryId = 0;
    QString imageToken;
    QString name;
    std::optional<qint64> productId;  // none for a new product
    SaleType saleType = SaleType::weight;
    double boxWeightKg = 0;
    double purchasePrice = 0;
    double price = 0;
    double stockBoxes = 0;
    double stockKg = 0;
    int shelfLifeDays = 3;
    qint64 actingUser = 1;
  };
  // Creates a product (with its scale barcode) or updates one; an unknown id writes nothing.
  // Refusals: StoreArgumentError.
  void saveProduct(const SaveProductArgs& args);
  // Purchase and sale price of a product, with a price-history row; unknown id: nothing.
  // approvedBy: the manager whose password unlocked the change, named in its audit row.
  void updateProductPrices(qint64 productId, const QString& reason, qint64 actingUser,
                           double purchasePrice, double salePrice,
                           std::optional<qint64> approvedBy = std::nullopt);
  // Soft delete: is_active 0; unknown id: nothing.
  void deleteProduct(qint64 productId, qint64 actingUser);
  // Creates (no id) or updates a category; unknown id: nothing. The reserved row is refused.
  void saveProductCategory(std::optional<qint64> categoryId, const QString& color,
                           const QString& name, qint64 actingUser);
  // Soft delete of a category without active products; unknown id: nothing.
  void deleteProductCategory(qint64 categoryId, qint64 actingUser);
  // A delivery of boxes: supplier (by exact name, made when new), incoming row, stock batch
  // expiring in three days, stock raised and a movement recorded under the acting user.
  void addIncoming(qint64 productId, const QString& supplierName, double boxWeightKg,
                   double boxes, double purchasePrice, qint64 actingUser);
  // "20" + the id as at least five digits + "00000": the scale barcode of a product.
  static QString scaleBarcode(qint64 productId);

  // ---- Sales (sales.cpp) --------------------------------------------------------------
  // Stores a completed sale in one transaction: invoice, sale, items, stock taken out,
  // movements, payment, debt and balance for a "debt" sale with a customer, queue entry and
  // audit row; on any failure nothing of it remains. The caller has refused an empty cart
  // and a debt sale without a customer. Returns the invoice number.
  QString createSale(qint64 cashierId, std::optional<qint64> customerId,
                     const QList<CartLine>& lines, const QString& paymentType,
                     double discountTotal, double grandTotal);
  // Records a price changed on a cart line: a "manual_sale" price row and its audit row.
  void changeLinePriceAudit(qint64 productId, const QString& reason, qint64 actingUser,
                            double newPrice, double oldPrice);
  // "ORV-" + local date (yyyyMMdd) + "-" + the microseconds since 1970 from the 9th digit on.
  static QString invoiceNumberFor(qint64 microsecondsSinceEpoch);

  // ---- Daily shortages (shortages.cpp) ------------------------------------------------
  // Records whose shopper name or phone contains the trimmed search text (all when empty),
  // new first, then preparing, ready, completed and cancelled; each group by required date;
  // at most 300, each with its items.
  QList<DailyShortage> dailyShortages(const QString& search = {});
  QList<DailyShortageItem> dailyShortageItems(qint64 recordId);
  // Saves a new record (no id) or replaces an existing one with its items; returns its id.
  // Refuses bad input, or an id that names no record, before anything is written.
  qint64 saveDailyShortage(std::optional<qint64> recordId, const QString& shopperName,
                           const QString& phone, const QDateTime& recordDate,
                           const QDateTime& requiredDate, ShortageStatus status,
                           const QString& notes, const QList<DailyShortageItem>& items,
                           qint64 actingUser);
  // A fresh copy of a record, dated today and due tomorrow, status new; returns its id.
  qint64 duplicateDailyShortage(qint64 recordId, qint64 actingUser);
  void changeDailyShortageStatus(qint64 recordId, ShortageStatus status, qint64 actingUser);
  // A preliminary purchase made from the record's catalog items; marks the record completed.
  void convertShortageToPurchase(const DailyShortage& record, qint64 actingUser);
  // The next record number of the day the record is created ("DNS-" date "-" running
  // number); called inside the saving transaction, so two saves never share a number.
  QString _nextShortageNumber();

  // ---- Users, roles and sign-in (users.cpp) -------------------------------------------
  QList<ManagedUser> managedUsers();
  QList<RoleOption> roles();
  QList<PermissionOption> permissions();
  // The session of the active user with that user name (trimmed) and password, recording the
  // sign-in; none when nothing matches (and then nothing is written).
  std::optional<UserSession> authenticateUser(const QString& username, const QString& password);
  // The session of a stored user, built as sign-in builds it (records nothing); none when
  // no user has that id.
  std::optional<UserSession> sessionForUser(qint64 userId);
  // The id of an active manager or super_admin whose password this is, or none.
  std::optional<qint64> verifyPassword(const QString& password);
  // Creates (no id) or updates a user with a role and extra permissions. An empty password
  // keeps the stored one of an existing user. Unknown permission names are ignored. Refused:
  // a login name another user has; a change of another user's name, password, login, active
  // flag, role or permissions by an acting user who lacks one of that user's rights; rights the
  // acting user does not hold given to anyone; a super administrator made or changed by
  // anyone but a super administrator; and a save that would leave no active user holding
  // both manage_users and manage_roles, or no active super administrator, where one was before.
  void saveUser(std::optional<qint64> userId, const QString& name, const QString& username,
                const QString& password, qint64 roleId, bool active,
                const QStringList& permissionNames, qint64 actingUser);
  void updateDefaultAdminName(const QString& name);
  // Whether some active user holds both manage_users and manage_roles (role or directly).
  bool _hasActiveUserManager();
  // Whether some active user has the super_admin role.
  bool _hasActiveSuperAdmin();
  // Every permission name a stored user holds, through the role and directly.
  QSet<QString> _userRights(qint64 userId);
  // The refusals of a user save that depend on who saves (see saveUser); throws
  // StoreArgumentError, writes nothing.
  void _checkUserSaveRights(std::optional<qint64> userId, const QString& name,
                            const QString& username,
                            const QString& newPasswordDigest, qint64 roleId, bool active,
                            const QList<qint64>& permissionIds, qint64 actingUser);
  // A session from a row holding the user's id, name and role name (as role_name).
  UserSession _sessionFromUserRow(const QVariantMap& row);

  // ---- Customers, debts, expenses and cash entries (money.cpp) ------------------------
  // Largest debtor first, then by name; at most 200.
  QList<Customer> customers();
  // Each write is recorded (row and audit row) under the acting user.
  // Refuses an empty name and a debt limit below 0 (0 is no limit).
  qint64 addCustomer(const QString& name, const QString& phone, const QString& address,
                     double debtLimit, qint64 actingUser);
  // Records a cash payment of the amount (above 0, at most the customer's balance as shown:
  // rounded to the whole dinar, halves away from zero) and lowers the balance by it, never
  // below 0; a remainder that shows as 0 (below half a dinar) is cleared to 0. A payment above
  // that is refused with a sentence naming it.
  void payDebt(qint64 customerId, double amount, qint64 actingUser);
  // The amount must be above 0.
  void addExpense(const QString& categoryName, double amount, const QString& notes,
                  qint64 actingUser);
  // entryType: "income" or "expense".
  void addManualCashEntry(const QString& entryType, double amount, const QString& notes,
                          qint64 actingUser);
  // The day's income and expense typed together: an entry for each amount above 0, income
  // first, both in one transaction or neither. At least one amount must be above 0.
  void addManualCashEntries(double income, double expense, const QString& notes,
                            qint64 actingUser);

  // ---- Today's report and lists (report.cpp) ------------------------------------------
  DashboardReport reportToday();
  // Newest 100 audit rows: action, entity_type, new_value, created_at, user_name.
  QList<QVariantMap> auditRows();
  // The 40 active products with the least stock: name, stock_kg, stock_boxes, box_weight_kg.
  QList<QVariantMap> lowStockRows();
  // Newest 50 sales: invoice_number, grand_total, sale_type, created_at, cashier.
  QList<QVariantMap> recentSales();

  // ---- Settings, flags and scale settings (settings.cpp) ------------------------------
  // The stored value of the key; the fallback when the key is missing or its value is null.
  QString setting(const QString& key, const QString& fallback = {});
  // Inserts or replaces the key; none stores null.
  void upsertSetting(const QString& key, const std::optional<QString>& value,
                     const QString& type = QStringLiteral("string"));
  // Several text settings in one transaction: all of them are stored, or none.
  void upsertSettings(const QList<QPair<QString, QString>>& values);
  // A text setting and the audit row that says why it changed, in one transaction: both are
  // kept, or neither (a wait after wrong passwords is never stored without its row). No user
  // id stores NULL, as audit does.
  void upsertSettingWithAudit(const QString& key, const QString& value,
                              std::optional<qint64> userId, const QString& action,
                              const QString& entityType, const QString& entityId,
                              const QString& newValue);
  // Removes the key's row (nothing when there is none).
  void deleteSetting(const QString& key);
  // Removes every row whose key begins with the prefix, as written (no pattern characters);
  // returns how many went.
  int deleteSettingsWithPrefix(const QString& prefix);
  void updateSettings(const AppSettings& settings);
  // The settings panel's save, in one transaction: the settings of updateSettings, the printer
  // names as "printers_json" (a compact JSON array) and an empty "scales_json".
  void saveMainSettings(const AppSettings& settings, const QStringList& printers);
  AppSettings loadSettings();
  QMap<QString, bool> featureFlags();
  BarcodeScaleSettings loadBarcodeScaleSettings();
  void saveBarcodeScaleSettings(const BarcodeScaleSettings& settings);
  // The active scale link that last succeeded (then the newest); none when no link is active.
  std::optional<ScaleConnectionSettings> activeScaleSettings();
  // Stores the link as the one active link; returns its id. An id that names no stored link
  // is refused and nothing changes.
  qint64 saveScaleSettings(const ScaleConnectionSettings& settings);
  // Replaces every stored link by this one; returns its new id.
  qint64 replaceScaleSettings(const ScaleConnectionSettings& settings);
  void addScaleLog(const QString& level, const QString& message, const QString& portName,
                   const std::optional<QString>& rawSample = std::nullopt);
  // The newest 20 scale log rows, newest first.
  QList<ScaleLogEntry> recentScaleLogs();

  // ---- Row helpers shared by every area (app_database.cpp) ----------------------------
  // Values are always bound as parameters, never pasted into SQL text.
  using Binds = std::vector<QVariant>;
  // Every row of a query as column name -> value (NULL is an invalid QVariant; integers are
  // qint64, reals double, texts QString, blobs QByteArray).
  QList<QVariantMap> _query(const std::string& sql, const Binds& binds = {});
  // The first row, or none.
  std::optional<QVariantMap> _queryOne(const std::string& sql, const Binds& binds = {});
  // The first column of the first row, or an invalid QVariant when there is no row.
  QVariant _scalar(const std::string& sql, const Binds& binds = {});
  // Runs one statement; returns the number of rows it changed.
  int _execute(const std::string& sql, const Binds& binds = {});
  // The same with the statement prepared once for the connection and kept (see the private
  // section): for a fixed SQL text that runs with every write, such as the audit row.
  int _cachedExecute(const char* sql, const Binds& binds = {});
  qint64 _lastInsertId();
  // A fresh version-4 UUID text (36 characters, lower case).
  static QString _uuid();
  // Now as stored: ISO-8601 local time, 3 or 6 fraction digits.
  static QString _now();
  // One audit_logs row on the current connection: used inside an open transaction by the
  // operations that write their audit row themselves (and by `audit` outside one).
  void _insertAudit(qint64 userId, const QString& action, const QString& entityType,
                    const QString& entityId, const QString& oldValue, const QString& newValue);

 private:
  // Tests reach the private steps through this helper (tests/support).
  friend struct AppDatabaseTestAccess;

  // ---- Opening and schema (open.cpp, schema.cpp) --------------------------------------
  // The support folder for a base folder: the base itself when its last component is
  // "Orvane Lumo" in any letter case, else base/"Orvane Lumo".
  static QString _lumoSupportPath(const QString& baseFolder);
  // Copies a database left by an older installation to databasePath when none exists there.
  static void _migrateLegacyDatabaseIfNeeded(const QString& baseFolder,
                                             const QString& databasePath);
  // Copies a database file with its "-wal" and "-shm" companions; all or nothing.
  static void _copyDatabaseBundle(const QString& sourcePath, const QString& targetPath);
  // Connection settings run on every open, before anything else.
  void _configure();
  // Brings the file to user version 1 in one exclusive transaction (creating a new file).
  void _upgradeVersion();
  // The on-open steps, in their order.
  void _runOpenSteps();
  void _createSchema();
  void _ensureUserPermissionSchema();
  void _ensureManualCashSchema();
  void _ensureShortageSchema();
  void _ensureScaleSchema();
  void _ensureRuntimeRows();
  // Indexes that today's report needs to stay fast on a year of sales (report.cpp).
  void _ensureReportIndexes();
  // The pending count of the synchronisation queue, kept in the one row of
  // sync_queue_pending by triggers on the queue (report.cpp). Nothing drains the queue, so
  // counting it at each report would grow without bound.
  void _ensureSyncPendingCounter();

  // Indexes the catalog look-ups need on a year of data (catalog.cpp); IF NOT EXISTS.
  void _ensureCatalogIndexes();

  // ---- Seed and built-in catalog (seed.cpp) -------------------------------------------
  void _seed();
  void _ensurePermissions();
  void _ensureLumoCatalog();
  void _ensureBundledProductCatalog();
  void _ensureDefaultAdminPassword();

  // ---- Prepared statements kept for the connection (app_database.cpp) -----------------
  // For the statements that run with every sale (the sale transaction, today's report) and
  // every user save (the rights checks): preparing them again each time costs more than
  // running them. Each is reset after use, so none holds a read open.
  // The first column of every row as text, without building a map per row.
  QStringList _cachedTexts(const char* sql, const Binds& binds = {});
  std::optional<QVariantMap> _cachedQueryOne(const char* sql, const Binds& binds = {});
  QVariant _cachedScalar(const char* sql, const Binds& binds = {});
  // The kept statement, reset and without bindings; the caller steps it within one store
  // operation and leaves it to the next use to reset.
  SQLite::Statement& _cachedStatement(const char* sql);

  QString baseFolder_;
  QString dbPath_;
  std::unique_ptr<SQLite::Database> db_;
  // After db_: the statements go before the connection they belong to.
  std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> statements_;
};
