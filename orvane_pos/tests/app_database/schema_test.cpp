// The layout of a new file, the constraints the database itself enforces, and the in-place
// upgrades that every open runs.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <map>
#include <set>

#include "app_database/app_database.h"
#include "app_database_test_access.h"
#include "qt_gtest_printers.h"

namespace {

std::string columnsOf(SQLite::Database& d, const std::string& table) {
  SQLite::Statement info(d, "PRAGMA table_info(" + table + ")");
  std::string out;
  while (info.executeStep()) {
    // The space goes only between names, so there is no leading or trailing space, which matches
    // the format of kExpectedColumns.
    if (!out.empty()) out += ' ';
    out += info.getColumn("name").getString();
  }
  return out;
}

// Collects the names of every object of one type ("table", "index" or "trigger") from
// sqlite_master. Names starting with sqlite_ are skipped, so SQLite's own objects, such as the
// AUTOINCREMENT counter table and automatic indexes, never count. A set makes the comparison
// ignore order.
std::set<std::string> namesOf(SQLite::Database& d, const char* type) {
  SQLite::Statement st(d,
                       "SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%'");
  st.bind(1, type);
  std::set<std::string> out;
  while (st.executeStep()) out.insert(st.getColumn(0).getString());
  return out;
}

// Maps each table to its column names in declaration order, space-joined as columnsOf builds them.
// The keys also serve as the complete table list in the first test, so a table added to the schema
// without an entry here fails that test.
const std::map<std::string, std::string> kExpectedColumns = {
    {"roles", "id uuid name display_name created_at updated_at"},
    {"permissions", "id uuid name display_name created_at updated_at"},
    {"role_permissions", "role_id permission_id"},
    {"users",
     "id uuid name username password_hash role_id photo_path is_active last_login_at created_at "
     "updated_at sync_status"},
    {"product_categories",
     "id uuid name icon color_hex sort_order is_active created_at updated_at sync_status"},
    {"products",
     "id uuid name category_id image_token sale_type purchase_price price_per_kg unit_price "
     "stock_kg stock_boxes box_weight_kg shelf_life_days is_active sort_order created_at "
     "updated_at sync_status"},
    {"product_prices",
     "id uuid product_id price_type old_price new_price reason user_id created_at sync_status"},
    {"product_discounts",
     "id uuid product_id name min_quantity discount_type value starts_at ends_at is_active "
     "created_at updated_at sync_status"},
    {"product_barcodes",
     "id uuid product_id code barcode_type is_primary created_at updated_at sync_status"},
    {"customers",
     "id uuid name phone address debt_limit current_balance last_purchase_at created_at "
     "updated_at sync_status"},
    {"customer_debts",
     "id uuid customer_id sale_id amount remaining_amount status notes created_at updated_at "
     "sync_status"},
    {"debt_payments",
     "id uuid customer_id amount payment_method notes user_id created_at sync_status"},
    {"suppliers", "id uuid name phone address created_at updated_at sync_status"},
    {"purchases",
     "id uuid supplier_id purchase_date total notes created_at updated_at sync_status"},
    {"purchase_items",
     "id uuid purchase_id product_id boxes_count box_weight_kg total_weight_kg unit_cost "
     "line_total created_at sync_status"},
    {"daily_incomings",
     "id uuid product_id supplier_id boxes_count box_weight_kg total_weight_kg purchase_price "
     "incoming_date notes created_at updated_at sync_status"},
    {"stock_batches",
     "id uuid product_id supplier_id boxes_count box_weight_kg total_weight_kg purchase_price "
     "expires_at remaining_kg created_at updated_at sync_status"},
    {"stock_movements",
     "id uuid product_id movement_type quantity_kg boxes_count reference_type reference_id notes "
     "user_id created_at sync_status"},
    {"stock_waste",
     "id uuid product_id quantity_kg estimated_cost reason user_id created_at sync_status"},
    {"invoices",
     "id uuid invoice_number sale_id customer_id cashier_id subtotal discount_total debt_total "
     "grand_total status print_count notes created_at updated_at sync_status"},
    {"sales",
     "id uuid invoice_id invoice_number customer_id cashier_id sale_type subtotal discount_total "
     "tax_total grand_total status created_at updated_at sync_status"},
    {"sale_items",
     "id uuid sale_id product_id product_name sale_type quantity weight_kg unit_price "
     "discount_total discount_reason manual_price_reason line_total created_at sync_status"},
    {"payments",
     "id uuid sale_id customer_id payment_type amount status created_at sync_status"},
    {"expense_categories", "id uuid name created_at updated_at sync_status"},
    {"expenses",
     "id uuid expense_category_id amount expense_date notes user_id created_at updated_at "
     "sync_status"},
    {"invoice_print_logs",
     "id uuid invoice_id printer_name print_type user_id created_at sync_status"},
    {"scale_settings",
     "id name port_name baud_rate data_bits stop_bits parity calibration_factor is_active "
     "updated_at protocol_type weight_regex unit last_success_at last_error raw_sample"},
    {"printer_settings", "id name printer_name paper_width_mm is_default updated_at"},
    {"app_settings", "key value value_type updated_at"},
    {"feature_flags", "key name is_enabled updated_at"},
    {"audit_logs",
     "id uuid user_id action entity_type entity_id old_value new_value device_id created_at "
     "sync_status"},
    {"backups",
     "id uuid backup_path backup_type size_bytes status message created_at sync_status"},
    {"sync_queue",
     "id uuid entity_type entity_id operation payload_json attempts status last_error created_at "
     "updated_at"},
    {"sync_queue_pending", "id pending"},  // the pending count, kept by triggers
    {"app_versions", "id version build_number release_notes migration_status installed_at"},
    {"demo_seed_status", "key is_seeded seeded_at"},
    // Added by the ensure steps.
    {"user_permissions", "user_id permission_id"},
    {"daily_manual_entries",
     "id uuid entry_type amount entry_date notes user_id created_at updated_at sync_status"},
    {"daily_shortages",
     "id uuid record_number shopper_name phone record_date required_date status notes "
     "created_by updated_by created_at updated_at sync_status"},
    {"daily_shortage_items",
     "id uuid shortage_id product_id product_name unit quantity quality_grade item_notes "
     "created_at updated_at sync_status"},
    {"scale_logs", "id level port_name message raw_sample created_at"},
};

// Lists only the named indexes: namesOf drops SQLite's automatic ones. The first test compares
// this set for exact equality, so an extra index fails it as surely as a missing one.
const std::set<std::string> kExpectedIndexes = {
    "idx_products_name",
    "idx_products_category",
    "idx_product_barcodes_code",
    "idx_product_barcodes_product",  // catalog look-ups on a year of data
    "idx_products_active_sort",
    "idx_sales_created_at",
    "idx_sale_items_product",
    "idx_customers_phone",
    "idx_stock_batches_expiry",
    "idx_sync_queue_status",
    "idx_audit_logs_created",
    "idx_daily_manual_entries_date_type",
    "idx_daily_shortages_dates",
    "idx_daily_shortages_search",
    "idx_daily_shortage_items_shortage",
    "idx_scale_settings_active",
    "idx_scale_logs_created",
    "idx_sale_items_created_at",  // added on open for today's report
};

// The default expected in scale_settings.weight_regex, both on a new file and after
// ensureScaleSchema adds the column to an older table. A raw string is used so its backslashes are
// compared exactly as stored.
const char* const kWeightPattern = R"(([+-]?\s*\d+(?:[\.,]\d+)?)\s*(KG|KGS|G|GM|LB)?)";

// Each test gets its own temporary folder and a store on it, so every test starts from a newly
// created file. tmp is declared before store because members are built in declaration order, and
// store needs tmp.path().
class SchemaTest : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  AppDatabase store{tmp.path()};
  // The tests rely on open() having built the tables and seeded app_settings before any of them
  // runs.
  void SetUp() override { store.open(); }
  // Gives direct access to the SQLite connection, for raw SQL and catalog queries that bypass the
  // store's helpers.
  SQLite::Database& db() { return store.db(); }
};

}  // namespace

TEST_F(SchemaTest, NewFileHasEveryTableWithItsColumnsInOrderAndEveryNamedIndex) {
  std::set<std::string> expectedTables;
  for (const auto& [table, columns] : kExpectedColumns) {
    expectedTables.insert(table);
    // Streaming the table name labels which table failed when several differ.
    EXPECT_EQ(columnsOf(db(), table), columns) << table;
  }
  // Set equality also catches tables that should not exist, not only missing ones.
  EXPECT_EQ(namesOf(db(), "table"), expectedTables);
  EXPECT_EQ(namesOf(db(), "index"), kExpectedIndexes);
  // These three triggers keep the count in sync_queue_pending in step with sync_queue; no other
  // trigger may exist.
  EXPECT_EQ(namesOf(db(), "trigger"),
            (std::set<std::string>{"trg_sync_queue_pending_delete", "trg_sync_queue_pending_insert",
                                   "trg_sync_queue_pending_update"}));
  // Checks the exact stored SQL, so the index must stay composite over (category_id, is_active) in
  // that order.
  EXPECT_EQ(db().execAndGet("SELECT sql FROM sqlite_master WHERE name = 'idx_products_category'")
                .getString(),
            "CREATE INDEX idx_products_category ON products(category_id, is_active)");
}

TEST_F(SchemaTest, DefaultsAndForeignKeysOfANewFile) {
  // Supplies only the NOT NULL columns that have no default; every other column takes its default.
  db().exec(
      "INSERT INTO scale_settings (name, port_name, updated_at) VALUES ('s', 'COM1', 'now')");
  auto row = store._queryOne("SELECT * FROM scale_settings");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->value("baud_rate").toLongLong(), 9600);
  EXPECT_EQ(row->value("parity").toString(), "none");
  EXPECT_EQ(row->value("protocol_type").toString(), "serial");
  EXPECT_EQ(row->value("unit").toString(), "kg");
  EXPECT_EQ(row->value("weight_regex").toString(), QString(kWeightPattern));
  // last_error has no default, so it is NULL, and NULL reads back as an invalid value.
  EXPECT_FALSE(row->value("last_error").isValid());
  // A product of a category that does not exist is refused: foreign keys are enforced.
  EXPECT_THROW(db().exec("INSERT INTO products (uuid, name, category_id, sale_type, created_at, "
                         "updated_at) VALUES ('u', 'p', 999, 'weight', 'a', 'a')"),
               SQLite::Exception);
}

TEST_F(SchemaTest, TheDatabaseRefusesRowsOutsideTheChecks) {
  db().exec(
      "INSERT INTO daily_shortages (uuid, record_number, shopper_name, record_date, "
      "required_date, status, created_at, updated_at) "
      "VALUES ('s1', 'DS-1', 'a', 'd', 'd', 'new', 't', 't')");
  // The id of this record becomes the parent of every item inserted below.
  const qint64 shortage = db().getLastInsertRowid();
  // Each helper returns the number of rows _execute changed, so 1 means accepted and a thrown
  // SQLite::Exception means a check refused the row.
  const auto item = [&](const char* unit, double quantity) {
    return store._execute(
        "INSERT INTO daily_shortage_items (uuid, shortage_id, product_name, unit, quantity, "
        "quality_grade, created_at, updated_at) VALUES (?, ?, 'x', ?, ?, 'A', 't', 't')",
        {AppDatabase::_uuid(), shortage, QString(unit), quantity});
  };
  const auto entry = [&](const char* type, double amount) {
    return store._execute(
        "INSERT INTO daily_manual_entries (uuid, entry_type, amount, entry_date, created_at, "
        "updated_at) VALUES (?, ?, ?, 'd', 't', 't')",
        {AppDatabase::_uuid(), QString(type), amount});
  };
  // A fresh uuid also serves as the record number, so no two of these rows share one.
  const auto shortageWithStatus = [&](const char* status) {
    return store._execute(
        "INSERT INTO daily_shortages (uuid, record_number, shopper_name, record_date, "
        "required_date, status, created_at, updated_at) VALUES (?, ?, 'a', 'd', 'd', ?, 't', 't')",
        {AppDatabase::_uuid(), AppDatabase::_uuid(), QString(status)});
  };
  // kg, box and carton are the accepted units.
  for (const char* unit : {"kg", "box", "carton"}) EXPECT_EQ(item(unit, 1.5), 1) << unit;
  for (const char* status : {"preparing", "ready", "completed", "cancelled"}) {
    EXPECT_EQ(shortageWithStatus(status), 1) << status;
  }
  EXPECT_EQ(entry("income", 0.01), 1);
  EXPECT_EQ(entry("expense", 5), 1);

  // "KG" is refused as well as "piece", so the unit check is case-sensitive.
  EXPECT_THROW(item("piece", 1), SQLite::Exception);
  EXPECT_THROW(item("KG", 1), SQLite::Exception);
  // Zero and negative quantities are refused: a quantity must be greater than zero.
  EXPECT_THROW(item("kg", 0), SQLite::Exception);
  EXPECT_THROW(item("kg", -1), SQLite::Exception);
  // An amount of 0 is refused while 0.01 was accepted above, so an amount must be strictly
  // positive.
  EXPECT_THROW(entry("income", 0), SQLite::Exception);
  EXPECT_THROW(entry("refund", 10), SQLite::Exception);
  EXPECT_THROW(shortageWithStatus("fresh"), SQLite::Exception);
  EXPECT_THROW(shortageWithStatus("done"), SQLite::Exception);
  // A record that still has items cannot be deleted.
  EXPECT_THROW(store._execute("DELETE FROM daily_shortages WHERE id = ?", {shortage}),
               SQLite::Exception);
}

TEST_F(SchemaTest, AnOldScaleTableGainsOnlyItsMissingColumnsInOrder) {
  // The new file's table is replaced by the layout of an older release, so the upgrade runs
  // against real old data.
  db().exec("DROP TABLE scale_settings");
  // An older release: the base columns, plus two of the later ones (out of their order).
  db().exec(R"(CREATE TABLE scale_settings (
    id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, port_name TEXT NOT NULL,
    baud_rate INTEGER NOT NULL DEFAULT 9600, data_bits INTEGER NOT NULL DEFAULT 8,
    stop_bits INTEGER NOT NULL DEFAULT 1, parity TEXT NOT NULL DEFAULT 'none',
    calibration_factor REAL NOT NULL DEFAULT 1, is_active INTEGER NOT NULL DEFAULT 1,
    updated_at TEXT NOT NULL, unit TEXT NOT NULL DEFAULT 'lb', last_error TEXT))");
  // Fills last_error, one of the later columns, to show that the upgrade keeps data in columns
  // that already exist.
  db().exec(
      "INSERT INTO scale_settings (name, port_name, updated_at, last_error) "
      "VALUES ('old', 'COM3', '2024-01-01T00:00:00.000', 'timeout')");
  // Appends the four missing columns after the existing ones, in the order protocol_type,
  // weight_regex, last_success_at, raw_sample. unit and last_error stay where the old table put
  // them.
  AppDatabaseTestAccess::ensureScaleSchema(store);
  EXPECT_EQ(columnsOf(db(), "scale_settings"),
            "id name port_name baud_rate data_bits stop_bits parity calibration_factor "
            "is_active updated_at unit last_error protocol_type weight_regex last_success_at "
            "raw_sample");
  auto row = store._queryOne("SELECT * FROM scale_settings");
  ASSERT_TRUE(row);
  // The existing row takes the default of each added column.
  EXPECT_EQ(row->value("protocol_type").toString(), "serial");
  EXPECT_EQ(row->value("weight_regex").toString(), QString(kWeightPattern));
  EXPECT_EQ(row->value("unit").toString(), "lb");  // an existing column keeps its data
  EXPECT_EQ(row->value("last_error").toString(), "timeout");
  // raw_sample has no default, so the old row holds NULL there.
  EXPECT_FALSE(row->value("raw_sample").isValid());

  // Running it again changes nothing.
  const std::string before = columnsOf(db(), "scale_settings");
  AppDatabaseTestAccess::ensureScaleSchema(store);
  EXPECT_EQ(columnsOf(db(), "scale_settings"), before);
}

TEST_F(SchemaTest, MissingEnsureTablesAreMadeAgainButBaseTablesAreNot) {
  // The items table refers to daily_shortages, so it is dropped first.
  db().exec("DROP TABLE daily_shortage_items");
  db().exec("DROP TABLE daily_shortages");
  db().exec("DROP TABLE scale_logs");
  db().exec("DROP TABLE printer_settings");
  // A second store on the same folder reopens the existing file instead of creating one, so only
  // the open steps run against it.
  AppDatabase again(tmp.path());
  again.open();
  EXPECT_TRUE(again.db().tableExists("daily_shortages"));
  EXPECT_TRUE(again.db().tableExists("daily_shortage_items"));
  EXPECT_TRUE(again.db().tableExists("scale_logs"));
  // The search index comes back with its table.
  EXPECT_EQ(namesOf(again.db(), "index").count("idx_daily_shortages_search"), 1u);
  // printer_settings is a base table, which is laid down only on a new file, so reopening does not
  // recreate it.
  EXPECT_FALSE(again.db().tableExists("printer_settings"));
}

TEST_F(SchemaTest, SetupCompletedRowIsAddedOnlyWhenMissing) {
  const auto setupRow = [&] { return store._queryOne("SELECT * FROM app_settings WHERE key = 'setup_completed'"); };
  auto row = setupRow();
  ASSERT_TRUE(row);
  EXPECT_EQ(row->value("value").toString(), "false");  // the seed's row

  // The open steps must leave an existing value alone.
  store._execute("UPDATE app_settings SET value = 'true' WHERE key = 'setup_completed'");
  AppDatabaseTestAccess::runOpenSteps(store);
  EXPECT_EQ(setupRow()->value("value").toString(), "true");

  // With the row gone, the open steps insert it again as "false" with value type "bool".
  store._execute("DELETE FROM app_settings WHERE key = 'setup_completed'");
  AppDatabaseTestAccess::runOpenSteps(store);
  EXPECT_EQ(setupRow()->value("value").toString(), "false");
  EXPECT_EQ(setupRow()->value("value_type").toString(), "bool");
}

TEST_F(SchemaTest, TheSchemaStepsOnAnUpToDateFileChangeNothing) {
  // Joins the type, name and SQL of every object, ordered by name, so any added, dropped or
  // rewritten object changes the text. ifnull covers automatic indexes, whose sql is NULL.
  const auto schemaText = [&] {
    std::string all;
    SQLite::Statement st(db(), "SELECT type || name || ifnull(sql, '') FROM sqlite_master ORDER BY name");
    while (st.executeStep()) all += st.getColumn(0).getString() + "\n";
    return all;
  };
  const std::string before = schemaText();
  // total_changes() counts every row inserted, updated or deleted on this connection; an equal
  // count afterwards shows the steps wrote no rows.
  const int changesBefore = db().execAndGet("SELECT total_changes()").getInt();
  AppDatabaseTestAccess::runSchemaSteps(store);
  EXPECT_EQ(schemaText(), before);
  EXPECT_EQ(db().execAndGet("SELECT total_changes()").getInt(), changesBefore);
}
