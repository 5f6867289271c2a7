/*
 * Tests AppDatabase's catalog methods against a store that the fixture opens with seeded data:
 * product lookups by barcode, scale code and id, listing of products and categories, saving, quick
 * price edits, soft deletion, incoming goods and discounts. Each test calls a method and then
 * reads the tables back with raw SQL through the fixture helpers (value, count, rows, _queryOne)
 * to see what was written, including the audit_logs row and its JSON old and new values. Refusals
 * are StoreArgumentError, and their sentences are compared with store_texts constants through the
 * refusal helper. The expected numbers rely on the seed, for example 64 products with ids 1 to 64.
 */
#include <cmath>
#include <limits>

#include "app_database/builtin_catalog.h"
#include "app_database/store_texts.h"
#include "store_fixture.h"

namespace {

class CatalogTest : public StoreTest {
 protected:
  // The base fixture's set-up runs first, then open(), so every test starts with the store already
  // opened.
  void SetUp() override {
    StoreTest::SetUp();
    open();
  }

  // The sentence of the refusal thrown by f, or an empty text when nothing was thrown.
  template <typename F>
  static std::string refusal(F&& f) {
    // Only StoreArgumentError is caught. Any other exception escapes and fails the test. The empty
    // result on success makes a comparison with an expected sentence fail when nothing was
    // refused.
    try {
      f();
    } catch (const StoreArgumentError& e) {
      return e.sentence();
    }
    return {};
  }

  // Used to check that a call on an unknown id adds no audit row for that action.
  qint64 auditCount(const char* action) {
    return count("SELECT COUNT(*) FROM audit_logs WHERE action = ?", {QString::fromUtf8(action)});
  }
  QString lastAudit(const char* action, const char* column) {
    // The column name is pasted into the SQL, so callers pass only literal column names. Ordering
    // by id descending picks the newest audit row for the action.
    return value(std::string("SELECT ") + column +
                     " FROM audit_logs WHERE action = ? ORDER BY id DESC LIMIT 1",
                 {QString::fromUtf8(action)})
        .toString();
  }

  // A baseline that saveProduct accepts: category 3, sale price 2000, purchase price 1500, user 1.
  // Each refusal case changes it in one way, so that one check decides the sentence.
  static AppDatabase::SaveProductArgs validProduct() {
    AppDatabase::SaveProductArgs a;
    a.name = QStringLiteral("Quince");
    a.categoryId = 3;
    a.price = 2000;
    a.purchasePrice = 1500;
    a.actingUser = 1;
    return a;
  }
};

TEST_F(CatalogTest, ProductByBarcodeFindsByPrimaryBarcodeOrWholeNumberId) {
  // Product 9 is deleted first, so both its id "9" and its barcode must find nothing. Padded input
  // still finds 7, and so does "007", but "7.0" and "7abc" do not, so only a whole number after
  // trimming counts as an id. The 20-digit case is 2^64 + 7, which would land on 7 if it were
  // parsed into a 64-bit integer and wrapped.
  db().deleteProduct(9, 1);
  struct Case {
    const char* code;
    qint64 expected;  // 0: none
  } cases[] = {
      {"200000700000", 7},
      {"  200000700000 \t", 7},
      {"7", 7},
      {"007", 7},
      {"abc", 0},
      {"", 0},
      {"   ", 0},
      {"7.0", 0},
      {"7abc", 0},
      // 2^64 + 7: must not wrap round to product 7.
      {"18446744073709551623", 0},
      {"99999", 0},
      {"9", 0},              // deleted
      {"200000900000", 0},   // deleted
  };
  for (const auto& c : cases) {
    const auto p = db().productByBarcode(QString::fromUtf8(c.code));
    EXPECT_EQ(p ? p->id : 0, c.expected) << '"' << c.code << '"';
  }
  // The found product carries its category name, joined from the category table, and its price per
  // kg.
  const auto tomato = db().productByBarcode(QStringLiteral("1"));
  ASSERT_TRUE(tomato);
  EXPECT_EQ(tomato->categoryName, QString::fromUtf8(builtin_catalog::kCategories[1].name));
  EXPECT_EQ(tomato->pricePerKg, 1000);
}

TEST_F(CatalogTest, ProductByScaleCodeFindsActiveProductsByIdOrBarcodePrefix) {
  // Product 12 is deleted, so "00012" must find nothing. Product 10's barcode is rewritten so that
  // "98765" can only find it through the barcode prefix. "%" and "_" are SQL LIKE wildcards, and
  // the cases built from them must match nothing.
  db().deleteProduct(12, 1);
  // A barcode of the shop's own whose prefix carries a scale code that is no product id.
  db()._execute("UPDATE product_barcodes SET code = '209876512345' WHERE product_id = 10");
  struct Case {
    const char* code;
    qint64 expected;
  } cases[] = {
      // 12 is deleted: a label printed before the deletion no longer sells it.
      {"00007", 7},  {"7", 7},     {"00012", 0}, {"98765", 10}, {"abc", 0}, {"", 0},
      {"99999", 0},  {"00000", 0}, {"%", 0},      {"_____", 0},  {"0000%", 0},
  };
  for (const auto& c : cases) {
    const auto p = db().productByScaleCode(QString::fromUtf8(c.code));
    EXPECT_EQ(p ? p->id : 0, c.expected) << '"' << c.code << '"';
  }
}

TEST_F(CatalogTest, ProductByIdFindsAnyProductActiveOrNot) {
  // Product 3 is made inactive with a marked purchase price, to show that productById returns
  // inactive rows with their own fields and category name. The selling lookups would not find this
  // product.
  db()._execute("UPDATE products SET purchase_price = 777, is_active = 0 WHERE id = 3");
  const auto deleted = db().productById(3);
  ASSERT_TRUE(deleted);
  EXPECT_EQ(deleted->id, 3);
  EXPECT_EQ(deleted->purchasePrice, 777);
  EXPECT_FALSE(deleted->categoryName.isEmpty());
  ASSERT_TRUE(db().productById(1));
  EXPECT_EQ(db().productById(1)->name, value("SELECT name FROM products WHERE id = 1").toString());
  EXPECT_FALSE(db().productById(999999));
  EXPECT_FALSE(db().productById(-1));
}

TEST_F(CatalogTest, ProductListsAndCategories) {
  // products() and products(0) both give the whole seed, ordered by id. products(3) keeps category
  // 3 only, and deleting product 26 drops it from that list, so inactive products are left out.
  const auto all = db().products();
  ASSERT_EQ(all.size(), 64);
  EXPECT_EQ(all.front().id, 1);
  EXPECT_EQ(all.back().id, 64);
  EXPECT_EQ(db().products(0).size(), 64);
  EXPECT_EQ(db().products(3).size(), 25);

  db().deleteProduct(26, 1);
  EXPECT_EQ(db().products(3).size(), 24);

  // Sort order first, then name; never more than 500.
  db()._execute("UPDATE products SET sort_order = -1 WHERE id IN (5, 6)");
  const auto sorted = db().products();
  EXPECT_EQ(sorted[0].id + sorted[1].id, 11);
  EXPECT_LT(sorted[0].name, sorted[1].name);
  EXPECT_EQ(sorted[2].id, 1);
  // 480 more products make 544 in all, yet the list stops at 500.
  for (int i = 0; i < 480; ++i) {
    db()._execute(
        "INSERT INTO products (uuid, name, category_id, sale_type, shelf_life_days, sort_order, "
        "created_at, updated_at) VALUES (?, ?, 2, 'weight', 3, 100, 'x', 'x')",
        {AppDatabase::_uuid(), QStringLiteral("Bulk %1").arg(i)});
  }
  EXPECT_EQ(db().products().size(), 500);

  const auto categories = db().categories();
  // The reserved category, which a later test shows to be id 1, is never listed, so the four
  // categories run from id 2 to id 5.
  ASSERT_EQ(categories.size(), 4);  // the reserved row is never listed
  EXPECT_EQ(categories[0].id, 2);
  EXPECT_EQ(categories[3].id, 5);
}

TEST_F(CatalogTest, SaveProductRefusesBadInputInOrderAndWritesNothing) {
  struct Case {
    const char* what;
    void (*change)(AppDatabase::SaveProductArgs&);
    const char* sentence;
  } cases[] = {
      {"blank name, price 0", [](auto& a) { a.name = QStringLiteral("   "); a.price = 0; },
       store_texts::kEnterProductName},
      {"no category", [](auto& a) { a.categoryId = 0; }, store_texts::kChooseProductCategory},
      {"price 0", [](auto& a) { a.price = 0; }, store_texts::kEnterValidSalePrice},
      {"price not a number", [](auto& a) { a.price = std::nan(""); },
       store_texts::kEnterValidSalePrice},
      {"negative stock", [](auto& a) { a.stockKg = -1; }, store_texts::kCheckEnteredNumbers},
      {"negative box weight", [](auto& a) { a.boxWeightKg = -0.5; },
       store_texts::kCheckEnteredNumbers},
      {"infinite purchase price", [](auto& a) { a.purchasePrice = INFINITY; },
       store_texts::kCheckEnteredNumbers},
  };
  const qint64 products = rows("products");
  const qint64 audits = rows("audit_logs");
  const QVariant storedName = value("SELECT name FROM products WHERE id = 3");
  // The first case breaks both name and price but expects the name sentence, so the name is
  // checked before the price. Every case is tried as a create and then as an update of product 3.
  // Both must give the same sentence and leave product rows, audit rows and product 3's name
  // unchanged.
  for (const auto& c : cases) {
    auto args = validProduct();
    c.change(args);
    EXPECT_EQ(refusal([&] { db().saveProduct(args); }), c.sentence) << c.what;
    args.productId = 3;
    EXPECT_EQ(refusal([&] { db().saveProduct(args); }), c.sentence) << c.what;
  }
  EXPECT_EQ(rows("products"), products);
  EXPECT_EQ(rows("audit_logs"), audits);
  EXPECT_EQ(value("SELECT name FROM products WHERE id = 3"), storedName);
}

TEST_F(CatalogTest, SaveProductCreatesWithBarcodeAndUpdatesWithDefaults) {
  auto args = validProduct();
  // The padded name is trimmed on save.
  args.name = QStringLiteral("  Quince ");
  args.saleType = SaleType::box;
  args.boxWeightKg = 12;
  db().saveProduct(args);
  const qint64 id = value("SELECT MAX(id) FROM products").toLongLong();
  const auto row = db()._queryOne("SELECT * FROM products WHERE id = ?", {id});
  EXPECT_EQ(row->value("name").toString(), QStringLiteral("Quince"));
  // The new product takes the next sort order after the seed. Box sale type still stores the price
  // both as price_per_kg and as unit_price, and the primary barcode is scaleBarcode(id).
  EXPECT_EQ(row->value("sort_order").toLongLong(), 64);  // seed orders 0-63
  EXPECT_EQ(row->value("sale_type").toString(), QStringLiteral("box"));
  EXPECT_EQ(row->value("price_per_kg").toDouble(), 2000);
  EXPECT_EQ(row->value("unit_price").toDouble(), 2000);
  EXPECT_EQ(row->value("image_token").toString(),
            QString::fromUtf8(store_texts::kDefaultImageToken));
  EXPECT_EQ(value("SELECT code FROM product_barcodes WHERE product_id = ? AND is_primary = 1",
                  {id})
                .toString(),
            AppDatabase::scaleBarcode(id));
  EXPECT_EQ(lastAudit("product_created", "new_value"), QStringLiteral("{\"name\":\"Quince\"}"));
  EXPECT_EQ(lastAudit("product_created", "entity_id"), QString::number(id));
  // product_prices keeps its 64 seed rows, so saveProduct writes no price history.
  EXPECT_EQ(rows("product_prices"), 64);  // no price history for a save

  // Updating a deleted product with shelf life 0 and no picture brings it back with defaults.
  db().deleteProduct(id, 1);
  args.productId = id;
  args.name = QStringLiteral("Quince B");
  args.shelfLifeDays = 0;
  args.imageToken = QStringLiteral("  ");
  args.stockKg = 40;
  db().saveProduct(args);
  const auto updated = db()._queryOne("SELECT * FROM products WHERE id = ?", {id});
  EXPECT_EQ(updated->value("is_active").toLongLong(), 1);
  EXPECT_EQ(updated->value("shelf_life_days").toLongLong(), 3);
  EXPECT_EQ(updated->value("stock_kg").toDouble(), 40);
  const QString leaf = QString::fromUtf8(store_texts::kDefaultImageToken);
  EXPECT_EQ(lastAudit("product_updated", "old_value"),
            QStringLiteral("{\"name\":\"Quince\",\"image_token\":\"%1\"}").arg(leaf));
  EXPECT_EQ(lastAudit("product_updated", "new_value"),
            QStringLiteral("{\"name\":\"Quince B\",\"image_token\":\"%1\"}").arg(leaf));

  // An id that does not exist writes nothing.
  const qint64 audits = rows("audit_logs");
  // An unknown product id neither throws nor writes an audit row.
  args.productId = 99999;
  db().saveProduct(args);
  EXPECT_EQ(rows("audit_logs"), audits);
}

TEST_F(CatalogTest, QuickPriceEditKeepsHistoryAndAudit) {
  // A sale price of 0 or a negative purchase price is refused with one shared sentence.
  EXPECT_EQ(refusal([&] { db().updateProductPrices(1, {}, 1, 900, 0); }),
            store_texts::kCheckPurchaseAndSalePrices);
  EXPECT_EQ(refusal([&] { db().updateProductPrices(1, {}, 1, -1, 1000); }),
            store_texts::kCheckPurchaseAndSalePrices);

  // With a blank text argument, the history row's reason is kQuickEditReason. Product 1's seed
  // prices were 900 to buy and 1000 to sell, and both columns take the new sale price.
  db().updateProductPrices(1, QStringLiteral("  "), 1, 950, 1250);
  const auto p = db()._queryOne("SELECT * FROM products WHERE id = 1");
  EXPECT_EQ(p->value("purchase_price").toDouble(), 950);
  EXPECT_EQ(p->value("price_per_kg").toDouble(), 1250);
  EXPECT_EQ(p->value("unit_price").toDouble(), 1250);
  const auto price = db()._queryOne(
      "SELECT * FROM product_prices WHERE product_id = 1 AND price_type = 'quick_edit'");
  ASSERT_TRUE(price);
  EXPECT_EQ(price->value("old_price").toDouble(), 1000);
  EXPECT_EQ(price->value("new_price").toDouble(), 1250);
  EXPECT_EQ(price->value("reason").toString(), QString::fromUtf8(store_texts::kQuickEditReason));
  // The audit JSON writes prices as decimals, for example 950.0.
  EXPECT_EQ(lastAudit("product_quick_price_updated", "old_value"),
            QStringLiteral("{\"purchase\":900.0,\"sale\":1000.0}"));
  EXPECT_EQ(lastAudit("product_quick_price_updated", "new_value"),
            QStringLiteral("{\"purchase\":950.0,\"sale\":1250.0}"));

  const qint64 audits = rows("audit_logs");
  // An unknown id passes the price checks but ends without an audit row.
  db().updateProductPrices(99999, {}, 1, 1, 2);
  EXPECT_EQ(rows("audit_logs"), audits);
}

TEST_F(CatalogTest, DeleteProductIsSoftAndAudited) {
  // Deletion only clears is_active. The product's barcode row stays, and the audit old_value
  // starts with its name.
  db().deleteProduct(4, 1);
  EXPECT_EQ(value("SELECT is_active FROM products WHERE id = 4").toLongLong(), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM product_barcodes WHERE product_id = 4"), 1);
  EXPECT_EQ(auditCount("product_deleted"), 1);
  EXPECT_TRUE(lastAudit("product_deleted", "old_value").startsWith("{\"name\":\""));
  db().deleteProduct(99999, 1);
  EXPECT_EQ(auditCount("product_deleted"), 1);
}

TEST_F(CatalogTest, CategoriesAreSavedAndTheReservedRowIsProtected) {
  const QString reserved = QString::fromUtf8(store_texts::kAllCategoryName);
  // A blank name is refused. A name that equals the reserved name after trimming is refused too.
  // Category 1 can be neither edited nor deleted, and category 2 still has active products.
  EXPECT_EQ(refusal([&] { db().saveProductCategory(std::nullopt, {}, QStringLiteral(" "), 1); }),
            store_texts::kEnterCategoryName);
  EXPECT_EQ(refusal([&] { db().saveProductCategory(std::nullopt, {}, " " + reserved, 1); }),
            store_texts::kAllCategoryReserved);
  EXPECT_EQ(refusal([&] { db().saveProductCategory(1, {}, QStringLiteral("Renamed"), 1); }),
            store_texts::kCannotEditAllCategory);
  EXPECT_EQ(refusal([&] { db().deleteProductCategory(1, 1); }),
            store_texts::kCannotDeleteAllCategory);
  EXPECT_EQ(refusal([&] { db().deleteProductCategory(2, 1); }),
            store_texts::kCategoryHasProducts);

  // With a blank colour, the new category gets the default icon and colour and the next sort
  // order, 5.
  db().saveProductCategory(std::nullopt, QStringLiteral(" "), QStringLiteral(" Nuts "), 1);
  const auto nuts = db()._queryOne("SELECT * FROM product_categories ORDER BY id DESC LIMIT 1");
  EXPECT_EQ(nuts->value("name").toString(), QStringLiteral("Nuts"));
  EXPECT_EQ(nuts->value("icon").toString(), QStringLiteral("category"));
  EXPECT_EQ(nuts->value("color_hex").toString(), QStringLiteral("#2f8a3a"));
  EXPECT_EQ(nuts->value("sort_order").toLongLong(), 5);
  const qint64 nutsId = nuts->value("id").toLongLong();

  db().saveProductCategory(nutsId, QStringLiteral("#aabbcc"), QStringLiteral("Dry nuts"), 1);
  // The update audit holds only the name, not the colour.
  EXPECT_EQ(lastAudit("product_category_updated", "old_value"), QStringLiteral("{\"name\":\"Nuts\"}"));
  EXPECT_EQ(lastAudit("product_category_updated", "new_value"),
            QStringLiteral("{\"name\":\"Dry nuts\"}"));

  // A category holding only deleted products may go.
  auto args = validProduct();
  // An active product blocks the category's deletion. Once that product is soft-deleted, the
  // category can be soft-deleted, and the list is back to four.
  args.categoryId = nutsId;
  db().saveProduct(args);
  EXPECT_EQ(refusal([&] { db().deleteProductCategory(nutsId, 1); }),
            store_texts::kCategoryHasProducts);
  db().deleteProduct(value("SELECT MAX(id) FROM products").toLongLong(), 1);
  db().deleteProductCategory(nutsId, 1);
  EXPECT_EQ(value("SELECT is_active FROM product_categories WHERE id = ?", {nutsId}).toLongLong(), 0);
  EXPECT_EQ(auditCount("product_category_deleted"), 1);
  EXPECT_EQ(db().categories().size(), 4);
  // Unknown ids end quietly.
  db().saveProductCategory(99999, {}, QStringLiteral("X"), 1);
  db().deleteProductCategory(99999, 1);
  EXPECT_EQ(auditCount("product_category_updated"), 1);
}

TEST_F(CatalogTest, IncomingGoodsRaiseStockAndKeepBatches) {
  // Two deliveries of product 26: 10 kg × 5 boxes at 1200, then, five hours later, 12 kg × 3 boxes
  // at 1300. Stock goes to 50 + 36 = 86 kg and 5 + 3 = 8 boxes. Box weight and purchase price take
  // the later delivery's values. The padded supplier name is trimmed, so both deliveries share one
  // supplier row.
  db().addIncoming(26, QStringLiteral(" Farm A "), 10, 5, 1200, 1);
  clock_->advance(std::chrono::hours(5));
  db().addIncoming(26, QStringLiteral("Farm A"), 12, 3, 1300, 1);

  const auto p = db()._queryOne("SELECT * FROM products WHERE id = 26");
  EXPECT_EQ(p->value("stock_kg").toDouble(), 86);
  EXPECT_EQ(p->value("stock_boxes").toDouble(), 8);
  EXPECT_EQ(p->value("box_weight_kg").toDouble(), 12);
  EXPECT_EQ(p->value("purchase_price").toDouble(), 1300);
  EXPECT_EQ(rows("suppliers"), 1);
  EXPECT_EQ(value("SELECT name FROM suppliers").toString(), QStringLiteral("Farm A"));
  const auto batches = db()._query(
      "SELECT * FROM stock_batches WHERE product_id = 26 AND supplier_id IS NOT NULL ORDER BY id");
  ASSERT_EQ(batches.size(), 2);
  // The batch expiries are five hours apart, matching the clock's advance. The second batch holds
  // 12 × 3 = 36 kg.
  EXPECT_EQ(batches[0].value("expires_at").toString(), QStringLiteral("2026-05-12T10:00:00.000"));
  EXPECT_EQ(batches[1].value("expires_at").toString(), QStringLiteral("2026-05-12T15:00:00.000"));
  EXPECT_EQ(batches[1].value("remaining_kg").toDouble(), 36);
  const auto moves = db()._query("SELECT * FROM stock_movements ORDER BY id");
  ASSERT_EQ(moves.size(), 2);
  EXPECT_EQ(moves[1].value("quantity_kg").toDouble(), 36);
  EXPECT_EQ(moves[1].value("boxes_count").toDouble(), 3);
  EXPECT_EQ(moves[1].value("reference_type").toString(), QStringLiteral("daily_incoming"));
  // Each movement points back to its daily_incomings row.
  EXPECT_EQ(moves[1].value("reference_id"), value("SELECT MAX(id) FROM daily_incomings"));
  EXPECT_EQ(moves[1].value("notes").toString(), QString::fromUtf8(store_texts::kIncomingMovementNote));

  // No supplier name: no supplier row. An unknown product leaves nothing behind.
  db().addIncoming(27, QStringLiteral("  "), 5, 1, 100, 1);
  EXPECT_TRUE(value("SELECT supplier_id FROM daily_incomings ORDER BY id DESC LIMIT 1").isNull());
  const qint64 incomings = rows("daily_incomings");
  EXPECT_THROW(db().addIncoming(99999, QStringLiteral("Farm B"), 5, 1, 100, 1), std::exception);
  EXPECT_EQ(rows("daily_incomings"), incomings);
  EXPECT_EQ(rows("suppliers"), 1);
}

TEST_F(CatalogTest, ADeletedProductIsFoundForSellingByNeitherBarcodeNorScaleCode) {
  // After deletion, the product cannot be found by barcode, by id text or by scale code, yet
  // productById still returns it.
  const QString barcode = value("SELECT code FROM product_barcodes WHERE product_id = 7").toString();
  ASSERT_TRUE(db().productByBarcode(barcode));
  db().deleteProduct(7, 1);
  EXPECT_FALSE(db().productByBarcode(barcode));
  EXPECT_FALSE(db().productByBarcode(QStringLiteral("7")));
  EXPECT_FALSE(db().productByScaleCode(QStringLiteral("00007")));
  // The record stays for the sale history.
  EXPECT_TRUE(db().productById(7));
}

TEST_F(CatalogTest, IncomingGoodsRefuseWhatNoDeliveryHoldsAndMarkTheProductPending) {
  // Marked 'synced' first, so that the switch to 'pending' after a delivery can be seen.
  db()._execute("UPDATE products SET sync_status = 'synced' WHERE id = 26");
  const auto before = db()._queryOne("SELECT stock_kg, stock_boxes, box_weight_kg, purchase_price "
                                     "FROM products WHERE id = 26");
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double boxWeight, boxes, price;
  } refused[] = {
      {10, -3, 1000}, {10, 0, 1000},     {-1, 2, 1000},  {10, 2, -5},    {1e200, 1e200, 1000},
      {1e4, 1e4, 1000} /* 1e8 kg */,      {10, 2, 1e13},  {10, inf, 1000}, {NAN, 2, 1000},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(std::to_string(c.boxWeight) + " x " + std::to_string(c.boxes));
    EXPECT_THROW(db().addIncoming(26, QStringLiteral("Farm"), c.boxWeight, c.boxes, c.price, 1),
                 StoreArgumentError);
  }
  // No refused delivery writes a daily_incomings row or changes the product's stock, box weight or
  // purchase price.
  EXPECT_EQ(rows("daily_incomings"), 0);
  EXPECT_EQ(*db()._queryOne("SELECT stock_kg, stock_boxes, box_weight_kg, purchase_price "
                            "FROM products WHERE id = 26"),
            *before);

  // Fractional weight and price are accepted.
  db().addIncoming(26, QStringLiteral("Farm"), 12.5, 2, 1250.5, 1);
  EXPECT_EQ(value("SELECT sync_status FROM products WHERE id = 26").toString(),
            QStringLiteral("pending"));
}

TEST_F(CatalogTest, PricesAndStockBeyondAnyShopAreRefused) {
  AppDatabase::SaveProductArgs a;
  a.categoryId = value("SELECT category_id FROM products WHERE id = 7").toLongLong();
  a.name = QStringLiteral("Big");
  // A sale price of 1e20 or a stock of 1e200 kg is refused, and 12.5 kg is accepted. The args
  // leave actingUser at its default.
  a.price = 1e20;
  EXPECT_THROW(db().saveProduct(a), StoreArgumentError);
  a.price = 1000;
  a.stockKg = 1e200;
  EXPECT_THROW(db().saveProduct(a), StoreArgumentError);
  a.stockKg = 12.5;
  EXPECT_NO_THROW(db().saveProduct(a));
  // In quick edits, a sale price of 1e20 and a purchase price of 1e13 are refused, while 1e12 for
  // both passes.
  EXPECT_THROW(db().updateProductPrices(7, QString(), 1, 0, 1e20), StoreArgumentError);
  EXPECT_THROW(db().updateProductPrices(7, QString(), 1, 1e13, 1000), StoreArgumentError);
  EXPECT_NO_THROW(db().updateProductPrices(7, QString(), 1, 1e12, 1e12));
}

TEST_F(CatalogTest, DiscountsValidNowLargestMinimumFirst) {
  const char* sql =
      "INSERT INTO product_discounts (uuid, product_id, name, min_quantity, discount_type, value, "
      "starts_at, ends_at, is_active, created_at, updated_at) VALUES (?, ?, 'd', ?, 'percentage', "
      "?, ?, ?, ?, 'x', 'x')";
  struct Row {
    qint64 product;
    double minQuantity;
    double value;
    const char* starts;
    const char* ends;
    int active;
  } rowsToAdd[] = {
      {1, 2, 5, "2026-05-01T00:00:00.000", "2026-06-01T00:00:00.000", 1},
      {1, 10, 15, "2026-05-09T10:00:00.000", "2026-05-09T10:00:00.000", 1},  // bounds included
      {1, 20, 30, "2026-05-10T00:00:00.000", "2026-06-01T00:00:00.000", 1},  // not yet
      {1, 30, 40, "2026-04-01T00:00:00.000", "2026-05-09T09:59:59.999", 1},  // over
      {1, 40, 50, "2026-05-01T00:00:00.000", "2026-06-01T00:00:00.000", 0},  // inactive
      {2, 5, 5, "2026-05-01T00:00:00.000", "2026-06-01T00:00:00.000", 1},    // other product
  };
  for (const auto& r : rowsToAdd) {
    db()._execute(sql, {AppDatabase::_uuid(), r.product, r.minQuantity, r.value,
                        QString::fromUtf8(r.starts), QString::fromUtf8(r.ends), r.active});
  }
  // For product 1, only the first two rows qualify, returned with the largest minimum quantity
  // first: 10, then 2.
  const auto rules = db().discountsForProduct(1);
  ASSERT_EQ(rules.size(), 2);
  EXPECT_EQ(rules[0].minQuantity, 10);
  EXPECT_EQ(rules[1].minQuantity, 2);
  EXPECT_EQ(rules[1].discountType, QStringLiteral("percentage"));
  EXPECT_TRUE(db().discountsForProduct(3).isEmpty());
}

}  // namespace
