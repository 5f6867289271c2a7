/*
 * Tests the store's sale path, createSale and changeLinePriceAudit, by reading the written tables
 * back with raw queries. Each test starts from SetUp's seed: tomatoes (id 1) with 10 kg, apples
 * (id 26) sold by the 10 kg box with 10 boxes, and one customer. The tests then check totals,
 * stock, debts and invoice numbering. saleRows sums the rows of the eight tables a sale writes, so
 * the failure test can show that a throwing sale leaves every count where it was.
 */
#include "app_database/store_texts.h"
#include "store_fixture.h"

namespace {

// The tests pass customer id 1 directly, relying on the customer inserted here being the first row
// of customers.
class SaleTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    open();
    // Tomatoes by weight with 10 kg in stock; apples by the box of 10 kg, 10 boxes in stock.
    db()._execute("UPDATE products SET stock_kg = 10 WHERE id = 1");
    db()._execute(
        "UPDATE products SET sale_type = 'box', box_weight_kg = 10, stock_kg = 100, "
        "stock_boxes = 10 WHERE id = 26");
    db()._execute(
        "INSERT INTO customers (uuid, name, current_balance, created_at, updated_at) "
        "VALUES ('c1', 'Customer', 1000, 'x', 'x')");
  }

  // The optional is dereferenced unchecked, so the id must be a barcode in the seed.
  Product product(qint64 id) { return *db().productByBarcode(QString::number(id)); }

  // The example cart: 2.5 kg tomatoes at 1000 and 3 boxes of apples at 1500 less 500.
  QList<CartLine> exampleCart() {
    // Subtotal 2500 + 4500 = 7000; less the 500 box discount, the total is 6500, which is why the
    // tests pass 500 and 6500 with this cart.
    return {CartLine::create(product(1), 2.5, 1000),
            CartLine::create(product(26), 3, 1500, 500, QStringLiteral("rule"))};
  }

  // The failure test compares this sum before and after a throwing sale; a single stray row in any
  // of the eight tables changes it.
  qint64 saleRows() {
    qint64 total = 0;
    for (const char* t : {"invoices", "sales", "sale_items", "stock_movements", "payments",
                          "customer_debts", "sync_queue", "audit_logs"}) {
      total += rows(t);
    }
    return total;
  }
};

TEST_F(SaleTest, CashSaleStoresEveryRowAndTakesStock) {
  // Cashier 1 with no customer: the invoice number comes back, and the invoice and sale rows must
  // both carry it.
  const QString number =
      db().createSale(1, std::nullopt, exampleCart(), QStringLiteral("cash"), 500, 6500);

  const auto invoice = db()._queryOne("SELECT * FROM invoices");
  ASSERT_TRUE(invoice);
  EXPECT_EQ(invoice->value("invoice_number").toString(), number);
  EXPECT_EQ(invoice->value("subtotal").toDouble(), 7000);
  EXPECT_EQ(invoice->value("discount_total").toDouble(), 500);
  EXPECT_EQ(invoice->value("debt_total").toDouble(), 0);
  EXPECT_EQ(invoice->value("grand_total").toDouble(), 6500);
  EXPECT_EQ(invoice->value("status").toString(), QStringLiteral("completed"));
  EXPECT_TRUE(invoice->value("customer_id").isNull());
  const auto sale = db()._queryOne("SELECT * FROM sales");
  // The invoice and the sale each point at the other, so both links are checked.
  EXPECT_EQ(invoice->value("sale_id"), sale->value("id"));
  EXPECT_EQ(sale->value("invoice_id"), invoice->value("id"));
  EXPECT_EQ(sale->value("invoice_number").toString(), number);
  EXPECT_EQ(sale->value("sale_type").toString(), QStringLiteral("cash"));
  EXPECT_EQ(sale->value("created_at").toString(), QStringLiteral("2026-05-09T10:00:00.000"));

  const auto items = db()._query("SELECT * FROM sale_items ORDER BY id");
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0].value("weight_kg").toDouble(), 2.5);
  EXPECT_EQ(items[0].value("line_total").toDouble(), 2500);
  EXPECT_EQ(items[0].value("discount_reason").toString(), QString());
  EXPECT_EQ(items[1].value("sale_type").toString(), QStringLiteral("box"));
  // The box line stores weight_kg 0 even though it moves 30 kg; the weight shows only in the stock
  // movement.
  EXPECT_EQ(items[1].value("weight_kg").toDouble(), 0);
  EXPECT_EQ(items[1].value("line_total").toDouble(), 4000);
  EXPECT_EQ(items[1].value("discount_reason").toString(), QStringLiteral("rule"));

  // 10 - 2.5 = 7.5 kg.
  EXPECT_EQ(value("SELECT stock_kg FROM products WHERE id = 1").toDouble(), 7.5);
  // 3 boxes of 10 kg take 30 kg from 100, and 1 from each of 3 boxes out of 10 leaves 7.
  EXPECT_EQ(value("SELECT stock_kg FROM products WHERE id = 26").toDouble(), 70);
  EXPECT_EQ(value("SELECT stock_boxes FROM products WHERE id = 26").toDouble(), 7);
  const auto moves = db()._query("SELECT * FROM stock_movements ORDER BY id");
  ASSERT_EQ(moves.size(), 2);
  EXPECT_EQ(moves[0].value("quantity_kg").toDouble(), -2.5);
  EXPECT_EQ(moves[0].value("boxes_count").toDouble(), 0);
  // The movement holds the kilograms the boxes stand for, -30, as well as the box count, -3.
  EXPECT_EQ(moves[1].value("quantity_kg").toDouble(), -30);
  EXPECT_EQ(moves[1].value("boxes_count").toDouble(), -3);
  EXPECT_EQ(moves[1].value("reference_id"), sale->value("id"));
  EXPECT_EQ(moves[1].value("notes").toString(), QString::fromUtf8(store_texts::kSaleMovementNote));

  const auto payment = db()._queryOne("SELECT * FROM payments");
  EXPECT_EQ(payment->value("payment_type").toString(), QStringLiteral("cash"));
  EXPECT_EQ(payment->value("amount").toDouble(), 6500);
  EXPECT_EQ(rows("customer_debts"), 0);
  EXPECT_EQ(value("SELECT payload_json FROM sync_queue").toString(),
            QStringLiteral("{\"invoice_number\":\"%1\"}").arg(number));
  const auto audit = db()._queryOne("SELECT * FROM audit_logs WHERE action = 'sale_completed'");
  ASSERT_TRUE(audit);
  // The total is written with a decimal part, 6500.0, and the exact text is compared.
  EXPECT_EQ(audit->value("new_value").toString(),
            QStringLiteral("{\"invoice\":\"%1\",\"total\":6500.0}").arg(number));
  // entity_id is compared as text, so the sale's integer id is turned into a string first.
  EXPECT_EQ(audit->value("entity_id"), QVariant(sale->value("id").toString()));
}

TEST_F(SaleTest, DebtSaleRaisesTheBalanceAndOpensADebt) {
  db().createSale(1, 1, exampleCart(), QStringLiteral("debt"), 500, 6500);
  // A debt sale adds its 6500 total to the 1000 opening balance.
  EXPECT_EQ(value("SELECT current_balance FROM customers WHERE id = 1").toDouble(), 7500);
  EXPECT_EQ(value("SELECT last_purchase_at FROM customers WHERE id = 1").toString(),
            QStringLiteral("2026-05-09T10:00:00.000"));
  const auto debts = db()._query("SELECT * FROM customer_debts");
  ASSERT_EQ(debts.size(), 1);
  EXPECT_EQ(debts[0].value("amount").toDouble(), 6500);
  EXPECT_EQ(debts[0].value("remaining_amount").toDouble(), 6500);
  EXPECT_EQ(debts[0].value("status").toString(), QStringLiteral("open"));
  EXPECT_EQ(value("SELECT debt_total FROM invoices").toDouble(), 6500);
  EXPECT_EQ(value("SELECT sale_type FROM sales").toString(), QStringLiteral("credit"));
  EXPECT_EQ(value("SELECT payment_type FROM payments").toString(), QStringLiteral("debt"));

  // A cash sale naming the customer records the customer but changes no balance.
  db().createSale(1, 1, exampleCart(), QStringLiteral("cash"), 500, 6500);
  EXPECT_EQ(value("SELECT current_balance FROM customers WHERE id = 1").toDouble(), 7500);
  EXPECT_EQ(rows("customer_debts"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM payments WHERE customer_id = 1"), 2);
}

TEST_F(SaleTest, StockNeverGoesBelowZeroAndBoxlessProductsKeepTheirBoxCount) {
  // 2.5 kg is sold from 1 kg of stock. With box_weight_kg 0, the 4 boxes must stay as they are.
  db()._execute("UPDATE products SET stock_kg = 1, stock_boxes = 4, box_weight_kg = 0 WHERE id = 1");
  // 15 kg is less than the 30 kg that 3 ten-kilogram boxes weigh.
  db()._execute("UPDATE products SET stock_kg = 15 WHERE id = 26");
  db().createSale(1, std::nullopt,
                  {CartLine::create(product(1), 2.5, 1000),
                   CartLine::create(product(26), 3, 1500, 9000)},
                  QStringLiteral("cash"), 9000, 2500);
  // The stock stops at 0 rather than going to -1.5.
  EXPECT_EQ(value("SELECT stock_kg FROM products WHERE id = 1").toDouble(), 0);
  EXPECT_EQ(value("SELECT stock_boxes FROM products WHERE id = 1").toDouble(), 4);
  EXPECT_EQ(value("SELECT stock_kg FROM products WHERE id = 26").toDouble(), 0);
  // The test expects boxes at 0 here, not the 10 - 3 = 7 a plain subtraction would give.
  EXPECT_EQ(value("SELECT stock_boxes FROM products WHERE id = 26").toDouble(), 0);
  // A discount above the line's value stores a line total of 0.
  EXPECT_EQ(value("SELECT line_total FROM sale_items WHERE product_id = 26").toDouble(), 0);
}

TEST_F(SaleTest, AUnitProductTakesItsCountFromTheKilogramStockAndWeighsNothing) {
  db()._execute(
      "UPDATE products SET sale_type = 'unit', stock_kg = 20, stock_boxes = 0, box_weight_kg = 0 "
      "WHERE id = 1");
  // 3 units at 250: line total 750, with the count taken as kilograms from stock, 20 - 3 = 17.
  db().createSale(1, std::nullopt, {CartLine::create(product(1), 3, 250)}, QStringLiteral("cash"),
                  0, 750);
  EXPECT_EQ(value("SELECT stock_kg FROM products WHERE id = 1").toDouble(), 17);
  EXPECT_EQ(value("SELECT stock_boxes FROM products WHERE id = 1").toDouble(), 0);
  const auto item = db()._queryOne("SELECT * FROM sale_items");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->value("sale_type").toString(), QStringLiteral("unit"));
  EXPECT_EQ(item->value("quantity").toDouble(), 3);
  EXPECT_EQ(item->value("weight_kg").toDouble(), 0);
  EXPECT_EQ(item->value("line_total").toDouble(), 750);
  const auto move = db()._queryOne("SELECT * FROM stock_movements");
  EXPECT_EQ(move->value("quantity_kg").toDouble(), -3);
  EXPECT_EQ(move->value("boxes_count").toDouble(), 0);
}

TEST_F(SaleTest, InvoiceNumberIsTheLocalDateAndTheMicrosecondTail) {
  // 2026-05-10 01:30:00.654321 in Baghdad is still 9 May in UTC.
  EXPECT_EQ(AppDatabase::invoiceNumberFor(1778365800654321),
            QStringLiteral("ORV-20260510-00654321"));
  // The clock is set to the same local instant, so the sale's number must match
  // invoiceNumberFor's.
  clock_->set(platform::localTime(2026, 5, 10, 1, 30, 0, 654321));
  EXPECT_EQ(db().createSale(1, std::nullopt, exampleCart(), QStringLiteral("cash"), 500, 6500),
            QStringLiteral("ORV-20260510-00654321"));
}

TEST_F(SaleTest, ARepeatedInvoiceNumberMovesOnInsteadOfFailing) {
  clock_->set(platform::localTime(2026, 5, 10, 1, 30, 0, 654321));
  // First sale takes ORV-20260510-00654321.
  db().createSale(1, std::nullopt, exampleCart(), QStringLiteral("cash"), 500, 6500);
  // The same instant, and exactly 100 seconds later: the tail repeats.
  EXPECT_EQ(db().createSale(1, std::nullopt, exampleCart(), QStringLiteral("cash"), 500, 6500),
            QStringLiteral("ORV-20260510-00654322"));
  // 100 seconds later the tail is 00654321 again; both it and 00654322 are taken, so the sale
  // moves on to 00654323.
  clock_->advance(std::chrono::seconds(100));
  EXPECT_EQ(db().createSale(1, std::nullopt, exampleCart(), QStringLiteral("cash"), 500, 6500),
            QStringLiteral("ORV-20260510-00654323"));
  EXPECT_EQ(rows("sales"), 3);
}

TEST_F(SaleTest, AFailureInsideTheTransactionLeavesNoRowBehind) {
  Product ghost = product(1);
  // No product has this id, so the second line of the first case fails after the first line has
  // been handled.
  ghost.id = 99999;
  struct Case {
    const char* what;
    QList<CartLine> lines;
    std::optional<qint64> customer;
    const char* payment;
  } cases[] = {
      {"unknown product on the second line",
       {CartLine::create(product(1), 2.5, 1000), CartLine::create(ghost, 1, 1000)},
       std::nullopt,
       "cash"},
      {"debt of an unknown customer", exampleCart(), 42, "debt"},
      {"cash sale naming an unknown customer", exampleCart(), 42, "cash"},
  };
  // Taken once; each case must bring the count back to it.
  const qint64 before = saleRows();
  for (const auto& c : cases) {
    EXPECT_ANY_THROW(db().createSale(1, c.customer, c.lines, QString::fromUtf8(c.payment), 0,
                                     2500))
        << c.what;
    EXPECT_EQ(saleRows(), before) << c.what;
    // The first case's tomato line would take 2.5 kg, so stock still at 10 shows it was undone.
    EXPECT_EQ(value("SELECT stock_kg FROM products WHERE id = 1").toDouble(), 10) << c.what;
    EXPECT_EQ(value("SELECT current_balance FROM customers WHERE id = 1").toDouble(), 1000);
  }
  // The store is still usable afterwards.
  db().createSale(1, std::nullopt, exampleCart(), QStringLiteral("cash"), 500, 6500);
  EXPECT_EQ(rows("sales"), 1);
}

TEST_F(SaleTest, LinePriceChangeIsRecordedInHistoryAndAudit) {
  // The price change is stored with a new price of 1250 and an old one of 1000; the checks below
  // show it both as a manual_sale price row and as an audit row.
  db().changeLinePriceAudit(1, QStringLiteral("damaged"), 1, 1250, 1000);
  const auto price =
      db()._queryOne("SELECT * FROM product_prices WHERE price_type = 'manual_sale'");
  ASSERT_TRUE(price);
  EXPECT_EQ(price->value("old_price").toDouble(), 1000);
  EXPECT_EQ(price->value("new_price").toDouble(), 1250);
  EXPECT_EQ(price->value("reason").toString(), QStringLiteral("damaged"));
  EXPECT_EQ(price->value("user_id").toLongLong(), 1);
  const auto audit = db()._queryOne("SELECT * FROM audit_logs WHERE action = 'price_changed_at_sale'");
  ASSERT_TRUE(audit);
  EXPECT_EQ(audit->value("entity_id").toString(), QStringLiteral("1"));
  // Prices are written in the audit row with a decimal part, and the reason follows the new price
  // after " - ".
  EXPECT_EQ(audit->value("old_value").toString(), QStringLiteral("1000.0"));
  EXPECT_EQ(audit->value("new_value").toString(), QStringLiteral("1250.0 - damaged"));
  // The product itself is the controller's to change.
  EXPECT_EQ(value("SELECT price_per_kg FROM products WHERE id = 1").toDouble(), 1000);
}

}  // namespace
