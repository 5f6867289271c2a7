// Every column of every row a sale writes, compared with the rows the sale wrote before its
// statements were reworked for speed: a faster sale must store the very same bytes. Only the
// random UUIDs are left out; the clock is fixed, so times and ids are part of the comparison,
// and the device id is the host's name.
#include <sqlite3.h>

#include <QStringList>
#include <cstdio>

#include "platform/host.h"
#include "qt_gtest_printers.h"
#include "store_fixture.h"

namespace {

class SaleRowsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    open();
    // One product of each way of selling, with stock to take from; the unit product has no box
    // weight, the box product does.
    db()._execute("UPDATE products SET sale_type = 'weight', stock_kg = 10 WHERE id = 1");
    db()._execute("UPDATE products SET sale_type = 'kilo', stock_kg = 0.4 WHERE id = 2");
    db()._execute(
        "UPDATE products SET sale_type = 'unit', stock_kg = 20, box_weight_kg = 0 WHERE id = 3");
    db()._execute(
        "UPDATE products SET sale_type = 'box', box_weight_kg = 12.5, stock_kg = 100, "
        "stock_boxes = 8 WHERE id = 26");
    db()._execute("UPDATE products SET sale_type = 'piece', stock_kg = 7 WHERE id = 4");
    db()._execute(
        "INSERT INTO customers (uuid, name, current_balance, created_at, updated_at) "
        "VALUES ('c1', 'زبون', 1000.25, 'x', 'x')");
    for (const char* table : kTables) firstNew_[table] = nextId(table);
  }

  Product product(qint64 id) { return *db().productByBarcode(QString::number(id)); }

  qint64 nextId(const char* table) {
    return value(std::string("SELECT COALESCE(MAX(id), 0) + 1 FROM ") + table).toLongLong();
  }

  // Every row the sales wrote or changed, one line each: table, then column=value for every
  // column but uuid, typed (i: integer, r: real with every digit, t: text, null).
  QString dump() {
    QStringList out;
    auto rowsOf = [&](const std::string& table, const std::string& where) {
      const auto rows = db()._query("SELECT * FROM " + table + " WHERE " + where + " ORDER BY id");
      for (const QVariantMap& row : rows) {
        QStringList cells{QString::fromStdString(table)};
        for (auto it = row.begin(); it != row.end(); ++it) {
          if (it.key() == QLatin1String("uuid")) continue;
          cells << it.key() + QLatin1Char('=') + typed(it.key(), it.value());
        }
        out << cells.join(QLatin1Char('|'));
      }
    };
    for (const char* table : kTables) {
      rowsOf(table, "id >= " + std::to_string(firstNew_[table]));
    }
    rowsOf("products", "id IN (1, 2, 3, 4, 26)");
    rowsOf("customers", "uuid = 'c1'");
    return out.join(QLatin1Char('\n'));
  }

  static QString typed(const QString& column, const QVariant& v) {
    if (!v.isValid() || v.isNull()) return QStringLiteral("null");
    switch (v.typeId()) {
      case QMetaType::LongLong:
        return QStringLiteral("i:") + QString::number(v.toLongLong());
      case QMetaType::Double: {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", v.toDouble());
        return QStringLiteral("r:") + QString::fromLatin1(buf);
      }
      default:
        if (column == QLatin1String("device_id") && v.toString() == platform::hostName()) {
          return QStringLiteral("t:<host>");
        }
        return QStringLiteral("t:") + v.toString();
    }
  }

  static constexpr const char* kTables[] = {"invoices", "sales",    "sale_items",
                                            "stock_movements", "payments", "customer_debts",
                                            "sync_queue",      "audit_logs"};
  std::map<std::string, qint64> firstNew_;
};

// The rows as the sale wrote them before its rework (generated once from that code).
const char* const kExpected = R"(@EXPECTED@)";

TEST_F(SaleRowsTest, EveryColumnOfASaleIsStoredAsBefore) {
  const qint64 customer = value("SELECT id FROM customers WHERE uuid = 'c1'").toLongLong();
  // A cash sale of every way of selling: a weighed line with a fractional price, a kilo line
  // that takes more than the stock, a unit line with a price typed at the counter, a box line
  // with a discount and its rule, a piece line.
  CartLine unit = CartLine::create(product(3), 2, 733.3);
  unit.manualPriceReason = QStringLiteral("سعر خاص");
  const QList<CartLine> cash{
      CartLine::create(product(1), 1.235, 1234.5),
      CartLine::create(product(2), 0.75, 2000),
      unit,
      CartLine::create(product(26), 3, 1500, 250.5, QStringLiteral("خصم الصناديق")),
      CartLine::create(product(4), 1, 99.99)};
  double subtotal = 0, total = 0;
  for (const CartLine& line : cash) {
    subtotal += line.quantity * line.unitPrice;
    total += line.total();
  }
  db().createSale(1, std::nullopt, cash, QStringLiteral("cash"), subtotal - total + 100,
                  total - 100);
  // On the customer's debt, in the same microsecond: its invoice number moves on by one.
  db().createSale(1, customer, {CartLine::create(product(1), 0.5, 1000)}, QStringLiteral("debt"),
                  0, 500);
  // Cash from a known customer stays off the debt; the time has microseconds and is past 21:00,
  // where the local date and the UTC date part.
  clock().set(platform::localTime(2026, 5, 9, 21, 30, 5, 123456));
  db().createSale(1, customer, {CartLine::create(product(26), 1, 1500)}, QStringLiteral("cash"), 0,
                  1500);

  EXPECT_EQ(dump(), QString::fromUtf8(kExpected));
}

}  // namespace
