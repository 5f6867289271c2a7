#include <set>
#include <string>

#include "app_database/app_database.h"

// The layout of the database. The user version stays 1 for ever: the base tables below are
// made once, with a new file; everything added since arrives through the idempotent ensure
// steps, which every open runs again.
namespace {

// The scale_settings table as the first release made it (a base table that the scale
// ensure-step also creates when missing); later columns are added in place.
const char* const kScaleSettingsTable = R"(CREATE TABLE IF NOT EXISTS scale_settings (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  port_name TEXT NOT NULL,
  baud_rate INTEGER NOT NULL DEFAULT 9600,
  data_bits INTEGER NOT NULL DEFAULT 8,
  stop_bits INTEGER NOT NULL DEFAULT 1,
  parity TEXT NOT NULL DEFAULT 'none',
  calibration_factor REAL NOT NULL DEFAULT 1,
  is_active INTEGER NOT NULL DEFAULT 1,
  updated_at TEXT NOT NULL
))";

// Base tables, in creation order.
const char* const kBaseTables[] = {
    R"(CREATE TABLE roles (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uuid TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL UNIQUE,
  display_name TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
))",
    R"(CREATE TABLE permissions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uuid TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL UNIQUE,
  display_name TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
))",
    R"(CREATE TABLE role_permissions (
  role_id INTEGER NOT NULL,
  permission_id INTEGER NOT NULL,
  PRIMARY KEY (role_id, permission_id),
  FOREIGN KEY (role_id) REFERENCES roles(id),
  FOREIGN KEY (permission_id) REFERENCES permissions(id)
))",
    R"(CREATE TABLE users (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uuid TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  username TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  role_id INTEGER NOT NULL,
  photo_path TEXT,
  is_active INTEGER NOT NULL DEFAULT 1,
  last_login_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  sync_status TEXT NOT NULL DEFAULT 'pending',
  FOREIGN KEY (role_id) REFERENCES roles(id)
))",
    R"(CREATE TABLE product_categories (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uuid TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  icon TEXT,
  color_hex TEXT,
  sort_order INTEGER NOT NULL DEFAULT 0,
  is_active INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  sync_status TEXT NOT NULL DEFAULT 'pending'
))",
    R"(CREATE TABLE products (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uuid TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  category_id INTEGER NOT NULL,
  image_token TEXT,
  sale_type TEXT NOT NULL,
  purchase_price REAL NOT NULL DEFAULT 0,
  price_per_kg REAL NOT NULL DEFAULT 0,
  unit_price REAL NOT NULL DEFAULT 0,
  stock_kg REAL NOT NULL DEFAULT 0,
  stock_boxes REAL NOT NULL DEFAULT 0,
  box_weight_kg REAL NOT NULL DEFAULT 0,
  shelf_life_days INTEGER NOT NULL DEFAULT 3,
  is_active INTEGER NOT NULL DEFAULT 1,
  sort_order INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  sync_status TEXT NOT NULL DEFAULT 'pending',
  FOREIGN KEY (category_id) REFERENCES product_categories(id)
))",
    R"(CREATE TABLE product_prices (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uuid TEXT NOT NULL UNIQUE,
  product_id INTEGER NOT NULL,
  price_type TEXT NOT NULL,
  old_price REAL NOT NULL,
  new_price REAL NOT NULL,
  reason TEXT,
  user_id INTEGER,
  created_at TEXT NOT NULL,
  sync_status TEXT NOT NULL DEFAULT 'pending',
  FOREIGN KEY (product_id) REFERENCES products(id),
  FOREIGN KEY (user_id) REFERENCES users(id)
))",
    R"(CREATE TABLE product_discounts (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uuid TEXT NOT NULL UNIQUE,
  product_id INTEGER NOT NULL,
  name TEXT NOT NULL,
  min_quantity REAL NOT NULL,
  discount_type TEXT NOT NULL,
  value REAL NOT NULL,
  starts_at TEXT NOT NULL,
  ends_at TEXT NOT NULL,
  is_active INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  sync_status TEXT NOT NULL DEFAULT 'pending',
  FOREIGN KEY (product_id) REFERENCES products(id)
))",
    R"(CREATE TABLE product_barcodes (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uuid TEXT NOT NULL UNIQUE,
  product_id INTEGER NOT NULL,
  code TEXT NOT NULL,
  barcode_type TEXT NOT NULL,
  is_primary INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  sync_status TEXT NOT NULL DEFAULT 'pending',
  FOREIGN KEY (product_id) REFERENCES products(id)
))",
    R"(CREATE TABLE customers (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uuid TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  phone TEXT,
  address TEXT,
  debt_limit REAL NOT NULL DEFAULT 0,
  current_balance REAL NOT NULL DEFAULT 0,
  last_purchase_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  sync_status TEXT NOT NULL DEFAULT 'pending'
))",
    R"(CREATE TABLE customer_debts (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uuid TEXT NOT NULL UNIQUE,
  customer_id INTEGER NOT NULL,
  sale_id INTEGER,
  amount REAL NOT NULL,
  remaining_amount REAL NOT NULL,
  status TEXT NOT NULL,
  notes TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  sync_status TEXT NOT NULL DEFAULT 'pending',
  FOREIGN KEY (customer_id) REFERENCES customers(id)
))",
    R"(CREATE TABLE debt_payments (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uuid TEXT NOT NULL UNIQUE,
  customer_id INTEGER NOT NULL,
  amount REAL NOT NULL,
  payment_method TEXT NOT NULL,
  notes TEXT,
  user_id INTEGER,
  created_at TEXT NOT NULL,
  sync_status TEXT NOT NULL DEFAULT 'pending',
  FOREIGN KEY (customer_id) REFERENCES customers(id),
  FOREIGN KEY (user_id) REFERENCES users(id)
))",
    R"(CREATE TABLE suppliers (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uuid TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL UNIQUE,
  phone TEXT,
  address TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  sync_status TEXT NOT NULL DEFAULT 'pending'
))",
    R"(CREATE TABLE purchases (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uuid TEXT NOT NULL UNIQUE,
  supplier_id INTEGER,
  purchase_date TEXT NOT NULL,
  total REAL NOT NULL DEFAULT 0,
  notes TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  sync_status TEXT NOT NULL DEFAULT 'pending',
  FOREIGN KEY (supplier_id) REFERENCES suppliers(id)
))",
    R"(CREATE TABLE purchase_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uuid TEXT NOT NULL UNIQUE,
  purchase_id INTEGER NOT NULL,
  product_id INTEGER NOT NULL,
  boxes_count REAL NOT NULL DEFAULT 0,
  box_weight_kg REAL NOT NULL DEFAULT 0,
  total_weight_kg REAL NOT NULL DEFAULT 0,
  unit_cost REAL NOT NULL DEFAULT 0,
  line_total REAL NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  sync_status TEXT NOT NULL DEFAULT 'pending',
  FOREIGN KEY (purchase_id) REFERENCES purchases(id),
  FOREIGN KEY (product_id) REFERENCES products(id)
))",
    R"(CREATE TABLE daily_incomings (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uuid TEXT NOT NULL UNIQUE,
  product_id INTEGER NOT NULL,
  supplier_id INTEGER,
  boxes_count REAL NOT NULL,
  box_weight_kg REAL NOT NULL,
  total_weight_kg REAL NOT NULL,
  purchase_price REAL NOT NULL,
  incoming_date TEXT NOT NULL,
  notes TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  sync_status TEXT NOT NULL DEFAULT 'pending',
  FOREIGN KEY (product_id) REFERENCES products(id),
  FOREIGN KEY (supplier_id) REFERENCES suppliers(id)
))",
    R"(CREATE TABLE stock_batches (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uuid TEXT NOT NULL UNIQUE,
  product_id INTEGER NOT NULL,
  supplier_id INTEGER,
  boxes_count REAL NOT NULL,
  box_weight_kg REAL NOT NULL,
  total_weight_kg REAL NOT NULL,
  purchase_price REAL NOT NULL,
  expires_at TEXT,
  remaining_kg REAL NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  sync_status TEXT NOT NULL DEFAULT 'pending',
  FOREIGN KEY (product_id) REFERENCES products(id),
  FOREIGN KEY (supplier_id) REFERENCES suppliers(id)
))",
    R"(CREATE TABLE stock_movements (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uuid TEXT NOT NULL UNIQUE,
  product_id INTEGER NOT NULL,
  movement_type TEXT NOT NULL,
  quantity_kg REAL NOT NULL,
  boxes_count REAL NOT NULL DEFAULT 0,
  reference_type TEXT,
  reference_id INTEGER,
  notes TEXT,
  user_id INTEGER,
  created_at TEXT NOT NULL,
  sync_status TEXT NOT NULL DEFAULT 'pending',
  FOREIGN KEY (product_id) REFERENCES products(id),
  FOREIGN KEY (user_id) REFERENCES users(id)
))",
    R"(CREATE TABLE stock_waste (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uuid TEXT NOT NULL UNIQUE,
  product_id INTEGER NOT NULL,
  quantity_kg REAL NOT NULL,
  estimated_cost REAL NOT NULL DEFAULT 0,
  reason TEXT,
  user_id INTEGER,
  created_at TEXT NOT NULL,
  sync_status TEXT NOT NULL DEFAULT 'pending',
  FOREIGN KEY (product_id) REFERENCES products(id),
  FOREIGN KEY (user_id) REFERENCES users(id)
))",
    R"(CREATE TABLE invoices (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uuid TEXT NOT NULL UNIQUE,
  invoice_number TEXT NOT NULL UNIQUE,
  sale_id INTEGER,
  customer_id INTEGER,
  cashier_id INTEGER NOT NULL,
  subtotal REAL NOT NULL,
  discount_total REAL NOT NULL DEFAULT 0,
  debt_total REAL NOT NULL DEFAULT 0,
  grand_total REAL NOT NULL,
  status TEXT NOT NULL,
  print_count INTEGER NOT NULL DEFAULT 0,
  notes TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  sync_status TEXT NOT NULL DEFAULT 'pending',
  FOREIGN KEY (customer_id) REFERENCES customers(id),
  FOREIGN KEY (cashier_id) REFERENCES users(id)
))",
    R"(CREATE TABLE sales (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uuid TEXT NOT NULL UNIQUE,
  invoice_id INTEGER,
  invoice_number TEXT NOT NULL UNIQUE,
  customer_id INTEGER,
  cashier_id INTEGER NOT NULL,
  sale_type TEXT NOT NULL,
  subtotal REAL NOT NULL,
  discount_total REAL NOT NULL DEFAULT 0,
  tax_total REAL NOT NULL DEFAULT 0,
  grand_total REAL NOT NULL,
  status TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  sync_status TEXT NOT NULL DEFAULT 'pending',
  FOREIGN KEY (customer_id) REFERENCES customers(id),
  FOREIGN KEY (cashier_id) REFERENCES users(id)
))",
    R"(CREATE TABLE sale_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uuid TEXT NOT NULL UNIQUE,
  sale_id INTEGER NOT NULL,
  product_id INTEGER NOT NULL,
  product_name TEXT NOT NULL,
  sale_type TEXT NOT NULL,
  quantity REAL NOT NULL,
  weight_kg REAL NOT NULL DEFAULT 0,
  unit_price REAL NOT NULL,
  discount_total REAL NOT NULL DEFAULT 0,
  discount_reason TEXT,
  manual_price_reason TEXT,
  line_total REAL NOT NULL,
  created_at TEXT NOT NULL,
  sync_status TEXT NOT NULL DEFAULT 'pending',
  FOREIGN KEY (sale_id) REFERENCES sales(id),
  FOREIGN KEY (product_id) REFERENCES products(id)
))",
    R"(CREATE TABLE payments (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uuid TEXT NOT NULL UNIQUE,
  sale_id INTEGER,
  customer_id INTEGER,
  payment_type TEXT NOT NULL,
  amount REAL NOT NULL,
  status TEXT NOT NULL,
  created_at TEXT NOT NULL,
  sync_status TEXT NOT NULL DEFAULT 'pending',
  FOREIGN KEY (sale_id) REFERENCES sales(id),
  FOREIGN KEY (customer_id) REFERENCES customers(id)
))",
    R"(CREATE TABLE expense_categories (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uuid TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL UNIQUE,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  sync_status TEXT NOT NULL DEFAULT 'pending'
))",
    R"(CREATE TABLE expenses (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uuid TEXT NOT NULL UNIQUE,
  expense_category_id INTEGER NOT NULL,
  amount REAL NOT NULL,
  expense_date TEXT NOT NULL,
  notes TEXT,
  user_id INTEGER,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  sync_status TEXT NOT NULL DEFAULT 'pending',
  FOREIGN KEY (expense_category_id) REFERENCES expense_categories(id),
  FOREIGN KEY (user_id) REFERENCES users(id)
))",
    R"(CREATE TABLE invoice_print_logs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uuid TEXT NOT NULL UNIQUE,
  invoice_id INTEGER NOT NULL,
  printer_name TEXT,
  print_type TEXT NOT NULL,
  user_id INTEGER,
  created_at TEXT NOT NULL,
  sync_status TEXT NOT NULL DEFAULT 'pending',
  FOREIGN KEY (invoice_id) REFERENCES invoices(id),
  FOREIGN KEY (user_id) REFERENCES users(id)
))",
    kScaleSettingsTable,
    R"(CREATE TABLE printer_settings (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  printer_name TEXT,
  paper_width_mm INTEGER NOT NULL DEFAULT 80,
  is_default INTEGER NOT NULL DEFAULT 0,
  updated_at TEXT NOT NULL
))",
    R"(CREATE TABLE app_settings (
  key TEXT PRIMARY KEY,
  value TEXT,
  value_type TEXT NOT NULL DEFAULT 'string',
  updated_at TEXT NOT NULL
))",
    R"(CREATE TABLE feature_flags (
  key TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  is_enabled INTEGER NOT NULL DEFAULT 1,
  updated_at TEXT NOT NULL
))",
    R"(CREATE TABLE audit_logs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uuid TEXT NOT NULL UNIQUE,
  user_id INTEGER,
  action TEXT NOT NULL,
  entity_type TEXT NOT NULL,
  entity_id TEXT,
  old_value TEXT,
  new_value TEXT,
  device_id TEXT,
  created_at TEXT NOT NULL,
  sync_status TEXT NOT NULL DEFAULT 'pending',
  FOREIGN KEY (user_id) REFERENCES users(id)
))",
    R"(CREATE TABLE backups (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uuid TEXT NOT NULL UNIQUE,
  backup_path TEXT NOT NULL,
  backup_type TEXT NOT NULL,
  size_bytes INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL,
  message TEXT,
  created_at TEXT NOT NULL,
  sync_status TEXT NOT NULL DEFAULT 'pending'
))",
    R"(CREATE TABLE sync_queue (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uuid TEXT NOT NULL UNIQUE,
  entity_type TEXT NOT NULL,
  entity_id TEXT NOT NULL,
  operation TEXT NOT NULL,
  payload_json TEXT NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'pending',
  last_error TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
))",
    R"(CREATE TABLE app_versions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  version TEXT NOT NULL,
  build_number TEXT NOT NULL,
  release_notes TEXT,
  migration_status TEXT NOT NULL,
  installed_at TEXT NOT NULL
))",
    R"(CREATE TABLE demo_seed_status (
  key TEXT PRIMARY KEY,
  is_seeded INTEGER NOT NULL,
  seeded_at TEXT NOT NULL
))",
};

// Like the base tables, these indexes have no IF NOT EXISTS, so they can be created only once, on
// a new file. Each serves lookups or ordering on the columns it names, in that column order; for
// example, idx_products_category covers a category filter that is then narrowed by the active
// flag.
const char* const kBaseIndexes[] = {
    "CREATE INDEX idx_products_name ON products(name)",
    "CREATE INDEX idx_products_category ON products(category_id, is_active)",
    "CREATE INDEX idx_product_barcodes_code ON product_barcodes(code)",
    "CREATE INDEX idx_sales_created_at ON sales(created_at)",
    "CREATE INDEX idx_sale_items_product ON sale_items(product_id)",
    "CREATE INDEX idx_customers_phone ON customers(phone)",
    "CREATE INDEX idx_stock_batches_expiry ON stock_batches(expires_at, remaining_kg)",
    "CREATE INDEX idx_sync_queue_status ON sync_queue(status, entity_type)",
    "CREATE INDEX idx_audit_logs_created ON audit_logs(created_at)",
};


// Describes one column that a later release added to an existing table. SQLite adds a NOT NULL
// column through ALTER TABLE only when the column has a non-null default, which is why every NOT
// NULL entry in kScaleColumns declares one.
struct AddedColumn {
  const char* name;
  // The full column definition that is appended to ALTER TABLE scale_settings ADD COLUMN.
  const char* declaration;
};

// Columns that scale_settings gained after its first release, in the order they are added.
const AddedColumn kScaleColumns[] = {
    {"protocol_type", "protocol_type TEXT NOT NULL DEFAULT 'serial'"},
    {"weight_regex",
     R"(weight_regex TEXT NOT NULL DEFAULT '([+-]?\s*\d+(?:[\.,]\d+)?)\s*(KG|KGS|G|GM|LB)?')"},
    {"unit", "unit TEXT NOT NULL DEFAULT 'kg'"},
    {"last_success_at", "last_success_at TEXT"},
    {"last_error", "last_error TEXT"},
    {"raw_sample", "raw_sample TEXT"},
};

}  // namespace

// Only for a new, empty file: the plain CREATE TABLE and CREATE INDEX statements fail on a table
// or index that already exists. Tables come before indexes because each index needs its table.
void AppDatabase::_createSchema() {
  // Runs in listed order. Tables that others refer to, such as roles, users, products and sales,
  // come before the tables that refer to them.
  for (const char* sql : kBaseTables) db().exec(sql);
  for (const char* sql : kBaseIndexes) db().exec(sql);
  // On a new file the ensure steps add everything the base list lacks. _ensureScaleSchema finds
  // only the ten first-release scale_settings columns and adds all six later ones.
  _ensureShortageSchema();
  _ensureManualCashSchema();
  _ensureUserPermissionSchema();
  _ensureScaleSchema();
}

// Pairs a user directly with a permission, next to role_permissions. The composite primary key
// stores each user and permission pair at most once.
void AppDatabase::_ensureUserPermissionSchema() {
  db().exec(R"(CREATE TABLE IF NOT EXISTS user_permissions (
  user_id INTEGER NOT NULL,
  permission_id INTEGER NOT NULL,
  PRIMARY KEY (user_id, permission_id),
  FOREIGN KEY (user_id) REFERENCES users(id),
  FOREIGN KEY (permission_id) REFERENCES permissions(id)
))");
}

// Manual cash entries. The CHECK constraints reject any entry_type other than income or expense
// and any amount of zero or less, so an expense is stored as a positive amount with type expense.
void AppDatabase::_ensureManualCashSchema() {
  db().exec(R"(CREATE TABLE IF NOT EXISTS daily_manual_entries (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uuid TEXT NOT NULL UNIQUE,
  entry_type TEXT NOT NULL CHECK (entry_type IN ('income', 'expense')),
  amount REAL NOT NULL CHECK (amount > 0),
  entry_date TEXT NOT NULL,
  notes TEXT,
  user_id INTEGER,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  sync_status TEXT NOT NULL DEFAULT 'pending',
  FOREIGN KEY (user_id) REFERENCES users(id)
))");
  // Serves reads by entry date and then by type.
  db().exec(
      "CREATE INDEX IF NOT EXISTS idx_daily_manual_entries_date_type "
      "ON daily_manual_entries(entry_date, entry_type)");
}

// A shortage record is a header with a unique record_number and a status limited to five values.
// Each of its items names a product by text, and product_id is optional.
void AppDatabase::_ensureShortageSchema() {
  db().exec(R"(CREATE TABLE IF NOT EXISTS daily_shortages (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uuid TEXT NOT NULL UNIQUE,
  record_number TEXT NOT NULL UNIQUE,
  shopper_name TEXT NOT NULL,
  phone TEXT,
  record_date TEXT NOT NULL,
  required_date TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('new', 'preparing', 'ready', 'completed', 'cancelled')),
  notes TEXT,
  created_by INTEGER,
  updated_by INTEGER,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  sync_status TEXT NOT NULL DEFAULT 'pending',
  FOREIGN KEY (created_by) REFERENCES users(id),
  FOREIGN KEY (updated_by) REFERENCES users(id)
))");
  // Items accept only the units kg, box or carton, and only a quantity above zero. ON DELETE
  // RESTRICT refuses to delete a shortage that still has items wherever SQLite enforces foreign
  // keys.
  db().exec(R"(CREATE TABLE IF NOT EXISTS daily_shortage_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uuid TEXT NOT NULL UNIQUE,
  shortage_id INTEGER NOT NULL,
  product_id INTEGER,
  product_name TEXT NOT NULL,
  unit TEXT NOT NULL CHECK (unit IN ('kg', 'box', 'carton')),
  quantity REAL NOT NULL CHECK (quantity > 0),
  quality_grade TEXT NOT NULL,
  item_notes TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  sync_status TEXT NOT NULL DEFAULT 'pending',
  FOREIGN KEY (shortage_id) REFERENCES daily_shortages(id) ON DELETE RESTRICT,
  FOREIGN KEY (product_id) REFERENCES products(id)
))");
  // Serves filters on record date, then required date, then status.
  db().exec(
      "CREATE INDEX IF NOT EXISTS idx_daily_shortages_dates "
      "ON daily_shortages(record_date, required_date, status)");
  // Serves search by shopper name, then by phone.
  db().exec(
      "CREATE INDEX IF NOT EXISTS idx_daily_shortages_search "
      "ON daily_shortages(shopper_name, phone)");
  // Lets the items of one shortage be read without scanning the whole items table.
  db().exec(
      "CREATE INDEX IF NOT EXISTS idx_daily_shortage_items_shortage "
      "ON daily_shortage_items(shortage_id)");
  // Runs after both shortage tables exist, each time this step runs.
  _ensurePermissions();
}

// Brings scale_settings up to the current columns on any file, new or old, and adds the scale log
// table with its index.
void AppDatabase::_ensureScaleSchema() {
  // Creates the first-release table only if it is missing, so the column check below always has a
  // table to read.
  db().exec(kScaleSettingsTable);
  std::set<std::string> present;
  {
    // The enclosing braces end this statement before any ALTER TABLE changes the table it reads.
    SQLite::Statement info(db(), "PRAGMA table_info(scale_settings)");
    while (info.executeStep()) present.insert(info.getColumn("name").getString());
  }
  for (const AddedColumn& column : kScaleColumns) {
    // Existing columns are skipped, so a second run adds nothing. Missing ones are added in
    // kScaleColumns order: a file with protocol_type and unit but nothing later gains
    // weight_regex, last_success_at, last_error and raw_sample, in that order.
    if (present.count(column.name)) continue;
    db().exec(std::string("ALTER TABLE scale_settings ADD COLUMN ") + column.declaration);
  }
  // Uses only the first-release columns is_active and updated_at, so it does not depend on the
  // loop above.
  db().exec(
      "CREATE INDEX IF NOT EXISTS idx_scale_settings_active "
      "ON scale_settings(is_active, updated_at)");
  // Scale log rows have no key to scale_settings and keep the port only as text.
  db().exec(R"(CREATE TABLE IF NOT EXISTS scale_logs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  level TEXT NOT NULL,
  port_name TEXT,
  message TEXT NOT NULL,
  raw_sample TEXT,
  created_at TEXT NOT NULL
))");
  // Serves reads of the scale log ordered or filtered by time.
  db().exec("CREATE INDEX IF NOT EXISTS idx_scale_logs_created ON scale_logs(created_at)");
}

// Seeds setup_completed as the text false with value_type bool, and only when no row with that key
// exists. A value written later is therefore never reset when this runs again.
void AppDatabase::_ensureRuntimeRows() {
  if (_queryOne("SELECT key FROM app_settings WHERE key = 'setup_completed' LIMIT 1")) return;
  _execute(
      "INSERT INTO app_settings (key, value, value_type, updated_at) "
      "VALUES ('setup_completed', 'false', 'bool', ?)",
      {_now()});
}
