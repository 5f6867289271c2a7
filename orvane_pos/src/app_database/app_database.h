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

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_database/store_argument_error.h"
#include "models/catalog.h"
#include "models/selling.h"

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
  // changes nothing. Any failure is thrown unchanged, with the connection closed.
  void open();
  // The open connection; throws std::logic_error before open has finished.
  SQLite::Database& db();
  // Full path of the database file; empty before open.
  const QString& dbPath() const;

  // ---- Audit rows (users.cpp) ---------------------------------------------------------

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
  void updateProductPrices(qint64 productId, const QString& reason, qint64 actingUser,
                           double purchasePrice, double salePrice);
  // Soft delete: is_active 0; unknown id: nothing.
  void deleteProduct(qint64 productId, qint64 actingUser);
  // Creates (no id) or updates a category; unknown id: nothing. The reserved row is refused.
  void saveProductCategory(std::optional<qint64> categoryId, const QString& color,
                           const QString& name, qint64 actingUser);
  // Soft delete of a category without active products; unknown id: nothing.
  void deleteProductCategory(qint64 categoryId, qint64 actingUser);
  // A delivery of boxes: supplier (by exact name, made when new), incoming row, stock batch
  // expiring in three days, stock raised and a movement; recorded under user 1.
  void addIncoming(qint64 productId, const QString& supplierName, double boxWeightKg,
                   double boxes, double purchasePrice);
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

  // ---- Users, roles and sign-in (users.cpp) -------------------------------------------

  // ---- Customers, debts, expenses and cash entries (money.cpp) ------------------------

  // ---- Today's report and lists (report.cpp) ------------------------------------------

  // ---- Settings, flags and scale settings (settings.cpp) ------------------------------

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

  // Indexes the catalog look-ups need on a year of data (catalog.cpp); IF NOT EXISTS.
  void _ensureCatalogIndexes();

  // ---- Seed and built-in catalog (seed.cpp) -------------------------------------------
  void _seed();
  void _ensurePermissions();
  void _ensureLumoCatalog();
  void _ensureBundledProductCatalog();
  void _ensureDefaultAdminPassword();

  QString baseFolder_;
  QString dbPath_;
  std::unique_ptr<SQLite::Database> db_;
};
