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

  // ---- Sales (sales.cpp) --------------------------------------------------------------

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
