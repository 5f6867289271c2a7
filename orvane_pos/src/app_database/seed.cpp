// Seed rows of a new database and the steps that keep them current on every open: the daily
// shortage permissions, the two catalog markers (the built-in catalog installed once into a
// database without business history) and the move away from the administrator password of
// older releases.
#include <QCryptographicHash>
#include <QHash>
#include <stdexcept>

#include "app_database/app_database.h"
#include "app_database/builtin_catalog.h"
#include "app_database/store_write.h"
#include "platform/install_settings.h"

using store_write::Now;
using store_write::WriteTransaction;

namespace {

constexpr char kOldCatalogMarker[] = "lumo_catalog_20260427_v2";
constexpr char kCatalogMarker[] = "lumo_catalog_20260509_v1";
constexpr long long kBatchLifeSeconds = 259200;  // three days

QString passwordDigest(const QString& password) {
  return QString::fromLatin1(
      QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The administrator PIN of a new database. It is an installation setting: without it a new
// database would get an administrator nobody can name the password of (or an empty one), so
// the create step refuses instead. The value itself is never put into a message.
QString initialAdminPassword() {
  const QString pin = platform::installSetting(QStringLiteral("initialAdminPassword"));
  if (pin.isEmpty()) {
    throw std::runtime_error(
        "installation setting initialAdminPassword is missing; a new database cannot get its "
        "administrator");
  }
  return pin;
}

bool markerSet(AppDatabase& store, const char* key) {
  return store._scalar("SELECT value FROM app_settings WHERE key = ?", {QString::fromUtf8(key)})
             .toString() == QLatin1String("true");
}

void setMarker(AppDatabase& store, const char* key, const Now& now) {
  store._execute(
      "INSERT OR REPLACE INTO app_settings (key, value, value_type, updated_at) "
      "VALUES (?, 'true', 'bool', ?)",
      {QString::fromUtf8(key), now.text});
}

qint64 countRows(AppDatabase& store, const char* sql) { return store._scalar(sql).toLongLong(); }

// Inserts the five seed categories with sort order 0-4; returns their ids by seed key.
QHash<QString, qint64> insertSeedCategories(AppDatabase& store, const Now& now) {
  QHash<QString, qint64> ids;
  int sortOrder = 0;
  for (const auto& c : builtin_catalog::kCategories) {
    store._execute(
        "INSERT INTO product_categories (uuid, name, icon, color_hex, sort_order, is_active, "
        "created_at, updated_at, sync_status) VALUES (?, ?, ?, ?, ?, 1, ?, ?, 'pending')",
        {AppDatabase::_uuid(), QString::fromUtf8(c.name), QString::fromUtf8(c.icon),
         QString::fromUtf8(c.colorHex), sortOrder++, now.text, now.text});
    ids.insert(QString::fromUtf8(c.key), store._lastInsertId());
  }
  return ids;
}

// The 64 catalog products, each with its opening price row, scale barcode and stock batch.
void insertCatalogProducts(AppDatabase& store, const QHash<QString, qint64>& categoryIds,
                           int firstSortOrder, const QString& priceReason, const Now& now) {
  const QString expiresAt = now.plusSeconds(kBatchLifeSeconds);
  int sortOrder = firstSortOrder;
  for (const auto& p : builtin_catalog::kProducts) {
    store._execute(
        "INSERT INTO products (uuid, name, category_id, image_token, sale_type, purchase_price, "
        "price_per_kg, unit_price, stock_kg, stock_boxes, box_weight_kg, shelf_life_days, "
        "is_active, sort_order, created_at, updated_at, sync_status) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 3, 1, ?, ?, ?, 'pending')",
        {AppDatabase::_uuid(), QString::fromUtf8(p.name),
         categoryIds.value(QString::fromUtf8(p.categoryKey)), QString::fromUtf8(p.imageToken),
         QString::fromUtf8(p.saleType), p.purchasePrice, p.price, p.price, sortOrder++, now.text,
         now.text});
    const qint64 productId = store._lastInsertId();
    store._execute(
        "INSERT INTO product_prices (uuid, product_id, price_type, old_price, new_price, reason, "
        "user_id, created_at, sync_status) VALUES (?, ?, 'sale', ?, ?, ?, 1, ?, 'pending')",
        {AppDatabase::_uuid(), productId, p.price, p.price, priceReason, now.text});
    store._execute(
        "INSERT INTO product_barcodes (uuid, product_id, code, barcode_type, is_primary, "
        "created_at, updated_at, sync_status) VALUES (?, ?, ?, 'scale', 1, ?, ?, 'pending')",
        {AppDatabase::_uuid(), productId, AppDatabase::scaleBarcode(productId), now.text,
         now.text});
    store._execute(
        "INSERT INTO stock_batches (uuid, product_id, supplier_id, boxes_count, box_weight_kg, "
        "total_weight_kg, purchase_price, expires_at, remaining_kg, created_at, updated_at, "
        "sync_status) VALUES (?, ?, NULL, 0, 0, 0, ?, ?, 0, ?, ?, 'pending')",
        {AppDatabase::_uuid(), productId, p.purchasePrice, expiresAt, now.text, now.text});
  }
}

// Id of the named row of roles or permissions, inserting it when missing.
qint64 findOrInsertNamed(AppDatabase& store, const char* table, const QString& name,
                         const QString& displayName, const Now& now) {
  const std::string t(table);
  const QVariant id = store._scalar("SELECT id FROM " + t + " WHERE name = ? LIMIT 1", {name});
  if (id.isValid()) return id.toLongLong();
  store._execute("INSERT INTO " + t +
                     " (uuid, name, display_name, created_at, updated_at) VALUES (?, ?, ?, ?, ?)",
                 {AppDatabase::_uuid(), name, displayName, now.text, now.text});
  return store._lastInsertId();
}

}  // namespace

QString AppDatabase::scaleBarcode(qint64 productId) {
  return QStringLiteral("20") + QStringLiteral("%1").arg(productId, 5, 10, QLatin1Char('0')) +
         QStringLiteral("00000");
}

void AppDatabase::_seed() {
  const Now now;
  const QString adminDigest = passwordDigest(initialAdminPassword());

  QHash<QString, qint64> roleIds;
  for (const auto& r : builtin_catalog::kRoles) {
    roleIds.insert(QString::fromUtf8(r.key),
                   findOrInsertNamed(*this, "roles", QString::fromUtf8(r.key),
                                     QString::fromUtf8(r.value), now));
  }
  QList<qint64> permissionIds;
  QHash<QString, qint64> permissionByName;
  for (const auto& p : builtin_catalog::kPermissions) {
    const qint64 id = findOrInsertNamed(*this, "permissions", QString::fromUtf8(p.key),
                                        QString::fromUtf8(p.value), now);
    permissionIds.push_back(id);
    permissionByName.insert(QString::fromUtf8(p.key), id);
  }

  const char* grantSql =
      "INSERT OR IGNORE INTO role_permissions (role_id, permission_id) VALUES (?, ?)";
  for (const char* role : {"super_admin", "manager"}) {
    for (qint64 permissionId : permissionIds) {
      _execute(grantSql, {roleIds.value(QString::fromUtf8(role)), permissionId});
    }
  }
  for (const char* permission : builtin_catalog::kCashierGrants) {
    _execute(grantSql, {roleIds.value(QStringLiteral("cashier")),
                        permissionByName.value(QString::fromUtf8(permission))});
  }

  _execute(
      "INSERT OR IGNORE INTO users (uuid, name, username, password_hash, role_id, photo_path, "
      "is_active, last_login_at, created_at, updated_at, sync_status) "
      "VALUES (?, ?, 'admin', ?, ?, '', 1, ?, ?, ?, 'pending')",
      {_uuid(), QString::fromUtf8(builtin_catalog::kAdminName), adminDigest,
       roleIds.value(QStringLiteral("super_admin")), now.text, now.text, now.text});

  const QHash<QString, qint64> categoryIds = insertSeedCategories(*this, now);
  insertCatalogProducts(*this, categoryIds, 0, QString::fromUtf8(builtin_catalog::kSeedPriceReason),
                        now);

  for (const auto& s : builtin_catalog::kSettings) {
    _execute(
        "INSERT INTO app_settings (key, value, value_type, updated_at) "
        "VALUES (?, ?, 'string', ?)",
        {QString::fromUtf8(s.key), QString::fromUtf8(s.value), now.text});
  }
  for (const auto& f : builtin_catalog::kFeatureFlags) {
    _execute(
        "INSERT INTO feature_flags (key, name, is_enabled, updated_at) VALUES (?, ?, 1, ?)",
        {QString::fromUtf8(f.key), QString::fromUtf8(f.value), now.text});
  }
  _execute(
      "INSERT INTO demo_seed_status (key, is_seeded, seeded_at) VALUES ('demo_products', 1, ?)",
      {now.text});
  store_write::insertAudit(*this, now, 1, QStringLiteral("system_seeded"),
                           QStringLiteral("system"), QStringLiteral("local"), QString(),
                           QString::fromUtf8(builtin_catalog::kSeedAuditText));
}

void AppDatabase::_ensurePermissions() {
  const Now now;
  WriteTransaction tx(db());
  // Roles that exist by now; during the create step there are none yet, and the grants come
  // with the open step that follows on the same start.
  QList<qint64> granted;
  for (const char* role : {"super_admin", "manager", "purchasing"}) {
    const QVariant id = _scalar("SELECT id FROM roles WHERE name = ? LIMIT 1",
                                {QString::fromUtf8(role)});
    if (id.isValid()) granted.push_back(id.toLongLong());
  }
  const QString prefix = QString::fromUtf8(builtin_catalog::kShortagePermissionPrefix);
  for (const auto& p : builtin_catalog::kPermissions) {
    const QString name = QString::fromUtf8(p.key);
    if (!name.startsWith(prefix)) continue;
    const qint64 permissionId =
        findOrInsertNamed(*this, "permissions", name, QString::fromUtf8(p.value), now);
    for (qint64 roleId : granted) {
      _execute("INSERT OR IGNORE INTO role_permissions (role_id, permission_id) VALUES (?, ?)",
               {roleId, permissionId});
    }
  }
  tx.commit();
}

void AppDatabase::_ensureLumoCatalog() {
  if (markerSet(*this, kOldCatalogMarker)) return;
  const Now now;
  WriteTransaction tx(db());
  setMarker(*this, kOldCatalogMarker, now);
  store_write::insertAudit(*this, now, 1, QStringLiteral("lumo_catalog_auto_seed_disabled"),
                           QStringLiteral("product"), QString::fromUtf8(kOldCatalogMarker),
                           QString(), QStringLiteral("manual product catalog"));
  tx.commit();
}

void AppDatabase::_ensureBundledProductCatalog() {
  if (markerSet(*this, kCatalogMarker)) return;
  const Now now;
  // Counted under the write lock, so that nothing can sell between the count and the install.
  WriteTransaction tx(db());
  const qint64 productCount = countRows(*this, "SELECT COUNT(*) FROM products");
  const qint64 withPicture = countRows(
      *this, "SELECT COUNT(*) FROM products WHERE substr(image_token, 1, 6) = 'asset:'");
  if (productCount >= 64 && withPicture >= 50) {
    setMarker(*this, kCatalogMarker, now);
    tx.commit();
    return;
  }
  // Anything that names a product as part of the shop's history keeps the shop's own
  // products: sales, purchases and stock movements, and also deliveries, waste and the
  // shortage records, whose rows would otherwise block the deletion below for ever.
  const qint64 history = countRows(
      *this,
      "SELECT (SELECT COUNT(*) FROM sale_items) + (SELECT COUNT(*) FROM purchase_items) "
      "+ (SELECT COUNT(*) FROM stock_movements) + (SELECT COUNT(*) FROM daily_incomings) "
      "+ (SELECT COUNT(*) FROM stock_waste) "
      "+ (SELECT COUNT(*) FROM daily_shortage_items WHERE product_id IS NOT NULL)");
  if (history != 0) return;  // nothing written; asked again on the next open

  for (const char* sql : {"DELETE FROM stock_batches", "DELETE FROM product_discounts",
                          "DELETE FROM product_prices", "DELETE FROM product_barcodes",
                          "DELETE FROM products"}) {
    _execute(sql);
  }
  const QList<QVariantMap> rows =
      _query("SELECT id FROM product_categories ORDER BY sort_order, id");
  QHash<QString, qint64> categoryIds;
  if (rows.size() < 5) {
    _execute("DELETE FROM product_categories");
    categoryIds = insertSeedCategories(*this, now);
  } else {
    // The shop may have renamed its categories; the built-in groups go by position.
    for (int i = 0; i < 5; ++i) {
      categoryIds.insert(QString::fromUtf8(builtin_catalog::kCategories[i].key),
                         rows[i].value(QStringLiteral("id")).toLongLong());
    }
  }
  insertCatalogProducts(*this, categoryIds, 1,
                        QString::fromUtf8(builtin_catalog::kInstallPriceReason), now);
  setMarker(*this, kCatalogMarker, now);
  tx.commit();
}

void AppDatabase::_ensureDefaultAdminPassword() {
  const QString retired = platform::installSetting(QStringLiteral("retiredAdminPassword"));
  const QString initial = platform::installSetting(QStringLiteral("initialAdminPassword"));
  // Without both settings there is nothing known to move from or to.
  if (retired.isEmpty() || initial.isEmpty()) return;
  const Now now;
  _execute(
      "UPDATE users SET password_hash = ?, updated_at = ?, sync_status = 'pending' "
      "WHERE username = 'admin' AND password_hash = ?",
      {passwordDigest(initial), now.text, passwordDigest(retired)});
}
