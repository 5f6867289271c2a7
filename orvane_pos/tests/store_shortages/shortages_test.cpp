/*
 * Tests daily shortage records in AppDatabase: saving with validation, record numbers per creation
 * day, replacing items, searching and ordering, duplicating, status changes and conversion to a
 * preliminary purchase. ShortagesTest builds on TempStoreTest and adds a purchasing user and three
 * weight products in their own category. Its item() and save() helpers fill defaults, so each test
 * varies only what it checks. Times come from the fixture clock, moved by setNow or
 * clock().advance, and numbering and created_at values follow that clock. After each refused call
 * the tests recount tables to show the refusal wrote nothing.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app_database/store_users_texts.h"
#include "models/models.h"
#include "temp_store.h"

namespace {

class ShortagesTest : public TempStoreTest {
 protected:
  // The base setup runs first so the store exists. Then comes the user credited with every save,
  // and three products whose ids fill products_ in insertion order.
  void SetUp() override {
    TempStoreTest::SetUp();
    user_ = insertUser("buyer", "pw", "purchasing");
    db()._execute(
        "INSERT INTO product_categories (uuid, name, sort_order, is_active, created_at, "
        "updated_at) VALUES (?, 'cat', 99, 1, 'x', 'x')",
        {AppDatabase::_uuid()});
    // _lastInsertId is read straight after the insert, so it gives the new category's id; no
    // statement may run in between.
    const qint64 category = db()._lastInsertId();
    for (const char* name : {"tomato", "apple", "banana"}) {
      db()._execute(
          "INSERT INTO products (uuid, name, category_id, sale_type, created_at, updated_at) "
          "VALUES (?, ?, ?, 'weight', 'x', 'x')",
          {AppDatabase::_uuid(), QString(name), category});
      products_.push_back(db()._lastInsertId());
    }
  }

  // Builds an item with no row id; product stays empty for a typed item not linked to the catalog,
  // and quality grade keeps the struct's default.
  static DailyShortageItem item(const QString& name, double quantity,
                                ShortageUnit unit = ShortageUnit::kg,
                                std::optional<qint64> product = std::nullopt) {
    DailyShortageItem i;
    i.productId = product;
    i.productName = name;
    i.unit = unit;
    i.quantity = quantity;
    return i;
  }

  // Creates when id is empty and updates when it is given. Both dates carry a time of day and the
  // note is padded, so the tests can see the store keep only the date and trim the note.
  qint64 save(const QString& shopper, const QList<DailyShortageItem>& items,
              std::optional<qint64> id = std::nullopt, const QString& phone = "0770111",
              QDate required = QDate(2026, 5, 10), ShortageStatus status = ShortageStatus::fresh,
              QDate recorded = QDate(2026, 5, 9)) {
    return db().saveDailyShortage(id, shopper, phone, QDateTime(recorded, QTime(15, 45)),
                                  QDateTime(required, QTime(7, 0)), status, " note ", items,
                                  user_);
  }

  // Reads the stored record number for an id.
  QString number(qint64 id) {
    return db()._scalar("SELECT record_number FROM daily_shortages WHERE id = ?", {id}).toString();
  }

  // The purchasing user inserted in SetUp; saves and conversions are credited to it unless a test
  // passes another.
  qint64 user_ = 0;
  QList<qint64> products_;
};

TEST_F(ShortagesTest, SavedRecordHoldsTrimmedTextsDaysItemsQueueAndAudit) {
  // The padded shopper and item names check trimming; the second item has no product and uses the
  // box unit.
  const qint64 id = save("  Abu Karim ", {item(" tomato ", 2.5, ShortageUnit::kg, products_[0]),
                                          item("mint", 3, ShortageUnit::box)});
  const auto row = db()._queryOne("SELECT * FROM daily_shortages WHERE id = ?", {id});
  ASSERT_TRUE(row);
  // Number layout: prefix, creation day as yyyyMMdd, then a counter padded to three digits
  // starting at 001.
  EXPECT_EQ(row->value("record_number").toString(), "DNS-20260509-001");
  EXPECT_EQ(row->value("shopper_name").toString(), "Abu Karim");
  EXPECT_EQ(row->value("notes").toString(), "note");
  // The 15:45 record time is dropped and the date is stored at the start of the day.
  EXPECT_EQ(row->value("record_date").toString(), "2026-05-09T00:00:00.000");
  EXPECT_EQ(row->value("required_date").toString(), "2026-05-10T00:00:00.000");
  EXPECT_EQ(row->value("status").toString(), "new");
  EXPECT_EQ(row->value("created_by").toLongLong(), user_);
  // created_at comes from the fixture clock, not from the record date passed in.
  EXPECT_EQ(row->value("created_at").toString(), "2026-05-09T10:00:00.000");

  const auto items = db().dailyShortageItems(id);
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0].productName, "tomato");
  EXPECT_EQ(items[0].productId, products_[0]);
  EXPECT_EQ(items[1].unit, ShortageUnit::box);
  EXPECT_FALSE(items[1].productId);
  EXPECT_EQ(items[1].qualityGrade, DailyShortageItem::defaultQualityGrade());

  const auto queue = db()._queryOne(
      "SELECT entity_type, entity_id, operation, payload_json, status FROM sync_queue "
      "WHERE entity_type = 'daily_shortage'");
  ASSERT_TRUE(queue);
  EXPECT_EQ(queue->value("entity_id").toString(), QString::number(id));
  EXPECT_EQ(queue->value("operation").toString(), "create");
  // The queue payload holds only the record id, for example {"record_id":1} for id 1.
  EXPECT_EQ(queue->value("payload_json").toString(),
            QStringLiteral("{\"record_id\":%1}").arg(id));
  const auto audit = db()._queryOne(
      "SELECT user_id, new_value FROM audit_logs WHERE action = 'daily_shortage_created'");
  ASSERT_TRUE(audit);
  EXPECT_EQ(audit->value("user_id").toLongLong(), user_);
  // The shopper name as given, untrimmed.
  EXPECT_EQ(audit->value("new_value").toString(), R"({"shopper":"  Abu Karim ","items":2})");
}

TEST_F(ShortagesTest, NumbersRunPerCreationDayAcrossRecordDatesAndRestartAfterMidnight) {
  // Record dates far before and after the creation day do not change the number; the counter runs
  // on the day the save happens.
  const qint64 a = save("A", {item("x", 1)}, std::nullopt, "", QDate(2026, 5, 20),
                        ShortageStatus::fresh, QDate(2026, 5, 1));
  const qint64 b = save("B", {item("x", 1)}, std::nullopt, "", QDate(2026, 5, 20),
                        ShortageStatus::fresh, QDate(2026, 6, 30));
  EXPECT_EQ(number(a), "DNS-20260509-001");
  EXPECT_EQ(number(b), "DNS-20260509-002");
  // Re-saving keeps the number and does not use one up.
  save("A2", {item("y", 2)}, a);
  EXPECT_EQ(number(a), "DNS-20260509-001");
  // The last microsecond of the day still counts toward that day, giving 003; at the next midnight
  // the counter restarts at 001.
  setNow(2026, 5, 9, 23, 59, 59, 999999);
  EXPECT_EQ(number(save("C", {item("x", 1)})), "DNS-20260509-003");
  setNow(2026, 5, 10, 0, 0, 0);
  EXPECT_EQ(number(save("D", {item("x", 1)})), "DNS-20260510-001");
}

TEST_F(ShortagesTest, TheThousandthRecordOfADayGetsFourDigits) {
  {
    // Fills the day's counter from 001 to 999 with numbers padded to three digits.
    for (int i = 1; i <= 999; ++i) {
      db()._execute(
          "INSERT INTO daily_shortages (uuid, record_number, shopper_name, record_date, "
          "required_date, status, created_at, updated_at) VALUES (?, ?, 's', "
          "'2026-05-09T00:00:00.000', '2026-05-09T00:00:00.000', 'new', 'x', 'x')",
          {AppDatabase::_uuid(), QStringLiteral("DNS-20260509-%1").arg(i, 3, 10, QLatin1Char('0'))});
    }
  }
  // A number of another day that sorts close by does not count.
  db()._execute(
      "INSERT INTO daily_shortages (uuid, record_number, shopper_name, record_date, "
      "required_date, status, created_at, updated_at) VALUES (?, 'DNS-202605090-001', 's', "
      "'2026-05-09T00:00:00.000', '2026-05-09T00:00:00.000', 'new', 'x', 'x')",
      {AppDatabase::_uuid()});
  // The next counter, 1000, is written in full, so the suffix grows to four digits. The
  // neighbouring number, whose day digits have no dash after them, is not taken as one of this
  // day's.
  EXPECT_EQ(number(save("K", {item("x", 1)})), "DNS-20260509-1000");
}

TEST_F(ShortagesTest, InvalidRecordsAreRefusedWithTheirSentenceAndNothingIsWritten) {
  // Each case pairs invalid input with the store_texts sentence expected from StoreArgumentError.
  // The shopper is checked before items, and items in order: a fractional box is reported before a
  // later blank name.
  struct Case {
    const char* what;
    QString shopper;
    QList<DailyShortageItem> items;
    const char* sentence;
  } cases[] = {
      {"blank shopper, no items", "   ", {}, store_texts::kShopperNameRequired},
      {"no items", "A", {}, store_texts::kAddOneItem},
      {"blank item name", "A", {item("x", 1), item("  ", 1)}, store_texts::kCheckItemNameAndQuantity},
      {"zero quantity", "A", {item("x", 0)}, store_texts::kCheckItemNameAndQuantity},
      {"negative quantity", "A", {item("x", -2)}, store_texts::kCheckItemNameAndQuantity},
      {"not a number", "A", {item("x", std::nan(""))}, store_texts::kCheckItemNameAndQuantity},
      {"2.5 boxes", "A", {item("x", 2.5, ShortageUnit::box)}, store_texts::kBoxesWholeNumbers},
      {"0.5 carton", "A", {item("x", 0.5, ShortageUnit::carton)}, store_texts::kBoxesWholeNumbers},
      {"first failing item", "A", {item("x", 1.5, ShortageUnit::box), item("", 1)},
       store_texts::kBoxesWholeNumbers},
  };
  // Every case must throw; ADD_FAILURE records a case that saved instead.
  for (const auto& c : cases) {
    try {
      save(c.shopper, c.items);
      ADD_FAILURE() << c.what;
    } catch (const StoreArgumentError& e) {
      EXPECT_EQ(e.sentence(), c.sentence) << c.what;
    }
  }
  // Refused saves leave no header, no items and no queue row behind.
  EXPECT_EQ(count("daily_shortages"), 0);
  EXPECT_EQ(count("daily_shortage_items"), 0);
  EXPECT_EQ(count("sync_queue"), 0);
  // Whole boxes and cartons and any positive weight are accepted.
  save("A", {item("x", 2.5), item("y", 3, ShortageUnit::box), item("z", 1, ShortageUnit::carton)});
  EXPECT_EQ(count("daily_shortage_items"), 3);
}

TEST_F(ShortagesTest, ResavingReplacesTheItemsWithNewOnes) {
  const qint64 id = save("A", {item("a", 1), item("b", 2), item("c", 3)});
  const auto before = db().dailyShortageItems(id);
  // Two hours later, so updated_at can be told apart from created_at.
  setNow(2026, 5, 9, 12, 0, 0);
  const qint64 manager = insertUser("boss", "pw", "manager");
  // Saving with the existing id returns that id, takes the new status and replaces the whole item
  // list.
  EXPECT_EQ(db().saveDailyShortage(id, "A", "0780", QDateTime(QDate(2026, 5, 9), QTime(1, 0)),
                                   QDateTime(QDate(2026, 5, 12), QTime(1, 0)),
                                   ShortageStatus::ready, "", {item("d", 4), item("e", 5)}, manager),
            id);
  const auto after = db().dailyShortageItems(id);
  ASSERT_EQ(after.size(), 2);
  EXPECT_EQ(after[0].productName, "d");
  EXPECT_EQ(after[1].productName, "e");
  // Every new item id differs from every old one: items are inserted afresh, not edited in place.
  for (const auto& n : after) {
    for (const auto& o : before) EXPECT_NE(n.id, o.id);
  }
  EXPECT_EQ(count("daily_shortage_items"), 2);
  const auto row = db()._queryOne("SELECT * FROM daily_shortages WHERE id = ?", {id});
  EXPECT_EQ(row->value("status").toString(), "ready");
  // created_by stays with the first saver; only updated_by moves to the manager.
  EXPECT_EQ(row->value("created_by").toLongLong(), user_);
  EXPECT_EQ(row->value("updated_by").toLongLong(), manager);
  EXPECT_EQ(row->value("created_at").toString(), "2026-05-09T10:00:00.000");
  EXPECT_EQ(row->value("updated_at").toString(), "2026-05-09T12:00:00.000");
  // The update adds one 'update' queue row next to the earlier 'create'.
  EXPECT_EQ(count("sync_queue", "operation = 'update'"), 1);
  EXPECT_EQ(count("audit_logs", "action = 'daily_shortage_updated' AND "
                                "new_value = '{\"shopper\":\"A\",\"items\":2}'"),
            1);
}

TEST_F(ShortagesTest, SavingAMissingRecordIsRefusedAndWritesNothing) {
  const qint64 id = save("A", {item("a", 1)});
  const qint64 audits = count("audit_logs");
  try {
    // id + 7 names no record, so the save is refused with the not-found sentence.
    save("B", {item("b", 1)}, id + 7);
    ADD_FAILURE();
  } catch (const StoreArgumentError& e) {
    EXPECT_EQ(e.sentence(), store_texts::kRecordNotFound);
  }
  // Headers, items, queue rows and audit rows all keep their counts after the refusal.
  EXPECT_EQ(count("daily_shortages"), 1);
  EXPECT_EQ(count("daily_shortage_items"), 1);
  EXPECT_EQ(count("sync_queue"), 1);
  EXPECT_EQ(count("audit_logs"), audits);
}

TEST_F(ShortagesTest, SearchFindsNameOrPhoneAndListsByStatusThenDueDate) {
  using S = ShortageStatus;
  // Chosen so the list order shows: status first (new, preparing, ready, completed, cancelled),
  // then earlier due date first within a status.
  struct Rec {
    const char* shopper;
    const char* phone;
    QDate due;
    S status;
  } recs[] = {
      {"cancel", "07701", QDate(2026, 5, 1), S::cancelled},
      {"done", "07702", QDate(2026, 5, 1), S::completed},
      {"ready", "07703", QDate(2026, 5, 1), S::ready},
      {"prep", "07704", QDate(2026, 5, 1), S::preparing},
      {"new late", "07705", QDate(2026, 5, 15), S::fresh},
      {"new early", "07706", QDate(2026, 5, 11), S::fresh},
      {"other", "0781", QDate(2026, 5, 11), S::fresh},
      {"Salim 0770 shop", "", QDate(2026, 5, 2), S::cancelled},
  };
  for (const auto& r : recs) {
    // One second apart, so each record has its own created_at.
    clock().advance(std::chrono::seconds(1));
    save(r.shopper, {item("x", 1), item("y", 2)}, std::nullopt, r.phone, r.due, r.status);
  }
  // The search text is trimmed. "0770" matches six phones and one shopper name, while the record
  // with phone 0781 is left out.
  const auto found = db().dailyShortages("  0770 ");
  QStringList names;
  for (const auto& r : found) names << r.shopperName;
  EXPECT_EQ(names, (QStringList{"new early", "new late", "prep", "ready", "done", "cancel",
                                "Salim 0770 shop"}));
  // Listed records come with their items loaded, in saved order, and an item count.
  EXPECT_EQ(found[0].items.size(), 2);
  EXPECT_EQ(found[0].itemsCount, 2);
  EXPECT_EQ(found[0].items[1].productName, "y");
  EXPECT_EQ(found[0].status, S::fresh);

  EXPECT_EQ(db().dailyShortages("").size(), 8);
  EXPECT_EQ(db().dailyShortages("SALIM").size(), 1);  // ASCII letters in any case
  EXPECT_TRUE(db().dailyShortages("%").isEmpty());    // typed wildcards match themselves only
  // The underscore is taken literally as well, so 07_1 matches no phone.
  EXPECT_TRUE(db().dailyShortages("07_1").isEmpty());
}

TEST_F(ShortagesTest, SameDueDateListsTheNewestFirstAndAtMost300) {
  for (int i = 0; i < 3; ++i) {
    // A minute apart, so the three share status and due date and differ only by creation time; the
    // newest is listed first.
    clock().advance(std::chrono::minutes(1));
    save(QStringLiteral("s%1").arg(i), {item("x", 1)});
  }
  const auto list = db().dailyShortages();
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list[0].shopperName, "s2");
  EXPECT_EQ(list[2].shopperName, "s0");
  // That makes 303 records, and the listing stops at 300.
  for (int i = 0; i < 300; ++i) save("bulk", {item("x", 1)});
  EXPECT_EQ(db().dailyShortages().size(), 300);
}

TEST_F(ShortagesTest, DuplicateMakesAFreshRecordForToday) {
  const qint64 id = save("A", {item("a", 1, ShortageUnit::kg, products_[0]), item("b", 2, ShortageUnit::box)},
                         std::nullopt, "0770", QDate(2026, 5, 3), ShortageStatus::completed,
                         QDate(2026, 5, 2));
  // The copy takes the clock's day as its record date and the next day as its due date. It gets
  // status new and a number for that day, and it carries over phone, notes and items.
  setNow(2026, 5, 11, 18, 30);
  const qint64 copy = db().duplicateDailyShortage(id, user_);
  EXPECT_NE(copy, id);
  const auto row = db()._queryOne("SELECT * FROM daily_shortages WHERE id = ?", {copy});
  EXPECT_EQ(row->value("status").toString(), "new");
  EXPECT_EQ(row->value("record_date").toString(), "2026-05-11T00:00:00.000");
  EXPECT_EQ(row->value("required_date").toString(), "2026-05-12T00:00:00.000");
  EXPECT_EQ(row->value("record_number").toString(), "DNS-20260511-001");
  EXPECT_EQ(row->value("phone").toString(), "0770");
  EXPECT_EQ(row->value("notes").toString(), "note");
  const auto items = db().dailyShortageItems(copy);
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0].productId, products_[0]);
  EXPECT_EQ(items[1].unit, ShortageUnit::box);
  EXPECT_EQ(items[1].quantity, 2);
  EXPECT_EQ(db().dailyShortageItems(id).size(), 2);  // the original keeps its items

  try {
    // An unknown id is refused with the not-found sentence.
    db().duplicateDailyShortage(copy + 100, user_);
    ADD_FAILURE();
  } catch (const StoreArgumentError& e) {
    EXPECT_EQ(e.sentence(), store_texts::kRecordNotFound);
  }
}

TEST_F(ShortagesTest, StatusChangesAreAuditedAndAMissingRecordIsRefused) {
  const qint64 id = save("A", {item("a", 1)});
  db().changeDailyShortageStatus(id, ShortageStatus::ready, user_);
  db().changeDailyShortageStatus(id, ShortageStatus::fresh, user_);  // any order is allowed
  const auto rows = db()._query(
      "SELECT old_value, new_value, user_id FROM audit_logs "
      "WHERE action = 'daily_shortage_status_changed' ORDER BY id");
  ASSERT_EQ(rows.size(), 2);
  // old_value and new_value hold the status text before and after each change.
  EXPECT_EQ(rows[0].value("old_value").toString(), "new");
  EXPECT_EQ(rows[0].value("new_value").toString(), "ready");
  EXPECT_EQ(rows[1].value("old_value").toString(), "ready");
  EXPECT_EQ(rows[1].value("user_id").toLongLong(), user_);

  const qint64 audits = count("audit_logs");
  try {
    // id + 1 names no record, so the change is refused and no audit row is added.
    db().changeDailyShortageStatus(id + 1, ShortageStatus::cancelled, user_);
    ADD_FAILURE();
  } catch (const StoreArgumentError& e) {
    EXPECT_EQ(e.sentence(), store_texts::kRecordNotFound);
  }
  EXPECT_EQ(count("audit_logs"), audits);
}

TEST_F(ShortagesTest, ConvertingMakesAPreliminaryPurchaseOfTheCatalogItems) {
  // Three catalog-linked items in kg, box and carton, plus one typed item with no product; only
  // linked items become purchase lines.
  const qint64 id = save(" Market Co ",
                         {item("tomato", 12.5, ShortageUnit::kg, products_[0]),
                          item("apple", 4, ShortageUnit::box, products_[1]),
                          item("banana", 2, ShortageUnit::carton, products_[2]),
                          item("typed", 1)},
                         std::nullopt, "0790", QDate(2026, 5, 10), ShortageStatus::ready);
  // The only record, read back through the listing, is the argument conversion takes.
  const DailyShortage record = db().dailyShortages().first();
  ASSERT_EQ(record.id, id);
  setNow(2026, 5, 9, 16, 0);
  db().convertShortageToPurchase(record, user_);

  const auto purchase = db()._queryOne("SELECT * FROM purchases");
  ASSERT_TRUE(purchase);
  const qint64 pid = purchase->value("id").toLongLong();
  // The purchase is preliminary: total 0, dated by the clock at conversion time.
  EXPECT_EQ(purchase->value("total").toDouble(), 0);
  EXPECT_EQ(purchase->value("purchase_date").toString(), "2026-05-09T16:00:00.000");
  // Notes are the fixed converted-from text followed directly by the record number.
  EXPECT_EQ(purchase->value("notes").toString(),
            QString::fromUtf8(store_texts::kConvertedFromShortagesNote) + record.recordNumber);
  const auto supplier = db()._queryOne("SELECT * FROM suppliers WHERE id = ?",
                                       {purchase->value("supplier_id")});
  ASSERT_TRUE(supplier);
  // The trimmed shopper name becomes the supplier name, and the record's phone its phone.
  EXPECT_EQ(supplier->value("name").toString(), "Market Co");
  EXPECT_EQ(supplier->value("phone").toString(), "0790");

  const auto lines = db()._query(
      "SELECT product_id, boxes_count, total_weight_kg, unit_cost, line_total FROM purchase_items "
      "WHERE purchase_id = ? ORDER BY id",
      {pid});
  ASSERT_EQ(lines.size(), 3);
  // A kg quantity goes to total_weight_kg and a box quantity to boxes_count; a carton fills
  // neither, so that line holds 0 and 0.
  struct Expect {
    qint64 product;
    double boxes, kg;
  } expect[] = {{products_[0], 0, 12.5}, {products_[1], 4, 0}, {products_[2], 0, 0}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lines[i].value("product_id").toLongLong(), expect[i].product);
    EXPECT_EQ(lines[i].value("boxes_count").toDouble(), expect[i].boxes);
    EXPECT_EQ(lines[i].value("total_weight_kg").toDouble(), expect[i].kg);
  }
  // Conversion marks the record completed and audits the old status against 'purchase:<id>' of the
  // new purchase.
  EXPECT_EQ(db()._scalar("SELECT status FROM daily_shortages WHERE id = ?", {id}).toString(),
            "completed");
  EXPECT_EQ(count("audit_logs", "action = 'daily_shortage_converted_to_purchase' AND "
                                "old_value = 'ready' AND new_value = 'purchase:" +
                                    std::to_string(pid) + "'"),
            1);

  // A second conversion makes a second purchase with the same supplier.
  db().convertShortageToPurchase(record, user_);
  // The second conversion reuses the supplier with the same name, and neither conversion writes
  // stock movements.
  EXPECT_EQ(count("purchases"), 2);
  EXPECT_EQ(count("suppliers"), 1);
  EXPECT_EQ(count("stock_movements"), 0);

  // A copy pointing at an unknown id is refused and adds no purchase.
  DailyShortage ghost = record;
  ghost.id = id + 40;
  EXPECT_THROW(db().convertShortageToPurchase(ghost, user_), StoreArgumentError);
  EXPECT_EQ(count("purchases"), 2);
}

TEST_F(ShortagesTest, RecordWithoutShopperNameConvertsWithoutSupplier) {
  const qint64 id = save("A", {item("tomato", 1, ShortageUnit::kg, products_[0])});
  DailyShortage record = db().dailyShortages().first();
  ASSERT_EQ(record.id, id);
  // The name is blanked only in the record passed in, so conversion goes by its argument. A name
  // blank after trimming gives no supplier and a null supplier_id.
  record.shopperName = "  ";
  db().convertShortageToPurchase(record, user_);
  EXPECT_FALSE(db()._scalar("SELECT supplier_id FROM purchases").isValid());
  EXPECT_EQ(count("suppliers"), 0);
}

}  // namespace
