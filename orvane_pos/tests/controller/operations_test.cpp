// Back-office operations: rights, settings, money, shortages, documents, updates and the
// point of sale's scale link.
#include <QDirIterator>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cmath>

#include "app_controller/controller_texts.h"
#include "app_database/store_users_texts.h"
#include "controller_fixture.h"
#include "full_disk.h"
#include "scoped_env.h"
#include "startup/startup_log.h"

namespace {

namespace texts = controller_texts;

// Each test starts signed out on a set-up store with a started controller. signInAs stores a user
// named after the role with _user added and password 9999, then signs in as that user; signInAdmin
// signs in the administrator with kAdminPin.
class Operations : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    markSetupCompleted();
    AppController& c = makeController();
    c.initialize();
    processEvents();
  }
  void signInAs(const QString& role) {
    insertUser(role + "_user", "9999", role);
    controller().logout();
    ASSERT_TRUE(controller().login(role + "_user", "9999"));
  }
  void signInAdmin() {
    controller().logout();
    ASSERT_TRUE(controller().login("admin", kAdminPin));
  }
};

TEST_F(Operations, CashierCannotManageUsersSettingsOrCatalog) {
  signInAs("cashier");
  AppController& c = controller();
  // Counts and the market name taken before, so it can be shown afterwards that no refused call
  // wrote anything.
  const qint64 users = count("users");
  const qint64 products = count("products");
  const QString market = db().setting("market_name");

  // A label for failure messages and the call that must be refused.
  struct Refused {
    const char* what;
    std::function<ActionResult()> run;
  };
  const Refused refused[] = {
      {"saveUser",
       [&] {
         return c.saveUser(std::nullopt, true, "Boss", "pw", {}, roleId("super_admin"), "boss");
       }},
      {"saveMainSettings", [&] { return c.saveMainSettings("Mine", "", "", {}); }},
      {"saveCatalogProduct",
       [&] {
         return c.saveCatalogProduct(c.categories()[0].id, "", "Gold", std::nullopt,
                                     SaleType::unit, 0, 1, 2, 0, 0, 3);
       }},
      {"saveProductCategory", [&] { return c.saveProductCategory(std::nullopt, "#000000", "X"); }},
      {"addExpense", [&] { return c.addExpense("Rent", "", 100); }},
      {"exportExcel", [&] { return c.exportExcel(); }},
      {"savePosScaleSettings",
       [&] { return c.savePosScaleSettings(ScaleConnectionSettings{}, BarcodeScaleSettings{}); }},
  };
  // Each call must be marked refused, not merely failed, and must set the status line to kNoRight.
  for (const Refused& r : refused) {
    const ActionResult result = r.run();
    EXPECT_FALSE(result.ok) << r.what;
    EXPECT_TRUE(result.refused) << r.what;
    EXPECT_EQ(c.statusMessage(), texts::kNoRight) << r.what;
  }
  EXPECT_EQ(count("users"), users);
  EXPECT_EQ(count("products"), products);
  EXPECT_EQ(db().setting("market_name"), market);
  // The refused savePosScaleSettings stored no link.
  EXPECT_EQ(count("scale_settings"), 0);
  std::optional<BarcodeScaleSyncResult> test;
  // The connection test answers through its callback, which may come later, so the test waits for
  // it.
  c.testPosScaleConnection(ScaleConnectionSettings{},
                           [&](const BarcodeScaleSyncResult& r) { test = r; });
  ASSERT_TRUE(waitFor([&] { return test.has_value(); }));
  EXPECT_FALSE(test->success);
  EXPECT_EQ(test->message, texts::kNoRight);
  // Installing an update is refused as well.
  EXPECT_FALSE(c.installDownloadedUpdate());
  // What a cashier does hold still works.
  EXPECT_TRUE(c.can("manage_customers"));
  EXPECT_TRUE(c.addCustomer("", "Abu Hasan", "0780", 0));
  EXPECT_EQ(c.statusMessage(), texts::kCustomerAdded);
}

TEST_F(Operations, ReportsUserCannotCompleteAHeldCart) {
  signInAdmin();
  AppController& c = controller();
  const Product melon = insertProduct("Melon", SaleType::piece, 2500, 1500);
  ASSERT_TRUE(c.addProduct(melon));
  c.suspendInvoice();
  ASSERT_EQ(c.heldInvoices().size(), 1);

  signInAs("reports");
  // The reports role may not restore a held cart: it stays held and the cart stays empty.
  c.restoreHeldInvoice(c.heldInvoices()[0]);
  EXPECT_EQ(c.statusMessage(), texts::kNoRight);
  EXPECT_EQ(c.heldInvoices().size(), 1);
  EXPECT_TRUE(c.cart().isEmpty());
  // With an empty cart and no selling right, neither a sale nor a new cart line gets through.
  EXPECT_FALSE(c.completeSale(std::nullopt, "cash"));
  EXPECT_EQ(count("sales"), 0);
  EXPECT_FALSE(c.addProduct(melon));
  EXPECT_EQ(count("sales"), 0);
}

TEST_F(Operations, GivingRolesNeedsTheRolesRight) {
  // A user manager without the roles right: a role given with the users right alone.
  db()._execute(
      "INSERT INTO roles (uuid, name, display_name, created_at, updated_at) "
      "VALUES (?, 'user_clerk', 'clerk', ?, ?)",
      {AppDatabase::_uuid(), AppDatabase::_now(), AppDatabase::_now()});
  db()._execute(
      "INSERT INTO role_permissions (role_id, permission_id) SELECT r.id, p.id FROM roles r, "
      "permissions p WHERE r.name = 'user_clerk' AND p.name = 'manage_users'");
  signInAs("user_clerk");
  AppController& c = controller();
  const qint64 cashierRole = roleId("cashier");
  // Giving a role to a new user needs the roles right, so nothing is written.
  EXPECT_FALSE(c.saveUser(std::nullopt, true, "New", "pw", {}, cashierRole, "new1"));
  EXPECT_EQ(count("users", "username = 'new1'"), 0);

  // Renaming a user without touching role or permissions is the users right alone, for a user
  // whose rights the clerk holds too (the role "reports" grants nothing of its own); a cashier
  // holds rights the clerk lacks, and is not his to rename.
  const qint64 reportsRole = roleId("reports");
  const qint64 id = insertUser("cash9", "1", "reports");
  const qint64 cashierId = insertUser("cash10", "1", "cashier");
  ManagedUser existing;
  ManagedUser cashier;
  for (const ManagedUser& u : db().managedUsers()) {
    if (u.id == id) existing = u;
    if (u.id == cashierId) cashier = u;
  }
  // Same role, no extra rights, only the name changes: allowed.
  ASSERT_TRUE(c.saveUser(existing, true, "Renamed", "", {}, reportsRole, "cash9"));
  EXPECT_EQ(db()._scalar("SELECT name FROM users WHERE id = ?", {id}).toString(), "Renamed");
  EXPECT_EQ(c.statusMessage(), texts::kUserEdited);
  // Refused: the cashier role holds rights the clerk lacks.
  EXPECT_FALSE(c.saveUser(cashier, true, "Renamed", "", {}, cashierRole, "cash10"));
  // Refused: changing the role.
  EXPECT_FALSE(c.saveUser(existing, true, "Renamed", "", {}, roleId("super_admin"), "cash9"));
  // Refused: adding a direct permission.
  EXPECT_FALSE(c.saveUser(existing, true, "Renamed", "", {"edit_price"}, reportsRole, "cash9"));
  EXPECT_EQ(db()._scalar("SELECT role_id FROM users WHERE id = ?", {id}).toLongLong(),
            reportsRole);
}

TEST_F(Operations, SavingTheSignedInUserRebuildsTheSession) {
  signInAs("cashier");
  AppController& c = controller();
  const qint64 me = c.session()->id;
  ManagedUser mine;
  for (const ManagedUser& u : db().managedUsers()) {
    if (u.id == me) mine = u;
  }
  // The administrator gives the cashier a direct permission, then the cashier's session
  // follows only when the cashier is the one signed in.
  signInAdmin();
  // Editing another user leaves the administrator's session, id 1, as it was.
  ASSERT_TRUE(c.saveUser(mine, true, "Cashier One", "", {"edit_price"}, roleId("cashier"),
                         "cashier_user"));
  EXPECT_EQ(c.session()->id, 1);
  EXPECT_EQ(c.statusMessage(), texts::kUserEdited);
  EXPECT_FALSE(c.managedUsers().isEmpty());

  ManagedUser admin;
  for (const ManagedUser& u : db().managedUsers()) {
    if (u.id == 1) admin = u;
  }
  // Saving the signed-in user rebuilds the session with the new name and the role's rights.
  ASSERT_TRUE(c.saveUser(admin, true, "Owner", "", admin.extraPermissions, admin.roleId,
                         "admin"));
  EXPECT_EQ(c.session()->name, "Owner");
  EXPECT_TRUE(c.session()->can("manage_users"));
}

TEST_F(Operations, MainSettingsTrimPrintersAndDefaultTheMarketName) {
  signInAdmin();
  AppController& c = controller();
  // A blank market name gives the default and the phone is trimmed; printers are trimmed, blanks
  // and repeats dropped in order, giving B then A, and with no printer named the first of the list
  // is chosen.
  ASSERT_TRUE(c.saveMainSettings("   ", " 0770 ", "  ", {" B ", "A", "", "B", "  "}));
  EXPECT_EQ(c.statusMessage(), texts::kMainSettingsSaved);
  EXPECT_EQ(c.settings().marketName, AppSettings::defaultMarketName());
  EXPECT_EQ(c.settings().phone, "0770");
  EXPECT_EQ(c.settings().printerName, "B");
  EXPECT_EQ(db().loadSettings(), c.settings());
  EXPECT_EQ(db().setting("printers_json"), "[\"B\",\"A\"]");
  // Every save resets the scale list to empty.
  EXPECT_EQ(db().setting("scales_json"), "[]");

  ASSERT_TRUE(c.saveMainSettings(" Souq ", "", " Kitchen ", {}));
  EXPECT_EQ(c.settings().marketName, "Souq");
  EXPECT_EQ(c.settings().printerName, "Kitchen");
  EXPECT_EQ(db().setting("printers_json"), "[]");
  // A blank printer with an empty list leaves no printer.
  ASSERT_TRUE(c.saveMainSettings("Souq", "", "", {}));
  EXPECT_EQ(c.settings().printerName, "");
}

// The printer, the printer list and the reset scale list are one write: a failure at any of
// them (a kill, a full disk) leaves all of the earlier settings, never a mix.
TEST_F(Operations, TheMainSettingsAreStoredWholeOrNotAtAll) {
  signInAdmin();
  AppController& c = controller();
  ASSERT_TRUE(c.saveMainSettings("Souq", "0770", "Front", {"Front", "Back"}));
  // A stored scale list, set directly, which a successful save would reset.
  db()._execute("UPDATE app_settings SET value = '[\"COM3\"]' WHERE key = 'scales_json'");
  const AppSettings before = db().loadSettings();
  QStringList errors;
  c.setErrorHook([&](const QString& m) { errors << m; });
  // Each pass makes the insert of one of the three keys abort through a trigger, as a full disk
  // would.
  for (const char* failing : {"market_name", "printers_json", "scales_json"}) {
    SCOPED_TRACE(failing);
    db()._execute(std::string("CREATE TRIGGER fail_save BEFORE INSERT ON app_settings "
                              "WHEN NEW.key = '") +
                  failing + "' BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    EXPECT_FALSE(c.saveMainSettings("Other", "0780", "Kitchen", {"Kitchen"}));
    // Dropped before the checks, so the next pass can create it again under the same name.
    db()._execute("DROP TRIGGER fail_save");
    // The store and the controller both keep every earlier value.
    EXPECT_EQ(db().loadSettings(), before);
    EXPECT_EQ(c.settings(), before);
    EXPECT_EQ(db().setting("printers_json"), "[\"Front\",\"Back\"]");
    EXPECT_EQ(db().setting("scales_json"), "[\"COM3\"]");
  }
  // Each of the three failures reached the error hook once.
  EXPECT_EQ(errors.size(), 3);
  // Without the trigger the same save stores all three values and resets the scale list.
  ASSERT_TRUE(c.saveMainSettings("Other", "0780", "Kitchen", {"Kitchen"}));
  EXPECT_EQ(db().loadSettings().printerName, "Kitchen");
  EXPECT_EQ(db().setting("printers_json"), "[\"Kitchen\"]");
  EXPECT_EQ(db().setting("scales_json"), "[]");
}

TEST_F(Operations, MoneyOperations) {
  signInAdmin();
  AppController& c = controller();
  const qint64 customer = db().addCustomer("Umm Ali", "0770", "", 0, 1);
  db()._execute("UPDATE customers SET current_balance = 1000 WHERE id = ?", {customer});
  Customer who;
  who.id = customer;

  c.cancelInvoice();
  const QString before = c.statusMessage();
  const qint64 audits = count("audit_logs");
  // Zero and negative amounts are refused with a sentence, yet change neither the status line nor
  // the audit log.
  for (const double nothing : {0.0, -5.0}) {
    const ActionResult refused = c.payDebt(who, nothing);
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.refused);
    EXPECT_FALSE(refused.sentence().isEmpty());
  }
  EXPECT_EQ(c.statusMessage(), before);
  EXPECT_EQ(count("audit_logs"), audits);
  // 1000 less 400 leaves 600.
  ASSERT_TRUE(c.payDebt(who, 400));
  EXPECT_EQ(c.statusMessage(), texts::kDebtPaid);
  ASSERT_FALSE(c.customers().isEmpty());
  EXPECT_DOUBLE_EQ(c.customers()[0].currentBalance, 600);

  // With both amounts zero nothing is written.
  EXPECT_FALSE(c.addManualCashTotals("x", 0, 0));
  EXPECT_EQ(c.statusMessage(), texts::kEnterCashAmount);
  EXPECT_EQ(count("daily_manual_entries"), 0);
  // The note is trimmed; the 500 is stored as income, in the row written before the expense row.
  ASSERT_TRUE(c.addManualCashTotals("  end of day  ", 200, 500));
  EXPECT_EQ(c.statusMessage(), texts::kCashTotalsAdded);
  const auto rows = db()._query("SELECT entry_type, amount, notes FROM daily_manual_entries "
                                "ORDER BY id");
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].value("entry_type").toString(), "income");
  EXPECT_DOUBLE_EQ(rows[0].value("amount").toDouble(), 500);
  EXPECT_EQ(rows[1].value("entry_type").toString(), "expense");
  EXPECT_EQ(rows[1].value("notes").toString(), "end of day");
  EXPECT_DOUBLE_EQ(c.todayReport().manualIncome, 500);

  ASSERT_TRUE(c.addExpense("Rent", "May", 300));
  EXPECT_EQ(c.statusMessage(), texts::kExpenseAdded);
}

// A balance with half a dinar (weighed goods) is shown, and paid, to the whole dinar.
TEST_F(Operations, TheBalanceAsShownIsPaidToZero) {
  signInAdmin();
  AppController& c = controller();
  const qint64 customer = db().addCustomer("Umm Ali", "0770", "", 0, 1);
  // 12500.5 is a balance with half a dinar.
  db()._execute("UPDATE customers SET current_balance = 12500.5 WHERE id = ?", {customer});
  // The balance was changed behind the controller, so its customers are reloaded.
  c.refreshSideData();
  Customer who;
  who.id = customer;

  // 12500.5 is shown as 12,501, so 12502 is over the balance and the refusal names 12,501.
  const ActionResult over = c.payDebt(who, 12502);
  EXPECT_TRUE(over.refused);
  EXPECT_EQ(over.sentence(), QString::fromUtf8(store_texts::kPaymentAboveBalance) +
                                 QStringLiteral("12,501 ") +
                                 QString::fromUtf8(store_texts::kCurrencySign));
  EXPECT_EQ(count("debt_payments"), 0);
  ASSERT_FALSE(c.customers().isEmpty());
  EXPECT_DOUBLE_EQ(c.customers()[0].currentBalance, 12500.5);

  // Paying the shown 12501 brings the balance to 0 though it is half a dinar above the stored
  // 12500.5; the payment row keeps 12501.
  ASSERT_TRUE(c.payDebt(who, 12501));
  EXPECT_EQ(c.statusMessage(), texts::kDebtPaid);
  EXPECT_DOUBLE_EQ(c.customers()[0].currentBalance, 0);
  EXPECT_DOUBLE_EQ(db()._scalar("SELECT amount FROM debt_payments").toDouble(), 12501);
}

// A debt of weighed goods below half a dinar off the whole shows, and is paid, as the whole
// dinar below it; what is left after that payment shows as 0 and must be 0, or the card would
// keep offering a payment of 0 that nothing accepts. The day's figures count the sale alone;
// the payment row keeps what was paid.
TEST_F(Operations, ARemainderThatShowsAsZeroIsClearedByThePaymentAsShown) {
  signInAdmin();
  AppController& c = controller();
  // 1000 a kilogram, so the kilograms times 1000 is the debt.
  const Product tomato = insertProduct("Tomato", SaleType::weight, 1000, 600, 100);
  const struct {
    double kg;
    double shown;
  } cases[] = {{12.5004, 12500}, {12.4996, 12500}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.kg);
    // A new customer each pass, so each pass starts from no debt.
    const qint64 customer = db().addCustomer("Umm Ali", "0770", "", 0, 1);
    ASSERT_TRUE(c.addProduct(tomato, k.kg));
    ASSERT_TRUE(c.completeSale(customer, "debt"));
    const double owed =
        db()._scalar("SELECT current_balance FROM customers WHERE id = ?", {customer}).toDouble();
    ASSERT_NEAR(owed, k.kg * 1000, 1e-6);
    ASSERT_EQ(std::round(owed), k.shown);
    const DashboardReport before = c.todayReport();
    EXPECT_DOUBLE_EQ(before.totalDebts, owed);
    Customer who;
    who.id = customer;

    // Paying 12500 leaves a balance of exactly 0: the 0.4 above it is cleared, and the 0.4 paid
    // over is not held as credit.
    ASSERT_TRUE(c.payDebt(who, k.shown));
    EXPECT_EQ(c.statusMessage(), texts::kDebtPaid);
    EXPECT_EQ(db()._scalar("SELECT current_balance FROM customers WHERE id = ?", {customer})
                  .toDouble(),
              0.0);
    const auto payments = db()._query(
        "SELECT amount FROM debt_payments WHERE customer_id = ?", {customer});
    ASSERT_EQ(payments.size(), 1);
    EXPECT_EQ(payments[0].value("amount").toDouble(), k.shown);
    // The debt sale's own row stays a record of the sale.
    EXPECT_EQ(db()._scalar("SELECT remaining_amount FROM customer_debts WHERE customer_id = ?",
                           {customer})
                  .toDouble(),
              owed);
    // Only total debts changes, to 0; pendingSync is copied from the new report, so it is left out
    // of the comparison.
    DashboardReport expected = before;
    expected.totalDebts = 0;
    expected.pendingSync = c.todayReport().pendingSync;
    EXPECT_EQ(c.todayReport(), expected);
    // Nothing is left to pay.
    EXPECT_TRUE(c.payDebt(who, 1).refused);
  }
}

TEST_F(Operations, ShortageRegisterFollowsEveryChange) {
  signInAdmin();
  AppController& c = controller();
  // An hour before the stepping clock's start, on the same day.
  const QDateTime today = QDateTime(QDate(2026, 5, 9), QTime(9, 0));
  const QList<DailyShortageItem> items{DailyShortageItem{
      0, std::nullopt, "Tomato", ShortageUnit::kg, 5, DailyShortageItem::defaultQualityGrade(),
      ""}};
  ASSERT_TRUE(c.saveDailyShortage(items, "", "0770", today, today.addDays(1), "Abu Ali",
                                  ShortageStatus::fresh));
  EXPECT_EQ(c.statusMessage(), texts::kShortageSaved);
  ASSERT_EQ(c.dailyShortages().size(), 1);

  // A blank shopper is the store's refusal: returned with its sentence, nothing written.
  const ActionResult refused = c.saveDailyShortage(items, "", "", today, today, "  ",
                                                   ShortageStatus::fresh);
  // errorText carries the store's raw text, while sentence() gives the text for the reader,
  // without the Invalid argument(s) prefix.
  EXPECT_FALSE(refused);
  EXPECT_TRUE(refused.refused);
  EXPECT_TRUE(refused.errorText.startsWith("Invalid argument(s): "));
  EXPECT_FALSE(refused.sentence().startsWith("Invalid"));
  EXPECT_EQ(c.dailyShortages().size(), 1);

  const DailyShortage record = c.dailyShortages()[0];
  // Duplicating adds a second record.
  ASSERT_TRUE(c.duplicateDailyShortage(record));
  EXPECT_EQ(c.statusMessage(), texts::kShortageDuplicated);
  EXPECT_EQ(c.dailyShortages().size(), 2);

  ASSERT_TRUE(c.changeDailyShortageStatus(record, ShortageStatus::ready));
  EXPECT_EQ(c.statusMessage(), texts::kStatusChangedPrefix + labelOf(ShortageStatus::ready));

  // Passing record.id updates that record instead of adding one.
  ASSERT_TRUE(c.saveDailyShortage(items, "note", "0770", today, today.addDays(1), "Abu Ali",
                                  ShortageStatus::preparing, record.id));
  EXPECT_EQ(c.statusMessage(), texts::kShortageUpdated);

  ASSERT_TRUE(c.convertShortageToPurchase(c.dailyShortages()[0]));
  EXPECT_EQ(c.statusMessage(), texts::kShortageConverted);
  EXPECT_FALSE(c.auditRows().isEmpty());

  // The PDF is written, and the status line names its path.
  const ActionResult pdf = c.printDailyShortage(record);
  ASSERT_TRUE(pdf) << pdf.errorText.toStdString();
  EXPECT_TRUE(QFileInfo::exists(pdf.path));
  EXPECT_EQ(c.statusMessage(), texts::kShortagePdfPrefix + pdf.path);
}

// A document that cannot be written for lack of space is refused with the sentence the other
// writers use, leaves no file, and its failure replaces the status line's last success; once
// there is space again it is written.
TEST_F(Operations, OnAFullDiskTheDocumentsFailAndTheStatusSaysSo) {
  // The test runs only where a full disk can be mounted on the documents folder.
  FullDisk disk(documentsFolder());
  if (!disk.mounted()) GTEST_SKIP() << "no full disk to test on: " << disk.whyNot();
  signInAdmin();
  AppController& c = controller();
  QStringList errors;
  c.setErrorHook([&](const QString& m) { errors << m; });
  const QDateTime today = QDateTime(QDate(2026, 5, 9), QTime(9, 0));
  const QList<DailyShortageItem> items{DailyShortageItem{
      0, std::nullopt, "Tomato", ShortageUnit::kg, 5, DailyShortageItem::defaultQualityGrade(),
      ""}};
  ASSERT_TRUE(c.saveDailyShortage(items, "", "0770", today, today, "Abu Ali", ShortageStatus::fresh));
  ASSERT_EQ(c.statusMessage(), texts::kShortageSaved);
  const DailyShortage record = c.dailyShortages()[0];
  // Hidden files count too, so a partial file left behind would show; only the disk's own filler
  // file is left out.
  const auto filesBelow = [&] {
    QStringList out;
    QDirIterator it(documentsFolder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next();
    out.removeAll(documentsFolder() + QStringLiteral("/.filler"));
    return out;
  };

  ASSERT_TRUE(disk.fill());
  const ActionResult pdf = c.printDailyShortage(record);
  EXPECT_FALSE(pdf.ok);
  // A full disk is a failure, not a refusal.
  EXPECT_FALSE(pdf.refused);
  EXPECT_EQ(pdf.sentence(), texts::kStoreFailed);
  EXPECT_TRUE(pdf.path.isEmpty());
  EXPECT_EQ(c.statusMessage(), texts::kStoreFailed);
  ASSERT_EQ(errors.size(), 1);
  // The hook gets the system's text, while the user sees kStoreFailed.
  EXPECT_TRUE(errors[0].contains(QStringLiteral("No space left on device"))) << errors[0].toStdString();

  // The status line shows each failure, not the success before it.
  ASSERT_TRUE(c.changeDailyShortageStatus(record, ShortageStatus::ready));
  // A success in between replaces the failure on the status line, so the next failure must put it
  // back.
  ASSERT_NE(c.statusMessage(), texts::kStoreFailed);
  const ActionResult workbook = c.exportExcel();
  EXPECT_FALSE(workbook.ok);
  EXPECT_EQ(workbook.sentence(), texts::kStoreFailed);
  EXPECT_EQ(c.statusMessage(), texts::kStoreFailed);
  // Neither the PDF nor the workbook left a file, partial ones included.
  EXPECT_EQ(filesBelow(), QStringList());

  // The sentence says that the error was recorded only when its entry reached startup.log: a
  // log on the full disk keeps nothing, and no empty log is left there.
  const QString elsewhere = QFileInfo(documentsFolder()).absolutePath() + QStringLiteral("/appdata");
  // The log under APPDATA, once on another disk and once on the full one.
  const struct {
    const char* what;
    QString appData;
    bool logged;
  } logs[] = {
      {"the log on another disk", elsewhere, true},
      {"the log on the full disk", documentsFolder() + QStringLiteral("/appdata"), false},
  };
  // This hook returns what _writeStartupLog returns, and the result's logged flag follows whether
  // the entry reached the file.
  c.setErrorHook([](const QString& m) { return startup::_writeStartupLog(m, {}); });
  for (const auto& l : logs) {
    SCOPED_TRACE(l.what);
    // APPDATA is set for this pass only.
    ScopedEnv appData("APPDATA", l.appData.toUtf8());
    const QString log = l.appData + QStringLiteral("/Orvane Lumo/logs/startup.log");
    const QString sentence = l.logged ? texts::kStoreFailed : texts::kStoreFailedNotLogged;
    const ActionResult failed = c.printDailyShortage(record);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.logged, l.logged);
    EXPECT_EQ(failed.sentence(), sentence);
    EXPECT_EQ(c.statusMessage(), sentence);
    // No log file is left on the full disk.
    EXPECT_EQ(QFileInfo::exists(log), l.logged);
    if (l.logged) {
      QFile written(log);
      ASSERT_TRUE(written.open(QIODevice::ReadOnly));
      EXPECT_TRUE(written.readAll().contains("No space left on device"));
    }
  }
  EXPECT_NE(texts::kStoreFailedNotLogged, texts::kStoreFailed);
  EXPECT_EQ(filesBelow(), QStringList());

  // With space again, the same print succeeds and the new PDF is the only file under documents.
  disk.free();
  const ActionResult again = c.printDailyShortage(record);
  ASSERT_TRUE(again) << again;
  EXPECT_EQ(c.statusMessage(), texts::kShortagePdfPrefix + again.path);
  EXPECT_EQ(filesBelow(), QStringList{again.path});
}

TEST_F(Operations, PurchasingUserCannotCancelWithoutTheCancelRight) {
  signInAdmin();
  AppController& c = controller();
  const QDateTime today = QDateTime(QDate(2026, 5, 9), QTime(9, 0));
  const QList<DailyShortageItem> items{DailyShortageItem{
      0, std::nullopt, "Onion", ShortageUnit::box, 2, DailyShortageItem::defaultQualityGrade(),
      ""}};
  const ActionResult saved =
      c.saveDailyShortage(items, "", "", today, today, "Abu Ali", ShortageStatus::fresh);
  ASSERT_TRUE(saved) << saved;
  c.selectModule("purchases");
  const DailyShortage record = c.dailyShortages()[0];
  // The purchasing role loses the delete right for shortages.
  db()._execute(
      "DELETE FROM role_permissions WHERE role_id = (SELECT id FROM roles WHERE name = "
      "'purchasing') AND permission_id = (SELECT id FROM permissions WHERE name = "
      "'daily_shortages.delete')");
  signInAs("purchasing");
  // Cancelling needs daily_shortages.delete, while other status changes do not.
  EXPECT_FALSE(c.changeDailyShortageStatus(record, ShortageStatus::cancelled));
  EXPECT_EQ(count("daily_shortages", "status = 'cancelled'"), 0);
  const ActionResult ready = c.changeDailyShortageStatus(record, ShortageStatus::ready);
  EXPECT_TRUE(ready) << ready;
}

TEST_F(Operations, ExportWritesTheWorkbook) {
  signInAdmin();
  const ActionResult r = controller().exportExcel();
  ASSERT_TRUE(r) << r.errorText.toStdString();
  EXPECT_TRUE(QFileInfo::exists(r.path));
  // The workbook goes under the documents folder, and the status line names its path.
  EXPECT_TRUE(r.path.startsWith(documentsFolder()));
  EXPECT_EQ(controller().statusMessage(), texts::kExportedPrefix + r.path);
}

TEST(ScaleLinkNormalisation, Cases) {
  struct Case {
    QString port, protocol;
    int baud;
    QString wantPort, wantProtocol;
    int wantBaud;
  };
  const Case cases[] = {
      {"  com4  ", "serial", 0, "COM4", "serial", 9600},
      {"com:3", "serial", 4800, "COM3", "serial", 4800},
      {"TCP://Scale.Local:4001", "serial", 9600, "tcp://Scale.Local:4001", "network", 0},
      {"Tcp://10.0.0.5:4001", "serial", 9600, "tcp://10.0.0.5:4001", "network", 0},
      {" helper://10.0.0.7 ", "serial", 9600, "helper://10.0.0.7", "helper", 0},
      {" /dev/serial/by-path/pci-0:1.0 ", "serial", -3, "/dev/serial/by-path/pci-0:1.0",
       "serial", 9600},
  };
  for (const Case& k : cases) {
    ScaleConnectionSettings s;
    s.portName = k.port;
    s.protocolType = k.protocol;
    s.baudRate = k.baud;
    // Blank or impossible fields get defaults, while the id is kept.
    s.name = "  ";
    s.parity = " ";
    s.weightRegex = "";
    s.unit = " ";
    s.dataBits = 0;
    s.stopBits = -1;
    s.id = 7;
    const ScaleConnectionSettings n = AppController::_normalizeScaleConnection(s);
    SCOPED_TRACE(k.port.toStdString());
    EXPECT_EQ(n.portName, k.wantPort);
    EXPECT_EQ(n.protocolType, k.wantProtocol);
    EXPECT_EQ(n.baudRate, k.wantBaud);
    EXPECT_EQ(n.name, texts::kPosScaleDefaultName);
    EXPECT_EQ(n.parity, "none");
    EXPECT_EQ(n.weightRegex, defaultWeightPattern());
    EXPECT_EQ(n.unit, "kg");
    EXPECT_EQ(n.dataBits, 8);
    EXPECT_EQ(n.stopBits, 1);
    EXPECT_EQ(n.id, std::optional<qint64>(7));
  }
}

TEST_F(Operations, HelperLinkTestWithoutTheBridgeFailsAndLogs) {
  signInAdmin();
  AppController& c = controller();
  ScaleConnectionSettings link;
  // Spaces around the port must not stop the link being tested.
  link.portName = " helper://10.0.0.7 ";
  link.protocolType = "helper";
  std::optional<BarcodeScaleSyncResult> result;
  c.testPosScaleConnection(link, [&](const BarcodeScaleSyncResult& r) { result = r; });
  // Starting the bridge can take long, so the wait is longer than the default.
  ASSERT_TRUE(waitFor([&] { return result.has_value(); }, 10000));
  const BarcodeScaleSyncResult r = *result;
  EXPECT_FALSE(r.success);
  EXPECT_FALSE(r.message.isEmpty());
  EXPECT_EQ(c.statusMessage(), r.message);
  // The log entry keeps the port as given, spaces included.
  EXPECT_EQ(count("scale_logs", "level = 'error' AND port_name = ' helper://10.0.0.7 '"), 1);
  EXPECT_FALSE(c.scaleReading().connected);
  EXPECT_FALSE(c.scaleService().current().linkUp);
  // A failed test stores no link.
  EXPECT_EQ(count("scale_settings"), 0);
}

TEST_F(Operations, SavingTheScaleLinkStoresAndRestartsIt) {
  signInAdmin();
  AppController& c = controller();
  ScaleConnectionSettings link;
  link.portName = "com9";
  link.protocolType = "serial";
  link.baudRate = 0;
  link.rawSample = "ST,GS,1.2kg";
  BarcodeScaleSettings label = c.barcodeScaleSettings();
  label.defaultScaleCode = "28";
  // Lowercase com9 is stored as COM9, both as the link and as the settings' scale port.
  ASSERT_TRUE(c.savePosScaleSettings(link, label));
  EXPECT_EQ(c.statusMessage(), texts::kPosScaleLinked);
  ASSERT_TRUE(c.activeScaleSettings());
  EXPECT_EQ(c.activeScaleSettings()->portName, "COM9");
  EXPECT_TRUE(c.activeScaleSettings()->id.has_value());
  EXPECT_TRUE(c.activeScaleSettings()->lastSuccessAt.has_value());
  EXPECT_EQ(db().activeScaleSettings()->portName, "COM9");
  EXPECT_EQ(db().loadBarcodeScaleSettings().defaultScaleCode, "28");
  EXPECT_EQ(c.settings().scalePort, "COM9");
  EXPECT_EQ(db().loadSettings().scalePort, "COM9");
  // The info entry keeps the raw sample given with the link.
  EXPECT_EQ(count("scale_logs", "level = 'info' AND port_name = 'COM9' AND raw_sample = "
                                "'ST,GS,1.2kg'"),
            1);
}

// The update endpoint: a local server that counts connections and never answers, so the first
// check is still waiting when the second one is asked for.
TEST_F(Operations, SecondUpdateCheckDuringACheckMakesNoRequest) {
  signInAdmin();
  AppController& c = controller();
  // The silent start-up check has run (nothing listened then); a check asked for meanwhile
  // answers with its result.
  ASSERT_TRUE(waitFor([&] { return c.lastUpdateResult().has_value(); }));
  // Its message is what a check asked for during another check returns.
  const UpdateCheckResult silent = *c.lastUpdateResult();
  QTcpServer server;
  // The same port now has a listener, so the next check connects.
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, updatePort()));
  int connections = 0;
  QList<QTcpSocket*> held;
  // Sockets are kept open and never answered, so the request waits until its timeout.
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    while (QTcpSocket* s = server.nextPendingConnection()) {
      ++connections;
      held.append(s);
    }
  });
  std::optional<UpdateCheckResult> second;
  bool busyDuringCheck = false;
  // Fires 300 ms in, while the first checkForUpdates still waits inside the event loop, within its
  // 1500 ms timeout.
  QTimer::singleShot(300, [&] {
    busyDuringCheck = c.checkingUpdates();
    second = c.checkForUpdates(true);
  });
  const UpdateCheckResult first = c.checkForUpdates(true);
  ASSERT_TRUE(second.has_value());
  EXPECT_TRUE(busyDuringCheck);
  EXPECT_FALSE(second->success);
  // The second call returns the last stored result instead of asking the server again.
  EXPECT_EQ(second->message, silent.message);
  // Only the first check connected.
  EXPECT_EQ(connections, 1);
  EXPECT_FALSE(first.success);
  EXPECT_FALSE(c.checkingUpdates());
  EXPECT_EQ(c.lastUpdateResult()->message, first.message);
  // A manual check says what it found.
  EXPECT_EQ(c.statusMessage(), first.message);
  // No update was downloaded, so there is nothing to install.
  EXPECT_FALSE(c.installDownloadedUpdate());
  EXPECT_EQ(c.statusMessage(), texts::kNoUpdateFile);
}

}  // namespace
