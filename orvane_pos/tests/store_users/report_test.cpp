/*
 * Tests the dashboard report and the recent-sales, low-stock and audit lists against a temporary
 * store. The fixture writes rows straight into the tables with SQL, skipping the store's own
 * checks. Each row is stamped at a chosen instant, so a test can place it inside or outside the
 * report day. SetUp must run before any helper: it picks the default cashier and creates the one
 * category that every product uses. Each test then reads the store's report methods and compares
 * them with totals built from the rows it wrote.
 */
#include <gtest/gtest.h>

#include "models/models.h"
#include "app_database_test_access.h"
#include "temp_store.h"

namespace {

class ReportTest : public TempStoreTest {
 protected:
  void SetUp() override {
    TempStoreTest::SetUp();
    // Sales with no cashier given are stamped with the seeded admin user, which is a known user,
    // so the cashier join in recentSales finds them.
    cashier_ = db()._scalar("SELECT id FROM users WHERE username = 'admin'").toLongLong();
    // The report is read on 9 May; rows below are stamped around that day.
    db()._execute(
        "INSERT INTO product_categories (uuid, name, sort_order, is_active, created_at, "
        "updated_at) VALUES (?, 'cat', 99, 1, 'x', 'x')",
        {AppDatabase::_uuid()});
    // Kept so every product row can carry a category_id; all products share this one category.
    category_ = db()._lastInsertId();
  }

  // Products sell by weight. purchasePrice is the cost per kg behind the profit figures in the
  // tests below: 4 kg at 1000 gives a cost of 4000. stockKg feeds lowStockRows, and active = false
  // writes is_active = 0.
  qint64 product(const QString& name, double purchasePrice, double stockKg = 0,
                 bool active = true) {
    db()._execute(
        "INSERT INTO products (uuid, name, category_id, sale_type, purchase_price, stock_kg, "
        "is_active, created_at, updated_at) VALUES (?, ?, ?, 'weight', ?, ?, ?, 'x', 'x')",
        {AppDatabase::_uuid(), name, category_, purchasePrice, stockKg, active ? 1 : 0});
    return db()._lastInsertId();
  }

  struct Line {
    qint64 product;
    double quantity;
  };

  // Writes the subtotal as grandTotal + discount: 6500 with a discount of 500 gives a subtotal of
  // 7000. The invoice counter makes the numbers INV-1, INV-2 and so on, so no two sales share one.
  // Line prices and totals are written as 0, so each line adds only a product and a quantity.
  qint64 sale(const QString& at, double grandTotal, double discount = 0,
              const QString& type = "cash", const QString& status = "completed",
              const QList<Line>& lines = {}, std::optional<qint64> cashier = std::nullopt) {
    db()._execute(
        "INSERT INTO sales (uuid, invoice_number, cashier_id, sale_type, subtotal, "
        "discount_total, grand_total, status, created_at, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {AppDatabase::_uuid(), QStringLiteral("INV-%1").arg(++invoices_),
         cashier.value_or(cashier_), type, grandTotal + discount, discount, grandTotal, status,
         at, at});
    const qint64 id = db()._lastInsertId();
    for (const auto& l : lines) {
      db()._execute(
          "INSERT INTO sale_items (uuid, sale_id, product_id, product_name, sale_type, quantity, "
          "unit_price, line_total, created_at) VALUES (?, ?, ?, 'p', 'weight', ?, 0, 0, ?)",
          {AppDatabase::_uuid(), id, l.product, l.quantity, at});
    }
    return id;
  }

  // The same instant is used as entry_date and as both stamps, so which one the report reads makes
  // no difference.
  void manual(const QString& type, double amount, const QString& at) {
    db()._execute(
        "INSERT INTO daily_manual_entries (uuid, entry_type, amount, entry_date, created_at, "
        "updated_at) VALUES (?, ?, ?, ?, ?, ?)",
        {AppDatabase::_uuid(), type, amount, at, at, at});
  }

  // Expenses all go to category id 1. _scalar gives an invalid QVariant when no row matches, so
  // the category is created on the first call only.
  void expense(double amount, const QString& at) {
    if (!db()._scalar("SELECT 1 FROM expense_categories WHERE id = 1").isValid()) {
      db()._execute(
          "INSERT INTO expense_categories (id, uuid, name, created_at, updated_at) "
          "VALUES (1, ?, 'general', 'x', 'x')",
          {AppDatabase::_uuid()});
    }
    db()._execute(
        "INSERT INTO expenses (uuid, expense_category_id, amount, expense_date, created_at, "
        "updated_at) VALUES (?, 1, ?, ?, ?, ?)",
        {AppDatabase::_uuid(), amount, at, at, at});
  }

  // Balances are written with no date; the report sums them over all time.
  void customerOwing(double balance) {
    db()._execute(
        "INSERT INTO customers (uuid, name, current_balance, created_at, updated_at) "
        "VALUES (?, 'c', ?, 'x', 'x')",
        {AppDatabase::_uuid(), balance});
  }

  // The fixed 2025 stamps lie far before the report day, so a queue entry counts whatever day the
  // report is read. The status is written exactly as passed.
  void pendingQueueEntry(const QString& status = "pending") {
    db()._execute(
        "INSERT INTO sync_queue (uuid, entity_type, entity_id, operation, payload_json, status, "
        "created_at, updated_at) VALUES (?, 'sale', '1', 'create', '{}', ?, '2025-01-01', "
        "'2025-01-01')",
        {AppDatabase::_uuid(), status});
  }

  qint64 cashier_ = 0;
  qint64 category_ = 0;
  int invoices_ = 0;
};

// Each dated row sits just outside 9 May: the sale on the 8th, the income on the 10th, the expense
// at the last millisecond of the 8th. Only the two balances (1500 + 250 = 1750) and the two rows
// whose status is exactly "pending" remain. The queue is emptied first so rows seeded by the
// fixture do not count.
TEST_F(ReportTest, QuietDayShowsOnlyAllTimeDebtsAndQueue) {
  db()._execute("DELETE FROM sync_queue");
  sale("2026-05-08T12:00:00.000", 900);
  manual("income", 50, "2026-05-10T08:00:00.000");
  expense(70, "2026-05-08T23:59:59.999");
  customerOwing(1500);
  customerOwing(250);
  pendingQueueEntry();
  pendingQueueEntry();
  for (const char* other : {"sent", "failed", "Pending", "", "pending ", "zzz"}) {
    pendingQueueEntry(other);
  }
  DashboardReport expected;
  expected.totalDebts = 1750;
  expected.pendingSync = 2;
  EXPECT_EQ(db().reportToday(), expected);
}

// The report's pending figure is compared with a real COUNT after inserts, status changes both
// ways, a change of case, an update that leaves the status alone, and a delete. The
// sync_queue_pending table and its trigger are named in the SQL below.
TEST_F(ReportTest, ThePendingCountFollowsEveryChangeToTheQueueAndIsRebuiltWhenMissing) {
  const auto counted = [&] {
    return db()._scalar("SELECT COUNT(*) FROM sync_queue WHERE status = 'pending'").toLongLong();
  };
  pendingQueueEntry();
  pendingQueueEntry("sent");
  pendingQueueEntry();
  EXPECT_EQ(db().reportToday().pendingSync, counted());
  // pending to sent: the count drops by one.
  db()._execute("UPDATE sync_queue SET status = 'sent' WHERE status = 'pending' AND id = "
                "(SELECT MIN(id) FROM sync_queue WHERE status = 'pending')");
  // sent to pending: the count rises by one.
  db()._execute("UPDATE sync_queue SET status = 'pending' WHERE status = 'sent' AND id = "
                "(SELECT MIN(id) FROM sync_queue WHERE status = 'sent')");
  // "Pending" differs in case from "pending", so this row leaves the count.
  db()._execute("UPDATE sync_queue SET status = 'Pending' WHERE id = (SELECT MAX(id) FROM sync_queue)");
  db()._execute("UPDATE sync_queue SET attempts = attempts + 1");  // not a status change
  EXPECT_EQ(db().reportToday().pendingSync, counted());
  db()._execute("DELETE FROM sync_queue WHERE id = (SELECT MIN(id) FROM sync_queue)");
  EXPECT_EQ(db().reportToday().pendingSync, counted());

  // A file from before the counter (or one whose trigger was dropped) gets it back, counted.
  db()._execute("DROP TRIGGER trg_sync_queue_pending_insert");
  // With the insert trigger dropped, this row is not added to the stored count, so that count is
  // now out of step with the table.
  pendingQueueEntry();
  db()._execute("DROP TABLE sync_queue_pending");
  // Running the open steps again must rebuild the table from the rows that are there, and the
  // count from here on must follow new inserts again.
  AppDatabaseTestAccess::runOpenSteps(db());
  EXPECT_EQ(db().reportToday().pendingSync, counted());
  pendingQueueEntry();
  EXPECT_EQ(db().reportToday().pendingSync, counted());
  EXPECT_GT(counted(), 0);
}

// Expected figures: sales 6500 (grand total); expenses 300 + 200 manual = 500; daily total 6500 +
// 1000 income - 500 = 7000; net profit 6500 + 1000 - 4000 cost - 500 expenses = 3000.
TEST_F(ReportTest, OneDayOfBusiness) {
  // 4 kg at a purchase price of 1000: a cost of 4000.
  const qint64 p = product("tomato", 1000);
  sale("2026-05-09T09:15:00.000", 6500, 500, "cash", "completed", {{p, 4}});
  manual("income", 1000, "2026-05-09T11:00:00.000");
  expense(300, "2026-05-09T12:00:00.000");
  manual("expense", 200, "2026-05-09T13:00:00.000");
  const DashboardReport r = db().reportToday();
  EXPECT_EQ(r.invoiceCount, 1);
  EXPECT_DOUBLE_EQ(r.salesTotal, 6500);
  EXPECT_DOUBLE_EQ(r.cashSales, 6500);
  EXPECT_DOUBLE_EQ(r.creditSales, 0);
  EXPECT_DOUBLE_EQ(r.manualIncome, 1000);
  EXPECT_DOUBLE_EQ(r.discounts, 500);
  EXPECT_DOUBLE_EQ(r.expenses, 500);
  EXPECT_DOUBLE_EQ(r.dailyTotal, 7000);
  EXPECT_DOUBLE_EQ(r.wasteCost, 0);
  EXPECT_DOUBLE_EQ(r.netProfit, 3000);
}

// The credit sale counts in salesTotal and creditSales, not cashSales. The expected profit
// subtracts the cost of 1 kg at 1500 and the waste cost of 1000.
TEST_F(ReportTest, CreditSalesWasteAndOpenSales) {
  const qint64 p = product("apple", 1500);
  sale("2026-05-09T08:00:00.000", 3000, 0, "credit", "completed", {{p, 1}});
  // A held sale adds nothing to the count or the totals.
  sale("2026-05-09T08:30:00.000", 2000, 100, "cash", "held");  // only its discount counts
  db()._execute(
      "INSERT INTO stock_waste (uuid, product_id, quantity_kg, estimated_cost, created_at) "
      "VALUES (?, ?, 2.5, 400, '2026-05-09T18:00:00.000')",
      {AppDatabase::_uuid(), p});
  const DashboardReport r = db().reportToday();
  EXPECT_EQ(r.invoiceCount, 1);
  EXPECT_DOUBLE_EQ(r.salesTotal, 3000);
  EXPECT_DOUBLE_EQ(r.cashSales, 0);
  EXPECT_DOUBLE_EQ(r.creditSales, 3000);
  EXPECT_DOUBLE_EQ(r.discounts, 100);
  EXPECT_DOUBLE_EQ(r.wasteCost, 1000);
  EXPECT_DOUBLE_EQ(r.netProfit, 3000 - 1500 - 1000);
}

// Stamps carry up to microseconds, so the day's edges are tested closely: the last microsecond of
// the 8th and midnight of the 10th lie outside. Five cases are inside. The expected profit takes 1
// kg at a cost of 100 off each sale.
TEST_F(ReportTest, EveryInstantOfTheDayBelongsToThatDayOnly) {
  const qint64 p = product("onion", 100);
  struct Case {
    const char* at;
    bool today;
  } cases[] = {
      {"2026-05-08T23:59:59.999999", false}, {"2026-05-09T00:00:00.000", true},
      {"2026-05-09T12:00:00.000", true},     {"2026-05-09T23:59:59.000", true},
      {"2026-05-09T23:59:59.400", true},     {"2026-05-09T23:59:59.999999", true},
      {"2026-05-10T00:00:00.000", false},
  };
  double expected = 0;
  int n = 0;
  for (const auto& c : cases) {
    sale(c.at, 1000, 0, "cash", "completed", {{p, 1}});
    manual("income", 10, c.at);
    if (c.today) {
      expected += 1000;
      ++n;
    }
  }
  // Read the report in the last instant of the day.
  setNow(2026, 5, 9, 23, 59, 59, 999999);
  DashboardReport r = db().reportToday();
  EXPECT_EQ(r.invoiceCount, n);
  EXPECT_DOUBLE_EQ(r.salesTotal, expected);
  EXPECT_DOUBLE_EQ(r.manualIncome, 10.0 * n);
  EXPECT_DOUBLE_EQ(r.netProfit, expected + 10.0 * n - 100.0 * n);
  // The next day starts clean at midnight.
  setNow(2026, 5, 10, 0, 0, 0);
  r = db().reportToday();
  // Only the sale stamped at midnight on the 10th falls in the new day.
  EXPECT_EQ(r.invoiceCount, 1);
}

TEST_F(ReportTest, RecentSalesAreTheNewestFiftyWithKnownCashiers) {
  // Foreign keys are off so a sale can name cashier 9999, who is not in users.
  db()._execute("PRAGMA foreign_keys = OFF");
  sale("2026-04-01T10:00:00.000", 1, 0, "cash", "completed", {}, 9999);  // unknown cashier
  db()._execute("PRAGMA foreign_keys = ON");
  sale("2026-04-02T10:00:00.000", 2);
  const auto few = db().recentSales();
  ASSERT_EQ(few.size(), 1);  // an earlier day is listed; the unknown cashier is not
  EXPECT_EQ(few[0].value("grand_total").toDouble(), 2);
  EXPECT_EQ(few[0].value("cashier").toString(),
            db()._scalar("SELECT name FROM users WHERE id = ?", {cashier_}).toString());
  // The row map gives its keys in sorted order, so the list must match exactly: no more and no
  // fewer columns.
  EXPECT_EQ(QStringList(few[0].keys()),
            (QStringList{"cashier", "created_at", "grand_total", "invoice_number", "sale_type"}));
  // All sixty share one stamp, with grand totals 100 to 159. The newest fifty are expected, from
  // 159 down to 110.
  for (int i = 0; i < 60; ++i) sale("2026-05-09T10:00:00.000", 100 + i);
  const auto many = db().recentSales();
  ASSERT_EQ(many.size(), 50);
  EXPECT_EQ(many.first().value("grand_total").toDouble(), 159);
  EXPECT_EQ(many.last().value("grand_total").toDouble(), 110);
}

TEST_F(ReportTest, LowStockListsTheLowestActiveProducts) {
  // Existing products are switched off so that only the rows written here can show.
  db()._execute("UPDATE products SET is_active = 0");
  // Its stock is the lowest of all, but it is inactive, so it must not be listed.
  product("hidden", 1, -5, false);
  // Stocks run from 100 down to 56. The forty lowest, in ascending order, run from p44 (56) to p5
  // (95).
  for (int i = 0; i < 45; ++i) product(QStringLiteral("p%1").arg(i), 1, 100 - i);
  const auto rows = db().lowStockRows();
  ASSERT_EQ(rows.size(), 40);
  EXPECT_EQ(rows.first().value("name").toString(), "p44");
  EXPECT_EQ(rows.first().value("stock_kg").toDouble(), 56);
  EXPECT_EQ(rows.last().value("name").toString(), "p5");
  EXPECT_EQ(QStringList(rows[0].keys()),
            (QStringList{"box_weight_kg", "name", "stock_boxes", "stock_kg"}));
}

TEST_F(ReportTest, AuditRowsKeepRowsOfUnknownUsers) {
  db().audit(cashier_, "known", "t", "1", "v1");
  // With foreign keys off, the audit row can name user 424242, who does not exist.
  db()._execute("PRAGMA foreign_keys = OFF");
  db().audit(424242, "unknown", "t", "2", "v2");
  db()._execute("PRAGMA foreign_keys = ON");
  const auto rows = db().auditRows();
  ASSERT_GE(rows.size(), 2);
  // The newest row comes first. The unknown user's row is kept with a null user_name instead of
  // being dropped by the join.
  EXPECT_EQ(rows[0].value("action").toString(), "unknown");
  EXPECT_FALSE(rows[0].value("user_name").isValid());
  EXPECT_EQ(rows[1].value("action").toString(), "known");
  EXPECT_EQ(rows[1].value("new_value").toString(), "v1");
  EXPECT_FALSE(rows[1].value("user_name").toString().isEmpty());
  // After 122 rows in all, the list stops at 100.
  for (int i = 0; i < 120; ++i) db().audit(cashier_, "bulk", "t", "x", "v");
  EXPECT_EQ(db().auditRows().size(), 100);
}

}  // namespace
