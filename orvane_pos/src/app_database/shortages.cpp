// Daily shortage records: listing and search, saving with items, numbering, copies, status
// changes and the conversion into a preliminary purchase.
#include <QHash>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "app_database/app_database.h"
#include "app_database/store_users_texts.h"
#include "app_database/store_write.h"
#include "models/value_limits.h"
#include "platform/clock.h"

namespace {

// Record and required dates hold the calendar day only: local midnight of that day.
QString dayText(const QDateTime& t) {
  // Taking the date after toLocalTime means a time that carries another zone offset is filed under
  // the local calendar day.
  return models::isoText(QDateTime(t.toLocalTime().date(), QTime(0, 0)));
}

// A text for LIKE that matches itself only: % and _ typed in a search are not wildcards.
QString likeContains(const QString& text) {
  QString escaped = text;
  // Backslashes are escaped first so the backslashes added for % and _ are not doubled. For
  // example, "5%_off" becomes "%5\%\_off%".
  escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
  escaped.replace(QLatin1Char('%'), QLatin1String("\\%"));
  escaped.replace(QLatin1Char('_'), QLatin1String("\\_"));
  return QLatin1Char('%') + escaped + QLatin1Char('%');
}

void validateShortage(const QString& shopperName, const QDateTime& recordDate,
                      const QDateTime& requiredDate, const QList<DailyShortageItem>& items) {
  // Checks run in order, and the first failed rule throws.
  if (shopperName.trimmed().isEmpty()) {
    throw StoreArgumentError(store_texts::kShopperNameRequired);
  }
  if (items.isEmpty()) throw StoreArgumentError(store_texts::kAddOneItem);
  for (const auto& item : items) {
    // Written as !(quantity > 0) so that a NaN quantity is rejected too.
    if (item.productName.trimmed().isEmpty() || !(item.quantity > 0) ||
        !value_limits::withinQuantity(item.quantity)) {
      throw StoreArgumentError(store_texts::kCheckItemNameAndQuantity);
    }
    // Only box and carton must be whole numbers: 2.5 kg passes, 2.5 boxes throws.
    if ((item.unit == ShortageUnit::box || item.unit == ShortageUnit::carton) &&
        std::floor(item.quantity) != item.quantity) {
      throw StoreArgumentError(store_texts::kBoxesWholeNumbers);
    }
  }
  // The screens always pass picked dates; an invalid one is a caller's fault, and storing it
  // would make the record unreadable.
  if (!recordDate.isValid() || !requiredDate.isValid()) {
    // A different exception type from StoreArgumentError, which separates a caller's fault from a
    // message meant for the user.
    throw std::invalid_argument("saveDailyShortage: invalid record or required date");
  }
}

}  // namespace

// Items come in insertion order.
QList<DailyShortageItem> AppDatabase::dailyShortageItems(qint64 recordId) {
  QList<DailyShortageItem> items;
  for (const auto& row : _query(
           "SELECT * FROM daily_shortage_items WHERE shortage_id = ? ORDER BY id ASC",
           {recordId})) {
    items.push_back(DailyShortageItem::fromMap(row));
  }
  return items;
}

// An empty or blank search lists every record. Otherwise a record matches when the text occurs
// anywhere in the shopper name or the phone.
QList<DailyShortage> AppDatabase::dailyShortages(const QString& search) {
  const QString text = search.trimmed();
  // The item count of each record is the number of its items loaded below, so it is not
  // counted here (counting every record's items before the limit would double the cost).
  std::string sql = "SELECT s.* FROM daily_shortages s ";
  Binds binds;
  if (!text.isEmpty()) {
    sql += "WHERE s.shopper_name LIKE ? ESCAPE '\\' OR s.phone LIKE ? ESCAPE '\\' ";
    binds = {likeContains(text), likeContains(text)};
  }
  sql +=
      "ORDER BY CASE s.status WHEN 'new' THEN 0 WHEN 'preparing' THEN 1 "
      "WHEN 'ready' THEN 2 WHEN 'completed' THEN 3 ELSE 4 END, "
      "s.required_date ASC, s.created_at DESC LIMIT 300";
  const auto rows = _query(sql, binds);
  if (rows.isEmpty()) return {};

  // The items of every listed record in one query.
  std::string marks;
  Binds ids;
  for (const auto& row : rows) {
    // One placeholder per listed record, for example "?, ?, ?" for three records. There are at
    // most 300.
    marks += marks.empty() ? "?" : ", ?";
    ids.push_back(row.value("id"));
  }
  QHash<qint64, QList<DailyShortageItem>> items;
  for (const auto& row : _query("SELECT * FROM daily_shortage_items WHERE shortage_id IN (" +
                                    marks + ") ORDER BY shortage_id, id",
                                ids)) {
    items[row.value("shortage_id").toLongLong()].push_back(DailyShortageItem::fromMap(row));
  }
  QList<DailyShortage> records;
  records.reserve(rows.size());
  for (const auto& row : rows) {
    // A record with no items gets an empty list from value().
    records.push_back(DailyShortage::fromMap(row, items.value(row.value("id").toLongLong())));
  }
  return records;
}

QString AppDatabase::_nextShortageNumber() {
  // Numbers look like DNS-yyyyMMdd-NNN for the current local day.
  const QString prefix =
      QStringLiteral("DNS-") + models::nowLocal().date().toString(QStringLiteral("yyyyMMdd")) +
      QLatin1Char('-');
  // Numbers that begin with the prefix: the range up to the prefix with its '-' raised to '.'.
  QString upper = prefix;
  // '.' comes right after '-' in character order, so the range from prefix up to upper holds
  // exactly the numbers that start with prefix.
  upper[upper.size() - 1] = QLatin1Char('.');
  const qint64 count = _scalar(
      "SELECT COUNT(*) FROM daily_shortages WHERE record_number >= ? AND record_number < ?",
      {prefix, upper}).toLongLong();
  // The count plus one, padded to three digits. With two numbers already under today's prefix, the
  // next one ends in -003; a thousandth number would get four digits.
  return prefix + QStringLiteral("%1").arg(count + 1, 3, 10, QLatin1Char('0'));
}

qint64 AppDatabase::saveDailyShortage(std::optional<qint64> recordId,
                                      const QString& shopperName, const QString& phone,
                                      const QDateTime& recordDate,
                                      const QDateTime& requiredDate, ShortageStatus status,
                                      const QString& notes,
                                      const QList<DailyShortageItem>& items,
                                      qint64 actingUser) {
  // Validation runs before the transaction opens, so invalid input writes nothing.
  validateShortage(shopperName, recordDate, requiredDate, items);
  const QString recordDay = dayText(recordDate);
  const QString requiredDay = dayText(requiredDate);
  const QString statusText = toDb(status);

  store_write::WriteTransaction tx(db());
  const QString now = _now();
  qint64 id = 0;
  if (recordId) {
    id = *recordId;
    const int changed = _execute(
        "UPDATE daily_shortages SET shopper_name = ?, phone = ?, record_date = ?, "
        "required_date = ?, status = ?, notes = ?, updated_by = ?, updated_at = ?, "
        "sync_status = 'pending' WHERE id = ?",
        {shopperName.trimmed(), phone.trimmed(), recordDay, requiredDay, statusText,
         notes.trimmed(), actingUser, now, id});
    // An unknown id throws here, before any item is deleted.
    if (changed == 0) throw StoreArgumentError(store_texts::kRecordNotFound);
    // The items are replaced as a whole, so every edit gives them new ids and uuids.
    _execute("DELETE FROM daily_shortage_items WHERE shortage_id = ?", {id});
  } else {
    _execute(
        "INSERT INTO daily_shortages (uuid, record_number, shopper_name, phone, record_date, "
        "required_date, status, notes, created_by, updated_by, created_at, updated_at, "
        "sync_status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'pending')",
        {_uuid(), _nextShortageNumber(), shopperName.trimmed(), phone.trimmed(), recordDay,
         requiredDay, statusText, notes.trimmed(), actingUser, actingUser, now, now});
    id = _lastInsertId();
  }
  for (const auto& item : items) {
    _execute(
        "INSERT INTO daily_shortage_items (uuid, shortage_id, product_id, product_name, unit, "
        "quantity, quality_grade, item_notes, created_at, updated_at, sync_status) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'pending')",
        {_uuid(), id, item.productId ? QVariant(*item.productId) : QVariant(),
         item.productName.trimmed(), toDb(item.unit), item.quantity,
         item.qualityGrade, item.itemNotes.trimmed(), now, now});
  }
  // The sync payload carries only the record id, for both create and update.
  nlohmann::ordered_json payload;
  payload["record_id"] = id;
  _execute(
      "INSERT INTO sync_queue (uuid, entity_type, entity_id, operation, payload_json, attempts, "
      "status, created_at, updated_at) VALUES (?, 'daily_shortage', ?, ?, ?, 0, 'pending', ?, ?)",
      {_uuid(), QString::number(id), recordId ? "update" : "create",
       QString::fromStdString(payload.dump()), now, now});
  // The audit value holds the untrimmed shopper name and the item count, for example
  // {"shopper":"…","items":3}.
  nlohmann::ordered_json value;
  value["shopper"] = shopperName.toStdString();
  value["items"] = items.size();
  _insertAudit(actingUser, recordId ? "daily_shortage_updated" : "daily_shortage_created",
               "daily_shortage", QString::number(id), QString(),
               QString::fromStdString(value.dump()));
  tx.commit();
  return id;
}

// Copies name, phone, notes and items into a new record with a new number. The record date is now,
// the required date is 24 hours later, and the status is fresh. Returns the new id.
qint64 AppDatabase::duplicateDailyShortage(qint64 recordId, qint64 actingUser) {
  const auto row = _queryOne(
      "SELECT shopper_name, phone, notes FROM daily_shortages WHERE id = ?", {recordId});
  if (!row) throw StoreArgumentError(store_texts::kRecordNotFound);
  const QList<DailyShortageItem> items = dailyShortageItems(recordId);
  const QDateTime now = models::nowLocal();
  return saveDailyShortage(std::nullopt, row->value("shopper_name").toString(),
                           row->value("phone").toString(), now, now.addSecs(24 * 60 * 60),
                           ShortageStatus::fresh, row->value("notes").toString(), items,
                           actingUser);
}

void AppDatabase::changeDailyShortageStatus(qint64 recordId, ShortageStatus status,
                                            qint64 actingUser) {
  store_write::WriteTransaction tx(db());
  // The old status is read inside the transaction and written to the audit as the value before the
  // change.
  const auto old = _queryOne("SELECT status FROM daily_shortages WHERE id = ?", {recordId});
  // A missing record must not read as a successful change.
  if (!old) throw StoreArgumentError(store_texts::kRecordNotFound);
  const QString statusText = toDb(status);
  _execute(
      "UPDATE daily_shortages SET status = ?, updated_by = ?, updated_at = ?, "
      "sync_status = 'pending' WHERE id = ?",
      {statusText, actingUser, _now(), recordId});
  _insertAudit(actingUser, "daily_shortage_status_changed", "daily_shortage",
               QString::number(recordId), old->value("status").toString(), statusText);
  tx.commit();
}

// Only the record's id is checked against the database. Items, number and status are taken from
// the object passed in.
void AppDatabase::convertShortageToPurchase(const DailyShortage& record, qint64 actingUser) {
  store_write::WriteTransaction tx(db());
  if (!_scalar("SELECT 1 FROM daily_shortages WHERE id = ?", {record.id}).isValid()) {
    throw StoreArgumentError(store_texts::kRecordNotFound);
  }
  const QString now = _now();
  QVariant supplierId;
  const QString supplierName = record.shopperName.trimmed();
  if (!supplierName.isEmpty()) {
    // The supplier is found by an exact match on the trimmed shopper name, or created with the
    // record's phone. An empty name leaves supplierId invalid, so the purchase has no supplier.
    supplierId = _scalar("SELECT id FROM suppliers WHERE name = ?", {supplierName});
    if (!supplierId.isValid()) {
      _execute(
          "INSERT INTO suppliers (uuid, name, phone, address, created_at, updated_at, "
          "sync_status) VALUES (?, ?, ?, '', ?, ?, 'pending')",
          {_uuid(), supplierName, record.phone, now, now});
      supplierId = _lastInsertId();
    }
  }
  _execute(
      "INSERT INTO purchases (uuid, supplier_id, purchase_date, total, notes, created_at, "
      "updated_at, sync_status) VALUES (?, ?, ?, 0, ?, ?, ?, 'pending')",
      {_uuid(), supplierId, now,
       QString::fromUtf8(store_texts::kConvertedFromShortagesNote) + record.recordNumber, now,
       now});
  const qint64 purchaseId = _lastInsertId();
  for (const auto& item : record.items) {
    if (!item.productId) continue;  // a name typed by hand names no catalog product
    // A box quantity goes to boxes_count and a kg quantity to total_weight_kg. Any other unit,
    // carton included, gives 0 for both. Costs and totals start at 0.
    const double boxes = item.unit == ShortageUnit::box ? item.quantity : 0.0;
    const double kilos = item.unit == ShortageUnit::kg ? item.quantity : 0.0;
    _execute(
        "INSERT INTO purchase_items (uuid, purchase_id, product_id, boxes_count, "
        "box_weight_kg, total_weight_kg, unit_cost, line_total, created_at, sync_status) "
        "VALUES (?, ?, ?, ?, 0, ?, 0, 0, ?, 'pending')",
        {_uuid(), purchaseId, *item.productId, boxes, kilos, now});
  }
  // The record is set to completed whatever status it had.
  _execute(
      "UPDATE daily_shortages SET status = 'completed', updated_by = ?, updated_at = ?, "
      "sync_status = 'pending' WHERE id = ?",
      {actingUser, now, record.id});
  // The old value in the audit is the status of the record passed in, not a value re-read from the
  // database.
  _insertAudit(actingUser, "daily_shortage_converted_to_purchase", "daily_shortage",
               QString::number(record.id), toDb(record.status),
               QStringLiteral("purchase:") + QString::number(purchaseId));
  tx.commit();
}
