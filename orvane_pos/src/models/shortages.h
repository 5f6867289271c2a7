#pragma once
// Daily shortage records: ShortageStatus, ShortageUnit, DailyShortageItem, DailyShortage.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <array>
#include <optional>

// Stored texts: "new", "preparing", "ready", "completed", "cancelled"; unknown reads as fresh.
enum class ShortageStatus { fresh, preparing, ready, completed, cancelled };
inline constexpr std::array<ShortageStatus, 5> allShortageStatuses{
    ShortageStatus::fresh, ShortageStatus::preparing, ShortageStatus::ready,
    ShortageStatus::completed, ShortageStatus::cancelled};
ShortageStatus shortageStatusFromDb(const QString& text);
QString toDb(ShortageStatus status);
QString labelOf(ShortageStatus status);
QString toString(ShortageStatus status);  // "ShortageStatus.fresh"

// Stored texts: "kg", "box", "carton"; unknown reads as kg.
enum class ShortageUnit { kg, box, carton };
inline constexpr std::array<ShortageUnit, 3> allShortageUnits{ShortageUnit::kg, ShortageUnit::box,
                                                              ShortageUnit::carton};
ShortageUnit shortageUnitFromDb(const QString& text);
QString toDb(ShortageUnit unit);
QString labelOf(ShortageUnit unit);
QString toString(ShortageUnit unit);  // "ShortageUnit.kg"

struct DailyShortageItem {
  qint64 id = 0;                    // 0: not stored yet
  std::optional<qint64> productId;  // none for a name typed by hand
  QString productName;
  ShortageUnit unit = ShortageUnit::kg;
  double quantity = 0;
  QString qualityGrade = defaultQualityGrade();
  QString itemNotes;

  // One daily_shortage_items row. Required: product_name.
  static DailyShortageItem fromMap(const QVariantMap& row);
  static QString defaultQualityGrade();  // the "good" grade

  bool operator==(const DailyShortageItem&) const = default;
};

struct DailyShortage {
  qint64 id = 0;
  QString recordNumber;
  QString shopperName;
  QString phone;
  QDateTime recordDate;    // local time
  QDateTime requiredDate;  // local time
  ShortageStatus status = ShortageStatus::fresh;
  QString notes;
  int itemsCount = 0;
  QList<DailyShortageItem> items;

  // One daily_shortages row with its separately loaded items. Required: id, record_number,
  // shopper_name, and record_date / required_date as parsable date-times. items_count, when
  // missing, is the number of items.
  static DailyShortage fromMap(const QVariantMap& row, QList<DailyShortageItem> items = {});

  // Due on an earlier calendar day than today (local time, from the program clock) and neither
  // completed nor cancelled.
  bool isOverdue() const;
  bool isOverdueOn(const QDate& today) const;

  bool operator==(const DailyShortage&) const = default;
};
