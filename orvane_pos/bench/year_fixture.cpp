/*
 * Builds a year of shop data for the benchmarks. The constructor opens a new AppDatabase in a
 * temporary folder under the shipped install settings, and generate() fills it inside one SQLite
 * transaction through prepared statements. generate() first copies the seed categories and
 * products, then adds generated products with their barcode, price and batch rows, then customers,
 * then sales laid out day by day across 365 days. Each sale gets its invoice, items, movements,
 * payment, optional debt, queue row and audit row. Both random sources take the options' seed, so
 * every run draws the same choices, although the dates follow today's date.
 */
#include "year_fixture.h"

#include <QDate>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_set>

#include "install_settings_scope.h"
#include "platform/clock.h"

namespace {

// Version-4 UUID texts from a seeded generator: millions are needed, and benchmarks want the
// same data on every run.
class FastUuid {
 public:
  // Seeded from the fixture's seed, the same seed as the std::mt19937 in generate(), but on a
  // separate 64-bit engine.
  explicit FastUuid(unsigned seed) : rng_(seed) {}
  // Two 64-bit draws fill the five groups. The literal 4 fixes the version digit, and 0x8000 | 14
  // bits of b puts the fourth group's first digit between 8 and b (0x8000 to 0xbfff). Bits 12 to
  // 15 of a go unused. The 36 characters and the terminator fit the 40-byte buffer.
  std::string next() {
    const uint64_t a = rng_();
    const uint64_t b = rng_();
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08x-%04x-4%03x-%04x-%012llx",
                  static_cast<unsigned>(a >> 32), static_cast<unsigned>((a >> 16) & 0xffff),
                  static_cast<unsigned>(a & 0xfff),
                  static_cast<unsigned>(0x8000 | ((b >> 48) & 0x3fff)),
                  static_cast<unsigned long long>(b & 0xffffffffffffULL));
    return buf;
  }

 private:
  // Each call yields 64 bits, so two calls give enough for one UUID.
  std::mt19937_64 rng_;
};

// Keeps only the product columns that sale lines need. price serves as both the unit price and the
// price per kilogram, and boxWeight turns box counts into kilograms in stock movements.
struct GeneratedProduct {
  qint64 id;
  std::string name;
  std::string saleType;
  double price;
  double boxWeight;
};

// Gives each sale's created_at text, shared by all rows of that sale.
std::string iso(platform::TimePoint t) { return platform::isoTimeText(t); }

}  // namespace

YearFixture::YearFixture(const YearFixtureOptions& options) {
  const auto started = std::chrono::steady_clock::now();
  // Without a folder there is nowhere to put the database, so construction fails before anything
  // opens.
  if (!dir_.isValid()) throw std::runtime_error("YearFixture: no temporary folder");
  folder_ = dir_.path();
  // A new database needs the administrator PIN of the installation: the shipped file's,
  // whatever an earlier benchmark pointed the settings at.
  {
    InstallSettingsScope settings(InstallSettingsScope::shipped());
    // The settings scope lives only inside this brace, so the earlier install settings return as
    // soon as the schema and seed are written.
    db_ = std::make_unique<AppDatabase>(folder_);
    db_->open();
  }
  generate(options);
  // The generation's one huge transaction grew the connection's page cache, and SQLite never
  // shrinks the cache's hash table: every later transaction would pay for walking it. The
  // program opens its file afresh at each start; so does the year, once it is written.
  {
    InstallSettingsScope settings(InstallSettingsScope::shipped());
    // Resets first, so the old connection and its grown cache are closed before the new one opens
    // the same folder.
    db_.reset();
    db_ = std::make_unique<AppDatabase>(folder_);
    db_->open();
  }
  // The time includes both opens and the generation. year() in the store benchmarks reports it as
  // fixture_build_s.
  secondsToBuild_ =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

YearFixture::~YearFixture() = default;

// A function-local static built with the default options on the first call. That first benchmark
// bears the whole build, and later calls share the same database and its changes.
YearFixture& YearFixture::shared() {
  static YearFixture fixture;
  return fixture;
}

void YearFixture::generate(const YearFixtureOptions& o) {
  SQLite::Database& db = db_->db();
  std::mt19937 rng(o.seed);
  FastUuid uuid(o.seed);
  // Read once, so every generated product and customer row carries the same created and updated
  // time.
  const std::string nowText = platform::nowText();

  // A large page cache while generating keeps the one big transaction from spilling pages;
  // the program's own setting comes back afterwards so that benchmarks see what it sees.
  const int cacheSize = db.execAndGet("PRAGMA cache_size").getInt();
  // A negative cache_size counts in KiB, so this allows about a gigabyte of page cache. The
  // previous value read just above is restored at the end.
  db.exec("PRAGMA cache_size = -1000000");
  // If any statement throws before commit, the transaction object rolls the whole generation back
  // when it leaves scope.
  SQLite::Transaction tx(db);

  // Categories of the seed, without the reserved first row.
  std::vector<qint64> categories;
  {
    SQLite::Statement q(db, "SELECT id FROM product_categories ORDER BY sort_order, id");
    while (q.executeStep()) categories.push_back(q.getColumn(0).getInt64());
    // A lone category is kept, so the modulo that assigns categories still has a row to pick.
    if (categories.size() > 1) categories.erase(categories.begin());
  }

  std::vector<GeneratedProduct> products;
  {
    SQLite::Statement q(db, "SELECT id, name, sale_type, price_per_kg, box_weight_kg FROM products");
    while (q.executeStep()) {
      products.push_back({q.getColumn(0).getInt64(), q.getColumn(1).getString(),
                          q.getColumn(2).getString(), q.getColumn(3).getDouble(),
                          q.getColumn(4).getDouble()});
    }
  }
  // A snapshot of the seed products taken before generated rows are appended. Generated names
  // cycle through it, so the seed products are the only templates.
  const std::vector<GeneratedProduct> builtin = products;
  SQLite::Statement insProduct(
      db,
      "INSERT INTO products (uuid, name, category_id, image_token, sale_type, purchase_price, "
      "price_per_kg, unit_price, stock_kg, stock_boxes, box_weight_kg, shelf_life_days, "
      "is_active, sort_order, created_at, updated_at, sync_status) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 100000, ?, ?, 3, 1, ?, ?, ?, 'pending')");
  SQLite::Statement insBarcode(
      db,
      "INSERT INTO product_barcodes (uuid, product_id, code, barcode_type, is_primary, "
      "created_at, updated_at, sync_status) VALUES (?, ?, ?, 'scale', 1, ?, ?, 'pending')");
  SQLite::Statement insPrice(
      db,
      "INSERT INTO product_prices (uuid, product_id, price_type, old_price, new_price, reason, "
      "user_id, created_at, sync_status) VALUES (?, ?, 'sale', ?, ?, 'bench', 1, ?, 'pending')");
  SQLite::Statement insBatch(
      db,
      "INSERT INTO stock_batches (uuid, product_id, supplier_id, boxes_count, box_weight_kg, "
      "total_weight_kg, purchase_price, expires_at, remaining_kg, created_at, updated_at, "
      "sync_status) VALUES (?, ?, NULL, 0, ?, 0, ?, ?, 100000, ?, ?, 'pending')");
  std::uniform_int_distribution<int> typePick(0, 99);
  std::uniform_int_distribution<int> pricePick(5, 60);
  // Starts at the seed count, so the catalog totals o.products. With k seed products, 5000 - k
  // rows are added, and product n is named after seed row n mod k with the suffix n + 1.
  for (int n = static_cast<int>(products.size()); n < o.products; ++n) {
    const GeneratedProduct& base = builtin[static_cast<size_t>(n) % builtin.size()];
    const int t = typePick(rng);
    // From a draw of 0 to 99: 0 to 69 gives weight (70 %), 70 to 84 gives unit (15 %), and 85 to
    // 99 gives box (15 %).
    const std::string saleType = t < 70 ? "weight" : t < 85 ? "unit" : "box";
    const double boxWeight = saleType == "box" ? 10.0 : 0.0;
    // Prices run 500 to 6000 in steps of 100, and the purchase price and batch price are 0.8 of
    // that.
    const double price = pricePick(rng) * 100.0;
    const std::string name = base.name + " " + std::to_string(n + 1);
    insProduct.reset();
    insProduct.bind(1, uuid.next());
    insProduct.bind(2, name);
    insProduct.bind(3, static_cast<int64_t>(categories[static_cast<size_t>(n) % categories.size()]));
    insProduct.bind(4, "asset:assets/product_images/bench.png");
    insProduct.bind(5, saleType);
    insProduct.bind(6, price * 0.8);
    insProduct.bind(7, price);
    insProduct.bind(8, price);
    // Matches the fixed stock of 100000 kg: a 10 kg box gives 10000 boxes, and non-box products
    // get zero boxes.
    insProduct.bind(9, boxWeight > 0 ? 100000 / boxWeight : 0.0);
    insProduct.bind(10, boxWeight);
    insProduct.bind(11, n + 1);
    insProduct.bind(12, nowText);
    insProduct.bind(13, nowText);
    insProduct.exec();
    // Read straight after exec, before any other insert, so the child rows below point at this
    // product.
    const qint64 id = db.getLastInsertRowid();
    insBarcode.reset();
    insBarcode.bind(1, uuid.next());
    insBarcode.bind(2, static_cast<int64_t>(id));
    // The code comes from AppDatabase::scaleBarcode, so generated barcodes are those the program
    // itself would derive for the id.
    insBarcode.bind(3, AppDatabase::scaleBarcode(id).toStdString());
    insBarcode.bind(4, nowText);
    insBarcode.bind(5, nowText);
    insBarcode.exec();
    insPrice.reset();
    insPrice.bind(1, uuid.next());
    insPrice.bind(2, static_cast<int64_t>(id));
    insPrice.bind(3, price);
    insPrice.bind(4, price);
    insPrice.bind(5, nowText);
    insPrice.exec();
    insBatch.reset();
    insBatch.bind(1, uuid.next());
    insBatch.bind(2, static_cast<int64_t>(id));
    insBatch.bind(3, boxWeight);
    insBatch.bind(4, price * 0.8);
    insBatch.bind(5, nowText);
    insBatch.bind(6, nowText);
    insBatch.bind(7, nowText);
    insBatch.exec();
    products.push_back({id, name, saleType, price, boxWeight});
  }
  // Seed products come first, in the order the query returned them, then the generated ones in
  // insertion order.
  for (const auto& p : products) productIds_.push_back(p.id);

  SQLite::Statement insCustomer(
      db,
      "INSERT INTO customers (uuid, name, phone, address, debt_limit, current_balance, "
      "created_at, updated_at, sync_status) VALUES (?, ?, ?, '', 0, 0, ?, ?, 'pending')");
  for (int c = 0; c < o.customers; ++c) {
    char phone[16];
    // Eleven digits for every c below ten million. For example, c = 42 gives 07700000042.
    std::snprintf(phone, sizeof phone, "0770%07d", c);
    insCustomer.reset();
    insCustomer.bind(1, uuid.next());
    insCustomer.bind(2, "Customer " + std::to_string(c + 1));
    insCustomer.bind(3, phone);
    insCustomer.bind(4, nowText);
    insCustomer.bind(5, nowText);
    insCustomer.exec();
    customerIds_.push_back(db.getLastInsertRowid());
  }

  SQLite::Statement insInvoice(
      db,
      "INSERT INTO invoices (uuid, invoice_number, sale_id, customer_id, cashier_id, subtotal, "
      "discount_total, debt_total, grand_total, status, print_count, notes, created_at, "
      "updated_at, sync_status) VALUES (?, ?, NULL, ?, 1, ?, 0, ?, ?, 'completed', 0, '', ?, ?, "
      "'pending')");
  SQLite::Statement insSale(
      db,
      "INSERT INTO sales (uuid, invoice_id, invoice_number, customer_id, cashier_id, sale_type, "
      "subtotal, discount_total, tax_total, grand_total, status, created_at, updated_at, "
      "sync_status) VALUES (?, ?, ?, ?, 1, ?, ?, 0, 0, ?, 'completed', ?, ?, 'pending')");
  // The invoice is inserted with a NULL sale_id because the sale needs the invoice id first. This
  // update then closes the link both ways.
  SQLite::Statement setInvoiceSale(db, "UPDATE invoices SET sale_id = ? WHERE id = ?");
  SQLite::Statement insItem(
      db,
      "INSERT INTO sale_items (uuid, sale_id, product_id, product_name, sale_type, quantity, "
      "weight_kg, unit_price, discount_total, discount_reason, manual_price_reason, line_total, "
      "created_at, sync_status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, '', '', ?, ?, 'pending')");
  SQLite::Statement insMovement(
      db,
      "INSERT INTO stock_movements (uuid, product_id, movement_type, quantity_kg, boxes_count, "
      "reference_type, reference_id, notes, user_id, created_at, sync_status) "
      "VALUES (?, ?, 'sale', ?, ?, 'sale', ?, 'bench', 1, ?, 'pending')");
  SQLite::Statement insPayment(
      db,
      "INSERT INTO payments (uuid, sale_id, customer_id, payment_type, amount, status, "
      "created_at, sync_status) VALUES (?, ?, ?, ?, ?, 'paid', ?, 'pending')");
  SQLite::Statement insDebt(
      db,
      "INSERT INTO customer_debts (uuid, customer_id, sale_id, amount, remaining_amount, status, "
      "notes, created_at, updated_at, sync_status) VALUES (?, ?, ?, ?, ?, 'open', '', ?, ?, "
      "'pending')");
  SQLite::Statement insQueue(
      db,
      "INSERT INTO sync_queue (uuid, entity_type, entity_id, operation, payload_json, attempts, "
      "status, created_at, updated_at) VALUES (?, 'sale', ?, 'create', ?, 0, 'pending', ?, ?)");
  SQLite::Statement insAudit(
      db,
      "INSERT INTO audit_logs (uuid, user_id, action, entity_type, entity_id, old_value, "
      "new_value, device_id, created_at, sync_status) VALUES (?, 1, 'sale_completed', 'sale', "
      "?, '', ?, 'bench', ?, 'pending')");

  // Sales run from 08:00 to 22:00 of each of the 365 days that end today, in time order.
  const QDate today = QDate::currentDate();
  const int days = 365;
  const long long openSeconds = 14 * 3600;
  // Sale lines may pick seed or generated products alike.
  std::uniform_int_distribution<size_t> productPick(0, products.size() - 1);
  std::uniform_int_distribution<int> kgPick(1, 60);  // tenths of a kilogram: 0.1 to 6 kg
  std::uniform_int_distribution<int> countPick(1, 5);
  std::uniform_int_distribution<int> debtPick(0, 9);
  // With no customers the range collapses to 0..0. onDebt is then always false, so this
  // distribution is never drawn from.
  std::uniform_int_distribution<size_t> customerPick(0, customerIds_.empty() ? 0
                                                                             : customerIds_.size() - 1);
  std::unordered_set<std::string> numbers;
  numbers.reserve(static_cast<size_t>(o.sales) * 2);
  int made = 0;
  for (int d = 0; d < days && made < o.sales; ++d) {
    // d = 0 is 364 days ago, and d = 364 is today.
    const QDate date = today.addDays(d - days + 1);
    // Divides the sales still owed by the days still left. For 290000 sales the first day gets 794
    // (290000 / 365 floored), later days get 794 or 795, and the last day takes whatever remains,
    // so made ends at exactly o.sales.
    const int perDay = (o.sales - made) / (days - d);
    const platform::TimePoint opening = platform::localTime(date.year(), date.month(), date.day(), 8);
    for (int s = 0; s < perDay; ++s, ++made) {
      // Sales are spaced evenly over the 14 open hours, with jitter of under a millisecond. With
      // 794 a day the spacing is about 63 s, far above the jitter, so sales stay in time order.
      const long long offsetUs =
          (openSeconds * 1000000LL) * s / std::max(perDay, 1) + static_cast<long long>(rng() % 1000);
      const platform::TimePoint at = opening + std::chrono::microseconds(offsetUs);
      const std::string created = iso(at);
      qint64 micros =
          std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
      std::string number = AppDatabase::invoiceNumberFor(micros).toStdString();
      // The set holds every number already issued. On a clash, the microsecond count is raised by
      // one until an unused number comes out.
      while (!numbers.insert(number).second) {
        number = AppDatabase::invoiceNumberFor(++micros).toStdString();
      }

      struct Line {
        const GeneratedProduct* p;
        double quantity;
        double total;
      };
      std::vector<Line> lines;
      double subtotal = 0;
      for (int l = 0; l < o.linesPerSale; ++l) {
        const GeneratedProduct& p = products[productPick(rng)];
        // Weight lines take 0.1 to 6.0 kg, while unit and box lines take a count of 1 to 5.
        const double quantity = p.saleType == "weight" ? kgPick(rng) / 10.0 : countPick(rng);
        lines.push_back({&p, quantity, quantity * p.price});
        subtotal += quantity * p.price;
      }
      // debtPick gives 0 with probability one in ten, which makes a credit sale.
      const bool onDebt = !customerIds_.empty() && debtPick(rng) == 0;
      const qint64 customer = onDebt ? customerIds_[static_cast<qsizetype>(customerPick(rng))] : 0;

      insInvoice.reset();
      insInvoice.bind(1, uuid.next());
      insInvoice.bind(2, number);
      // bind with only an index binds NULL, so cash sales store no customer. The same pattern
      // follows for sales and payments.
      if (onDebt) insInvoice.bind(3, static_cast<int64_t>(customer)); else insInvoice.bind(3);
      insInvoice.bind(4, subtotal);
      // A debt sale owes its whole subtotal; a cash sale owes nothing.
      insInvoice.bind(5, onDebt ? subtotal : 0.0);
      insInvoice.bind(6, subtotal);
      insInvoice.bind(7, created);
      insInvoice.bind(8, created);
      insInvoice.exec();
      const int64_t invoiceId = db.getLastInsertRowid();
      insSale.reset();
      insSale.bind(1, uuid.next());
      insSale.bind(2, invoiceId);
      insSale.bind(3, number);
      if (onDebt) insSale.bind(4, static_cast<int64_t>(customer)); else insSale.bind(4);
      insSale.bind(5, onDebt ? "credit" : "cash");
      insSale.bind(6, subtotal);
      insSale.bind(7, subtotal);
      insSale.bind(8, created);
      insSale.bind(9, created);
      insSale.exec();
      const int64_t saleId = db.getLastInsertRowid();
      setInvoiceSale.reset();
      setInvoiceSale.bind(1, saleId);
      setInvoiceSale.bind(2, invoiceId);
      setInvoiceSale.exec();
      for (const Line& line : lines) {
        const bool perKg = line.p->saleType == "weight";
        const bool byBox = line.p->saleType == "box";
        insItem.reset();
        insItem.bind(1, uuid.next());
        insItem.bind(2, saleId);
        insItem.bind(3, static_cast<int64_t>(line.p->id));
        insItem.bind(4, line.p->name);
        insItem.bind(5, line.p->saleType);
        insItem.bind(6, line.quantity);
        // Only weight lines record a weight. Unit and box lines store 0 kg.
        insItem.bind(7, perKg ? line.quantity : 0.0);
        insItem.bind(8, line.p->price);
        insItem.bind(9, line.total);
        insItem.bind(10, created);
        insItem.exec();
        insMovement.reset();
        insMovement.bind(1, uuid.next());
        insMovement.bind(2, static_cast<int64_t>(line.p->id));
        // Stock leaves as negative kilograms. For example, 3 boxes of 10 kg give -30 kg and -3
        // boxes, while weight and unit lines subtract the quantity itself.
        insMovement.bind(3, -(byBox ? line.quantity * line.p->boxWeight : line.quantity));
        insMovement.bind(4, byBox ? -line.quantity : 0.0);
        insMovement.bind(5, saleId);
        insMovement.bind(6, created);
        insMovement.exec();
      }
      insPayment.reset();
      insPayment.bind(1, uuid.next());
      insPayment.bind(2, saleId);
      if (onDebt) insPayment.bind(3, static_cast<int64_t>(customer)); else insPayment.bind(3);
      // Each sale has one payment of its full subtotal, marked debt or cash.
      insPayment.bind(4, onDebt ? "debt" : "cash");
      insPayment.bind(5, subtotal);
      insPayment.bind(6, created);
      insPayment.exec();
      if (onDebt) {
        insDebt.reset();
        insDebt.bind(1, uuid.next());
        insDebt.bind(2, static_cast<int64_t>(customer));
        insDebt.bind(3, saleId);
        insDebt.bind(4, subtotal);
        insDebt.bind(5, subtotal);
        insDebt.bind(6, created);
        insDebt.bind(7, created);
        insDebt.exec();
      }
      insQueue.reset();
      insQueue.bind(1, uuid.next());
      insQueue.bind(2, std::to_string(saleId));
      insQueue.bind(3, "{\"invoice_number\":\"" + number + "\"}");
      insQueue.bind(4, created);
      insQueue.bind(5, created);
      insQueue.exec();
      insAudit.reset();
      insAudit.bind(1, uuid.next());
      insAudit.bind(2, std::to_string(saleId));
      // std::to_string on a double writes six decimals, for example 12500.000000.
      insAudit.bind(3, "{\"invoice\":\"" + number + "\",\"total\":" + std::to_string(subtotal) + "}");
      insAudit.bind(4, created);
      insAudit.exec();
    }
  }
  // Debt sales raise their customers' balances, as the sale transaction does.
  db.exec(
      "UPDATE customers SET current_balance = COALESCE((SELECT SUM(amount) FROM customer_debts "
      "WHERE customer_id = customers.id), 0)");
  // The whole year, including the balance update just above, becomes visible in this single
  // commit.
  tx.commit();
  // Copies the write-ahead log into the main file and empties it, so the reopened connection
  // starts from a short log.
  db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  db.exec("PRAGMA cache_size = " + std::to_string(cacheSize));
}
