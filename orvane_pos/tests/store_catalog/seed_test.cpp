/*
 * Tests what a first open of the store seeds and how later opens treat an existing database. The
 * seeded data covers roles and grants, the admin user, the built-in catalog with its prices,
 * barcodes and batches, and the settings, flags and audit rows. SeedTest builds on StoreTest,
 * whose open() destroys and recreates AppDatabase on the same file. Each test therefore seeds with
 * a first open, changes tables through the raw _execute helpers, then opens again to see what
 * seeding does to that state. makeOwnCatalogWithoutMarker stages a shop catalog with no newer
 * catalog marker, and the tests add history rows or remove categories to steer the reopen.
 */
#include <QDir>
#include <QFileInfo>

#include "app_database/builtin_catalog.h"
#include "store_fixture.h"

namespace {

// Adds seed-specific query helpers and one staging routine to StoreTest; it keeps no state of its
// own beyond the fixture's.
class SeedTest : public StoreTest {
 protected:
  // Counts grant rows joined to the role by name, so a role name with no grants and a name absent
  // from roles both give 0.
  qint64 grantsOf(const char* role) {
    return count(
        "SELECT COUNT(*) FROM role_permissions rp JOIN roles r ON r.id = rp.role_id "
        "WHERE r.name = ?",
        {QString::fromUtf8(role)});
  }
  // Reads one app_settings value as text by key; the history test expects an empty string once the
  // key has been deleted.
  QString marker(const char* key) {
    return value("SELECT value FROM app_settings WHERE key = ?", {QString::fromUtf8(key)})
        .toString();
  }

  // A shop that replaced the catalog with 30 products of its own and renamed its categories
  // (the first five kept, a sixth added), from a release before the catalog marker.
  void makeOwnCatalogWithoutMarker() {
    AppDatabase& s = db();
    // Dependent rows go first, so no batch, price or barcode is left pointing at a deleted
    // product.
    for (const char* sql : {"DELETE FROM stock_batches", "DELETE FROM product_prices",
                            "DELETE FROM product_barcodes", "DELETE FROM products"}) {
      s._execute(sql);
    }
    // Renames every category to "Cat <id>" so a reopen can be seen either to keep the shop's names
    // or to replace them.
    s._execute("UPDATE product_categories SET name = 'Cat ' || id");
    // A sixth category with sort_order 9, so a reopen that keeps the shop's categories finds six.
    s._execute(
        "INSERT INTO product_categories (uuid, name, sort_order, created_at, updated_at) "
        "VALUES ('c6', 'Extra', 9, 'x', 'x')");
    // Thirty products give a count distinct from the catalog's 64, so each test can tell which
    // catalog survived the reopen.
    for (int i = 0; i < 30; ++i) {
      AppDatabase::SaveProductArgs a;
      a.name = QStringLiteral("Own %1").arg(i);
      a.categoryId = 3;
      a.price = 700;
      s.saveProduct(a);
    }
    // The shop product with the lowest id gets a discount, so replacing the catalog must also
    // clear product_discounts.
    const qint64 own = s._scalar("SELECT MIN(id) FROM products").toLongLong();
    s._execute(
        "INSERT INTO product_discounts (uuid, product_id, name, min_quantity, discount_type, "
        "value, starts_at, ends_at, created_at, updated_at) "
        "VALUES ('d1', ?, 'bulk', 5, 'percentage', 10, '2026-01-01', '2027-01-01', 'x', 'x')",
        {own});
    // Without the newer marker the database looks older than that marker, and the next open weighs
    // installing the catalog over it.
    s._execute("DELETE FROM app_settings WHERE key = 'lumo_catalog_20260509_v1'");
  }
};

// The expected numbers describe a clean database opened once at the fixture's fixed time.
TEST_F(SeedTest, NewDatabaseHoldsRolesGrantsAdminCatalogMarkersAndTwoAuditRows) {
  open();
  EXPECT_EQ(rows("roles"), 7);
  EXPECT_EQ(rows("permissions"), 28);
  // Super admin and manager hold every one of the 28 permissions; cashier and purchasing hold 7
  // each.
  EXPECT_EQ(grantsOf("super_admin"), 28);
  EXPECT_EQ(grantsOf("manager"), 28);
  EXPECT_EQ(grantsOf("cashier"), 7);
  EXPECT_EQ(grantsOf("purchasing"), 7);
  // The LIKE escapes the underscore so it matches literally; unescaped, _ would match any one
  // character. Purchasing's 7 grants are exactly the daily shortage permissions.
  EXPECT_EQ(count("SELECT COUNT(*) FROM role_permissions rp JOIN permissions p "
                  "ON p.id = rp.permission_id JOIN roles r ON r.id = rp.role_id "
                  "WHERE r.name = 'purchasing' AND p.name LIKE 'daily\\_shortages.%' ESCAPE '\\'"),
            7);
  for (const char* role : {"inventory", "accountant", "reports"}) EXPECT_EQ(grantsOf(role), 0);

  EXPECT_EQ(rows("users"), 1);
  // The stored hash is the SHA-256 hex of the initial PIN from the installation settings, computed
  // the same way by the fixture's digest.
  EXPECT_EQ(value("SELECT password_hash FROM users WHERE username = 'admin'").toString(),
            digest(kInitialPin));
  EXPECT_EQ(value("SELECT r.name FROM users u JOIN roles r ON r.id = u.role_id").toString(),
            QStringLiteral("super_admin"));

  EXPECT_EQ(rows("product_categories"), 5);
  EXPECT_EQ(rows("products"), 64);
  // Every product has exactly one price row, one primary scale barcode and one batch.
  for (const char* table : {"product_prices", "product_barcodes", "stock_batches"}) {
    // Both counts at 64 mean each product appears exactly once per table: distinct ids rule out a
    // missing product, total rows rule out a duplicate.
    EXPECT_EQ(count(std::string("SELECT COUNT(DISTINCT product_id) FROM ") + table), 64) << table;
    EXPECT_EQ(rows(table), 64) << table;
  }
  // Every seeded product has an asset image, a sort order from 0 to 63, empty stock and a
  // three-day shelf life.
  EXPECT_EQ(count("SELECT COUNT(*) FROM products WHERE image_token LIKE 'asset:%' "
                  "AND sort_order BETWEEN 0 AND 63 AND stock_kg = 0 AND shelf_life_days = 3"),
            64);
  // Barcode layout traced for id 7: "20", then the id padded to five digits "00007", then "00000",
  // giving 200000700000; 50321 gives 20, 50321, 00000 the same way.
  EXPECT_EQ(value("SELECT code FROM product_barcodes WHERE product_id = 7").toString(),
            QStringLiteral("200000700000"));
  EXPECT_EQ(AppDatabase::scaleBarcode(50321), QStringLiteral("205032100000"));
  // Nine settings plus the two catalog markers read below.
  EXPECT_EQ(rows("app_settings"), 9 + 2);
  EXPECT_EQ(rows("feature_flags"), 12);
  EXPECT_EQ(marker("lumo_catalog_20260427_v2"), QStringLiteral("true"));
  EXPECT_EQ(marker("lumo_catalog_20260509_v1"), QStringLiteral("true"));
  // The inner ORDER BY id fixes the concatenation order, so the seed audit row must come first,
  // the auto-seed-disabled row second, and no others exist.
  EXPECT_EQ(value("SELECT group_concat(action, ',') FROM (SELECT action FROM audit_logs "
                  "ORDER BY id)")
                .toString(),
            QStringLiteral("system_seeded,lumo_catalog_auto_seed_disabled"));
  EXPECT_EQ(value("SELECT new_value FROM audit_logs WHERE action = 'system_seeded'").toString(),
            QString::fromUtf8(builtin_catalog::kSeedAuditText));
}

// Ids are one-based positions in builtin_catalog::kProducts, which is why the name check indexes
// with id - 1.
TEST_F(SeedTest, CatalogRowsFollowTheirGroups) {
  open();
  // Tomato and cucumber are the two vegetables with their own prices; fruits 1500; greens are
  // sold by the bunch at 500; batches expire three days after the seed.
  struct Case {
    qint64 id;
    const char* saleType;
    double purchase;
    double price;
    qint64 category;
  } cases[] = {{1, "weight", 900, 1000, 2}, {2, "weight", 800, 900, 2}, {3, "weight", 1000, 1000, 2},
               {26, "weight", 1500, 1500, 3}, {51, "unit", 500, 500, 4}, {64, "unit", 500, 500, 4}};
  for (const auto& c : cases) {
    const auto row = db()._queryOne("SELECT * FROM products WHERE id = ?", {c.id});
    ASSERT_TRUE(row) << c.id;
    EXPECT_EQ(row->value("sale_type").toString(), QString::fromUtf8(c.saleType)) << c.id;
    EXPECT_EQ(row->value("purchase_price").toDouble(), c.purchase) << c.id;
    // price_per_kg and unit_price both carry the sale price, whatever the product's sale type.
    EXPECT_EQ(row->value("price_per_kg").toDouble(), c.price) << c.id;
    EXPECT_EQ(row->value("unit_price").toDouble(), c.price) << c.id;
    EXPECT_EQ(row->value("category_id").toLongLong(), c.category) << c.id;
    EXPECT_EQ(row->value("name").toString(),
              QString::fromUtf8(builtin_catalog::kProducts[static_cast<size_t>(c.id - 1)].name));
  }
  EXPECT_EQ(value("SELECT reason FROM product_prices WHERE product_id = 1").toString(),
            QString::fromUtf8(builtin_catalog::kSeedPriceReason));
  // Expiry is stored as local time text with milliseconds and no zone, three days after the fixed
  // clock's seed time.
  EXPECT_EQ(value("SELECT expires_at FROM stock_batches WHERE product_id = 1").toString(),
            QStringLiteral("2026-05-12T10:00:00.000"));
}

TEST_F(SeedTest, ReopeningChangesNothing) {
  open();
  const qint64 audits = rows("audit_logs");
  const qint64 grants = rows("role_permissions");
  // Moving the clock well past a day makes any repeated seeding show up as new rows; the equal
  // counts show the second open adds nothing.
  clock_->advance(std::chrono::hours(30));
  open();
  EXPECT_EQ(rows("audit_logs"), audits);
  EXPECT_EQ(rows("role_permissions"), grants);
  EXPECT_EQ(rows("products"), 64);
  EXPECT_EQ(rows("permissions"), 28);
}

TEST_F(SeedTest, CatalogIsInstalledOverADatabaseWithoutHistory) {
  open();
  makeOwnCatalogWithoutMarker();
  clock_->advance(std::chrono::hours(24));
  // This reopen finds products but neither the marker nor any history, so the shop's products and
  // their discount are replaced by the 64 catalog products, each with one price, barcode and
  // batch.
  open();

  EXPECT_EQ(rows("products"), 64);
  EXPECT_EQ(count("SELECT COUNT(*) FROM products WHERE name LIKE 'Own %'"), 0);
  EXPECT_EQ(rows("product_discounts"), 0);
  EXPECT_EQ(rows("product_prices"), 64);
  EXPECT_EQ(rows("product_barcodes"), 64);
  EXPECT_EQ(rows("stock_batches"), 64);
  // The renamed categories are kept; the groups go by position (vegetables second).
  EXPECT_EQ(rows("product_categories"), 6);
  // Categories in display order; the first catalog product lands in the second one, because
  // catalog groups map onto the shop's categories by position.
  const auto categoryIds = db()._query("SELECT id FROM product_categories ORDER BY sort_order, id");
  const QString firstName = QString::fromUtf8(builtin_catalog::kProducts[0].name);
  EXPECT_EQ(value("SELECT category_id FROM products WHERE name = ? ORDER BY id LIMIT 1",
                  {firstName}),
            categoryIds[1].value("id"));
  // An install over an existing database numbers sort orders from 1 to 64, unlike the 0 to 63 of a
  // fresh seed.
  EXPECT_EQ(count("SELECT MIN(sort_order) FROM products"), 1);
  EXPECT_EQ(count("SELECT MAX(sort_order) FROM products"), 64);
  // Installed prices carry the install reason, not the reason used by a fresh seed.
  EXPECT_EQ(value("SELECT DISTINCT reason FROM product_prices").toString(),
            QString::fromUtf8(builtin_catalog::kInstallPriceReason));
  // Barcodes follow the new ids.
  EXPECT_EQ(count("SELECT COUNT(*) FROM product_barcodes b JOIN products p ON p.id = b.product_id "
                  "WHERE b.code = '20' || printf('%05d', p.id) || '00000'"),
            64);
  EXPECT_EQ(marker("lumo_catalog_20260509_v1"), QStringLiteral("true"));
}

TEST_F(SeedTest, CatalogWithFewerThanFiveCategoriesGetsTheSeedCategories) {
  open();
  makeOwnCatalogWithoutMarker();
  // Leaves only categories 1 to 3 and no products, so the reopen finds fewer than five categories.
  for (const char* sql : {"DELETE FROM product_discounts", "DELETE FROM product_barcodes",
                          "DELETE FROM products", "DELETE FROM product_categories WHERE id > 3"}) {
    db()._execute(sql);
  }
  open();
  // With too few categories the renamed ones are not kept; the five seed categories take their
  // place.
  EXPECT_EQ(rows("product_categories"), 5);
  EXPECT_EQ(count("SELECT COUNT(*) FROM product_categories WHERE name LIKE 'Cat %'"), 0);
  EXPECT_EQ(rows("products"), 64);
}

TEST_F(SeedTest, ShopHistoryKeepsTheShopsOwnProducts) {
  // Each kind of row that names a product counts as history, the shortage items included:
  // deleting their products would be refused and the program would never open again.
  struct Case {
    const char* name;
    // Writes one history row that names the given product id.
    void (*make)(AppDatabase&, qint64 productId);
  } cases[] = {
      {"sale",
       [](AppDatabase& s, qint64 id) {
         // The product is looked up by passing its id as barcode text, and one unit at 700 is
         // sold.
         CartLine line = CartLine::create(*s.productByBarcode(QString::number(id)), 1, 700);
         s.createSale(1, std::nullopt, {line}, QStringLiteral("cash"), 0, 700);
       }},
      {"shortage item",
       [](AppDatabase& s, qint64 id) {
         // The item names shortage_id 1, the id this header is expected to get as the first
         // shortage row in the fresh file.
         s._execute(
             "INSERT INTO daily_shortages (uuid, record_number, shopper_name, record_date, "
             "required_date, status, created_at, updated_at) "
             "VALUES ('s1', 'N-1', 'Shopper', '2026-05-09', '2026-05-10', 'new', 'x', 'x')");
         s._execute(
             "INSERT INTO daily_shortage_items (uuid, shortage_id, product_id, product_name, "
             "unit, quantity, quality_grade, created_at, updated_at) "
             "VALUES ('i1', 1, ?, 'Own', 'kg', 2, 'A', 'x', 'x')",
             {id});
       }},
      {"waste",
       [](AppDatabase& s, qint64 id) {
         s._execute(
             "INSERT INTO stock_waste (uuid, product_id, quantity_kg, created_at) "
             "VALUES ('w1', ?, 1, 'x')",
             {id});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The store is closed before its folder is removed, so the open database file goes too and
    // each case starts from a first open.
    store_.reset();
    ASSERT_TRUE(QDir(baseFolder()).removeRecursively());
    open();
    makeOwnCatalogWithoutMarker();
    c.make(db(), db()._scalar("SELECT MIN(id) FROM products").toLongLong());
    // With a history row present the reopen must not fail, must keep the 30 shop products and must
    // not write the marker.
    ASSERT_NO_THROW(open());
    EXPECT_EQ(rows("products"), 30);
    EXPECT_EQ(marker("lumo_catalog_20260509_v1"), QString());
  }
}

TEST_F(SeedTest, RetiredAdministratorPasswordMovesToTheInitialOne) {
  open();
  // Storing the retired password's hash makes the next open reset the admin to the initial PIN's
  // hash; any other hash, as the second half shows, is left as it is.
  db()._execute("UPDATE users SET password_hash = ? WHERE username = 'admin'",
                {digest(kRetiredPassword)});
  open();
  EXPECT_EQ(value("SELECT password_hash FROM users WHERE username = 'admin'").toString(),
            digest(kInitialPin));

  db()._execute("UPDATE users SET password_hash = ? WHERE username = 'admin'", {digest("Mine77")});
  open();
  EXPECT_EQ(value("SELECT password_hash FROM users WHERE username = 'admin'").toString(),
            digest("Mine77"));
}

TEST_F(SeedTest, NewDatabaseWithoutAnInitialPinIsRefused) {
  for (const QString& settings :
       {QStringLiteral("retiredAdminPassword=x\n"), QStringLiteral("initialAdminPassword=\n")}) {
    writeInstallSettings(settings);
    // Built directly rather than through open() so the exception can be caught and its message
    // checked.
    store_ = std::make_unique<AppDatabase>(baseFolder());
    try {
      store_->open();
      ADD_FAILURE() << "a new database opened without its administrator PIN";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(),
                   "installation setting initialAdminPassword is missing; a new database cannot "
                   "get its administrator");
    }
    // Releasing the store before the file check means a file that still exists cannot be explained
    // by an open handle.
    store_.reset();
    // Nothing of the creation stays: the file this open created goes with its refusal, so the
    // next start with the setting in place makes the database afresh.
    const QString file = QDir(baseFolder()).filePath(QStringLiteral("Orvane Lumo/orvane_pos.sqlite"));
    EXPECT_FALSE(QFileInfo::exists(file));
  }
}

}  // namespace
