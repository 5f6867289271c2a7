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

// Seeds one product of each sale type, runs sales against them, and turns every row those sales
// wrote or changed into one text for a single comparison.
class SaleRowsTest : public StoreTest {
 protected:
  // The base SetUp and open() come first so the schema and seed catalogue exist before these
  // updates; firstNew_ is read only after all seeding.
  void SetUp() override {
    StoreTest::SetUp();
    open();
    // One product of each way of selling, with stock to take from; the unit product has no box
    // weight, the box product does.
    db()._execute("UPDATE products SET sale_type = 'weight', stock_kg = 10 WHERE id = 1");
    // The stock is less than the 0.75 kg sold below, so this product shows stock ending at 0 while
    // its movement row still records the full -0.75.
    db()._execute("UPDATE products SET sale_type = 'kilo', stock_kg = 0.4 WHERE id = 2");
    // Selling 2 units takes 2 from the kilogram stock, so the expected row shows stock_kg 18 and
    // weight_kg 0.
    db()._execute(
        "UPDATE products SET sale_type = 'unit', stock_kg = 20, box_weight_kg = 0 WHERE id = 3");
    // At 12.5 kg a box, the 3 boxes and then 1 box sold below take 37.5 and 12.5 kg, which leaves
    // 50 kg and 4 boxes in the expected text.
    db()._execute(
        "UPDATE products SET sale_type = 'box', box_weight_kg = 12.5, stock_kg = 100, "
        "stock_boxes = 8 WHERE id = 26");
    // One piece sold takes 1 from this stock, which leaves 6.
    db()._execute("UPDATE products SET sale_type = 'piece', stock_kg = 7 WHERE id = 4");
    // The uuid 'c1' is how the test finds this customer again. The 500 debt sale raises the
    // 1000.25 balance to 1500.25. Both timestamps are 'x' so the dump shows which of them the sale
    // rewrites: updated_at changes, created_at does not.
    db()._execute(
        "INSERT INTO customers (uuid, name, current_balance, created_at, updated_at) "
        "VALUES ('c1', 'زبون', 1000.25, 'x', 'x')");
    // The next free id of each table, taken after seeding, is the lower bound dump() uses. For
    // example audit_logs rows start at id 3 in the expected text, so the earlier audit rows are
    // left out.
    for (const char* table : kTables) firstNew_[table] = nextId(table);
  }

  // The result is dereferenced without a check, so each id passed must also be a barcode of a
  // seeded product.
  Product product(qint64 id) { return *db().productByBarcode(QString::number(id)); }

  qint64 nextId(const char* table) {
    // COALESCE turns the NULL MAX of an empty table into 0, so the first id is 1. The bound holds
    // only while new rows take higher ids than every existing one.
    return value(std::string("SELECT COALESCE(MAX(id), 0) + 1 FROM ") + table).toLongLong();
  }

  // Every row the sales wrote or changed, one line each: table, then column=value for every
  // column but uuid, typed (i: integer, r: real with every digit, t: text, null).
  QString dump() {
    // Rows are gathered table by table in kTables order, then products, then the customer, which
    // is the order of the expected text.
    QStringList out;
    auto rowsOf = [&](const std::string& table, const std::string& where) {
      // ORDER BY id keeps the line order the same on every run; the table and condition are pasted
      // in as text, so callers pass only fixed strings.
      const auto rows = db()._query("SELECT * FROM " + table + " WHERE " + where + " ORDER BY id");
      for (const QVariantMap& row : rows) {
        QStringList cells{QString::fromStdString(table)};
        // QVariantMap is ordered by key, so the columns come out in alphabetical order whatever
        // order the table declares them in.
        for (auto it = row.begin(); it != row.end(); ++it) {
          // uuid values are random on each run, so they are the one column kept out of the
          // comparison.
          if (it.key() == QLatin1String("uuid")) continue;
          cells << it.key() + QLatin1Char('=') + typed(it.key(), it.value());
        }
        out << cells.join(QLatin1Char('|'));
      }
    };
    for (const char* table : kTables) {
      // Only rows at or above the id noted in SetUp, so rows from the fixture and the seed never
      // enter the comparison.
      rowsOf(table, "id >= " + std::to_string(firstNew_[table]));
    }
    // These are the five products the sale sells from; their whole rows are compared because the
    // sale changes their stock and updated_at.
    rowsOf("products", "id IN (1, 2, 3, 4, 26)");
    // The customer row carries the balance and last_purchase_at that the debt sale changes.
    rowsOf("customers", "uuid = 'c1'");
    return out.join(QLatin1Char('\n'));
  }

  // The type prefix makes an integer 1, a real 1 and a text '1' show as different lines, so a
  // change in a stored type fails the comparison too.
  static QString typed(const QString& column, const QVariant& v) {
    // An invalid variant and a null one both print as null.
    if (!v.isValid() || v.isNull()) return QStringLiteral("null");
    switch (v.typeId()) {
      // Only LongLong gets the i: prefix; any other integer type falls through to the text branch.
      case QMetaType::LongLong:
        return QStringLiteral("i:") + QString::number(v.toLongLong());
      case QMetaType::Double: {
        char buf[40];
        // %.17g prints enough digits to tell any two doubles apart, so 1.235 shows as
        // 1.2350000000000001 and any change in the stored bits changes the line.
        std::snprintf(buf, sizeof buf, "%.17g", v.toDouble());
        return QStringLiteral("r:") + QString::fromLatin1(buf);
      }
      default:
        // Only a device_id equal to this machine's host name is replaced, so the expected text
        // holds on any machine while other text is compared as stored.
        if (column == QLatin1String("device_id") && v.toString() == platform::hostName()) {
          return QStringLiteral("t:<host>");
        }
        return QStringLiteral("t:") + v.toString();
    }
  }

  // The sales write to these tables; the array's order is the order of the dump.
  static constexpr const char* kTables[] = {"invoices", "sales",    "sale_items",
                                            "stock_movements", "payments", "customer_debts",
                                            "sync_queue",      "audit_logs"};
  // Lower id bound per table, filled in SetUp and read by dump().
  std::map<std::string, qint64> firstNew_;
};

// The rows as the sale wrote them before its rework (generated once from that code).
const char* const kExpected = R"(invoices|cashier_id=i:1|created_at=t:2026-05-09T10:00:00.000|customer_id=null|debt_total=r:0|discount_total=r:350.5|grand_total=r:8740.6975000000002|id=i:1|invoice_number=t:ORV-20260509-00000000|notes=t:|print_count=i:0|sale_id=i:1|status=t:completed|subtotal=r:9091.1975000000002|sync_status=t:pending|updated_at=t:2026-05-09T10:00:00.000
invoices|cashier_id=i:1|created_at=t:2026-05-09T10:00:00.000|customer_id=i:1|debt_total=r:500|discount_total=r:0|grand_total=r:500|id=i:2|invoice_number=t:ORV-20260509-00000001|notes=t:|print_count=i:0|sale_id=i:2|status=t:completed|subtotal=r:500|sync_status=t:pending|updated_at=t:2026-05-09T10:00:00.000
invoices|cashier_id=i:1|created_at=t:2026-05-09T21:30:05.123456|customer_id=i:1|debt_total=r:0|discount_total=r:0|grand_total=r:1500|id=i:3|invoice_number=t:ORV-20260509-05123456|notes=t:|print_count=i:0|sale_id=i:3|status=t:completed|subtotal=r:1500|sync_status=t:pending|updated_at=t:2026-05-09T21:30:05.123456
sales|cashier_id=i:1|created_at=t:2026-05-09T10:00:00.000|customer_id=null|discount_total=r:350.5|grand_total=r:8740.6975000000002|id=i:1|invoice_id=i:1|invoice_number=t:ORV-20260509-00000000|sale_type=t:cash|status=t:completed|subtotal=r:9091.1975000000002|sync_status=t:pending|tax_total=r:0|updated_at=t:2026-05-09T10:00:00.000
sales|cashier_id=i:1|created_at=t:2026-05-09T10:00:00.000|customer_id=i:1|discount_total=r:0|grand_total=r:500|id=i:2|invoice_id=i:2|invoice_number=t:ORV-20260509-00000001|sale_type=t:credit|status=t:completed|subtotal=r:500|sync_status=t:pending|tax_total=r:0|updated_at=t:2026-05-09T10:00:00.000
sales|cashier_id=i:1|created_at=t:2026-05-09T21:30:05.123456|customer_id=i:1|discount_total=r:0|grand_total=r:1500|id=i:3|invoice_id=i:3|invoice_number=t:ORV-20260509-05123456|sale_type=t:cash|status=t:completed|subtotal=r:1500|sync_status=t:pending|tax_total=r:0|updated_at=t:2026-05-09T21:30:05.123456
sale_items|created_at=t:2026-05-09T10:00:00.000|discount_reason=t:|discount_total=r:0|id=i:1|line_total=r:1524.6075000000001|manual_price_reason=t:|product_id=i:1|product_name=t:طماطة|quantity=r:1.2350000000000001|sale_id=i:1|sale_type=t:weight|sync_status=t:pending|unit_price=r:1234.5|weight_kg=r:1.2350000000000001
sale_items|created_at=t:2026-05-09T10:00:00.000|discount_reason=t:|discount_total=r:0|id=i:2|line_total=r:1500|manual_price_reason=t:|product_id=i:2|product_name=t:خيار|quantity=r:0.75|sale_id=i:1|sale_type=t:kilo|sync_status=t:pending|unit_price=r:2000|weight_kg=r:0.75
sale_items|created_at=t:2026-05-09T10:00:00.000|discount_reason=t:|discount_total=r:0|id=i:3|line_total=r:1466.5999999999999|manual_price_reason=t:سعر خاص|product_id=i:3|product_name=t:بطاطة|quantity=r:2|sale_id=i:1|sale_type=t:unit|sync_status=t:pending|unit_price=r:733.29999999999995|weight_kg=r:0
sale_items|created_at=t:2026-05-09T10:00:00.000|discount_reason=t:خصم الصناديق|discount_total=r:250.5|id=i:4|line_total=r:4249.5|manual_price_reason=t:|product_id=i:26|product_name=t:تفاح|quantity=r:3|sale_id=i:1|sale_type=t:box|sync_status=t:pending|unit_price=r:1500|weight_kg=r:0
sale_items|created_at=t:2026-05-09T10:00:00.000|discount_reason=t:|discount_total=r:0|id=i:5|line_total=r:99.989999999999995|manual_price_reason=t:|product_id=i:4|product_name=t:بصل|quantity=r:1|sale_id=i:1|sale_type=t:piece|sync_status=t:pending|unit_price=r:99.989999999999995|weight_kg=r:0
sale_items|created_at=t:2026-05-09T10:00:00.000|discount_reason=t:|discount_total=r:0|id=i:6|line_total=r:500|manual_price_reason=t:|product_id=i:1|product_name=t:طماطة|quantity=r:0.5|sale_id=i:2|sale_type=t:weight|sync_status=t:pending|unit_price=r:1000|weight_kg=r:0.5
sale_items|created_at=t:2026-05-09T21:30:05.123456|discount_reason=t:|discount_total=r:0|id=i:7|line_total=r:1500|manual_price_reason=t:|product_id=i:26|product_name=t:تفاح|quantity=r:1|sale_id=i:3|sale_type=t:box|sync_status=t:pending|unit_price=r:1500|weight_kg=r:0
stock_movements|boxes_count=r:0|created_at=t:2026-05-09T10:00:00.000|id=i:1|movement_type=t:sale|notes=t:خصم تلقائي من المخزون عند البيع|product_id=i:1|quantity_kg=r:-1.2350000000000001|reference_id=i:1|reference_type=t:sale|sync_status=t:pending|user_id=i:1
stock_movements|boxes_count=r:0|created_at=t:2026-05-09T10:00:00.000|id=i:2|movement_type=t:sale|notes=t:خصم تلقائي من المخزون عند البيع|product_id=i:2|quantity_kg=r:-0.75|reference_id=i:1|reference_type=t:sale|sync_status=t:pending|user_id=i:1
stock_movements|boxes_count=r:0|created_at=t:2026-05-09T10:00:00.000|id=i:3|movement_type=t:sale|notes=t:خصم تلقائي من المخزون عند البيع|product_id=i:3|quantity_kg=r:-2|reference_id=i:1|reference_type=t:sale|sync_status=t:pending|user_id=i:1
stock_movements|boxes_count=r:-3|created_at=t:2026-05-09T10:00:00.000|id=i:4|movement_type=t:sale|notes=t:خصم تلقائي من المخزون عند البيع|product_id=i:26|quantity_kg=r:-37.5|reference_id=i:1|reference_type=t:sale|sync_status=t:pending|user_id=i:1
stock_movements|boxes_count=r:0|created_at=t:2026-05-09T10:00:00.000|id=i:5|movement_type=t:sale|notes=t:خصم تلقائي من المخزون عند البيع|product_id=i:4|quantity_kg=r:-1|reference_id=i:1|reference_type=t:sale|sync_status=t:pending|user_id=i:1
stock_movements|boxes_count=r:0|created_at=t:2026-05-09T10:00:00.000|id=i:6|movement_type=t:sale|notes=t:خصم تلقائي من المخزون عند البيع|product_id=i:1|quantity_kg=r:-0.5|reference_id=i:2|reference_type=t:sale|sync_status=t:pending|user_id=i:1
stock_movements|boxes_count=r:-1|created_at=t:2026-05-09T21:30:05.123456|id=i:7|movement_type=t:sale|notes=t:خصم تلقائي من المخزون عند البيع|product_id=i:26|quantity_kg=r:-12.5|reference_id=i:3|reference_type=t:sale|sync_status=t:pending|user_id=i:1
payments|amount=r:8740.6975000000002|created_at=t:2026-05-09T10:00:00.000|customer_id=null|id=i:1|payment_type=t:cash|sale_id=i:1|status=t:paid|sync_status=t:pending
payments|amount=r:500|created_at=t:2026-05-09T10:00:00.000|customer_id=i:1|id=i:2|payment_type=t:debt|sale_id=i:2|status=t:paid|sync_status=t:pending
payments|amount=r:1500|created_at=t:2026-05-09T21:30:05.123456|customer_id=i:1|id=i:3|payment_type=t:cash|sale_id=i:3|status=t:paid|sync_status=t:pending
customer_debts|amount=r:500|created_at=t:2026-05-09T10:00:00.000|customer_id=i:1|id=i:1|notes=t:|remaining_amount=r:500|sale_id=i:2|status=t:open|sync_status=t:pending|updated_at=t:2026-05-09T10:00:00.000
sync_queue|attempts=i:0|created_at=t:2026-05-09T10:00:00.000|entity_id=t:1|entity_type=t:sale|id=i:1|last_error=null|operation=t:create|payload_json=t:{"invoice_number":"ORV-20260509-00000000"}|status=t:pending|updated_at=t:2026-05-09T10:00:00.000
sync_queue|attempts=i:0|created_at=t:2026-05-09T10:00:00.000|entity_id=t:2|entity_type=t:sale|id=i:2|last_error=null|operation=t:create|payload_json=t:{"invoice_number":"ORV-20260509-00000001"}|status=t:pending|updated_at=t:2026-05-09T10:00:00.000
sync_queue|attempts=i:0|created_at=t:2026-05-09T21:30:05.123456|entity_id=t:3|entity_type=t:sale|id=i:3|last_error=null|operation=t:create|payload_json=t:{"invoice_number":"ORV-20260509-05123456"}|status=t:pending|updated_at=t:2026-05-09T21:30:05.123456
audit_logs|action=t:sale_completed|created_at=t:2026-05-09T10:00:00.000|device_id=t:<host>|entity_id=t:1|entity_type=t:sale|id=i:3|new_value=t:{"invoice":"ORV-20260509-00000000","total":8740.6975}|old_value=t:|sync_status=t:pending|user_id=i:1
audit_logs|action=t:sale_completed|created_at=t:2026-05-09T10:00:00.000|device_id=t:<host>|entity_id=t:2|entity_type=t:sale|id=i:4|new_value=t:{"invoice":"ORV-20260509-00000001","total":500.0}|old_value=t:|sync_status=t:pending|user_id=i:1
audit_logs|action=t:sale_completed|created_at=t:2026-05-09T21:30:05.123456|device_id=t:<host>|entity_id=t:3|entity_type=t:sale|id=i:5|new_value=t:{"invoice":"ORV-20260509-05123456","total":1500.0}|old_value=t:|sync_status=t:pending|user_id=i:1
products|box_weight_kg=r:0|category_id=i:2|created_at=t:2026-05-09T10:00:00.000|id=i:1|image_token=t:asset:assets/product_images/vegetables/tomato.png|is_active=i:1|name=t:طماطة|price_per_kg=r:1000|purchase_price=r:900|sale_type=t:weight|shelf_life_days=i:3|sort_order=i:0|stock_boxes=r:0|stock_kg=r:8.2650000000000006|sync_status=t:pending|unit_price=r:1000|updated_at=t:2026-05-09T10:00:00.000
products|box_weight_kg=r:0|category_id=i:2|created_at=t:2026-05-09T10:00:00.000|id=i:2|image_token=t:asset:assets/product_images/vegetables/cucumber.png|is_active=i:1|name=t:خيار|price_per_kg=r:900|purchase_price=r:800|sale_type=t:kilo|shelf_life_days=i:3|sort_order=i:1|stock_boxes=r:0|stock_kg=r:0|sync_status=t:pending|unit_price=r:900|updated_at=t:2026-05-09T10:00:00.000
products|box_weight_kg=r:0|category_id=i:2|created_at=t:2026-05-09T10:00:00.000|id=i:3|image_token=t:asset:assets/product_images/vegetables/potato.png|is_active=i:1|name=t:بطاطة|price_per_kg=r:1000|purchase_price=r:1000|sale_type=t:unit|shelf_life_days=i:3|sort_order=i:2|stock_boxes=r:0|stock_kg=r:18|sync_status=t:pending|unit_price=r:1000|updated_at=t:2026-05-09T10:00:00.000
products|box_weight_kg=r:0|category_id=i:2|created_at=t:2026-05-09T10:00:00.000|id=i:4|image_token=t:asset:assets/product_images/vegetables/onion.png|is_active=i:1|name=t:بصل|price_per_kg=r:1000|purchase_price=r:1000|sale_type=t:piece|shelf_life_days=i:3|sort_order=i:3|stock_boxes=r:0|stock_kg=r:6|sync_status=t:pending|unit_price=r:1000|updated_at=t:2026-05-09T10:00:00.000
products|box_weight_kg=r:12.5|category_id=i:3|created_at=t:2026-05-09T10:00:00.000|id=i:26|image_token=t:asset:assets/product_images/fruits/apple.png|is_active=i:1|name=t:تفاح|price_per_kg=r:1500|purchase_price=r:1500|sale_type=t:box|shelf_life_days=i:3|sort_order=i:25|stock_boxes=r:4|stock_kg=r:50|sync_status=t:pending|unit_price=r:1500|updated_at=t:2026-05-09T21:30:05.123456
customers|address=null|created_at=t:x|current_balance=r:1500.25|debt_limit=r:0|id=i:1|last_purchase_at=t:2026-05-09T10:00:00.000|name=t:زبون|phone=null|sync_status=t:pending|updated_at=t:2026-05-09T10:00:00.000)";

// The three sales use the fixture's fixed clock, so times, invoice numbers and ids are all part of
// the compared text.
TEST_F(SaleRowsTest, EveryColumnOfASaleIsStoredAsBefore) {
  // The customer's id is looked up through its uuid instead of being assumed.
  const qint64 customer = value("SELECT id FROM customers WHERE uuid = 'c1'").toLongLong();
  // A cash sale of every way of selling: a weighed line with a fractional price, a kilo line
  // that takes more than the stock, a unit line with a price typed at the counter, a box line
  // with a discount and its rule, a piece line.
  CartLine unit = CartLine::create(product(3), 2, 733.3);
  // The reason is set on this copy before it goes into the list; the expected row shows it on the
  // unit line only.
  unit.manualPriceReason = QStringLiteral("سعر خاص");
  const QList<CartLine> cash{
      CartLine::create(product(1), 1.235, 1234.5),
      CartLine::create(product(2), 0.75, 2000),
      unit,
      CartLine::create(product(26), 3, 1500, 250.5, QStringLiteral("خصم الصناديق")),
      CartLine::create(product(4), 1, 99.99)};
  // Traced: 1524.6075 + 1500 + 1466.6 + 4500 + 99.99 gives a subtotal of 9091.1975; the box line's
  // 250.5 discount makes total 8840.6975.
  double subtotal = 0, total = 0;
  for (const CartLine& line : cash) {
    subtotal += line.quantity * line.unitPrice;
    total += line.total();
  }
  // Passing subtotal - total + 100 = 350.5 as the discount and total - 100 = 8740.6975 as the
  // grand total adds 100 off the whole sale to the line discount, and both figures appear in the
  // invoice row.
  db().createSale(1, std::nullopt, cash, QStringLiteral("cash"), subtotal - total + 100,
                  total - 100);
  // On the customer's debt, in the same microsecond: its invoice number moves on by one.
  db().createSale(1, customer, {CartLine::create(product(1), 0.5, 1000)}, QStringLiteral("debt"),
                  0, 500);
  // Cash from a known customer stays off the debt; the time has microseconds and is past 21:00,
  // where the local date and the UTC date part.
  clock_->set(platform::localTime(2026, 5, 9, 21, 30, 5, 123456));
  // product(26) is read again here, so this line sees the stock left by the first sale. This cash
  // sale leaves the customer's balance and last_purchase_at as the debt sale set them.
  db().createSale(1, customer, {CartLine::create(product(26), 1, 1500)}, QStringLiteral("cash"), 0,
                  1500);

  // A single string comparison, so a failure shows the whole dump next to the expected text.
  EXPECT_EQ(dump(), QString::fromUtf8(kExpected));
}

}  // namespace
