// Catalog reads and writes: product lists and look-ups, discounts, product and category
// maintenance (soft delete), quick price edits and incoming goods.
#include <charconv>
#include <cmath>

#include "app_database/app_database.h"
#include "app_database/store_texts.h"
#include "app_database/store_write.h"
#include "models/value_limits.h"

using nlohmann::ordered_json;
using store_write::compactJson;
using store_write::insertAudit;
using store_write::Now;
using store_write::utf8;
using store_write::WriteTransaction;

namespace {

// Added to the arrival time to set a stock batch's expires_at in addIncoming: 3 × 24 × 3600 =
// 259200. The product's shelf_life_days is not consulted, so a batch of any product expires three
// days after it arrives.
constexpr long long kBatchLifeSeconds = 259200;  // three days, whatever the shelf life

// Every column of products, the category's name and the primary barcode. The barcode is a
// sub-select so that a product never appears twice, whatever its barcode rows hold.
constexpr char kProductSelect[] =
    "SELECT p.*, c.name AS category_name, "
    "COALESCE((SELECT b.code FROM product_barcodes b WHERE b.product_id = p.id "
    "AND b.is_primary = 1 ORDER BY b.id LIMIT 1), '') AS barcode "
    "FROM products p JOIN product_categories c ON c.id = p.category_id ";

// A whole number in decimal digits (an optional sign first), or none: no spaces, no
// fractions, and nothing that does not fit, so a long barcode never aliases an id.
std::optional<qint64> wholeNumber(const QString& text) {
  const std::string s = text.toStdString();
  if (s.empty()) return std::nullopt;
  const char* first = s.data();
  const char* last = s.data() + s.size();
  // std::from_chars accepts a leading minus but not a plus, so one plus sign is skipped by hand:
  // "+7" yields 7.
  if (*first == '+') ++first;
  qint64 value = 0;
  const auto [end, ec] = std::from_chars(first, last, value);
  // ec rejects text that is not a number or overflows qint64. end != last rejects trailing
  // characters ("12a" stops at the a). first == last rejects a bare "+" that left nothing to read.
  if (ec != std::errc() || end != last || first == last) return std::nullopt;
  return value;
}

// A missing number becomes SQL NULL, and an IN list holding only NULL matches no id, so text that
// is not a whole number can match only by barcode.
QVariant orNull(const std::optional<qint64>& v) { return v ? QVariant(*v) : QVariant(); }

using value_limits::withinMoney;
using value_limits::withinQuantity;

// 0 or more, and within the bound of its kind.
bool moneyFromZero(double v) { return withinMoney(v) && v >= 0; }
bool quantityFromZero(double v) { return withinQuantity(v) && v >= 0; }

// The reserved category is matched by its name, not its id. categories() hides any category with
// this name, and the save and delete methods below refuse to create it, rename to it, edit it or
// delete it.
QString reservedCategoryName() { return QString::fromUtf8(store_texts::kAllCategoryName); }

}  // namespace

void AppDatabase::_ensureCatalogIndexes() {
  // The primary barcode of every listed product is a look-up by product; the product list
  // reads active products in display order and stops at 500 without sorting the catalog.
  _execute(
      "CREATE INDEX IF NOT EXISTS idx_product_barcodes_product "
      "ON product_barcodes(product_id, is_primary)");
  _execute(
      "CREATE INDEX IF NOT EXISTS idx_products_active_sort "
      "ON products(is_active, sort_order, name)");
}

// Lists at most 500 active products, optionally limited to one category. Rows past 500 are dropped
// without any sign to the caller that the list was cut.
QList<Product> AppDatabase::products(std::optional<qint64> categoryId) {
  std::string sql = kProductSelect;
  Binds binds;
  sql += "WHERE p.is_active = 1 ";
  // A missing id, or one of 0 or less, means no filter, so 0 can be passed for all categories.
  if (categoryId && *categoryId > 0) {
    sql += "AND p.category_id = ? ";
    binds.push_back(*categoryId);
  }
  sql += "ORDER BY p.sort_order ASC, p.name ASC LIMIT 500";
  QList<Product> result;
  for (const QVariantMap& row : _query(sql, binds)) result.push_back(Product::fromMap(row));
  return result;
}

QList<ProductCategory> AppDatabase::categories() {
  QList<ProductCategory> result;
  const auto rows = _query(
      "SELECT * FROM product_categories WHERE is_active = 1 AND name <> ? "
      "ORDER BY sort_order ASC, name ASC",
      {reservedCategoryName()});
  for (const QVariantMap& row : rows) result.push_back(ProductCategory::fromMap(row));
  return result;
}

// Blank or whitespace-only input finds nothing. Otherwise the trimmed text is tried as a primary
// barcode and, if it is a whole number, also as a product id: for "42" the IN list holds the
// product whose primary barcode is 42 and product 42 itself. If both hit different products, ORDER
// BY p.id keeps the lower id. Non-primary barcodes and inactive products never match.
std::optional<Product> AppDatabase::productByBarcode(const QString& code) {
  const QString trimmed = code.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  const auto row = _queryOne(
      std::string(kProductSelect) +
          // "+" keeps the planner on the few ids instead of walking every active product.
          "WHERE +p.is_active = 1 AND p.id IN (SELECT product_id FROM product_barcodes "
          "WHERE code = ? AND is_primary = 1 UNION ALL SELECT ?) ORDER BY p.id LIMIT 1",
      {trimmed, orNull(wholeNumber(trimmed))});
  if (!row) return std::nullopt;
  return Product::fromMap(*row);
}

// Unlike the other look-ups this one has no is_active filter, so a soft-deleted product is still
// returned by its id.
std::optional<Product> AppDatabase::productById(qint64 id) {
  const auto row = _queryOne(std::string(kProductSelect) + "WHERE p.id = ?", {id});
  if (!row) return std::nullopt;
  return Product::fromMap(*row);
}

// Returns the subset of ids that exist and are active; unknown or deleted ids are dropped. An
// empty set becomes the array [] and yields an empty result.
QSet<qint64> AppDatabase::activeProductIds(const QSet<qint64>& ids) {
  // One look at the table for all of them: the ids go in as one JSON array.
  QStringList list;
  for (const qint64 id : ids) list.append(QString::number(id));
  QSet<qint64> active;
  for (const QVariantMap& row :
       _query("SELECT id FROM products WHERE is_active = 1 AND id IN "
              "(SELECT value FROM json_each(?))",
              {QString(QLatin1Char('[') + list.join(QLatin1Char(',')) + QLatin1Char(']'))})) {
    active.insert(row.value(QStringLiteral("id")).toLongLong());
  }
  return active;
}

std::optional<Product> AppDatabase::productByScaleCode(const QString& scaleCode) {
  // Only active products: a product deleted in the back office must not be sold from a label
  // printed before it was deleted. An empty code would make "20" alone the prefix and match
  // any product.
  if (scaleCode.isEmpty()) return std::nullopt;
  // Leading zeros are stripped only for the id test: "000123" is tried as product 123, while the
  // barcode prefix below keeps them and becomes "20000123". A code made only of zeros leaves empty
  // text, which wholeNumber turns into no id.
  qsizetype zeros = 0;
  while (zeros < scaleCode.size() && scaleCode[zeros] == QLatin1Char('0')) ++zeros;
  const std::optional<qint64> id = wholeNumber(scaleCode.mid(zeros));
  // The barcode half of the IN list takes every primary barcode that starts with this prefix;
  // across both halves, the lowest matching product id wins.
  const QString prefix = QStringLiteral("20") + scaleCode;
  // The prefix is compared with substr, never LIKE: the code is data, not a pattern. The
  // range on code lets the barcode index find the candidates: every text that begins with
  // the prefix sorts at or after it and before the prefix followed by the last code point.
  const auto row = _queryOne(
      std::string(kProductSelect) +
          "WHERE +p.is_active = 1 AND p.id IN (SELECT ?1 UNION ALL SELECT product_id FROM "
          "product_barcodes "
          "WHERE code >= ?2 AND code < ?2 || char(1114111) "
          "AND substr(code, 1, length(?2)) = ?2 AND is_primary = 1) "
          "ORDER BY p.id LIMIT 1",
      {orNull(id), prefix});
  if (!row) return std::nullopt;
  return Product::fromMap(*row);
}

// Returns the discounts in force now for one product, largest min_quantity first, so a caller
// walking the list meets the highest threshold first. The window includes both ends and is
// compared as text, so starts_at and ends_at must use the same format as _now().
QList<DiscountRule> AppDatabase::discountsForProduct(qint64 productId) {
  const QString now = _now();
  QList<DiscountRule> result;
  const auto rows = _query(
      "SELECT * FROM product_discounts WHERE product_id = ? AND is_active = 1 "
      "AND starts_at <= ? AND ends_at >= ? ORDER BY min_quantity DESC",
      {productId, now, now});
  for (const QVariantMap& row : rows) result.push_back(DiscountRule::fromMap(row));
  return result;
}

void AppDatabase::saveProduct(const SaveProductArgs& a) {
  const QString name = a.name.trimmed();
  // All checks run before the transaction opens, so a rejected call writes nothing. The sale price
  // must be above zero; purchase price, stock and box weight may be zero but not negative.
  if (name.isEmpty()) throw StoreArgumentError(store_texts::kEnterProductName);
  if (a.categoryId < 1) throw StoreArgumentError(store_texts::kChooseProductCategory);
  if (!(withinMoney(a.price) && a.price > 0)) {
    throw StoreArgumentError(store_texts::kEnterValidSalePrice);
  }
  if (!moneyFromZero(a.purchasePrice) || !quantityFromZero(a.stockKg) ||
      !quantityFromZero(a.stockBoxes) || !quantityFromZero(a.boxWeightKg)) {
    throw StoreArgumentError(store_texts::kCheckEnteredNumbers);
  }
  QString imageToken = a.imageToken.trimmed();
  if (imageToken.isEmpty()) imageToken = QString::fromUtf8(store_texts::kDefaultImageToken);
  const int shelfLifeDays = a.shelfLifeDays > 0 ? a.shelfLifeDays : 3;
  const Now now;

  WriteTransaction tx(db());
  if (!a.productId) {
    // The new product goes after the last one: an empty table gives 0 + 1 = 1, and a highest
    // sort_order of 7 gives 8.
    const qint64 sortOrder =
        _scalar("SELECT COALESCE(MAX(sort_order), 0) + 1 FROM products").toLongLong();
    // The single sale price fills both price_per_kg and unit_price, whatever the sale type.
    _execute(
        "INSERT INTO products (uuid, name, category_id, image_token, sale_type, purchase_price, "
        "price_per_kg, unit_price, stock_kg, stock_boxes, box_weight_kg, shelf_life_days, "
        "is_active, sort_order, created_at, updated_at, sync_status) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, 'pending')",
        {_uuid(), name, a.categoryId, imageToken, toDb(a.saleType), a.purchasePrice, a.price,
         a.price, a.stockKg, a.stockBoxes, a.boxWeightKg, shelfLifeDays, sortOrder, now.text,
         now.text});
    const qint64 productId = _lastInsertId();
    // The scale barcode is derived from the new id, so it can only be written after the product
    // row exists.
    _execute(
        "INSERT INTO product_barcodes (uuid, product_id, code, barcode_type, is_primary, "
        "created_at, updated_at, sync_status) VALUES (?, ?, ?, 'scale', 1, ?, ?, 'pending')",
        {_uuid(), productId, scaleBarcode(productId), now.text, now.text});
    insertAudit(*this, now, a.actingUser, QStringLiteral("product_created"),
                QStringLiteral("product"), QString::number(productId), QString(),
                compactJson(ordered_json{{"name", utf8(name)}}));
  } else {
    // An unknown id returns here before any write or audit. The old name and image token are read
    // before the update so the audit can record them.
    const auto stored =
        _queryOne("SELECT name, image_token FROM products WHERE id = ?", {*a.productId});
    if (!stored) return;
    // The update also sets is_active back to 1, so saving a soft-deleted product restores it.
    _execute(
        "UPDATE products SET name = ?, category_id = ?, image_token = ?, sale_type = ?, "
        "purchase_price = ?, price_per_kg = ?, unit_price = ?, stock_kg = ?, stock_boxes = ?, "
        "box_weight_kg = ?, shelf_life_days = ?, is_active = 1, updated_at = ?, "
        "sync_status = 'pending' WHERE id = ?",
        {name, a.categoryId, imageToken, toDb(a.saleType), a.purchasePrice, a.price, a.price,
         a.stockKg, a.stockBoxes, a.boxWeightKg, shelfLifeDays, now.text, *a.productId});
    const ordered_json oldValue{
        {"name", utf8(stored->value(QStringLiteral("name")).toString())},
        {"image_token", utf8(stored->value(QStringLiteral("image_token")).toString())}};
    insertAudit(*this, now, a.actingUser, QStringLiteral("product_updated"),
                QStringLiteral("product"), QString::number(*a.productId), compactJson(oldValue),
                compactJson(ordered_json{{"name", utf8(name)}, {"image_token", utf8(imageToken)}}));
  }
  tx.commit();
}

void AppDatabase::updateProductPrices(qint64 productId, const QString& reason, qint64 actingUser,
                                      double purchasePrice, double salePrice,
                                      std::optional<qint64> approvedBy) {
  // Purchase price may be 0, but the sale price must be above 0. The check runs before any read,
  // and an unknown product then returns without a write.
  if (!moneyFromZero(purchasePrice) || !(withinMoney(salePrice) && salePrice > 0)) {
    throw StoreArgumentError(store_texts::kCheckPurchaseAndSalePrices);
  }
  const auto stored = _queryOne(
      "SELECT purchase_price, price_per_kg, unit_price, name FROM products WHERE id = ?",
      {productId});
  if (!stored) return;
  const double oldPurchase = stored->value(QStringLiteral("purchase_price")).toDouble();
  const double oldPrice = stored->value(QStringLiteral("price_per_kg")).toDouble();  // null: 0
  // A blank reason falls back to the quick-edit text, so the price-history row always has one.
  QString why = reason.trimmed();
  if (why.isEmpty()) why = QString::fromUtf8(store_texts::kQuickEditReason);
  const Now now;

  WriteTransaction tx(db());
  ordered_json changed{{"purchase", purchasePrice}, {"sale", salePrice}};
  if (approvedBy) {
    // A change unlocked by a manager's password names that manager beside the acting user.
    changed["approved_by"] = *approvedBy;
    changed["approved_by_username"] =
        utf8(_scalar("SELECT username FROM users WHERE id = ?", {*approvedBy}).toString());
  }
  _execute(
      "UPDATE products SET purchase_price = ?, price_per_kg = ?, unit_price = ?, updated_at = ?, "
      "sync_status = 'pending' WHERE id = ?",
      {purchasePrice, salePrice, salePrice, now.text, productId});
  // The price history records only the sale price, old against new; the old purchase price is kept
  // only in the audit row below.
  _execute(
      "INSERT INTO product_prices (uuid, product_id, price_type, old_price, new_price, reason, "
      "user_id, created_at, sync_status) VALUES (?, ?, 'quick_edit', ?, ?, ?, ?, ?, 'pending')",
      {_uuid(), productId, oldPrice, salePrice, why, actingUser, now.text});
  insertAudit(*this, now, actingUser, QStringLiteral("product_quick_price_updated"),
              QStringLiteral("product"), QString::number(productId),
              compactJson(ordered_json{{"purchase", oldPurchase}, {"sale", oldPrice}}),
              compactJson(changed));
  tx.commit();
}

// Soft delete: the row and its barcodes stay, so productById still finds the product while
// active-only look-ups and lists stop showing it. An id with no product returns without writing.
void AppDatabase::deleteProduct(qint64 productId, qint64 actingUser) {
  const QVariant name = _scalar("SELECT name FROM products WHERE id = ?", {productId});
  if (!name.isValid()) return;
  const Now now;
  WriteTransaction tx(db());
  _execute(
      "UPDATE products SET is_active = 0, updated_at = ?, sync_status = 'pending' WHERE id = ?",
      {now.text, productId});
  insertAudit(*this, now, actingUser, QStringLiteral("product_deleted"),
              QStringLiteral("product"), QString::number(productId),
              compactJson(ordered_json{{"name", utf8(name.toString())}}), QString());
  tx.commit();
}

void AppDatabase::saveProductCategory(std::optional<qint64> categoryId, const QString& color,
                                      const QString& name, qint64 actingUser) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) throw StoreArgumentError(store_texts::kEnterCategoryName);
  if (trimmed == reservedCategoryName()) {
    throw StoreArgumentError(store_texts::kAllCategoryReserved);
  }
  QString colorHex = color.trimmed();
  if (colorHex.isEmpty()) colorHex = QStringLiteral("#2f8a3a");
  const Now now;

  // A new category's sort order is one past the highest, read inside the same transaction as the
  // insert. Duplicate names are not checked here.
  if (!categoryId) {
    WriteTransaction tx(db());
    const qint64 sortOrder =
        _scalar("SELECT COALESCE(MAX(sort_order), 0) + 1 FROM product_categories").toLongLong();
    _execute(
        "INSERT INTO product_categories (uuid, name, icon, color_hex, sort_order, is_active, "
        "created_at, updated_at, sync_status) "
        "VALUES (?, ?, 'category', ?, ?, 1, ?, ?, 'pending')",
        {_uuid(), trimmed, colorHex, sortOrder, now.text, now.text});
    const qint64 id = _lastInsertId();
    insertAudit(*this, now, actingUser, QStringLiteral("product_category_created"),
                QStringLiteral("product_category"), QString::number(id), QString(),
                compactJson(ordered_json{{"name", utf8(trimmed)}}));
    tx.commit();
    return;
  }

  const QVariant oldName =
      _scalar("SELECT name FROM product_categories WHERE id = ?", {*categoryId});
  if (!oldName.isValid()) return;
  // The stored name is checked as well, so the reserved category itself can never be renamed.
  if (oldName.toString() == reservedCategoryName()) {
    throw StoreArgumentError(store_texts::kCannotEditAllCategory);
  }
  WriteTransaction tx(db());
  // The icon is reset to 'category' on every edit, replacing a seeded icon such as eco, and
  // is_active = 1 restores a soft-deleted category.
  _execute(
      "UPDATE product_categories SET name = ?, icon = 'category', color_hex = ?, updated_at = ?, "
      "sync_status = 'pending', is_active = 1 WHERE id = ?",
      {trimmed, colorHex, now.text, *categoryId});
  insertAudit(*this, now, actingUser, QStringLiteral("product_category_updated"),
              QStringLiteral("product_category"), QString::number(*categoryId),
              compactJson(ordered_json{{"name", utf8(oldName.toString())}}),
              compactJson(ordered_json{{"name", utf8(trimmed)}}));
  tx.commit();
}

void AppDatabase::deleteProductCategory(qint64 categoryId, qint64 actingUser) {
  const QVariant name = _scalar("SELECT name FROM product_categories WHERE id = ?", {categoryId});
  if (!name.isValid()) return;
  if (name.toString() == reservedCategoryName()) {
    throw StoreArgumentError(store_texts::kCannotDeleteAllCategory);
  }
  // Deletion is refused while any active product uses the category; soft-deleted products may
  // still point at it.
  if (_scalar("SELECT EXISTS (SELECT 1 FROM products WHERE category_id = ? AND is_active = 1)",
              {categoryId})
          .toLongLong() != 0) {
    throw StoreArgumentError(store_texts::kCategoryHasProducts);
  }
  const Now now;
  WriteTransaction tx(db());
  _execute(
      "UPDATE product_categories SET is_active = 0, updated_at = ?, sync_status = 'pending' "
      "WHERE id = ?",
      {now.text, categoryId});
  insertAudit(*this, now, actingUser, QStringLiteral("product_category_deleted"),
              QStringLiteral("product_category"), QString::number(categoryId),
              compactJson(ordered_json{{"name", utf8(name.toString())}}), QString());
  tx.commit();
}

void AppDatabase::addIncoming(qint64 productId, const QString& supplierName, double boxWeightKg,
                              double boxes, double purchasePrice, qint64 actingUser) {
  // A delivery brings at least some boxes; a negative one would cut the stock and replace the
  // product's box weight and purchase price on the way. Each figure, and the weight made of two
  // of them, stays within what a shop can hold.
  const double totalWeight = boxes * boxWeightKg;
  // For 4 boxes of 12.5 kg, totalWeight is 50. The box count must be above 0; box weight, total
  // and price may be 0 but not negative or out of range.
  if (!(withinQuantity(boxes) && boxes > 0) || !quantityFromZero(boxWeightKg) ||
      !quantityFromZero(totalWeight) || !moneyFromZero(purchasePrice)) {
    throw StoreArgumentError(store_texts::kCheckEnteredNumbers);
  }
  const QString supplier = supplierName.trimmed();
  const Now now;

  WriteTransaction tx(db());
  QVariant supplierId;
  // A supplier is matched by exact trimmed name and created with empty phone and address if none
  // exists. An empty name leaves supplierId as a null QVariant, which is stored as NULL in the
  // rows below.
  if (!supplier.isEmpty()) {
    supplierId = _scalar("SELECT id FROM suppliers WHERE name = ? LIMIT 1", {supplier});
    if (!supplierId.isValid()) {
      _execute(
          "INSERT INTO suppliers (uuid, name, phone, address, created_at, updated_at, "
          "sync_status) VALUES (?, ?, '', '', ?, ?, 'pending')",
          {_uuid(), supplier, now.text, now.text});
      supplierId = _lastInsertId();
    }
  }
  _execute(
      "INSERT INTO daily_incomings (uuid, product_id, supplier_id, boxes_count, box_weight_kg, "
      "total_weight_kg, purchase_price, incoming_date, notes, created_at, updated_at, "
      "sync_status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, '', ?, ?, 'pending')",
      {_uuid(), productId, supplierId, boxes, boxWeightKg, totalWeight, purchasePrice, now.text,
       now.text, now.text});
  // The incoming id must be read right after its own insert, before the batch insert replaces the
  // last insert id; the stock movement refers to it.
  const qint64 incomingId = _lastInsertId();
  _execute(
      "INSERT INTO stock_batches (uuid, product_id, supplier_id, boxes_count, box_weight_kg, "
      "total_weight_kg, purchase_price, expires_at, remaining_kg, created_at, updated_at, "
      "sync_status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'pending')",
      {_uuid(), productId, supplierId, boxes, boxWeightKg, totalWeight, purchasePrice,
       now.plusSeconds(kBatchLifeSeconds), totalWeight, now.text, now.text});
  // Stock grows by the delivery (50 kg and 4 boxes in the example). box_weight_kg and
  // purchase_price are replaced by this delivery's figures, not averaged.
  _execute(
      "UPDATE products SET stock_kg = stock_kg + ?, stock_boxes = stock_boxes + ?, "
      "box_weight_kg = ?, purchase_price = ?, updated_at = ?, sync_status = 'pending' "
      "WHERE id = ?",
      {totalWeight, boxes, boxWeightKg, purchasePrice, now.text, productId});
  _execute(
      "INSERT INTO stock_movements (uuid, product_id, movement_type, quantity_kg, boxes_count, "
      "reference_type, reference_id, notes, user_id, created_at, sync_status) "
      "VALUES (?, ?, 'incoming', ?, ?, 'daily_incoming', ?, ?, ?, ?, 'pending')",
      {_uuid(), productId, totalWeight, boxes, incomingId,
       QString::fromUtf8(store_texts::kIncomingMovementNote), actingUser, now.text});
  tx.commit();
}
