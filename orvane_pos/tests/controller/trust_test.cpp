// Trust, as an attacker at the counter would try it, against the real store: what a stranger
// types leaves no rows of its own, a wait outlives no clock that went back, refusals within a
// wait keep the audit trail in view, a manager's approval pays for one change only, and a user
// who leaves takes what he could see with him. And the bridge and the derived link opened on
// the label scale's settings or their defaults.
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include "app_controller/controller_texts.h"
#include "controller_fixture.h"
#include "services/scale_service/helper_programs.h"

namespace {

namespace texts = controller_texts;

class Trust : public StartedControllerTest {
 protected:
  qint64 adminId() {
    return db()._scalar("SELECT id FROM users WHERE username = 'admin'").toLongLong();
  }
  // Every wrong-password row of the store, by key.
  QStringList waitKeys() {
    QStringList keys;
    for (const auto& row : db()._query(
             "SELECT key FROM app_settings WHERE substr(key, 1, 14) = 'password_wait.' "
             "ORDER BY key")) {
      keys << row.value("key").toString();
    }
    return keys;
  }
  // The stored end of a wait, in seconds since the epoch.
  qint64 storedEnd(const QString& key) {
    return db().setting("password_wait." + key).split(',').value(2).toLongLong();
  }
  qint64 nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               platform::clock().now().time_since_epoch())
        .count();
  }
  QJsonObject lastRow(const std::string& action) {
    return QJsonDocument::fromJson(
               db()._scalar("SELECT new_value FROM audit_logs WHERE action = '" + action +
                            "' ORDER BY id DESC LIMIT 1")
                   .toString()
                   .toUtf8())
        .object();
  }
};

// ---- Wrong sign-ins: one count per login, one for every other name ---------------------------

TEST_F(Trust, NamesThatAreNoLoginShareOneCountAndLeaveNoRowsOfTheirOwn) {
  AppController& c = controller();
  c.logout();
  const qint64 audits = count("audit_logs");
  for (int i = 0; i < 40; ++i) {
    EXPECT_FALSE(c.login(QStringLiteral("stranger %1").arg(i), "0000"));
    clock_->advance(std::chrono::seconds(1));
  }
  EXPECT_EQ(waitKeys(), QStringList{"password_wait.login:other"});
  // The first five earned the shared wait; every name that is no login is refused within it.
  const ActionResult waiting = c.signIn("someone else", "0000");
  EXPECT_TRUE(waiting.refused);
  EXPECT_NE(waiting.errorText, texts::kLoginFailed);
  // The waits of the shared count, each recorded once, name nobody.
  EXPECT_EQ(count("audit_logs"), audits + count("audit_logs", "action = 'user_login_locked'"));
  EXPECT_EQ(count("audit_logs", "action = 'user_login_locked' AND user_id IS NOT NULL"), 0);
  EXPECT_EQ(count("audit_logs", "action = 'user_login_locked' AND entity_id = ''"),
            count("audit_logs", "action = 'user_login_locked'"));
  EXPECT_EQ(lastRow("user_login_locked").value("username").toString().left(8), "stranger");

  // A stranger's count holds no login back.
  insertUser("till", "till-pw", "cashier");
  EXPECT_TRUE(c.login("till", "till-pw"));
  c.logout();

  // A login's wrong passwords are counted under the login, and its row goes, whole, with the
  // right password.
  for (int i = 0; i < AppController::kAttemptsBeforeWait - 1; ++i) c.login("admin", "0000");
  const QString adminKey = "password_wait.login:" + QString::number(adminId());
  EXPECT_EQ(count("app_settings", "key = '" + adminKey.toStdString() + "'"), 1);
  EXPECT_TRUE(c.login("admin", kAdminPin));
  EXPECT_EQ(count("app_settings", "key = '" + adminKey.toStdString() + "'"), 0);
  EXPECT_EQ(waitKeys(), QStringList{"password_wait.login:other"});
}

TEST_F(Trust, ALoginNameWithBlanksAroundItCountsUnderTheLogin) {
  AppController& c = controller();
  c.logout();
  for (int i = 0; i < AppController::kAttemptsBeforeWait; ++i) c.login("  admin ", "0000");
  EXPECT_EQ(waitKeys(), QStringList{"password_wait.login:" + QString::number(adminId())});
  EXPECT_FALSE(c.login("admin", kAdminPin));  // one login, one count, one wait
}

TEST_F(Trust, RowsKeptUnderTypedNamesByTheLandedReleaseGoAtTheNextStart) {
  db().upsertSetting("password_wait.sign_in:stranger 1", "2,0,0");
  db().upsertSetting("password_wait.sign_in:admin", std::nullopt);
  db().upsertSetting("password_wait.manager:1", "1,0,0");
  makeController().initialize();
  EXPECT_EQ(waitKeys(), QStringList{"password_wait.manager:1"});
}

// ---- A wait set against a clock that then went back ------------------------------------------

TEST_F(Trust, AWaitLastsNoLongerThanItselfAfterTheClockIsPutBack) {
  AppController* c = &controller();
  c->logout();
  for (int i = 0; i < AppController::kAttemptsBeforeWait; ++i) c->login("admin", "0000");
  const QString key = "login:" + QString::number(adminId());

  // The clock is put back one day: the wait left is still its own 30 s, and so is the end
  // kept in the store.
  clock_->advance(-std::chrono::hours(24));
  const ActionResult refused = c->signIn("admin", kAdminPin);
  EXPECT_TRUE(refused.refused);
  EXPECT_EQ(refused.errorText, texts::waitAfterWrongPasswords(AppController::kFirstWaitSeconds));
  EXPECT_LE(storedEnd(key), nowSeconds() + AppController::kFirstWaitSeconds);
  clock_->advance(std::chrono::seconds(AppController::kFirstWaitSeconds + 1));
  EXPECT_TRUE(c->login("admin", kAdminPin));
  c->logout();

  // The second wait in a row is 60 s: cut to 60 s, not to the first wait's length, also when
  // the program starts again after the clock went back.
  for (int i = 0; i < 2 * AppController::kAttemptsBeforeWait; ++i) {
    c->login("admin", "0000");
    if (i == AppController::kAttemptsBeforeWait - 1) {
      clock_->advance(std::chrono::seconds(AppController::kFirstWaitSeconds + 1));
    }
  }
  clock_->advance(-std::chrono::hours(24 * 365));
  c = &makeController();
  c->initialize();
  EXPECT_EQ(c->signIn("admin", kAdminPin).errorText,
            texts::waitAfterWrongPasswords(2 * AppController::kFirstWaitSeconds));
  clock_->advance(std::chrono::seconds(2 * AppController::kFirstWaitSeconds - 5));
  EXPECT_FALSE(c->login("admin", kAdminPin));
  clock_->advance(std::chrono::seconds(6));
  EXPECT_TRUE(c->login("admin", kAdminPin));

  // The manager check of a signed-in user keeps its waits the same way.
  insertUser("boss", "boss-pw", "manager");
  signInAs("cashier");
  for (int i = 0; i < AppController::kAttemptsBeforeWait; ++i) c->verifyManagerPassword("x");
  clock_->advance(-std::chrono::hours(24));
  EXPECT_EQ(c->managerPasswordWaitText(),
            texts::waitAfterWrongPasswords(AppController::kFirstWaitSeconds));
  clock_->advance(std::chrono::seconds(AppController::kFirstWaitSeconds + 1));
  EXPECT_TRUE(c->verifyManagerPassword("boss-pw"));
}

// ---- Refused attempts within a wait and the audit trail ---------------------------------------

TEST_F(Trust, RefusedAttemptsWithinAWaitWriteNoRowsAndTheTrailStaysInView) {
  AppController& c = controller();
  ASSERT_TRUE(c.login("admin", kAdminPin));
  const Product melon = insertProduct("Melon", SaleType::unit, 1500, 900);
  ASSERT_TRUE(c.updateProductPrices(false, melon, 900, 1600));
  c.logout();

  const qint64 audits = count("audit_logs");
  for (int i = 0; i < 105; ++i) {
    c.login(i % 2 == 0 ? QStringLiteral("admin") : QStringLiteral("nobody"), "0000");
    clock_->advance(std::chrono::seconds(2));
  }
  // One row per wait begun, none for the attempts refused within one.
  const qint64 waits = count("audit_logs", "action = 'user_login_locked'");
  EXPECT_GE(waits, 2);
  EXPECT_LE(waits, 8);
  EXPECT_EQ(count("audit_logs"), audits + waits);
  EXPECT_EQ(count("audit_logs", "action = 'user_login_refused'"), 0);
  // The row of a wait says how many wrong passwords led to it.
  const auto first = db()._queryOne(
      "SELECT user_id, entity_id, new_value FROM audit_logs WHERE action = 'user_login_locked' "
      "AND user_id IS NOT NULL ORDER BY id LIMIT 1");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->value("user_id").toLongLong(), adminId());
  EXPECT_EQ(first->value("entity_id").toString(), QString::number(adminId()));
  EXPECT_EQ(first->value("new_value").toString(),
            QStringLiteral("{\"username\":\"admin\",\"wait_seconds\":30,\"wrong_attempts\":5}"));

  clock_->advance(std::chrono::minutes(20));
  ASSERT_TRUE(c.login("admin", kAdminPin));
  c.selectModule("reports");
  const auto rows = c.auditRows();
  EXPECT_TRUE(std::any_of(rows.cbegin(), rows.cend(), [](const QVariantMap& r) {
    return r.value("action").toString() == "product_quick_price_updated";
  }));
}

TEST_F(Trust, ACashierAtTheManagerCheckWritesOneRowPerWait) {
  insertUser("boss", "boss-pw", "manager");
  const qint64 cashier = signInAs("cashier");
  AppController& c = controller();
  for (int i = 0; i < AppController::kAttemptsBeforeWait; ++i) c.verifyManagerPassword("x");
  const qint64 audits = count("audit_logs");
  for (int i = 0; i < 2000; ++i) EXPECT_FALSE(c.verifyManagerPassword("boss-pw"));
  EXPECT_EQ(count("audit_logs"), audits);
  EXPECT_EQ(count("audit_logs", "action = 'manager_password_refused'"), 0);
  EXPECT_EQ(count("audit_logs", "action = 'manager_password_locked'"), 1);
  EXPECT_EQ(lastRow("manager_password_locked").value("wrong_attempts").toInt(),
            AppController::kAttemptsBeforeWait);
  EXPECT_EQ(db()._scalar("SELECT user_id FROM audit_logs WHERE action = "
                         "'manager_password_locked'")
                .toLongLong(),
            cashier);
  // The next wait's row counts every wrong password since the last right one.
  clock_->advance(std::chrono::seconds(AppController::kFirstWaitSeconds + 1));
  for (int i = 0; i < AppController::kAttemptsBeforeWait; ++i) c.verifyManagerPassword("x");
  EXPECT_EQ(lastRow("manager_password_locked").value("wrong_attempts").toInt(),
            2 * AppController::kAttemptsBeforeWait);
  EXPECT_EQ(lastRow("manager_password_locked").value("wait_seconds").toInt(),
            2 * AppController::kFirstWaitSeconds);
}

// ---- A manager's approval pays for one change -------------------------------------------------

TEST_F(Trust, AManagersApprovalServesOneLineOrProductUntilAChangeIsStored) {
  insertUser("boss", "boss-pw", "manager");
  signInAs("cashier");
  AppController& c = controller();
  const Product melon = insertProduct("Melon", SaleType::unit, 1500, 900);
  const Product apple = insertProduct("Apple", SaleType::unit, 2000, 1200);
  const auto priceOf = [&](const Product& p) {
    return db()._scalar("SELECT unit_price FROM products WHERE id = ?", {p.id}).toDouble();
  };
  const qint64 changes = count("product_prices");

  // Asked for the melon: a price of 0 is refused by the store and the approval stays for the
  // correction; the apple is never paid for by it; the corrected melon price is stored.
  ASSERT_TRUE(c.checkManagerPassword("boss-pw", PriceApprovalTarget::forProduct(melon)));
  EXPECT_FALSE(c.updateProductPrices(true, melon, 900, 0));
  EXPECT_NE(c.statusMessage(), texts::kPriceEditRefused);
  EXPECT_FALSE(c.updateProductPrices(true, apple, 1200, 2100));
  EXPECT_EQ(c.statusMessage(), texts::kPriceEditRefused);
  EXPECT_DOUBLE_EQ(priceOf(apple), 2000);
  ASSERT_TRUE(c.updateProductPrices(true, melon, 900, 1600));
  EXPECT_DOUBLE_EQ(priceOf(melon), 1600);
  // The stored change spent it: a second change of the same product asks again.
  EXPECT_FALSE(c.updateProductPrices(true, melon, 900, 1700));
  EXPECT_EQ(c.statusMessage(), texts::kPriceEditRefused);
  EXPECT_EQ(count("product_prices"), changes + 1);

  // A cart line: a blank reason and a price of 0 are refused and corrected under the same
  // approval; another line, even of another product, is not paid for by it.
  ASSERT_TRUE(c.addProduct(melon));
  ASSERT_TRUE(c.addProduct(apple));
  const CartLine melonLine = c.cart()[0];
  const CartLine appleLine = c.cart()[1];
  ASSERT_TRUE(c.checkManagerPassword("boss-pw", PriceApprovalTarget::forLine(melonLine)));
  EXPECT_FALSE(c.updateLinePrice(melonLine, "  ", true, 1400));
  EXPECT_EQ(c.statusMessage(), texts::kEnterPriceAndReason);
  EXPECT_FALSE(c.updateLinePrice(melonLine, "market", true, 0));
  EXPECT_FALSE(c.updateLinePrice(appleLine, "market", true, 1));
  EXPECT_EQ(c.statusMessage(), texts::kPriceEditRefused);
  EXPECT_FALSE(c.updateProductPrices(true, melon, 900, 1300));  // the product, not the line
  EXPECT_DOUBLE_EQ(c.cart()[1].unitPrice, 2000);
  ASSERT_TRUE(c.updateLinePrice(melonLine, "market", true, 1400));
  EXPECT_DOUBLE_EQ(c.cart()[0].unitPrice, 1400);
  EXPECT_FALSE(c.updateLinePrice(melonLine, "market", true, 1450));
  EXPECT_EQ(c.statusMessage(), texts::kPriceEditRefused);
  EXPECT_DOUBLE_EQ(priceOf(apple), 2000);
  // The product's new price and the change made at the sale.
  EXPECT_EQ(count("product_prices"), changes + 3);

  // Not asked for anything in particular, it is tied to the first line or product tried.
  ASSERT_TRUE(c.verifyManagerPassword("boss-pw"));
  EXPECT_FALSE(c.updateProductPrices(true, apple, 1200, 0));
  EXPECT_FALSE(c.updateProductPrices(true, melon, 900, 1500));
  EXPECT_TRUE(c.updateProductPrices(true, apple, 1200, 2100));

  // The dialog's closing ends an approval left unspent; closing another dialog does not.
  ASSERT_TRUE(c.checkManagerPassword("boss-pw", PriceApprovalTarget::forProduct(apple)));
  c.releasePriceApproval(PriceApprovalTarget::forProduct(melon));
  c.releasePriceApproval(PriceApprovalTarget::forLine(appleLine));
  c.releasePriceApproval(PriceApprovalTarget::forProduct(apple));
  EXPECT_FALSE(c.updateProductPrices(true, apple, 1200, 2200));
  EXPECT_DOUBLE_EQ(priceOf(apple), 2100);

  // The price list, unlocked once for its rows, keeps its approval past a refused row and a
  // stored one, until it closes.
  ASSERT_TRUE(c.verifyManagerPassword("boss-pw"));
  c.holdPriceApproval(true);
  EXPECT_FALSE(c.updateProductPrices(true, melon, 900, 0));
  EXPECT_TRUE(c.updateProductPrices(true, apple, 1200, 2300));
  c.releasePriceApproval(PriceApprovalTarget::forProduct(apple));  // not the list's closing
  EXPECT_TRUE(c.updateProductPrices(true, melon, 900, 1700));
  c.holdPriceApproval(false);
  EXPECT_FALSE(c.updateProductPrices(true, melon, 900, 1800));
  EXPECT_EQ(count("product_prices"), changes + 6);
}

// ---- The lists of a user who leaves ----------------------------------------------------------

TEST_F(Trust, AUserWhoLeavesTakesWhatHeCouldSeeWithHim) {
  AppController& c = controller();
  ASSERT_TRUE(c.login("admin", kAdminPin));
  const Product melon = insertProduct("Melon", SaleType::unit, 1500, 900);
  ASSERT_TRUE(c.addProduct(melon));
  ASSERT_TRUE(c.completeSale(std::nullopt, "cash"));
  storeCustomerAndShortage();
  c.selectModule("settings");
  c.selectModule("purchases");
  c.selectModule("sales");
  const auto everyGatedList = [&] {
    return std::vector<qsizetype>{c.auditRows().size(),   c.managedUsers().size(),
                                  c.roles().size(),       c.permissions().size(),
                                  c.dailyShortages().size(), c.recentSales().size()};
  };
  for (qsizetype n : everyGatedList()) EXPECT_GT(n, 0);

  const std::vector<qsizetype> none(6, 0);
  c.logout();
  EXPECT_EQ(everyGatedList(), none);

  // Whoever signs in next has none of them but what his own rights show, whatever asks.
  signInAs("reports");
  EXPECT_EQ(everyGatedList(), none);
  ASSERT_TRUE(c.refreshSideData(true, true));
  ASSERT_TRUE(c.setShortageSearch(QString()));
  EXPECT_EQ(everyGatedList(), none);
  EXPECT_FALSE(c.customers().isEmpty());  // what everyone may see is there
  signInAs("cashier");  // view_basic_reports: the sales list is his to see, read afresh
  EXPECT_EQ(everyGatedList(), (std::vector<qsizetype>{0, 0, 0, 0, 0, 1}));

  // Also when one user signs in over another without signing out.
  signInAs("manager");
  c.selectModule("settings");
  ASSERT_GT(c.managedUsers().size(), 0);
  ASSERT_GT(c.auditRows().size(), 0);
  insertUser("till", "till-pw", "cashier");
  ASSERT_TRUE(c.login("till", "till-pw"));
  EXPECT_EQ(c.activeModule(), "home");
  EXPECT_EQ(everyGatedList(), (std::vector<qsizetype>{0, 0, 0, 0, 0, 1}));
}

// ---- The bridge and the derived link on the label scale's defaults ---------------------------

class Adoption : public ControllerTest {
 protected:
  // A bridge that notes the arguments it was started with, beside itself, and stays running.
  QString installRecordingBridge() {
    const QString path = QDir(helperFolder()).filePath(kalvor_helper::bridgeProgramName());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/bridge_args.part\"\n"
            "mv \"$(dirname \"$0\")/bridge_args.part\" \"$(dirname \"$0\")/bridge_args.txt\"\n"
            "exec sleep 60\n");
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    return QDir(helperFolder()).filePath("bridge_args.txt");
  }
  static QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
  }
};

TEST_F(Adoption, TheBridgeIsAdoptedWithTheLabelScaleAtItsDefaultAddress) {
  // A shop that never stored a label-scale setting: the scale sits at the default address.
  db()._execute("DELETE FROM app_settings WHERE substr(key, 1, 13) = 'barcode_scale'");
  ScaleConnectionSettings serial;
  serial.name = "old";
  serial.portName = "COM3";
  db().saveScaleSettings(serial);
  const QString args = installRecordingBridge();
  // The default address is only handed to the recording stand-in, which connects to nothing.
  const QString defaultIp = BarcodeScaleSettings().ip;

  // Before the setup wizard has finished the link is adopted, and nothing is opened.
  AppController* c = &makeController();
  c->initialize();
  processEvents(300);
  EXPECT_EQ(count("scale_settings"), 1);
  ASSERT_TRUE(c->activeScaleSettings());
  EXPECT_EQ(c->activeScaleSettings()->portName, "helper://" + defaultIp);
  EXPECT_FALSE(QFile::exists(args));
  EXPECT_TRUE(c->scaleService().current().activePort.isEmpty());

  // After it, every start adopts the bridge again and starts it for the default address.
  markSetupCompleted();
  c = &makeController();
  c->initialize();
  ASSERT_TRUE(waitFor([&] { return QFile::exists(args); }, 10000));
  EXPECT_EQ(readAll(args), "stdcall --ip " + defaultIp + " --stream --interval 120");
  EXPECT_EQ(count("scale_settings"), 1);
  EXPECT_EQ(count("scale_logs", "level = 'info' AND port_name = 'helper://" +
                                    defaultIp.toStdString() + "' AND message = '" +
                                    texts::kBridgeAdopted.toStdString() + "'"),
            2);
  const BarcodeScaleSettings stored = db().loadBarcodeScaleSettings();
  EXPECT_EQ(stored.ip, defaultIp);
  EXPECT_EQ(stored.type, "KALVOR_DLL");
  EXPECT_EQ(stored.networkPort, "4001");
  EXPECT_EQ(c->barcodeScaleSettings(), stored);
}

TEST_F(Adoption, WithNoLinkStoredTheLabelScaleIsDialledOnItsSettingsAfterSetup) {
  QTcpServer scale;
  ASSERT_TRUE(scale.listen(QHostAddress::LocalHost));
  // Only the address and the port stored (on this computer); the type is its default.
  db()._execute("DELETE FROM app_settings WHERE substr(key, 1, 13) = 'barcode_scale'");
  db().upsertSetting("barcode_scale_ip", "127.0.0.1");
  db().upsertSetting("barcode_scale_network_port", QString::number(scale.serverPort()));

  AppController* c = &makeController();
  c->initialize();
  processEvents(300);
  EXPECT_FALSE(scale.hasPendingConnections());  // not before setup

  markSetupCompleted();
  c = &makeController();
  c->initialize();
  EXPECT_FALSE(c->activeScaleSettings());
  EXPECT_TRUE(waitFor([&] { return scale.hasPendingConnections(); }));
  EXPECT_EQ(count("scale_settings"), 0);  // the derived link is never stored
}

}  // namespace
