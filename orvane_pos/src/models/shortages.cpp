/*
 * Maps the shortage status and unit enums to their stored texts, display labels and debug names,
 * and builds item and record values from database rows. Each enum has one static table, and every
 * conversion looks its value up there. A value or stored text that is not in the table falls back
 * to the table's first entry. The fromMap builders read columns through models::RowReader.
 * isOverdue hands today's local date to isOverdueOn.
 */
#include "models/shortages.h"

#include "models/row_reader.h"

namespace {

// db is the text stored in the database and name is the text used by toString. For fresh they
// differ: it is stored as "new" and named "fresh".
template <typename E>
struct EnumText {
  E value;
  const char* db;
  const char* name;
  QString label;
};

// Entry order matters: the first entry is the fallback for both find and fromDb, which is why
// unknown input reads as fresh.
const std::array<EnumText<ShortageStatus>, 5>& statusTexts() {
  static const std::array<EnumText<ShortageStatus>, 5> t{{
      {ShortageStatus::fresh, "new", "fresh", QStringLiteral("جديد")},
      {ShortageStatus::preparing, "preparing", "preparing", QStringLiteral("قيد التجهيز")},
      {ShortageStatus::ready, "ready", "ready", QStringLiteral("جاهز")},
      {ShortageStatus::completed, "completed", "completed", QStringLiteral("تم التنفيذ")},
      {ShortageStatus::cancelled, "cancelled", "cancelled", QStringLiteral("ملغي")},
  }};
  return t;
}

const std::array<EnumText<ShortageUnit>, 3>& unitTexts() {
  static const std::array<EnumText<ShortageUnit>, 3> t{{
      {ShortageUnit::kg, "kg", "kg", QStringLiteral("كيلو")},
      {ShortageUnit::box, "box", "box", QStringLiteral("صندوق")},
      {ShortageUnit::carton, "carton", "carton", QStringLiteral("كارتون")},
  }};
  return t;
}

// Linear search over a table of at most five entries. An enum value missing from the table, such
// as one cast from a stray integer, gets table[0].
template <typename E, std::size_t N>
const EnumText<E>& find(const std::array<EnumText<E>, N>& table, E value) {
  for (const auto& t : table) {
    if (t.value == value) return t;
  }
  return table[0];
}

template <typename E, std::size_t N>
E fromDb(const std::array<EnumText<E>, N>& table, const QString& text) {
  for (const auto& t : table) {
    if (text == QLatin1String(t.db)) return t.value;
  }
  return table[0].value;
}

}  // namespace

ShortageStatus shortageStatusFromDb(const QString& text) { return fromDb(statusTexts(), text); }
QString toDb(ShortageStatus status) { return QString::fromLatin1(find(statusTexts(), status).db); }
QString labelOf(ShortageStatus status) { return find(statusTexts(), status).label; }
QString toString(ShortageStatus status) {
  return QStringLiteral("ShortageStatus.") + QLatin1String(find(statusTexts(), status).name);
}

ShortageUnit shortageUnitFromDb(const QString& text) { return fromDb(unitTexts(), text); }
QString toDb(ShortageUnit unit) { return QString::fromLatin1(find(unitTexts(), unit).db); }
QString labelOf(ShortageUnit unit) { return find(unitTexts(), unit).label; }
QString toString(ShortageUnit unit) {
  return QStringLiteral("ShortageUnit.") + QLatin1String(find(unitTexts(), unit).name);
}

QString DailyShortageItem::defaultQualityGrade() { return QStringLiteral("جيد"); }

DailyShortageItem DailyShortageItem::fromMap(const QVariantMap& row) {
  const models::RowReader r(row, "DailyShortageItem");
  DailyShortageItem item;
  item.id = r.integerOr("id", 0);
  item.productId = r.optionalInteger("product_id");
  item.productName = r.requiredText("product_name");
  item.unit = shortageUnitFromDb(r.enumText("unit"));
  item.quantity = r.doubleOr("quantity", 0);
  item.qualityGrade = r.textOr("quality_grade", defaultQualityGrade());
  item.itemNotes = r.textOr("item_notes", QString());
  return item;
}

DailyShortage DailyShortage::fromMap(const QVariantMap& row, QList<DailyShortageItem> items) {
  const models::RowReader r(row, "DailyShortage");
  DailyShortage s;
  s.id = r.requiredInteger("id");
  s.recordNumber = r.requiredText("record_number");
  s.shopperName = r.requiredText("shopper_name");
  s.phone = r.textOr("phone", QString());
  s.recordDate = r.requiredDateTime("record_date");
  s.requiredDate = r.requiredDateTime("required_date");
  s.status = shortageStatusFromDb(r.enumText("status"));
  s.notes = r.textOr("notes", QString());
  s.itemsCount = r.intOr("items_count", static_cast<int>(items.size()));
  s.items = std::move(items);
  return s;
}

bool DailyShortage::isOverdue() const { return isOverdueOn(models::nowLocal().date()); }

// Only calendar dates are compared. A required date at 23:59 yesterday is overdue today, but one
// due earlier today is not.
bool DailyShortage::isOverdueOn(const QDate& today) const {
  if (status == ShortageStatus::completed || status == ShortageStatus::cancelled) return false;
  return requiredDate.date() < today;
}
