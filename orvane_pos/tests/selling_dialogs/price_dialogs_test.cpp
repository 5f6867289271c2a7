// The access check before every price editor, the line price dialog and the quick product price
// dialog; each case checks what the store holds afterwards.
#include "screens/pos_screen/price_dialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <cctype>
#include <optional>

#include "app_controller/controller_texts.h"
#include "app_database/store_texts.h"
#include "dialogs_fixture.h"
#include "full_disk.h"
#include "screens/number_fields.h"
#include "screens/pos_screen/dialog_texts.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/price_list.h"
#include "screens/pos_screen/product_boards.h"
#include "screens/pos_screen/sale_console.h"

namespace texts = controller_texts;

namespace {

const QString kArabicIndic1500 = QString::fromUtf16(u"\u0661\u0665\u0660\u0660");

}  // namespace

class PriceDialogsTest : public DialogsTest {
 protected:
  void setPriceFlag(const char* state) {
    if (std::string(state) == "unset") {
      db()._execute("DELETE FROM feature_flags WHERE key = 'price_editing'");
    } else {
      db()._execute("UPDATE feature_flags SET is_enabled = ? WHERE key = 'price_editing'",
                    {std::string(state) == "on" ? 1 : 0});
    }
  }
  void signInAs(const QString& user, const QString& password) {
    controller().logout();
    ASSERT_TRUE(controller().login(user, password));
    settle();
  }
  // A cashier signed in, a manager whose password is "2222", and a unit product at 1000.
  Product cashierBesideAManager() {
    insertUser(QStringLiteral("kasir"), QStringLiteral("1111"), QStringLiteral("cashier"));
    insertUser(QStringLiteral("mudir"), QStringLiteral("2222"), QStringLiteral("manager"));
    makeController();
    const Product p = insertProduct(QStringLiteral("صنف للسعر"), SaleType::unit, 1000);
    signInAs(QStringLiteral("kasir"), QStringLiteral("1111"));
    return p;
  }
  // One unit line of a product at 1000.
  CartLine lineOf(const Product& p) {
    controller().cancelInvoice();
    EXPECT_TRUE(controller().addProduct(p).ok);
    return controller().cart().last();
  }
};

struct AccessCase {
  const char* flag;  // "unset", "on" or "off"
  bool cashier;      // else the administrator, who holds the right
  bool asksPassword;
};

class PriceAccessTest : public PriceDialogsTest,
                        public ::testing::WithParamInterface<AccessCase> {};

TEST_P(PriceAccessTest, EveryEditorAsksForAPasswordExactlyWhenNeeded) {
  const AccessCase& c = GetParam();
  insertUser(QStringLiteral("kasir"), QStringLiteral("1111"), QStringLiteral("cashier"));
  setPriceFlag(c.flag);
  makeController();
  if (c.cashier) signInAs(QStringLiteral("kasir"), QStringLiteral("1111"));
  const Product p = insertProduct(QStringLiteral("صنف للسعر"), SaleType::unit, 1000);
  const CartLine line = lineOf(p);
  const QList<QDialog*> first = {_showPriceDialog(page(), controller(), line),
                                 _showQuickProductPriceDialog(page(), controller(), p),
                                 _showQuickPriceListDialog(page(), controller())};
  for (QDialog* d : first) {
    ASSERT_TRUE(d);
    EXPECT_EQ(qobject_cast<PriceAccessDialog*>(d) != nullptr, c.asksPassword)
        << d->objectName().toStdString();
    d->reject();
    settle();
  }
}

void PrintTo(const AccessCase& c, std::ostream* out) {
  *out << c.flag << (c.cashier ? " cashier" : " admin");
}

INSTANTIATE_TEST_SUITE_P(
    RightsAndFlag, PriceAccessTest,
    ::testing::Values(
        // The right alone opens all three editors.
        AccessCase{"unset", false, false}, AccessCase{"on", false, false},
        // The flag off asks everybody.
        AccessCase{"off", false, true},
        // No right: a manager's password.
        AccessCase{"on", true, true}),
    [](const ::testing::TestParamInfo<AccessCase>& info) {
      std::string flag = info.param.flag;
      flag[0] = static_cast<char>(std::toupper(flag[0]));
      return std::string(info.param.cashier ? "Cashier" : "Admin") + "Flag" + flag;
    });

TEST_F(PriceDialogsTest, OnlyAManagersPasswordOpensTheEditorForACashier) {
  const qint64 cashier =
      insertUser(QStringLiteral("kasir"), QStringLiteral("1111"), QStringLiteral("cashier"));
  insertUser(QStringLiteral("mudir"), QStringLiteral("2222"), QStringLiteral("manager"));
  makeController();
  const Product p = insertProduct(QStringLiteral("صنف للسعر"), SaleType::unit, 1000);
  signInAs(QStringLiteral("kasir"), QStringLiteral("1111"));
  const CartLine line = lineOf(p);

  QPointer<PriceAccessDialog> check =
      qobject_cast<PriceAccessDialog*>(_showPriceDialog(page(), controller(), line));
  ASSERT_TRUE(check);
  EXPECT_EQ(check->windowTitle(), dialog_texts::priceAccessTitle);
  EXPECT_EQ(check->passwordField()->echoMode(), QLineEdit::Password);
  // A wrong password, then the cashier's own: both refused, the dialog and the text stay.
  for (const QString& wrong : {QStringLiteral("9999"), QStringLiteral("1111")}) {
    check->passwordField()->setText(wrong);
    pressKey(check->passwordField(), Qt::Key_Return);
    settle();
    EXPECT_TRUE(isOpen(check));
    EXPECT_EQ(check->errorText(), dialog_texts::wrongPassword);
    EXPECT_EQ(check->passwordField()->text(), wrong);
    EXPECT_EQ(shown<LinePriceDialog>(), nullptr);
  }
  check->passwordField()->setText(QStringLiteral("2222"));
  check->saveButton()->click();
  settle();
  EXPECT_FALSE(isOpen(check));
  QPointer<LinePriceDialog> editor = shown<LinePriceDialog>();
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->windowTitle(), dialog_texts::linePriceTitlePrefix + p.name);
  EXPECT_EQ(editor->priceField()->text(), QStringLiteral("1000"));

  // The approved edit is stored under the cashier who made it.
  editor->priceField()->setText(QStringLiteral("1,250"));
  editor->reasonField()->setText(QStringLiteral("عرض اليوم"));
  editor->saveButton()->click();
  settle();
  EXPECT_FALSE(isOpen(editor));
  EXPECT_DOUBLE_EQ(storedPrice(p.id), 1250.0);
  EXPECT_EQ(count("product_prices", "product_id = " + std::to_string(p.id) +
                                        " AND user_id = " + std::to_string(cashier) +
                                        " AND price_type = 'manual_sale' AND new_price = 1250"),
            1);
  EXPECT_DOUBLE_EQ(controller().cart().last().unitPrice, 1250.0);

  // A cancelled check opens nothing.
  check = qobject_cast<PriceAccessDialog*>(_showQuickProductPriceDialog(page(), controller(), p));
  ASSERT_TRUE(check);
  check->cancelButton()->click();
  settle();
  EXPECT_EQ(shown<QuickProductPriceDialog>(), nullptr);
}

// On a full disk the count of wrong manager passwords cannot be kept: the dialog says so after
// its own sentence and keeps what was typed.
TEST_F(PriceDialogsTest, OnAFullDiskAWrongPasswordSaysItWasNotRecorded) {
  const QString disk = dir_.filePath("disk");
  FullDisk full(disk, 8 * 1024);
  if (!full.mounted()) GTEST_SKIP() << "no full disk to test on: " << full.whyNot();
  replaceStore(disk);
  const Product p = cashierBesideAManager();
  QPointer<PriceAccessDialog> check =
      qobject_cast<PriceAccessDialog*>(_showPriceDialog(page(), controller(), lineOf(p)));
  ASSERT_TRUE(check);
  ASSERT_TRUE(full.fill());
  check->passwordField()->setText(QStringLiteral("9999"));
  pressKey(check->passwordField(), Qt::Key_Return);
  settle();
  EXPECT_TRUE(isOpen(check));
  EXPECT_EQ(check->errorText(),
            dialog_texts::wrongPassword + QStringLiteral(". ") + texts::kAttemptNotRecorded);
  EXPECT_EQ(check->passwordField()->text(), QStringLiteral("9999"));
  check->cancelButton()->click();
  settle();
  // Closed before the small disk goes.
  page_.reset();
  settle();
  controller_.reset();
  store_.reset();
}

// The manager's approval belongs to the dialog that asked for it: a typo is corrected under
// it, and it ends with the dialog.
TEST_F(PriceDialogsTest, AManagersApprovalOutlivesATypoButNotItsDialog) {
  const Product p = cashierBesideAManager();
  const CartLine line = lineOf(p);
  const auto unlock = [&](QDialog* first) {
    auto* check = qobject_cast<PriceAccessDialog*>(first);
    EXPECT_NE(check, nullptr);
    if (check == nullptr) return;
    check->passwordField()->setText(QStringLiteral("2222"));
    check->saveButton()->click();
    settle();
  };

  unlock(_showPriceDialog(page(), controller(), line));
  QPointer<LinePriceDialog> editor = shown<LinePriceDialog>();
  ASSERT_TRUE(editor);
  for (const auto& [price, reason] : {std::pair{QStringLiteral("0"), QStringLiteral("سبب")},
                                      std::pair{QStringLiteral("1200"), QStringLiteral(" ")}}) {
    editor->priceField()->setText(price);
    editor->reasonField()->setText(reason);
    editor->saveButton()->click();
    settle();
    ASSERT_TRUE(isOpen(editor));
    EXPECT_EQ(editor->errorText(), texts::kEnterPriceAndReason);
  }
  editor->reasonField()->setText(QStringLiteral("سبب"));
  editor->saveButton()->click();
  settle();
  EXPECT_FALSE(isOpen(editor));
  EXPECT_DOUBLE_EQ(storedPrice(p.id), 1200.0);
  EXPECT_DOUBLE_EQ(controller().cart().at(0).unitPrice, 1200.0);

  // The next edit asks for the password again; a dialog cancelled unused takes its approval
  // with it.
  QPointer<QDialog> again = _showQuickProductPriceDialog(page(), controller(), p);
  ASSERT_NE(qobject_cast<PriceAccessDialog*>(again.data()), nullptr);
  unlock(again);
  QPointer<QuickProductPriceDialog> quick = shown<QuickProductPriceDialog>();
  ASSERT_TRUE(quick);
  quick->cancelButton()->click();
  settle();
  EXPECT_FALSE(isOpen(quick));
  EXPECT_FALSE(controller().updateProductPrices(true, p, 0, 1300));
  EXPECT_EQ(controller().statusMessage(), texts::kPriceEditRefused);
  EXPECT_DOUBLE_EQ(storedPrice(p.id), 1200.0);
}

TEST_F(PriceDialogsTest, AManagersPasswordOpensEditingWithTheFlagOff) {
  setPriceFlag("off");
  makeController();
  const Product p = insertProduct(QStringLiteral("صنف للسعر"), SaleType::unit, 1000);
  QPointer<PriceAccessDialog> check =
      qobject_cast<PriceAccessDialog*>(_showQuickProductPriceDialog(page(), controller(), p));
  ASSERT_TRUE(check);
  check->passwordField()->setText(QString::fromLatin1(kAdminPin));
  check->saveButton()->click();
  settle();
  QPointer<QuickProductPriceDialog> editor = shown<QuickProductPriceDialog>();
  ASSERT_TRUE(editor);
  editor->priceField()->setText(QStringLiteral("1300"));
  editor->saveButton()->click();
  settle();
  EXPECT_DOUBLE_EQ(storedPrice(p.id), 1300.0);
  ASSERT_EQ(controller().cart().size(), 1);
  EXPECT_DOUBLE_EQ(controller().cart().at(0).unitPrice, 1300.0);
}

TEST_F(PriceDialogsTest, LinePriceOfZeroOrABlankReasonLeavesTheLineAndTheStore) {
  makeController();
  const Product p = insertProduct(QStringLiteral("صنف للسعر"), SaleType::unit, 1000);
  const CartLine line = lineOf(p);
  const qint64 history = priceRows(p.id);
  QPointer<LinePriceDialog> d =
      qobject_cast<LinePriceDialog*>(_showPriceDialog(page(), controller(), line));
  ASSERT_TRUE(d);
  struct Refused {
    QString price, reason, sentence;
  };
  const Refused refused[] = {
      {QStringLiteral("0"), QStringLiteral("سبب"), texts::kEnterPriceAndReason},
      {QStringLiteral("1500"), QStringLiteral("   "), texts::kEnterPriceAndReason},
      // Text that does not read is refused by the field's name before the controller is asked.
      {QStringLiteral("abc"), QStringLiteral("سبب"),
       unreadableNumberField(dialog_texts::newPrice).sentence()},
  };
  for (const auto& [price, reason, sentence] : refused) {
    SCOPED_TRACE(price.toStdString());
    d->priceField()->setText(price);
    d->reasonField()->setText(reason);
    d->saveButton()->click();
    settle();
    // Refused: what was typed stays, with the reason for the refusal under the form.
    EXPECT_TRUE(isOpen(d));
    EXPECT_EQ(d->errorText(), sentence);
    EXPECT_EQ(d->priceField()->text(), price);
    EXPECT_DOUBLE_EQ(controller().cart().at(0).unitPrice, 1000.0);
    EXPECT_FALSE(controller().cart().at(0).manualPriceReason.has_value());
    EXPECT_DOUBLE_EQ(storedPrice(p.id), 1000.0);
    EXPECT_EQ(priceRows(p.id), history);
  }
  // Arabic-Indic digits are a price like any other.
  d->priceField()->setText(kArabicIndic1500);
  d->reasonField()->setText(QStringLiteral("سبب"));
  d->saveButton()->click();
  settle();
  EXPECT_FALSE(isOpen(d));
  EXPECT_DOUBLE_EQ(controller().cart().at(0).unitPrice, 1500.0);
  EXPECT_EQ(controller().cart().at(0).manualPriceReason, QStringLiteral("سبب"));
  EXPECT_DOUBLE_EQ(storedPrice(p.id), 1500.0);
  // The product's new price and the change made at the sale.
  EXPECT_EQ(priceRows(p.id), history + 2);
}

TEST_F(PriceDialogsTest, QuickPriceStoresThePriceAndAddsOneLinePerPress) {
  makeController();
  const Product p = insertProduct(QStringLiteral("صنف للسعر"), SaleType::unit, 1000);
  const qint64 history = priceRows(p.id);
  QPointer<QuickProductPriceDialog> d =
      qobject_cast<QuickProductPriceDialog*>(_showQuickProductPriceDialog(page(), controller(), p));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->windowTitle(), dialog_texts::quickPriceTitlePrefix + p.name);
  EXPECT_EQ(d->priceField()->text(), QStringLiteral("1000"));
  EXPECT_EQ(d->reasonField()->text(), AppController::defaultPriceReason());

  // 0: nothing stored, nothing added, the dialog stays with the store's refusal.
  d->priceField()->setText(QStringLiteral("0"));
  d->saveButton()->click();
  settle();
  EXPECT_TRUE(isOpen(d));
  EXPECT_EQ(d->errorText(), QString::fromUtf8(store_texts::kCheckPurchaseAndSalePrices));
  EXPECT_TRUE(controller().cart().isEmpty());
  EXPECT_EQ(priceRows(p.id), history);

  // A valid grouped price, pressed twice: one stored price, one line at that price.
  d->priceField()->setText(QStringLiteral("1,500"));
  d->saveButton()->click();
  d->saveButton()->click();
  settle();
  EXPECT_FALSE(isOpen(d));
  EXPECT_DOUBLE_EQ(storedPrice(p.id), 1500.0);
  EXPECT_EQ(priceRows(p.id), history + 1);
  ASSERT_EQ(controller().cart().size(), 1);
  EXPECT_DOUBLE_EQ(controller().cart().at(0).unitPrice, 1500.0);
  EXPECT_DOUBLE_EQ(controller().cart().at(0).quantity, 1.0);
}

// The quick price of a weighed tile, typed at once: the price is the product's from the moment
// it is saved, so the dialog closes then, whatever becomes of the line. A line the scale cannot
// weigh yet is refused where every refusal of the counter shows, beside the barcode field.
TEST_F(PriceDialogsTest, QuickPriceClosesOnceThePriceIsStoredAndTheCounterSaysWhyNoLine) {
  makeController();
  PosScreen& s = showScreen();
  const Product p = insertProduct(QStringLiteral("صنف بالوزن"), SaleType::weight, 900);
  settle();
  ProductGrid* grid = s.productStudio()->grid();
  CartBarcodeSearch* counter = s.saleConsole()->barcodeSearch();
  struct Case {
    const char* scale;
    std::optional<double> manualKg;  // none: the link is up, no reading yet
    const char* typed;
    double price;
  };
  const Case cases[] = {{"link up, no reading", std::nullopt, "950", 950},
                        {"a weight on the scale", 1.25, "1000", 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    controller().cancelInvoice();
    if (c.manualKg) {
      ASSERT_TRUE(controller().setManualWeight(*c.manualKg).ok);
    } else {
      ScaleReading linkUp;
      linkUp.linkUp = true;
      publishReading(linkUp);
    }
    settle();
    const qint64 history = priceRows(p.id);
    int i = 0;
    while (i < grid->productCount() && grid->productAt(i).id != p.id) ++i;
    ASSERT_LT(i, grid->productCount());
    grid->verticalScrollBar()->setValue(grid->tileRect(i).top());
    settle();
    click(grid->viewport(), grid->priceChipRect(i).center());
    settle();
    QPointer<QuickProductPriceDialog> d = shown<QuickProductPriceDialog>();
    ASSERT_TRUE(d);
    ASSERT_TRUE(becomesActive(d));
    typeAtKeyboard(QString::fromLatin1(c.typed));
    pressAtKeyboard(Qt::Key_Return);
    EXPECT_FALSE(isOpen(d));
    EXPECT_DOUBLE_EQ(storedPrice(p.id), c.price);
    EXPECT_EQ(priceRows(p.id), history + 1);
    if (c.manualKg) {
      ASSERT_EQ(controller().cart().size(), 1);
      EXPECT_DOUBLE_EQ(controller().cart().at(0).quantity, *c.manualKg);
      EXPECT_DOUBLE_EQ(controller().cart().at(0).unitPrice, c.price);
    } else {
      EXPECT_TRUE(controller().cart().isEmpty());
      EXPECT_EQ(counter->refusalText(), texts::kNetworkNoReading);
    }
  }
}

// A line price refused for its reason sends the keyboard to the reason, and one refused for its
// price to the price: the figure or reason that was right is never the one typed over.
TEST_F(PriceDialogsTest, ALinePriceRefusalLeavesTheKeyboardOnTheFieldItIsAbout) {
  makeController();
  const Product p = insertProduct(QStringLiteral("صنف للسعر"), SaleType::unit, 1000);
  struct Case {
    const char* refused;
    QString price, reason;  // typed at once, Tab between them
    bool atReason;          // the refusal is about the reason, else the price
    QString mend, storedReason;
    double stored;
  };
  const Case cases[] = {
      {"empty reason", QStringLiteral("1200"), QString(), true, QStringLiteral("عرض"),
       QStringLiteral("عرض"), 1200},
      {"price of 0", QStringLiteral("0"), QStringLiteral("سبب"), false, QStringLiteral("1300"),
       QStringLiteral("سبب"), 1300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused);
    lineOf(p);
    QPointer<LinePriceDialog> d =
        qobject_cast<LinePriceDialog*>(_showPriceDialog(page(), controller(), controller().cart().last()));
    ASSERT_TRUE(d);
    ASSERT_TRUE(becomesActive(d));
    EXPECT_EQ(QApplication::focusWidget(), d->priceField());
    typeAtKeyboard(c.price);
    if (!c.reason.isEmpty()) {
      pressAtKeyboard(Qt::Key_Tab);
      typeAtKeyboard(c.reason);
    }
    pressAtKeyboard(Qt::Key_Return);
    ASSERT_TRUE(isOpen(d));
    EXPECT_EQ(d->errorText(), texts::kEnterPriceAndReason);
    QLineEdit* refused = c.atReason ? d->reasonField() : d->priceField();
    QLineEdit* right = c.atReason ? d->priceField() : d->reasonField();
    EXPECT_EQ(QApplication::focusWidget(), refused);
    EXPECT_FALSE(right->hasSelectedText());
    typeAtKeyboard(c.mend);
    pressAtKeyboard(Qt::Key_Return);
    EXPECT_FALSE(isOpen(d));
    EXPECT_DOUBLE_EQ(storedPrice(p.id), c.stored);
    EXPECT_DOUBLE_EQ(controller().cart().last().unitPrice, c.stored);
    EXPECT_EQ(controller().cart().last().manualPriceReason, c.storedReason);
  }
}

TEST_F(PriceDialogsTest, AStoreFailureDuringThePasswordCheckIsNotAWrongPassword) {
  const Product p = cashierBesideAManager();
  QPointer<PriceAccessDialog> check = qobject_cast<PriceAccessDialog*>(
      _showQuickProductPriceDialog(page(), controller(), p));
  ASSERT_TRUE(check);
  db()._execute("ALTER TABLE users RENAME TO users_away");
  check->passwordField()->setText(QStringLiteral("2222"));
  check->saveButton()->click();
  settle();
  EXPECT_TRUE(isOpen(check));
  EXPECT_EQ(check->errorText(), controller_texts::kStoreFailed);
  EXPECT_FALSE(reportedErrors_.isEmpty());

  db()._execute("ALTER TABLE users_away RENAME TO users");
  check->saveButton()->click();
  settle();
  EXPECT_FALSE(isOpen(check));
  EXPECT_TRUE(shown<QuickProductPriceDialog>());
}

TEST_F(PriceDialogsTest, APriceIsOfferedAsStoredAndSavedUnchangedStaysTheSame) {
  makeController();
  const Product p = insertProduct(QStringLiteral("صنف بكسور"), SaleType::unit, 1250.5);
  QPointer<QuickProductPriceDialog> d = qobject_cast<QuickProductPriceDialog*>(
      _showQuickProductPriceDialog(page(), controller(), p));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->priceField()->text(), QStringLiteral("1250.5"));
  d->saveButton()->click();
  settle();
  EXPECT_FALSE(isOpen(d));
  EXPECT_EQ(storedPrice(p.id), 1250.5);
  EXPECT_EQ(controller().cart().last().unitPrice, 1250.5);
}
