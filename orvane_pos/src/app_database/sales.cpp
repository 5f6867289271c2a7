// The sale transaction and the audit of a price changed on a cart line.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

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

// A price as decimal text with at least one fractional digit: 1000 gives "1000.0".
QString priceText(double price) { return QString::fromStdString(ordered_json(price).dump()); }

}  // namespace

// Builds ORV-YYYYMMDD-tail. The date part is characters 0–3, 5–6 and 8–9 of the ISO text for the
// instant. The tail is the decimal microseconds with their first eight digits dropped, so 16-digit
// input such as 1234567890123456 gives the tail 90123456. Input of eight digits or fewer gives an
// empty tail, and the number then ends in the dash.
QString AppDatabase::invoiceNumberFor(qint64 microsecondsSinceEpoch) {
  const platform::TimePoint at{std::chrono::microseconds(microsecondsSinceEpoch)};
  const std::string iso = platform::isoTimeText(at);  // YYYY-MM-DDTHH:...
  const std::string digits = std::to_string(microsecondsSinceEpoch);
  const std::string tail = digits.size() > 8 ? digits.substr(8) : std::string();
  return QString::fromStdString("ORV-" + iso.substr(0, 4) + iso.substr(5, 2) + iso.substr(8, 2) +
                                "-" + tail);
}

// Writes one completed sale: an invoice and a sale, then per cart line a sale item, a stock
// decrease and a stock movement, then a payment, debt rows when it applies, a sync entry and an
// audit entry. Line values are checked before anything is written. discountTotal and grandTotal
// are stored as passed in and are not recomputed from the lines.
QString AppDatabase::createSale(qint64 cashierId, std::optional<qint64> customerId,
                                const QList<CartLine>& lines, const QString& paymentType,
                                double discountTotal, double grandTotal) {
  const Now now;
  // Only the exact text "debt" counts as a debt sale. It decides the invoice's debt_total, the
  // sale_type credit or cash, and the customer debt rows.
  const bool onDebt = paymentType == QLatin1String("debt");
  const QVariant customer = customerId ? QVariant(*customerId) : QVariant();
  double subtotal = 0;
  for (const CartLine& line : lines) {
    // A line beyond what a shop can sell (a typed 1e20 kg) would store an absurd or infinite
    // total and stock.
    if (!value_limits::withinQuantity(line.quantity) || !value_limits::withinMoney(line.unitPrice) ||
        !value_limits::withinMoney(line.discount)) {
      throw StoreArgumentError(store_texts::kCheckEnteredNumbers);
    }
    // Sums quantity times unit price before line discounts: 2 kg at 5.0 plus 1 box at 30.0 gives
    // 40.0.
    subtotal += line.quantity * line.unitPrice;
  }
  // Each line passes the limits, yet a sum over many lines can still reach infinity. The two
  // caller totals are checked here only for being finite.
  if (!std::isfinite(subtotal) || !std::isfinite(grandTotal) || !std::isfinite(discountTotal)) {
    throw StoreArgumentError(store_texts::kCheckEnteredNumbers);
  }

  // Every write below goes through this transaction, and the writes are committed together by
  // commit() at the end.
  WriteTransaction tx(db());

  // The number's tail repeats every 100 seconds; a number already taken moves on by one
  // microsecond instead of refusing the sale on the unique index.
  qint64 micros =
      std::chrono::duration_cast<std::chrono::microseconds>(now.at.time_since_epoch()).count();
  QString number = invoiceNumberFor(micros);
  // Both invoices and sales hold a UNIQUE invoice_number, so a number counts as taken if either
  // table already has it.
  while (_cachedScalar("SELECT EXISTS (SELECT 1 FROM invoices WHERE invoice_number = ?1) "
                       "OR EXISTS (SELECT 1 FROM sales WHERE invoice_number = ?1)",
                       {number})
             .toLongLong() != 0) {
    number = invoiceNumberFor(++micros);
  }

  // The invoice is written first with sale_id NULL because the sale row needs the invoice's id.
  // debt_total is grandTotal for a debt sale and 0 otherwise.
  _cachedExecute(
      "INSERT INTO invoices (uuid, invoice_number, sale_id, customer_id, cashier_id, subtotal, "
      "discount_total, debt_total, grand_total, status, print_count, notes, created_at, "
      "updated_at, sync_status) "
      "VALUES (?, ?, NULL, ?, ?, ?, ?, ?, ?, 'completed', 0, '', ?, ?, 'pending')",
      {_uuid(), number, customer, cashierId, subtotal, discountTotal, onDebt ? grandTotal : 0.0,
       grandTotal, now.text, now.text});
  const qint64 invoiceId = _lastInsertId();
  _cachedExecute(
      "INSERT INTO sales (uuid, invoice_id, invoice_number, customer_id, cashier_id, sale_type, "
      "subtotal, discount_total, tax_total, grand_total, status, created_at, updated_at, "
      "sync_status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?, 'completed', ?, ?, 'pending')",
      {_uuid(), invoiceId, number, customer, cashierId,
       onDebt ? QStringLiteral("credit") : QStringLiteral("cash"), subtotal, discountTotal,
       grandTotal, now.text, now.text});
  const qint64 saleId = _lastInsertId();
  // Fills in the invoice's sale_id now that the sale exists, so the two rows point at each other.
  _cachedExecute("UPDATE invoices SET sale_id = ?, sync_status = 'pending' WHERE id = ?",
                 {saleId, invoiceId});

  // These three statements are prepared once and reused for every line. Each use resets the
  // statement before binding, which clears the previous line's step.
  SQLite::Statement& insertItem = _cachedStatement(
      "INSERT INTO sale_items (uuid, sale_id, product_id, product_name, sale_type, quantity, "
      "weight_kg, unit_price, discount_total, discount_reason, manual_price_reason, line_total, "
      "created_at, sync_status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'pending')");
  // Both expressions read the stock as it was before the statement.
  SQLite::Statement& takeStock = _cachedStatement(
      "UPDATE products SET stock_kg = MAX(0.0, stock_kg - ?1), "
      "stock_boxes = CASE WHEN box_weight_kg > 0 "
      "THEN MAX(0.0, (stock_kg - ?1) / box_weight_kg) ELSE stock_boxes END, "
      "updated_at = ?2, sync_status = 'pending' WHERE id = ?3");
  SQLite::Statement& insertMovement = _cachedStatement(
      "INSERT INTO stock_movements (uuid, product_id, movement_type, quantity_kg, boxes_count, "
      "reference_type, reference_id, notes, user_id, created_at, sync_status) "
      "VALUES (?, ?, 'sale', ?, ?, 'sale', ?, ?, ?, ?, 'pending')");
  const std::string nowText = utf8(now.text);
  const std::string saleNote = store_texts::kSaleMovementNote;

  for (const CartLine& line : lines) {
    const Product& product = line.product;
    const bool byBox = product.saleType == SaleType::box;
    // A box line counts boxes, so stock leaves in kg as boxes times box weight: 3 boxes of 12.5 kg
    // take 37.5 kg. Every other sale type takes its quantity as is.
    const double taken = byBox ? line.quantity * product.boxWeightKg : line.quantity;

    insertItem.reset();
    insertItem.bind(1, utf8(_uuid()));
    insertItem.bind(2, static_cast<int64_t>(saleId));
    insertItem.bind(3, static_cast<int64_t>(product.id));
    insertItem.bind(4, utf8(product.name));
    insertItem.bind(5, utf8(toDb(product.saleType)));
    insertItem.bind(6, line.quantity);
    // weight_kg holds the quantity only for types priced per kg; other types store 0.
    insertItem.bind(7, isPricedPerKg(product.saleType) ? line.quantity : 0.0);
    insertItem.bind(8, line.unitPrice);
    insertItem.bind(9, line.discount);
    insertItem.bind(10, utf8(line.discountReason.value_or(QString())));
    insertItem.bind(11, utf8(line.manualPriceReason.value_or(QString())));
    // The stored line total never goes below zero: 2 at 5.0 with a discount of 12 stores 0.
    insertItem.bind(12, std::max(0.0, line.quantity * line.unitPrice - line.discount));
    insertItem.bind(13, nowText);
    insertItem.exec();

    takeStock.reset();
    // Stock stops at zero instead of going negative. With 10 kg on hand, taking 37.5 kg leaves
    // stock_kg at 0, and for a 12.5 kg box, stock_boxes at 0.
    takeStock.bind(1, taken);
    takeStock.bind(2, nowText);
    takeStock.bind(3, static_cast<int64_t>(product.id));
    takeStock.exec();

    insertMovement.reset();
    insertMovement.bind(1, utf8(_uuid()));
    insertMovement.bind(2, static_cast<int64_t>(product.id));
    // The movement records -taken as computed, regardless of the clamp above. boxes_count is minus
    // the box count for box lines and 0 otherwise.
    insertMovement.bind(3, -taken);
    insertMovement.bind(4, byBox ? -line.quantity : 0.0);
    insertMovement.bind(5, static_cast<int64_t>(saleId));
    insertMovement.bind(6, saleNote);
    insertMovement.bind(7, static_cast<int64_t>(cashierId));
    insertMovement.bind(8, nowText);
    insertMovement.exec();
  }

  // One payment row covers the whole grandTotal with status paid, whatever the payment type.
  _cachedExecute(
      "INSERT INTO payments (uuid, sale_id, customer_id, payment_type, amount, status, "
      "created_at, sync_status) VALUES (?, ?, ?, ?, ?, 'paid', ?, 'pending')",
      {_uuid(), saleId, customer, paymentType, grandTotal, now.text});

  // Debt rows need a customer. A debt sale without one still has debt_total on its invoice, but it
  // adds no customer_debts row and leaves every balance unchanged.
  if (onDebt && customerId) {
    _cachedExecute(
        "INSERT INTO customer_debts (uuid, customer_id, sale_id, amount, remaining_amount, "
        "status, notes, created_at, updated_at, sync_status) "
        "VALUES (?, ?, ?, ?, ?, 'open', '', ?, ?, 'pending')",
        {_uuid(), *customerId, saleId, grandTotal, grandTotal, now.text, now.text});
    // The customer's balance grows by the full grandTotal, the same amount as the new debt's
    // remaining_amount.
    _cachedExecute(
        "UPDATE customers SET current_balance = current_balance + ?, last_purchase_at = ?, "
        "updated_at = ?, sync_status = 'pending' WHERE id = ?",
        {grandTotal, now.text, now.text, *customerId});
  }

  // The sync entry names the sale by its id as text and carries only the invoice number.
  _cachedExecute(
      "INSERT INTO sync_queue (uuid, entity_type, entity_id, operation, payload_json, attempts, "
      "status, created_at, updated_at) VALUES (?, 'sale', ?, 'create', ?, 0, 'pending', ?, ?)",
      {_uuid(), QString::number(saleId),
       compactJson(ordered_json{{"invoice_number", utf8(number)}}), now.text, now.text});
  insertAudit(*this, now, cashierId, QStringLiteral("sale_completed"), QStringLiteral("sale"),
              QString::number(saleId), QString(),
              compactJson(ordered_json{{"invoice", utf8(number)}, {"total", grandTotal}}));
  tx.commit();
  // This is the number after any bumps, so it can differ from invoiceNumberFor of the sale time.
  return number;
}

void AppDatabase::changeLinePriceAudit(qint64 productId, const QString& reason,
                                       qint64 actingUser, double newPrice, double oldPrice) {
  const Now now;
  // The price row and its audit row belong together: one transaction, like every write.
  WriteTransaction tx(db());
  _execute(
      "INSERT INTO product_prices (uuid, product_id, price_type, old_price, new_price, reason, "
      "user_id, created_at, sync_status) VALUES (?, ?, 'manual_sale', ?, ?, ?, ?, ?, 'pending')",
      {_uuid(), productId, oldPrice, newPrice, reason, actingUser, now.text});
  insertAudit(*this, now, actingUser, QStringLiteral("price_changed_at_sale"),
              QStringLiteral("product"), QString::number(productId), priceText(oldPrice),
              priceText(newPrice) + QStringLiteral(" - ") + reason);
  tx.commit();
}
