/*
 * Tests the people and daily-shortage models. It covers customers, managed users, roles and
 * permissions read from rows, role labels and rights in a user session, the shortage status and
 * unit enums, shortage records with their items, and the overdue check. The row readers fill
 * defaults for absent optional columns. They throw RowFormatError when a required column is
 * missing or a date cannot be parsed. FixedClockScope installs a fixed program clock for one test,
 * so isOverdue can be checked at chosen moments.
 */
#include <gtest/gtest.h>

#include <memory>

#include "models/models.h"

namespace {

// Sets the program clock for one test and puts the system clock back afterwards.
class FixedClockScope {
 public:
  // Keeps the shared pointer so that clock() can move the time during the test.
  explicit FixedClockScope(platform::TimePoint t)
      : clock_(std::make_shared<platform::FixedClock>(t)) {
    platform::setClock(clock_);
  }
  // Runs even when an ASSERT leaves the test early, so a failed test never leaves the clock frozen
  // for the next one.
  ~FixedClockScope() { platform::setClock(nullptr); }
  platform::FixedClock& clock() { return *clock_; }

 private:
  std::shared_ptr<platform::FixedClock> clock_;
};

// A valid record row with NULL notes and no items_count column. The tests use it to check both
// defaults.
QVariantMap shortageRow() {
  return {{"id", qint64(4)},
          {"record_number", QStringLiteral("DS-0004")},
          {"shopper_name", QStringLiteral("Hana")},
          {"phone", QStringLiteral("0770")},
          {"record_date", QStringLiteral("2026-03-09T08:15:00.000")},
          {"required_date", QStringLiteral("2026-03-10T00:00:00.000")},
          {"status", QStringLiteral("ready")},
          {"notes", QVariant()}};
}

}  // namespace

// phone, address, debt limit and balance are optional. last_purchase_at may be NULL, but when
// present it must parse; fractional seconds are allowed, and text such as "yesterday" throws. id
// is required.
TEST(CustomerFromMap, DefaultsAndLastPurchaseCheck) {
  const auto c = Customer::fromMap({{"id", qint64(3)}, {"name", QStringLiteral("Ali")}});
  EXPECT_EQ(c.phone, "");
  EXPECT_EQ(c.address, "");
  EXPECT_EQ(c.debtLimit, 0);
  EXPECT_EQ(c.currentBalance, 0);

  QVariantMap row{{"id", qint64(3)},
                  {"name", QStringLiteral("Ali")},
                  {"debt_limit", qint64(50000)},
                  {"current_balance", 1250.5},
                  {"last_purchase_at", QStringLiteral("2026-03-09T10:00:00.123456")}};
  EXPECT_DOUBLE_EQ(Customer::fromMap(row).debtLimit, 50000);
  row["last_purchase_at"] = QVariant();
  EXPECT_NO_THROW(Customer::fromMap(row));
  row["last_purchase_at"] = QStringLiteral("yesterday");
  EXPECT_THROW(Customer::fromMap(row), RowFormatError);
  EXPECT_THROW(Customer::fromMap({{"name", QStringLiteral("Ali")}}), RowFormatError);
}

// The second argument to ManagedUser::fromMap supplies the extra permissions. A missing is_active
// counts as active, and role_id is required.
TEST(UsersAndRoles, FromMapDefaultsAndDisplayNames) {
  const auto u = ManagedUser::fromMap(
      {{"id", qint64(2)}, {"name", QStringLiteral("Sami")}, {"role_id", qint64(3)}},
      {QStringLiteral("edit_price")});
  EXPECT_EQ(u.username, "");
  EXPECT_EQ(u.roleName, "");
  EXPECT_TRUE(u.isActive) << "missing is_active counts as 1";
  EXPECT_EQ(u.extraPermissions, QSet<QString>{QStringLiteral("edit_price")});
  EXPECT_FALSE(ManagedUser::fromMap({{"id", qint64(2)},
                                     {"name", QStringLiteral("Sami")},
                                     {"role_id", qint64(3)},
                                     {"is_active", qint64(0)}})
                   .isActive);
  EXPECT_THROW(ManagedUser::fromMap({{"id", qint64(2)}, {"name", QStringLiteral("Sami")}}),
               RowFormatError);

  // A role's display name falls back to its name when the display_name column is absent. The id is
  // required for roles and permissions alike.
  EXPECT_EQ(
      RoleOption::fromMap({{"id", qint64(1)}, {"name", QStringLiteral("custom")}}).displayName,
      "custom");
  EXPECT_EQ(RoleOption::fromMap({{"id", qint64(1)},
                                 {"name", QStringLiteral("custom")},
                                 {"display_name", QStringLiteral("Custom role")}})
                .displayName,
            "Custom role");
  EXPECT_THROW(RoleOption::fromMap({{"id", qint64(1)}}), RowFormatError);

  const auto perm =
      PermissionOption::fromMap({{"id", qint64(5)}, {"name", QStringLiteral("sell")}});
  EXPECT_EQ(perm.name, "sell");
  EXPECT_EQ(perm.displayName, "sell");
  EXPECT_THROW(PermissionOption::fromMap({{"name", QStringLiteral("sell")}}), RowFormatError);
}

// Each known lowercase role name maps to a fixed label. Any other text, including a known name
// with different capitals, is returned unchanged.
TEST(UserSession, RoleLabelsAndRights) {
  struct Case {
    const char* role;
    QString label;
  } cases[] = {
      {"super_admin", QStringLiteral("Super Admin")},
      {"manager", QStringLiteral("مدير")},
      {"cashier", QStringLiteral("كاشير")},
      {"inventory", QStringLiteral("مخزون")},
      {"purchasing", QStringLiteral("مشتريات")},
      {"accountant", QStringLiteral("محاسب")},
      {"reports", QStringLiteral("موظف تقارير")},
      {"night_shift", QStringLiteral("night_shift")},  // added later: its stored name
      {"Cashier", QStringLiteral("Cashier")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UserSession::roleLabel(QString::fromLatin1(c.role)), c.label) << c.role;
  }
  // Aggregate order: id, name, role label, then the set of permission names that can() searches. A
  // default session holds no permissions, so it can do nothing.
  const UserSession s{1,
                      QStringLiteral("Admin"),
                      UserSession::roleLabel("cashier"),
                      {QStringLiteral("sell"), QStringLiteral("hold_invoice")}};
  EXPECT_TRUE(s.can("sell"));
  EXPECT_FALSE(s.can("edit_price"));
  EXPECT_FALSE(UserSession{}.can("sell"));
}

// The stored text "new" maps to the member fresh. Unknown texts, including "fresh" itself and
// capitals, also read as fresh. allShortageStatuses and allShortageUnits must follow the order of
// these tables.
TEST(ShortageEnums, StoredTextsLabelsAndUnknowns) {
  struct StatusCase {
    const char* db;
    ShortageStatus value;
    QString label;
    const char* name;
  } statuses[] = {
      {"new", ShortageStatus::fresh, QStringLiteral("جديد"), "ShortageStatus.fresh"},
      {"preparing", ShortageStatus::preparing, QStringLiteral("قيد التجهيز"),
       "ShortageStatus.preparing"},
      {"ready", ShortageStatus::ready, QStringLiteral("جاهز"), "ShortageStatus.ready"},
      {"completed", ShortageStatus::completed, QStringLiteral("تم التنفيذ"),
       "ShortageStatus.completed"},
      {"cancelled", ShortageStatus::cancelled, QStringLiteral("ملغي"), "ShortageStatus.cancelled"},
  };
  for (std::size_t i = 0; i < std::size(statuses); ++i) {
    const auto& c = statuses[i];
    EXPECT_EQ(allShortageStatuses[i], c.value);
    EXPECT_EQ(shortageStatusFromDb(QString::fromLatin1(c.db)), c.value) << c.db;
    EXPECT_EQ(toDb(c.value), QLatin1String(c.db));
    EXPECT_EQ(labelOf(c.value), c.label) << c.db;
    EXPECT_EQ(toString(c.value), QLatin1String(c.name));
  }
  for (const char* unknown : {"", "fresh", "done", "NEW"}) {
    EXPECT_EQ(shortageStatusFromDb(QString::fromLatin1(unknown)), ShortageStatus::fresh) << unknown;
  }

  struct UnitCase {
    const char* db;
    ShortageUnit value;
    QString label;
  } units[] = {
      {"kg", ShortageUnit::kg, QStringLiteral("كيلو")},
      {"box", ShortageUnit::box, QStringLiteral("صندوق")},
      {"carton", ShortageUnit::carton, QStringLiteral("كارتون")},
  };
  for (std::size_t i = 0; i < std::size(units); ++i) {
    const auto& c = units[i];
    EXPECT_EQ(allShortageUnits[i], c.value);
    EXPECT_EQ(shortageUnitFromDb(QString::fromLatin1(c.db)), c.value) << c.db;
    EXPECT_EQ(toDb(c.value), QLatin1String(c.db));
    EXPECT_EQ(labelOf(c.value), c.label) << c.db;
  }
  // An unknown unit text reads as kg.
  EXPECT_EQ(shortageUnitFromDb("piece"), ShortageUnit::kg);
  EXPECT_EQ(toString(ShortageUnit::carton), "ShortageUnit.carton");
}

// product_name is the only required column of an item. Without the others, the item has id 0, no
// product id, unit kg, quantity 0, a default quality grade and empty notes.
TEST(DailyShortageFromMap, ReadsRecordItemsAndStatus) {
  const auto item = DailyShortageItem::fromMap({{"product_name", QStringLiteral("Onion")}});
  EXPECT_EQ(item.id, 0);
  EXPECT_FALSE(item.productId.has_value());
  EXPECT_EQ(item.unit, ShortageUnit::kg);
  EXPECT_EQ(item.quantity, 0);
  EXPECT_EQ(item.qualityGrade, QStringLiteral("جيد"));
  EXPECT_EQ(item.itemNotes, "");
  const auto stored = DailyShortageItem::fromMap({{"id", qint64(11)},
                                                  {"product_id", qint64(7)},
                                                  {"product_name", QStringLiteral("Tomato")},
                                                  {"unit", QStringLiteral("carton")},
                                                  {"quantity", qint64(2)}});
  EXPECT_EQ(stored.productId, 7);
  EXPECT_EQ(stored.unit, ShortageUnit::carton);
  // An integer quantity is read as a double.
  EXPECT_DOUBLE_EQ(stored.quantity, 2);
  EXPECT_THROW(DailyShortageItem::fromMap({{"id", qint64(11)}}), RowFormatError);

  // Without an items_count column, itemsCount is the number of items passed in, here 2. NULL notes
  // read as empty.
  const DailyShortage s = DailyShortage::fromMap(shortageRow(), {item, stored});
  EXPECT_EQ(s.recordNumber, "DS-0004");
  EXPECT_EQ(s.status, ShortageStatus::ready);
  EXPECT_EQ(s.notes, "");
  EXPECT_EQ(s.itemsCount, 2) << "missing items_count: the number of items";
  EXPECT_EQ(s.recordDate, QDateTime(QDate(2026, 3, 9), QTime(8, 15)));
  EXPECT_EQ(s.requiredDate, QDateTime(QDate(2026, 3, 10), QTime(0, 0)));

  QVariantMap row = shortageRow();
  row["items_count"] = qint64(5);
  row["status"] = QStringLiteral("new");
  // When items_count is present, it wins even though no items are passed.
  EXPECT_EQ(DailyShortage::fromMap(row).itemsCount, 5);
  EXPECT_EQ(DailyShortage::fromMap(row).status, ShortageStatus::fresh);
  // An unknown stored status reads as fresh rather than failing.
  row["status"] = QStringLiteral("archived");
  EXPECT_EQ(DailyShortage::fromMap(row).status, ShortageStatus::fresh);
}

// id, record_number, shopper_name and both dates are required. A required date that is empty,
// day-first, day 32 or hour 25 throws.
TEST(DailyShortageFromMap, RequiredColumnsAndDatesMustParse) {
  for (const char* column :
       {"id", "record_number", "shopper_name", "record_date", "required_date"}) {
    QVariantMap row = shortageRow();
    row.remove(column);
    EXPECT_THROW(DailyShortage::fromMap(row), RowFormatError) << column;
  }
  for (const char* bad : {"", "10/03/2026", "2026-03-32", "2026-03-10T25:00"}) {
    QVariantMap row = shortageRow();
    row["required_date"] = QString::fromLatin1(bad);
    EXPECT_THROW(DailyShortage::fromMap(row), RowFormatError) << bad;
  }
  // Forms the store and older rows use all parse.
  for (const char* good :
       {"2026-03-10", "2026-03-10T09:30", "2026-03-10 09:30:00", "2026-03-10T09:30:00.123456"}) {
    QVariantMap row = shortageRow();
    row["required_date"] = QString::fromLatin1(good);
    EXPECT_EQ(DailyShortage::fromMap(row).requiredDate.date(), QDate(2026, 3, 10)) << good;
  }
}

// Overdue compares calendar days, not times. A record due today is never overdue at any hour. A
// record due late yesterday is overdue one second after midnight. A completed or cancelled record
// is never overdue.
TEST(DailyShortage, OverdueByCalendarDayUnlessFinished) {
  FixedClockScope clock(platform::localTime(2026, 3, 10, 0, 0, 1));
  // Called without an items list, so only the record columns are read.
  DailyShortage s = DailyShortage::fromMap(shortageRow());  // due 2026-03-10 00:00, ready
  const auto dueOn = [&](int day, int hour, int minute) {
    s.requiredDate = QDateTime(QDate(2026, 3, day), QTime(hour, minute));
  };

  // Due today is never overdue, whatever the hour on either side.
  for (const auto& now :
       {platform::localTime(2026, 3, 10, 0, 0, 1), platform::localTime(2026, 3, 10, 23, 59, 59)}) {
    // Moves the fixed clock in place, so the same record is checked at both ends of the day.
    clock.clock().set(now);
    dueOn(10, 0, 0);
    EXPECT_FALSE(s.isOverdue());
    dueOn(10, 23, 59);
    EXPECT_FALSE(s.isOverdue());
  }

  clock.clock().set(platform::localTime(2026, 3, 10, 0, 0, 1));
  dueOn(9, 23, 59);  // yesterday, one minute before midnight
  EXPECT_TRUE(s.isOverdue());
  for (const auto status : allShortageStatuses) {
    s.status = status;
    const bool finished =
        status == ShortageStatus::completed || status == ShortageStatus::cancelled;
    EXPECT_EQ(s.isOverdue(), !finished) << toString(status).toStdString();
  }
}
