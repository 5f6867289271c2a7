// Rights that hold: what a right names is refused without it, every write names who made it,
// and guessing a password costs time.
#include <QTcpServer>

#include "app_controller/controller_texts.h"
#include "controller_fixture.h"
#include "full_disk.h"

namespace {

namespace texts = controller_texts;

class Rights : public StartedControllerTest {
 protected:
  Product anyUnitProduct() { return insertProduct("Melon", SaleType::unit, 1500, 900); }
  qint64 auditUser(const std::string& action) {
    return db()
        ._scalar("SELECT user_id FROM audit_logs WHERE action = '" + action +
                 "' ORDER BY id DESC LIMIT 1")
        .toLongLong();
  }
};

TEST_F(Rights, CashierIsKeptOutOfGatedModulesAndOperationsButStillSells) {
  signInAs("cashier");
  AppController& c = controller();
  for (const char* module : {"reports", "expenses", "purchases", "settings"}) {
    EXPECT_FALSE(c.canOpenModule(module)) << module;
    c.selectModule(module);
    EXPECT_EQ(c.activeModule(), "home") << module;
    EXPECT_EQ(c.statusMessage(), texts::kNoRight) << module;
  }
  // What the seeded cashier holds still opens.
  for (const char* module : {"home", "sales", "customers", "products", "inventory"}) {
    EXPECT_TRUE(c.canOpenModule(module)) << module;
  }
  // The users list and the audit trail are not handed out, whatever asks for them.
  ASSERT_TRUE(c.refreshSideData(true, false));
  EXPECT_TRUE(c.managedUsers().isEmpty());
  EXPECT_TRUE(c.auditRows().isEmpty());

  QStringList said;
  QObject::connect(&c, &AppController::counterRefused, &c,
          [&said](const QString& sentence) { said.append(sentence); });
  const Product melon = anyUnitProduct();
  ASSERT_TRUE(c.addProduct(melon));
  ASSERT_TRUE(c.addProduct(melon));
  ASSERT_TRUE(c.addProduct(melon));
  // A line tapped by mistake comes out again: it is part of the cart being sold, not an
  // invoice, and needs only the right to sell.
  const QString mistaken = c.cart().first().id;
  c.removeLine(c.cart().first());
  ASSERT_EQ(c.cart().size(), 2);
  EXPECT_NE(c.cart().first().id, mistaken);
  EXPECT_TRUE(said.isEmpty());
  // Emptying the whole cart and dropping a held invoice stay with their own rights, and the
  // refusal says why.
  c.cancelInvoice();
  EXPECT_EQ(c.cart().size(), 2);
  EXPECT_EQ(c.statusMessage(), texts::kNoRight);
  EXPECT_EQ(said, QStringList{texts::kNoRight});
  c.suspendInvoice();
  ASSERT_EQ(c.heldInvoices().size(), 1);
  c.removeHeldInvoice(c.heldInvoices().first());
  EXPECT_EQ(c.heldInvoices().size(), 1);
  EXPECT_EQ(said, (QStringList{texts::kNoRight, texts::kNoRight}));
  c.restoreHeldInvoice(c.heldInvoices().first());
  ASSERT_EQ(c.cart().size(), 2);

  const qint64 sales = count("sales");
  ASSERT_TRUE(c.completeSale(std::nullopt, "cash"));
  EXPECT_EQ(count("sales"), sales + 1);
  EXPECT_TRUE(c.cart().isEmpty());

  // The rights open what they name once given.
  signInAs("inventory", {"view_advanced_reports", "cancel_invoice", "delete_invoice", "sell"});
  c.selectModule("reports");
  EXPECT_EQ(c.activeModule(), "reports");
  EXPECT_FALSE(c.auditRows().isEmpty());
  ASSERT_TRUE(c.addProduct(melon));
  ASSERT_TRUE(c.addProduct(melon));
  c.removeLine(c.cart().first());
  EXPECT_EQ(c.cart().size(), 1);
  c.cancelInvoice();
  EXPECT_TRUE(c.cart().isEmpty());
  // Signing in as someone who may not see the shown module goes back home.
  signInAs("reports");
  EXPECT_EQ(c.activeModule(), "home");
}

// Without the right to sell, every cart and held-invoice operation is refused, and each
// refusal says why at the counter: none returns without a word.
TEST_F(Rights, EveryRefusedCartOperationSaysWhy) {
  AppController& c = controller();
  ASSERT_TRUE(c.login("admin", kAdminPin));
  ASSERT_TRUE(c.addProduct(anyUnitProduct()));
  c.suspendInvoice();
  ASSERT_EQ(c.heldInvoices().size(), 1);
  ASSERT_TRUE(c.addProduct(anyUnitProduct()));
  const CartLine line = c.cart().first();
  const HeldInvoice held = c.heldInvoices().first();
  signInAs("reports");
  ASSERT_FALSE(c.can("sell"));

  QStringList said;
  QObject::connect(&c, &AppController::counterRefused, &c,
          [&said](const QString& sentence) { said.append(sentence); });
  const std::pair<const char*, std::function<void()>> operations[] = {
      {"removeLine", [&] { c.removeLine(line); }},
      {"cancelInvoice", [&] { c.cancelInvoice(); }},
      {"suspendInvoice", [&] { c.suspendInvoice(); }},
      {"restoreHeldInvoice", [&] { c.restoreHeldInvoice(held); }},
      {"removeHeldInvoice", [&] { c.removeHeldInvoice(held); }},
  };
  for (const auto& [name, run] : operations) {
    SCOPED_TRACE(name);
    said.clear();
    run();
    EXPECT_EQ(said, QStringList{texts::kNoRight});
    EXPECT_EQ(c.statusMessage(), texts::kNoRight);
    EXPECT_EQ(c.heldInvoices().size(), 1);
  }
}

TEST_F(Rights, TheUsersSectionOffersOnlyRightsThatGateSomething) {
  AppController& c = controller();
  const Product melon = anyUnitProduct();
  storeCustomerAndShortage();
  const QDateTime today = QDateTime::currentDateTime();
  const Customer customer = db().customers().first();
  const DailyShortage record = db().dailyShortages().first();

  // Each probe runs one operation (or opens one module) the right names, and says whether the
  // rights let it through; what the store then says of the input does not matter here.
  const auto passed = [](const ActionResult& r) {
    return !(r.refused && r.errorText == texts::kNoRight);
  };
  const auto noRefusal = [&c] { return c.statusMessage() != texts::kNoRight; };
  struct Probe {
    QString right;
    QStringList base;  // what the holder needs besides the right for the probe to reach it
    std::function<bool()> run;
  };
  const QList<Probe> probes = {
      {"sell", {}, [&] { return passed(c.completeSale(std::nullopt, "cash")); }},
      {"hold_invoice", {}, [&] { c.suspendInvoice(); return noRefusal(); }},
      {"scan_barcode", {}, [&] { return passed(c.addBarcode("0000")); }},
      {"edit_price", {}, [&] { return c.updateProductPrices(false, melon, 900, 1600); }},
      {"cancel_invoice", {}, [&] { c.cancelInvoice(); return noRefusal(); }},
      {"delete_invoice", {}, [&] { c.removeHeldInvoice(HeldInvoice{}); return noRefusal(); }},
      {"manage_products", {},
       [&] { return passed(c.saveProductCategory(std::nullopt, "#2f8a3a", "Nuts")); }},
      {"manage_inventory", {}, [&] { return passed(c.addIncoming(melon, "Farm", 10, 1, 800)); }},
      {"manage_customers", {}, [&] { return passed(c.addCustomer("", "Abu Hadi", "0780", 0)); }},
      {"manage_debts", {}, [&] { return passed(c.payDebt(customer, 10)); }},
      {"manage_expenses", {}, [&] { return passed(c.addExpense("Rent", "", 10)); }},
      {"view_basic_reports", {}, [&] { return c.canOpenModule("sales"); }},
      {"view_advanced_reports", {}, [&] { return c.canOpenModule("reports"); }},
      {"export_reports", {}, [&] { return passed(c.exportExcel()); }},
      {"manage_settings", {}, [&] { return passed(c.saveMainSettings("Shop", "", "", {})); }},
      {"manage_users", {},
       [&] { return c.refreshSideData(true, false) && !c.managedUsers().isEmpty(); }},
      {"manage_roles", {}, [&] { return c.canOpenModule("settings"); }},
      {"daily_shortages.view", {}, [&] { return c.canOpenModule("purchases"); }},
      {"daily_shortages.create", {}, [&] { return passed(c.duplicateDailyShortage(record)); }},
      {"daily_shortages.update", {},
       [&] {
         return passed(c.saveDailyShortage({}, "", "", today, today, "", ShortageStatus::fresh,
                                           record.id));
       }},
      {"daily_shortages.change_status", {},
       [&] { return passed(c.changeDailyShortageStatus(record, ShortageStatus::preparing)); }},
      {"daily_shortages.convert_to_purchase", {},
       [&] { return passed(c.convertShortageToPurchase(record)); }},
      {"daily_shortages.print", {}, [&] { return passed(c.printDailyShortage(record)); }},
      {"daily_shortages.delete", {"daily_shortages.change_status"},
       [&] { return passed(c.changeDailyShortageStatus(record, ShortageStatus::cancelled)); }},
  };

  ASSERT_TRUE(c.login("admin", kAdminPin));
  ASSERT_TRUE(c.refreshSideData(true, false));
  QStringList offered;
  for (const PermissionOption& p : c.permissions()) offered.append(p.name);
  // The rights of features this program does not have are not offered, but stay stored.
  for (const char* idle : {"print_invoice", "manage_backups", "manage_sync", "manage_whatsapp"}) {
    EXPECT_FALSE(offered.contains(idle)) << idle;
  }
  EXPECT_EQ(offered.size() + 4, db().permissions().size());
  EXPECT_EQ(count("role_permissions rp JOIN roles r ON r.id = rp.role_id JOIN permissions p ON "
                  "p.id = rp.permission_id",
                  "r.name = 'cashier' AND p.name = 'print_invoice'"),
            1);

  for (const QString& right : offered) {
    const auto probe = std::find_if(probes.cbegin(), probes.cend(),
                                    [&](const Probe& p) { return p.right == right; });
    if (probe == probes.cend()) {
      ADD_FAILURE() << "offered, but no operation checks it: " << right.toStdString();
      continue;
    }
    // The role "reports" holds nothing of its own.
    signInAs("reports", probe->base);
    EXPECT_FALSE(probe->run()) << "without " << right.toStdString();
    signInAs("reports", probe->base + QStringList{right});
    EXPECT_TRUE(probe->run()) << "with " << right.toStdString();
  }
}

TEST_F(Rights, WritesCarryTheSignedInUser) {
  const qint64 cashier = signInAs("cashier", {"manage_inventory", "manage_expenses"});
  AppController& c = controller();
  ASSERT_TRUE(c.addCustomer("", "Umm Ali", "0770", 0));
  const Customer customer = c.customers().first();
  db()._execute("UPDATE customers SET current_balance = 1000 WHERE id = ?", {customer.id});
  ASSERT_TRUE(c.payDebt(customer, 250));
  ASSERT_TRUE(c.addIncoming(anyUnitProduct(), "Farm", 10, 2, 800));
  ASSERT_TRUE(c.addExpense("Rent", "", 300));

  EXPECT_EQ(auditUser("customer_created"), cashier);
  EXPECT_EQ(auditUser("debt_payment"), cashier);
  EXPECT_EQ(auditUser("expense_created"), cashier);
  EXPECT_EQ(db()._scalar("SELECT user_id FROM debt_payments").toLongLong(), cashier);
  EXPECT_EQ(db()._scalar("SELECT user_id FROM expenses").toLongLong(), cashier);
  EXPECT_EQ(db()._scalar("SELECT user_id FROM stock_movements WHERE movement_type = 'incoming' "
                         "ORDER BY id DESC LIMIT 1")
                .toLongLong(),
            cashier);
}

TEST_F(Rights, AManagerPasswordApprovesOnePriceChangeAndIsNamedInItsAuditRow) {
  const qint64 manager = insertUser("boss", "boss-pw", "manager");
  const qint64 cashier = signInAs("cashier");
  AppController& c = controller();
  const Product melon = anyUnitProduct();

  EXPECT_FALSE(c.updateProductPrices(true, melon, 900, 1600));  // no password yet
  ASSERT_TRUE(c.verifyManagerPassword("boss-pw"));
  ASSERT_TRUE(c.updateProductPrices(true, melon, 900, 1600));
  const auto row = db()._queryOne(
      "SELECT user_id, new_value FROM audit_logs WHERE action = 'product_quick_price_updated' "
      "ORDER BY id DESC LIMIT 1");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->value("user_id").toLongLong(), cashier);
  EXPECT_EQ(row->value("new_value").toString(),
            QStringLiteral("{\"purchase\":900.0,\"sale\":1600.0,\"approved_by\":%1,"
                           "\"approved_by_username\":\"boss\"}")
                .arg(manager));

  // The approval was for that change only.
  EXPECT_FALSE(c.updateProductPrices(true, melon, 900, 1700));
  EXPECT_EQ(c.statusMessage(), texts::kPriceEditRefused);
  ASSERT_TRUE(c.addProduct(melon));
  const CartLine line = c.cart().first();
  EXPECT_FALSE(c.updateLinePrice(line, "market", true, 1700));

  // The price list holds its one approval for its rows while it is open.
  ASSERT_TRUE(c.verifyManagerPassword("boss-pw"));
  c.holdPriceApproval(true);
  EXPECT_TRUE(c.updateProductPrices(true, melon, 900, 1700));
  EXPECT_TRUE(c.updateProductPrices(true, melon, 900, 1800));
  c.holdPriceApproval(false);
  EXPECT_FALSE(c.updateProductPrices(true, melon, 900, 1900));
}

TEST_F(Rights, WrongManagerPasswordsEarnAWaitThatRefusesEvenTheRightOne) {
  insertUser("boss", "boss-pw", "manager");
  const qint64 cashier = signInAs("cashier");
  AppController& c = controller();
  for (int i = 0; i < AppController::kAttemptsBeforeWait; ++i) {
    EXPECT_FALSE(c.verifyManagerPassword(QStringLiteral("guess%1").arg(i)));
  }
  EXPECT_EQ(count("audit_logs", "action = 'manager_password_locked'"), 1);
  EXPECT_EQ(auditUser("manager_password_locked"), cashier);
  // The sixth try, right or not, is refused within the wait; the wait's start was audited,
  // the refusals within it are not.
  EXPECT_FALSE(c.verifyManagerPassword("boss-pw"));
  EXPECT_FALSE(c.verifyManagerPassword("boss-pw"));
  EXPECT_EQ(count("audit_logs", "action = 'manager_password_refused'"), 0);
  EXPECT_EQ(count("audit_logs", "action = 'manager_password_locked'"), 1);
  EXPECT_FALSE(c.managerPasswordWaitText().isEmpty());
  EXPECT_FALSE(c.updateProductPrices(true, anyUnitProduct(), 900, 1600));

  clock_->advance(std::chrono::seconds(AppController::kFirstWaitSeconds + 1));
  EXPECT_TRUE(c.managerPasswordWaitText().isEmpty());

  // Five more wrong ones after the wait earn a wait twice as long.
  for (int i = 0; i < AppController::kAttemptsBeforeWait; ++i) c.verifyManagerPassword("x");
  clock_->advance(std::chrono::seconds(AppController::kFirstWaitSeconds + 1));
  EXPECT_FALSE(c.verifyManagerPassword("boss-pw"));
  clock_->advance(std::chrono::seconds(AppController::kFirstWaitSeconds));
  EXPECT_TRUE(c.verifyManagerPassword("boss-pw"));
  // A right password starts the count afresh.
  for (int i = 0; i < AppController::kAttemptsBeforeWait - 1; ++i) c.verifyManagerPassword("x");
  EXPECT_TRUE(c.verifyManagerPassword("boss-pw"));
}

TEST_F(Rights, WrongSignInsWaitPerLoginName) {
  AppController& c = controller();
  c.logout();
  for (int i = 0; i < AppController::kAttemptsBeforeWait; ++i) {
    EXPECT_FALSE(c.login("admin", "0000"));
  }
  const ActionResult locked = c.signIn("admin", kAdminPin);
  EXPECT_FALSE(locked.ok);
  EXPECT_TRUE(locked.refused);
  EXPECT_FALSE(c.loggedIn());
  EXPECT_EQ(count("audit_logs", "action = 'user_login_locked'"), 1);
  EXPECT_EQ(auditUser("user_login_locked"), 1);
  EXPECT_EQ(count("audit_logs", "action = 'user_login_refused'"), 0);
  // Another login name is not held back.
  insertUser("till", "till-pw", "cashier");
  EXPECT_TRUE(c.login("till", "till-pw"));
  c.logout();
  clock_->advance(std::chrono::seconds(AppController::kFirstWaitSeconds + 1));
  EXPECT_TRUE(c.login("admin", kAdminPin));
}

// The wait a wrong password starts and its audit row are one write: when the row cannot be
// written, the stored count does not hold the wait either (a kill between two writes left
// waits that no row explained). The same at the manager check.
TEST_F(Rights, AWaitIsStoredOnlyWithItsAuditRow) {
  AppController& c = controller();
  const qint64 till = insertUser("till", "till-pw", "cashier");
  const auto stored = [&](const QString& key) {
    return db().setting(QStringLiteral("password_wait.") + key);
  };
  const auto failRows = [&](const char* action) {
    db()._execute(std::string("CREATE TRIGGER fail_row BEFORE INSERT ON audit_logs "
                              "WHEN NEW.action = '") +
                  action + "' BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  };
  QStringList errors;
  c.setErrorHook([&](const QString& m) { errors << m; });
  c.logout();
  for (int i = 0; i < AppController::kAttemptsBeforeWait - 1; ++i) c.login("admin", "0000");
  const QString counted = stored("login:1");
  ASSERT_TRUE(counted.startsWith(
      QString::number(AppController::kAttemptsBeforeWait - 1) + QStringLiteral(",0,")));
  failRows("user_login_locked");
  EXPECT_FALSE(c.login("admin", "0000"));
  EXPECT_EQ(stored("login:1"), counted);
  EXPECT_EQ(count("audit_logs", "action = 'user_login_locked'"), 0);
  db()._execute("DROP TRIGGER fail_row");

  // Written together once the row can be written.
  EXPECT_EQ(errors.size(), 1);
  makeController().initialize();
  AppController& next = controller();
  EXPECT_FALSE(next.login("admin", "0000"));
  EXPECT_TRUE(stored("login:1").startsWith(QStringLiteral("0,1,")));
  EXPECT_EQ(count("audit_logs", "action = 'user_login_locked'"), 1);

  ASSERT_TRUE(next.login("till", "till-pw"));
  const QString key = QStringLiteral("manager:") + QString::number(till);
  for (int i = 0; i < AppController::kAttemptsBeforeWait - 1; ++i) next.verifyManagerPassword("x");
  const QString managerCounted = stored(key);
  next.setErrorHook([&](const QString& m) { errors << m; });
  failRows("manager_password_locked");
  EXPECT_FALSE(next.verifyManagerPassword("x"));
  EXPECT_EQ(stored(key), managerCounted);
  EXPECT_EQ(count("audit_logs", "action = 'manager_password_locked'"), 0);
  EXPECT_EQ(errors.size(), 2);
  db()._execute("DROP TRIGGER fail_row");
}

// On a full disk the store cannot keep the count of wrong passwords. The refusal says that the
// attempt was not recorded (naming the log only when the error reached it); the wait that the
// fifth wrong password begins holds for the rest of the run, the right password included; the
// stored count is the one from before. At sign-in and at the manager check alike.
TEST_F(Rights, OnAFullDiskAWrongPasswordSaysItWasNotRecordedAndItsWaitHoldsForTheRun) {
  const QString disk = dir_.filePath("disk");
  FullDisk full(disk, 8 * 1024);
  if (!full.mounted()) GTEST_SKIP() << "no full disk to test on: " << full.whyNot();
  // The shop's store on the small disk, made and opened again as a start opens it (its log
  // begins empty, so each write needs room of its own), its label scale where nothing answers,
  // as the fixture's.
  const BarcodeScaleSettings label = db().loadBarcodeScaleSettings();
  controller_.reset();
  { AppDatabase(disk).open(); }
  store_ = std::make_unique<AppDatabase>(disk);
  store_->open();
  store_->saveBarcodeScaleSettings(label);
  markSetupCompleted();
  insertUser("boss", "boss-pw", "manager");
  const qint64 till = insertUser("till", "till-pw", "cashier");
  const auto stored = [&](const QString& key) {
    return db().setting(QStringLiteral("password_wait.") + key);
  };
  AppController& c = makeController();
  c.initialize();
  ASSERT_TRUE(c.login("till", "till-pw"));
  const QString manager = QStringLiteral("manager:") + QString::number(till);

  const struct {
    const char* what;
    bool logged;  // what the error hook answers
    QString key;
    std::function<ActionResult(const char*)> attempt;
    QString sentence;  // the plain refusal
  } cases[] = {
      {"the manager check, its error logged", true, manager,
       [&](const char* pw) { return c.checkManagerPassword(QString::fromLatin1(pw)); }, QString()},
      {"sign-in, its error not logged", false, QStringLiteral("login:1"),
       [&](const char* pw) {
         c.logout();
         return c.signIn(QStringLiteral("admin"), QString::fromLatin1(pw));
       },
       texts::kLoginFailed},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    QStringList errors;
    c.setErrorHook([&, logged = k.logged](const QString& m) {
      errors << m;
      return logged;
    });
    for (int i = 0; i < AppController::kAttemptsBeforeWait - 1; ++i) {
      const ActionResult r = k.attempt("wrong");
      EXPECT_TRUE(r.refused);
      EXPECT_EQ(r.sentence(), k.sentence);
    }
    const QString counted = stored(k.key);
    ASSERT_TRUE(counted.startsWith(QString::number(AppController::kAttemptsBeforeWait - 1) + ","));

    ASSERT_TRUE(full.fill());
    const ActionResult fifth = k.attempt("wrong");
    EXPECT_FALSE(fifth.ok);
    EXPECT_TRUE(fifth.refused);
    const QString notRecorded =
        k.logged ? texts::kAttemptNotRecorded : texts::kAttemptNotRecordedNotLogged;
    EXPECT_EQ(fifth.notRecorded, notRecorded);
    EXPECT_EQ(fifth.sentence(),
              k.sentence.isEmpty() ? notRecorded : k.sentence + QStringLiteral(". ") + notRecorded);
    EXPECT_EQ(c.statusMessage(), fifth.sentence());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("full"))) << errors[0].toStdString();
    EXPECT_EQ(stored(k.key), counted);

    // The wait holds in this run: even the right password is refused, with the wait's sentence.
    const ActionResult right = k.attempt(k.key == manager ? "boss-pw" : kAdminPin);
    EXPECT_FALSE(right.ok);
    EXPECT_TRUE(right.refused);
    EXPECT_EQ(right.sentence(),
              texts::waitAfterWrongPasswords(AppController::kFirstWaitSeconds));
    full.free();
  }
  // Closed before the small disk goes.
  controller_.reset();
  store_.reset();
}

TEST_F(Rights, ACountAndAWaitOutliveARestartOfTheProgram) {
  insertUser("boss", "boss-pw", "manager");
  insertUser("till", "till-pw", "cashier");
  const auto restart = [&] {
    AppController& c = makeController();
    c.initialize();
    return &c;
  };
  // Four wrong sign-ins, a restart, one more: the wait has begun all the same.
  AppController* c = &controller();
  c->logout();
  for (int i = 0; i < AppController::kAttemptsBeforeWait - 1; ++i) c->login("admin", "0000");
  c = restart();
  EXPECT_FALSE(c->login("admin", "0000"));
  c = restart();
  EXPECT_FALSE(c->login("admin", kAdminPin));
  EXPECT_EQ(count("audit_logs", "action = 'user_login_locked'"), 1);

  // The same at the manager check of one signed-in user.
  ASSERT_TRUE(c->login("till", "till-pw"));
  for (int i = 0; i < AppController::kAttemptsBeforeWait; ++i) c->verifyManagerPassword("x");
  c = restart();
  ASSERT_TRUE(c->login("till", "till-pw"));
  EXPECT_FALSE(c->managerPasswordWaitText().isEmpty());
  EXPECT_FALSE(c->verifyManagerPassword("boss-pw"));

  // Once the waits are over the right passwords count again, and the kept counts go.
  clock_->advance(std::chrono::seconds(AppController::kFirstWaitSeconds + 1));
  EXPECT_TRUE(c->verifyManagerPassword("boss-pw"));
  c->logout();
  EXPECT_TRUE(c->login("admin", kAdminPin));
  EXPECT_EQ(count("app_settings", "key LIKE 'password_wait.%' AND value IS NOT NULL"), 0);
  EXPECT_EQ(count("app_settings", "key LIKE 'password_wait.%'"), 0);  // no empty rows left
}

TEST_F(Rights, ATakeOverThroughTheUsersSectionIsRefused) {
  signInAs("cashier", {"manage_users"});
  AppController& c = controller();
  const QString adminHash =
      db()._scalar("SELECT password_hash FROM users WHERE username = 'admin'").toString();
  ASSERT_TRUE(c.refreshSideData(true, false));
  const auto users = c.managedUsers();
  const auto found = std::find_if(users.cbegin(), users.cend(),
                                  [](const ManagedUser& u) { return u.username == "admin"; });
  ASSERT_NE(found, users.cend());
  const ActionResult r = c.saveUser(*found, true, found->name, "1111", found->extraPermissions,
                                    found->roleId, found->username);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.refused);
  EXPECT_FALSE(r.sentence().isEmpty());
  EXPECT_EQ(db()._scalar("SELECT password_hash FROM users WHERE username = 'admin'").toString(),
            adminHash);
  c.logout();
  EXPECT_FALSE(c.login("admin", "1111"));
}

TEST_F(Rights, NothingIsDialledBeforeSetupIsFinished) {
  QTcpServer scale;
  ASSERT_TRUE(scale.listen(QHostAddress::LocalHost));
  // A fresh database: the label scale's address stored (as the scale step would), setup not
  // finished.
  db()._execute("DELETE FROM app_settings WHERE key = 'setup_completed'");
  BarcodeScaleSettings label = db().loadBarcodeScaleSettings();
  label.ip = "127.0.0.1";
  label.networkPort = QString::number(scale.serverPort());
  db().saveBarcodeScaleSettings(label);
  AppController& c = makeController();
  c.initialize();
  processEvents(300);
  EXPECT_FALSE(scale.hasPendingConnections());
  EXPECT_TRUE(c.scaleService().current().activePort.isEmpty());

  // Finishing the wizard opens the link its scale step set: here a network scale.
  AppSettings finished = c.settings();
  finished.scalePort = QStringLiteral("127.0.0.1:") + QString::number(scale.serverPort());
  ASSERT_TRUE(c.completeSetup(finished, false));
  EXPECT_TRUE(waitFor([&] { return scale.hasPendingConnections(); }));
}

TEST_F(Rights, AfterSetupWithNoLinkStoredTheLabelScaleSettingsAreDialled) {
  // Setup finished, no link stored: the link derived from the label-scale settings is opened,
  // here the test shop's scale on this computer.
  QTcpServer scale;
  ASSERT_TRUE(scale.listen(QHostAddress::LocalHost));
  BarcodeScaleSettings label = db().loadBarcodeScaleSettings();
  label.networkPort = QString::number(scale.serverPort());
  db().saveBarcodeScaleSettings(label);
  AppController& c = makeController();
  c.initialize();
  EXPECT_FALSE(c.activeScaleSettings());
  EXPECT_TRUE(waitFor([&] { return scale.hasPendingConnections(); }));
}

}  // namespace
