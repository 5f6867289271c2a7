/*
 * Tests ExportService's sales workbook. The static writeSalesWorkbook and totalText are checked
 * directly. exportDailyExcel is then run against a real AppDatabase in a temporary folder under a
 * fixed clock. Results are read back with the unzip-based helpers, so assertions see the workbook
 * as a spreadsheet tool would. sale builds the row maps the writer takes, and expectHeader checks
 * the five header cells every workbook carries. The fixture inserts users and sales straight
 * through the database's underscore helpers. The full-disk test depends on FullDisk providing a
 * volume it can fill.
 */
#include "services/export_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "app_database/app_database.h"
#include "document_reading.h"
#include "full_disk.h"
#include "platform/clock.h"

namespace {

// The expected sheet name and the headers of columns A to E.
const QString kSheetName = QString::fromUtf8("تقرير اليوم");
const QString kHInvoice = QString::fromUtf8("رقم الفاتورة");
const QString kHTotal = QString::fromUtf8("الإجمالي");
const QString kHType = QString::fromUtf8("النوع");
const QString kHCashier = QString::fromUtf8("الكاشير");
const QString kHDate = QString::fromUtf8("التاريخ");

// Builds one row as the writer receives it. An invalid QVariant leaves its key out entirely, so
// tests can tell rows with missing keys apart from keys that hold a null value.
QVariantMap sale(const QVariant& invoice, const QVariant& total, const QVariant& type,
                 const QVariant& cashier, const QVariant& createdAt) {
  QVariantMap m;
  const std::pair<const char*, QVariant> values[] = {{"invoice_number", invoice},
                                                     {"grand_total", total},
                                                     {"sale_type", type},
                                                     {"cashier", cashier},
                                                     {"created_at", createdAt}};
  for (const auto& [key, value] : values) {
    if (value.isValid()) m.insert(QString::fromLatin1(key), value);
  }
  return m;
}

void expectHeader(const QMap<QString, QString>& cells) {
  EXPECT_EQ(cells.value(QStringLiteral("A1")), kHInvoice);
  EXPECT_EQ(cells.value(QStringLiteral("B1")), kHTotal);
  EXPECT_EQ(cells.value(QStringLiteral("C1")), kHType);
  EXPECT_EQ(cells.value(QStringLiteral("D1")), kHCashier);
  EXPECT_EQ(cells.value(QStringLiteral("E1")), kHDate);
}

TEST(SalesWorkbook, OneTextCellPerValueInTheStoreOrder) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("w.xlsx"));
  // Rows are passed newest first and must keep that order. The last two rows cover a row with no
  // keys and a row whose total is a null double.
  const QList<QVariantMap> sales = {
      sale(QStringLiteral("INV-3"), 1234.5, QStringLiteral("cash"), QStringLiteral("سارة"),
           QStringLiteral("2026-05-09T10:15:00.000")),
      sale(QStringLiteral("INV-2"), 1234.4, QStringLiteral("credit"), QStringLiteral("أحمد"),
           QStringLiteral("2026-05-01T09:00:00.250")),
      sale(QStringLiteral("INV-1"), qint64(6500), QStringLiteral("cash"), QStringLiteral("x"),
           QStringLiteral("2026-04-30T23:59:59.400")),
      sale({}, {}, {}, {}, {}),  // every key missing
      sale(QStringLiteral("INV-0"), QVariant(QMetaType(QMetaType::Double)), {}, {}, {}),  // NULL
  };
  ExportService::writeSalesWorkbook(sales, path);

  EXPECT_EQ(xlsxSheetNames(path), QStringList{kSheetName});
  const QMap<QString, QString> cells = xlsxCells(path);
  expectHeader(cells);
  // Totals become whole numbers: 1234.5 gives 1235 and 1234.4 gives 1234. Row 5 has only B5
  // because a missing total is written as 0 and empty texts are skipped. Row 6 likewise has only
  // A6 and B6.
  const QMap<QString, QString> expected = {
      {"A2", "INV-3"}, {"B2", "1235"}, {"C2", "cash"}, {"D2", QStringLiteral("سارة")},
      {"E2", "2026-05-09T10:15:00.000"},
      {"A3", "INV-2"}, {"B3", "1234"}, {"C3", "credit"}, {"D3", QStringLiteral("أحمد")},
      {"E3", "2026-05-01T09:00:00.250"},
      {"A4", "INV-1"}, {"B4", "6500"}, {"C4", "cash"}, {"D4", "x"},
      {"E4", "2026-04-30T23:59:59.400"},
      {"B5", "0"},
      {"A6", "INV-0"}, {"B6", "0"},
  };
  for (auto it = expected.begin(); it != expected.end(); ++it) {
    EXPECT_EQ(cells.value(it.key()), it.value()) << it.key().toStdString();
  }
  // Empty texts leave their cells empty; nothing else is written.
  EXPECT_EQ(cells.size(), 5 + expected.size());
  // Every value is a text cell, numbers included.
  const QString sheet = zipEntry(path, QStringLiteral("xl/worksheets/sheet1.xml"));
  // Every c element must carry t="s", so each value, totals included, is stored as a shared string
  // rather than as a number.
  EXPECT_EQ(sheet.count(QStringLiteral("<c ")), sheet.count(QStringLiteral("t=\"s\"")));
}

TEST(SalesWorkbook, TotalsRoundHalvesAwayFromZero) {
  struct Case {
    QVariant total;
    const char* text;
  } cases[] = {
      {1234.5, "1235"}, {1234.4, "1234"}, {0.5, "1"},      {2.5, "3"},
      {-2.5, "-3"},     {QVariant(), "0"}, {qint64(7), "7"}, {QStringLiteral("abc"), "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExportService::totalText(c.total), QString::fromLatin1(c.text)) << c.text;
  }
}

TEST(SalesWorkbook, FailedWriteLeavesTheEarlierFileAndNoPartialOne) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("w.xlsx"));
  // A header-only workbook is written first, so there is a known earlier file to compare against.
  ExportService::writeSalesWorkbook({}, path);
  const QByteArray before = [&] {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  ASSERT_FALSE(before.isEmpty());

  // A cell longer than a spreadsheet allows makes the writer fail.
  const QList<QVariantMap> sales = {sale(QString(40000, QLatin1Char('x')), 1, {}, {}, {})};
  EXPECT_THROW(ExportService::writeSalesWorkbook(sales, path), std::runtime_error);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
  // After the failure, the earlier bytes must be unchanged and no other file, hidden ones
  // included, may remain in the folder.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"w.xlsx"});

  // A folder that cannot be written to.
  EXPECT_THROW(ExportService::writeSalesWorkbook({}, dir.filePath(QStringLiteral("none/w.xlsx"))),
               std::runtime_error);
}

class ExportServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // The fixed clock makes the export's file name predictable. TearDown clears it again.
    platform::setClock(
        std::make_shared<platform::FixedClock>(platform::localTime(2026, 5, 9, 18, 45, 12)));
    // The store lives in the test's temporary folder, so each test starts with a fresh database.
    store_ = std::make_unique<AppDatabase>(dir_.filePath(QStringLiteral("support")));
    store_->open();
  }
  void TearDown() override {
    store_.reset();
    platform::setClock(nullptr);
  }

  // A cashier to sell under: the seeded administrator, or one made here.
  qint64 cashier() {
    // Uses the lowest existing user id, since a fresh store may already hold a seeded user.
    const QVariant id = store_->_scalar("SELECT id FROM users ORDER BY id LIMIT 1");
    if (id.isValid()) return id.toLongLong();
    const QString now = AppDatabase::_now();
    // Without any user, a role is inserted first. Its last insert id is read as the user's role_id
    // before the user insert replaces that id.
    store_->_execute(
        "INSERT INTO roles (uuid, name, display_name, created_at, updated_at) "
        "VALUES (?, 'cashier_test', 'cashier', ?, ?)",
        {AppDatabase::_uuid(), now, now});
    store_->_execute(
        "INSERT INTO users (uuid, name, username, password_hash, role_id, created_at, updated_at) "
        "VALUES (?, 'سارة', 'sara', '', ?, ?, ?)",
        {AppDatabase::_uuid(), store_->_lastInsertId(), now, now});
    return store_->_lastInsertId();
  }
  void addSale(const QString& invoice, double total, const QString& createdAt) {
    // Each sale is cash and completed, and total is stored as both subtotal and grand_total.
    // cashier() runs for every sale but returns the same user after the first call.
    store_->_execute(
        "INSERT INTO sales (uuid, invoice_number, cashier_id, sale_type, subtotal, grand_total, "
        "status, created_at, updated_at) VALUES (?, ?, ?, 'cash', ?, ?, 'completed', ?, ?)",
        {AppDatabase::_uuid(), invoice, cashier(), total, total, createdAt, createdAt});
  }
  // The exports folder below the documents folder given to ExportService.
  QString exportsFolder() const { return dir_.filePath(QStringLiteral("docs/Orvane Lumo/exports")); }

  QTemporaryDir dir_;
  std::unique_ptr<AppDatabase> store_;
};

TEST_F(ExportServiceTest, WorkbookOfTheNewestSalesWhateverTheirDay) {
  ExportService service(*store_, dir_.filePath(QStringLiteral("docs")));
  // With no sales the export still writes a header-only workbook. Its name carries the fixed
  // clock's date and time.
  const QString empty = service.exportDailyExcel();
  EXPECT_EQ(empty, QDir(exportsFolder()).filePath(QStringLiteral("daily_sales_20260509_184512.xlsx")));
  QMap<QString, QString> cells = xlsxCells(empty);
  expectHeader(cells);
  EXPECT_EQ(cells.size(), 5);  // the header only

  ASSERT_GT(cashier(), 0);
  addSale(QStringLiteral("INV-A"), 1500.5, QStringLiteral("2026-05-07T09:00:00.000"));
  addSale(QStringLiteral("INV-B"), 250, QStringLiteral("2026-05-09T11:00:00.000"));
  const QString again = service.exportDailyExcel();
  // The clock never moves, so the second export gets the same name and must replace the file
  // rather than add a second one.
  EXPECT_EQ(again, empty);  // the same second: the same name, replaced
  EXPECT_EQ(QDir(exportsFolder()).entryList(QDir::Files | QDir::Hidden).size(), 1);
  cells = xlsxCells(again);
  // Sales come newest first whatever their day, so INV-B precedes INV-A, and 1500.5 rounds to
  // 1501.
  EXPECT_EQ(cells.value(QStringLiteral("A2")), QStringLiteral("INV-B"));
  EXPECT_EQ(cells.value(QStringLiteral("B2")), QStringLiteral("250"));
  EXPECT_EQ(cells.value(QStringLiteral("A3")), QStringLiteral("INV-A"));
  EXPECT_EQ(cells.value(QStringLiteral("B3")), QStringLiteral("1501"));
  EXPECT_EQ(cells.value(QStringLiteral("E3")), QStringLiteral("2026-05-07T09:00:00.000"));
  // Only checks that the cashier column is filled, whichever user cashier() returned.
  EXPECT_FALSE(cells.value(QStringLiteral("D3")).isEmpty());
}

TEST_F(ExportServiceTest, TheWorkbookIsPrivateToTheUser) {
  const QString path = ExportService(*store_, dir_.filePath(QStringLiteral("docs"))).exportDailyExcel();
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  // Only the owner may read and write the file, and the exports folder grants nothing to group or
  // others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(QFile::encodeName(exportsFolder()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);
}

TEST_F(ExportServiceTest, OnAFullDiskTheWorkbookIsRefusedAndNothingIsLeftBehind) {
  const QString documents = dir_.filePath(QStringLiteral("docs"));
  FullDisk disk(documents);
  // Without a fillable volume at the documents path, the test is skipped rather than failed.
  if (!disk.mounted()) GTEST_SKIP() << "no full disk to test on: " << disk.whyNot();
  // The folder exists before the disk is filled, so its listing can be checked after each failed
  // export.
  ASSERT_TRUE(QDir().mkpath(exportsFolder()));
  ASSERT_GT(cashier(), 0);
  for (int i = 0; i < 50; ++i) {
    addSale(QStringLiteral("INV-%1").arg(i), 1000 + i, QStringLiteral("2026-05-09T11:00:00.000"));
  }
  ExportService service(*store_, documents);
  // Two rounds, with 4 KiB free and then nothing free. Each round must throw, leave the exports
  // folder empty, and then release the space.
  for (const qint64 free : {qint64(4 * 1024), qint64(0)}) {
    ASSERT_TRUE(disk.fill(free));
    EXPECT_THROW(service.exportDailyExcel(), std::runtime_error) << free;
    EXPECT_EQ(QDir(exportsFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList())
        << free;
    disk.free();
  }
  // Once space is back, the same service succeeds. Row 51 holds the last of the fifty sales. All
  // fifty share one created_at, so only the invoice prefix is checked.
  const QMap<QString, QString> cells = xlsxCells(service.exportDailyExcel());
  expectHeader(cells);
  EXPECT_EQ(cells.value(QStringLiteral("A51")).left(4), QStringLiteral("INV-"));
}

}  // namespace
