// Today's figures and the short lists of the back office. Reads only.
#include <ctime>

#include "app_database/app_database.h"
#include "app_database/store_write.h"
#include "platform/clock.h"

namespace {

// Today as a half-open window of stored time texts: from this day's local midnight up to,
// not including, the next day's. Every stored time of the day, to the microsecond, falls in
// exactly one day's window.
struct DayWindow {
  QString start;
  QString end;
};

DayWindow todayWindow() {
  const std::time_t tt = std::chrono::system_clock::to_time_t(platform::clock().now());
  std::tm tm{};
  localtime_r(&tt, &tm);
  const int y = tm.tm_year + 1900, m = tm.tm_mon + 1, d = tm.tm_mday;
  return {QString::fromStdString(platform::isoTimeText(platform::localTime(y, m, d))),
          QString::fromStdString(platform::isoTimeText(platform::localTime(y, m, d + 1)))};
}

double number(const QVariant& v) { return v.isValid() ? v.toDouble() : 0.0; }

}  // namespace

void AppDatabase::_ensureReportIndexes() {
  // The cost of goods sold reads today's sale items by their own time; without this index
  // that is a scan of every item ever sold (a quarter of a second on a year of sales).
  db().exec(
      "CREATE INDEX IF NOT EXISTS idx_sale_items_created_at ON sale_items(created_at)");
}

void AppDatabase::_ensureSyncPendingCounter() {
  // The triggers keep the count whatever writes to the queue (an older release included, since
  // they live in the file). When the row or a trigger is missing, the count is taken afresh in
  // the same transaction that makes them, so no entry can fall between the two.
  const qint64 present = _scalar(
      "SELECT (SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name IN "
      "('trg_sync_queue_pending_insert', 'trg_sync_queue_pending_delete', "
      "'trg_sync_queue_pending_update')) + "
      "(SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'sync_queue_pending')")
                             .toLongLong();
  if (present == 4 && _scalar("SELECT COUNT(*) FROM sync_queue_pending WHERE id = 1").toLongLong() == 1)
    return;
  store_write::WriteTransaction tx(db());
  db().exec(
      "CREATE TABLE IF NOT EXISTS sync_queue_pending ("
      "id INTEGER PRIMARY KEY CHECK (id = 1), pending INTEGER NOT NULL)");
  db().exec(
      "CREATE TRIGGER IF NOT EXISTS trg_sync_queue_pending_insert AFTER INSERT ON sync_queue "
      "WHEN NEW.status IS 'pending' BEGIN "
      "UPDATE sync_queue_pending SET pending = pending + 1 WHERE id = 1; END");
  db().exec(
      "CREATE TRIGGER IF NOT EXISTS trg_sync_queue_pending_delete AFTER DELETE ON sync_queue "
      "WHEN OLD.status IS 'pending' BEGIN "
      "UPDATE sync_queue_pending SET pending = pending - 1 WHERE id = 1; END");
  db().exec(
      "CREATE TRIGGER IF NOT EXISTS trg_sync_queue_pending_update AFTER UPDATE OF status ON "
      "sync_queue WHEN (OLD.status IS 'pending') <> (NEW.status IS 'pending') BEGIN "
      "UPDATE sync_queue_pending SET pending = pending + (NEW.status IS 'pending') - "
      "(OLD.status IS 'pending') WHERE id = 1; END");
  db().exec(
      "INSERT OR REPLACE INTO sync_queue_pending (id, pending) "
      "SELECT 1, COUNT(*) FROM sync_queue WHERE status = 'pending'");
  tx.commit();
}

DashboardReport AppDatabase::reportToday() {
  const DayWindow day = todayWindow();
  const Binds window = {day.start, day.end};
  DashboardReport r;

  // Discounts count every sale of the day; the other sale figures completed sales only.
  const auto sales = _cachedQueryOne(
      "SELECT COUNT(CASE WHEN status = 'completed' THEN 1 END) AS invoice_count, "
      "TOTAL(CASE WHEN status = 'completed' THEN grand_total END) AS sales_total, "
      "TOTAL(CASE WHEN status = 'completed' AND sale_type = 'cash' THEN grand_total END) "
      "AS cash_sales, "
      "TOTAL(CASE WHEN status = 'completed' AND sale_type = 'credit' THEN grand_total END) "
      "AS credit_sales, "
      "TOTAL(discount_total) AS discounts "
      "FROM sales WHERE created_at >= ? AND created_at < ?",
      window);
  r.invoiceCount = static_cast<int>(sales->value("invoice_count").toLongLong());
  r.salesTotal = number(sales->value("sales_total"));
  r.cashSales = number(sales->value("cash_sales"));
  r.creditSales = number(sales->value("credit_sales"));
  r.discounts = number(sales->value("discounts"));

  const auto manual = _cachedQueryOne(
      "SELECT TOTAL(CASE WHEN entry_type = 'income' THEN amount END) AS income, "
      "TOTAL(CASE WHEN entry_type = 'expense' THEN amount END) AS expense "
      "FROM daily_manual_entries WHERE entry_date >= ? AND entry_date < ?",
      window);
  r.manualIncome = number(manual->value("income"));
  const double manualExpense = number(manual->value("expense"));

  const double expenses = number(_cachedScalar(
      "SELECT TOTAL(amount) FROM expenses WHERE expense_date >= ? AND expense_date < ?",
      window));
  r.expenses = expenses + manualExpense;
  r.dailyTotal = r.salesTotal + r.manualIncome - r.expenses;

  r.wasteCost = number(_cachedScalar(
      "SELECT TOTAL(quantity_kg * estimated_cost) FROM stock_waste "
      "WHERE created_at >= ? AND created_at < ?",
      window));

  // Cost of goods sold at the products' present purchase prices.
  const double costOfGoods = number(_cachedScalar(
      "SELECT TOTAL(si.quantity * p.purchase_price) FROM sale_items si "
      "JOIN products p ON p.id = si.product_id "
      "WHERE si.created_at >= ? AND si.created_at < ?",
      window));
  r.netProfit = r.salesTotal + r.manualIncome - costOfGoods - r.expenses - r.wasteCost;

  r.totalDebts = number(_cachedScalar("SELECT TOTAL(current_balance) FROM customers"));
  r.pendingSync = static_cast<int>(
      _cachedScalar("SELECT pending FROM sync_queue_pending WHERE id = 1").toLongLong());
  return r;
}

QList<QVariantMap> AppDatabase::auditRows() {
  return _query(
      "SELECT a.action, a.entity_type, a.new_value, a.created_at, u.name AS user_name "
      "FROM audit_logs a LEFT JOIN users u ON u.id = a.user_id "
      "ORDER BY a.id DESC LIMIT 100");
}

QList<QVariantMap> AppDatabase::lowStockRows() {
  return _query(
      "SELECT name, stock_kg, stock_boxes, box_weight_kg FROM products WHERE is_active = 1 "
      "ORDER BY stock_kg ASC LIMIT 40");
}

QList<QVariantMap> AppDatabase::recentSales() {
  return _query(
      "SELECT s.invoice_number, s.grand_total, s.sale_type, s.created_at, u.name AS cashier "
      "FROM sales s JOIN users u ON u.id = s.cashier_id "
      "ORDER BY s.id DESC LIMIT 50");
}
