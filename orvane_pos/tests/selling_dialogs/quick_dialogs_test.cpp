// The quick dialogs of the header: cash entries, expense, incoming goods and customer.
#include "screens/pos_screen/quick_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include "app_controller/controller_texts.h"
#include "dialogs_fixture.h"
#include "screens/number_fields.h"
#include "screens/pos_screen/dialog_texts.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/pos_widgets.h"
#include "screens/pos_screen/price_list.h"
#include "screens/pos_screen/quick_shortage_dialog.h"
#include "screens/pos_screen/top_bar.h"

namespace {

const QString kArabicIndic1500 = QString::fromUtf16(u"\u0661\u0665\u0660\u0660");
// The same digits with U+066C, the Arabic thousands separator, after the first digit, so grouping
// in that script must be read as well.
const QString kArabicIndicGrouped1500 = QString::fromUtf16(u"\u0661\u066C\u0665\u0660\u0660");

}  // namespace

TEST_F(DialogsTest, HeaderQuickActionsOpenTheirDialogs) {
  makeController();
  PosScreen& s = showScreen();
  const QList<HeaderQuickButton*> buttons = s.topBar()->quickButtons();
  ASSERT_EQ(buttons.size(), 7);
  // 0 opens the quick-sale page; 1 to 6 open the dialogs of this module.
  const std::function<QDialog*()> opened[] = {
      [&]() -> QDialog* { return shown<QuickPriceListDialog>(); },
      [&]() -> QDialog* { return shown<QuickCustomerDialog>(); },
      [&]() -> QDialog* { return shown<QuickIncomingDialog>(); },
      [&]() -> QDialog* { return shown<QuickExpenseDialog>(); },
      [&]() -> QDialog* { return shown<ManualCashEntryDialog>(); },
      [&]() -> QDialog* { return shown<QuickShortageDialog>(); },
  };
  for (int i = 1; i <= 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(buttons[i]->isEnabled());
    buttons[i]->click();
    settle();
    QPointer<QDialog> d = opened[i - 1]();
    ASSERT_TRUE(d);
    // Each dialog is rejected and settled before the next button is pressed, so shown() never
    // finds one left over from an earlier press.
    d->reject();
    settle();
  }
}

TEST_F(DialogsTest, CashEntriesStoreOneEntryPerAmountAboveZero) {
  makeController();
  struct Case {
    QString income, expense;
    qint64 incomes, expenses;
    double incomeAmount, expenseAmount;
  };
  // Grouped income alone stores one income entry. Both fields empty store nothing and leave the
  // dialog open. Arabic-Indic grouped income beside a grouped expense stores one of each. "-5" is
  // not above zero and "abc" does not read, so that pair stores nothing.
  const Case cases[] = {
      {QStringLiteral("1,000"), QString(), 1, 0, 1000, 0},
      {QString(), QString(), 0, 0, 0, 0},  // nothing: the dialog stays
      {kArabicIndicGrouped1500, QStringLiteral("1,500"), 1, 1, 1500, 1500},
      {QStringLiteral("-5"), QStringLiteral("abc"), 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.income.toStdString() + " / " + c.expense.toStdString());
    // The table is emptied for each case, so the counts and the unfiltered amount queries read
    // only this case's entries.
    db()._execute("DELETE FROM daily_manual_entries");
    QPointer<ManualCashEntryDialog> d = _showManualCashEntryDialog(page(), controller());
    EXPECT_EQ(d->windowTitle(), dialog_texts::cashEntriesTitle);
    d->incomeField()->setText(c.income);
    d->expenseField()->setText(c.expense);
    d->notesField()->setPlainText(QStringLiteral("  ملاحظة  "));
    d->saveButton()->click();
    settle();
    const bool stored = c.incomes + c.expenses > 0;
    EXPECT_EQ(isOpen(d), !stored);
    EXPECT_EQ(count("daily_manual_entries", "entry_type = 'income' AND user_id = 1"), c.incomes);
    EXPECT_EQ(count("daily_manual_entries", "entry_type = 'expense' AND user_id = 1"), c.expenses);
    if (c.incomes > 0) {
      EXPECT_DOUBLE_EQ(
          number("SELECT amount FROM daily_manual_entries WHERE entry_type = 'income'"),
          c.incomeAmount);
    }
    if (c.expenses > 0) {
      EXPECT_DOUBLE_EQ(
          number("SELECT amount FROM daily_manual_entries WHERE entry_type = 'expense'"),
          c.expenseAmount);
    }
    // The notes were typed with spaces around them, and every stored entry must hold the trimmed
    // text; a single untrimmed row makes the count non-zero.
    if (stored) {
      EXPECT_EQ(count("daily_manual_entries",
                      "notes <> '" + QStringLiteral("ملاحظة").toStdString() + "'"),
                0);
    } else {
      // When nothing was stored, the dialog is still open; it is closed here so the next case
      // starts from a fresh one.
      d->reject();
    }
    settle();
  }
}

TEST_F(DialogsTest, QuickExpenseStoresTheAmountAsMoneyUnderItsCategory) {
  makeController();
  // The second amount has non-digit text after a space following the Arabic-Indic digits, and must
  // still read as 1500.
  const std::pair<QString, double> cases[] = {
      {QStringLiteral("1,500"), 1500.0},
      {kArabicIndic1500 + QStringLiteral(" \u062F.\u0639"), 1500.0},
  };
  for (const auto& [typed, amount] : cases) {
    SCOPED_TRACE(typed.toStdString());
    // Emptied for each case, so count("expenses") and the unfiltered amount query see only the row
    // this case stores.
    db()._execute("DELETE FROM expenses");
    QPointer<QuickExpenseDialog> d = _showQuickExpenseDialog(page(), controller());
    EXPECT_EQ(d->categoryField()->text(), dialog_texts::defaultExpenseCategory);
    d->amountField()->setText(typed);
    d->saveButton()->click();
    settle();
    EXPECT_FALSE(isOpen(d));
    EXPECT_EQ(count("expenses"), 1);
    EXPECT_DOUBLE_EQ(number("SELECT amount FROM expenses"), amount);
    // The join checks that the expense was filed under the category the dialog offered by default,
    // not merely that an amount was stored.
    EXPECT_EQ(db()._scalar("SELECT c.name FROM expenses e JOIN expense_categories c "
                           "ON c.id = e.expense_category_id")
                  .toString(),
              dialog_texts::defaultExpenseCategory);
  }
}

// The header's dialogs with the keyboard alone: each opens with the keyboard in its first field,
// what it offers there selected; after a refusal the next keys go to the refused field.
TEST_F(DialogsTest, QuickDialogsTypedAtOnceStoreWhatWasTypedAndARefusalLeadsToItsField) {
  makeController();
  {
    SCOPED_TRACE("expense: Enter with no amount, then the amount");
    QPointer<QuickExpenseDialog> d = _showQuickExpenseDialog(page(), controller());
    ASSERT_TRUE(becomesActive(d));
    EXPECT_EQ(QApplication::focusWidget(), d->categoryField());
    // The default category is selected on opening, so typing would replace it rather than add to
    // it.
    EXPECT_EQ(d->categoryField()->selectedText(), dialog_texts::defaultExpenseCategory);
    // Enter with no amount is refused and moves the keyboard to the amount field, which is why the
    // "500" typed next lands there.
    pressAtKeyboard(Qt::Key_Return);
    ASSERT_TRUE(isOpen(d));
    EXPECT_FALSE(d->errorText().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), d->amountField());
    typeAtKeyboard(QStringLiteral("500"));
    pressAtKeyboard(Qt::Key_Return);
    EXPECT_FALSE(isOpen(d));
    // The category is still the default: neither the refused Enter nor the later typing changed
    // it.
    EXPECT_EQ(db()._scalar("SELECT c.name FROM expenses e JOIN expense_categories c "
                           "ON c.id = e.expense_category_id")
                  .toString(),
              dialog_texts::defaultExpenseCategory);
    EXPECT_DOUBLE_EQ(number("SELECT amount FROM expenses"), 500);
  }
  {
    SCOPED_TRACE("cash entries: nothing above 0 asks for the income");
    QPointer<ManualCashEntryDialog> d = _showManualCashEntryDialog(page(), controller());
    ASSERT_TRUE(becomesActive(d));
    EXPECT_EQ(QApplication::focusWidget(), d->incomeField());
    // Tab leaves the income field empty and moves on. The refusal that follows sends the keyboard
    // back to income rather than leaving it where Enter was pressed.
    pressAtKeyboard(Qt::Key_Tab);
    pressAtKeyboard(Qt::Key_Return);
    ASSERT_TRUE(isOpen(d));
    EXPECT_EQ(d->errorText(), controller_texts::kEnterCashAmount);
    EXPECT_EQ(QApplication::focusWidget(), d->incomeField());
    typeAtKeyboard(QStringLiteral("1,000"));
    pressAtKeyboard(Qt::Key_Return);
    EXPECT_FALSE(isOpen(d));
    EXPECT_EQ(count("daily_manual_entries", "entry_type = 'income' AND amount = 1000"), 1);
  }
  {
    SCOPED_TRACE("customer: typed at once");
    QPointer<QuickCustomerDialog> d = _showQuickCustomerDialog(page(), controller());
    ASSERT_TRUE(becomesActive(d));
    // The name field holds the keyboard on opening, so text typed at once becomes the customer's
    // name.
    typeAtKeyboard(QStringLiteral("أبو سعد"));
    pressAtKeyboard(Qt::Key_Return);
    EXPECT_FALSE(isOpen(d));
    EXPECT_EQ(count("customers", "name = 'أبو سعد'"), 1);
  }
}

TEST_F(DialogsTest, QuickIncomingFollowsTheChosenProductAndReadsThePriceAsMoney) {
  makeController();
  const QList<Product> products = controller().products();
  // The test uses the products already in the store, so it needs at least two of them to switch
  // between.
  ASSERT_GE(products.size(), 2);
  QPointer<QuickIncomingDialog> d = _showQuickIncomingDialog(page(), controller());
  ASSERT_TRUE(d);
  // The combo lists exactly the controller's products, in that order, with the first one chosen.
  EXPECT_EQ(d->productBox()->count(), products.size());
  EXPECT_EQ(d->productBox()->currentText(), products[0].name);
  EXPECT_EQ(d->boxCountField()->text(), QStringLiteral("1"));
  EXPECT_EQ(d->supplierField()->text(), dialog_texts::defaultSupplier);
  EXPECT_EQ(d->boxWeightField()->text(),
            numberFieldText(products[0].boxWeightKg, NumberKind::quantity));

  d->boxCountField()->setText(QStringLiteral("3"));
  d->supplierField()->setText(QStringLiteral("مزرعة"));
  // Choosing another product replaces the box weight and the purchase price with that product's
  // figures. The box count and the supplier keep what was typed.
  d->productBox()->setCurrentIndex(1);
  // The product's own figures come in; what the cashier typed elsewhere stays.
  EXPECT_EQ(d->chosenProduct().id, products[1].id);
  EXPECT_EQ(d->boxWeightField()->text(),
            numberFieldText(products[1].boxWeightKg, NumberKind::quantity));
  EXPECT_EQ(d->purchasePriceField()->text(),
            numberFieldText(products[1].purchasePrice, NumberKind::money));
  EXPECT_EQ(d->boxCountField()->text(), QStringLiteral("3"));
  EXPECT_EQ(d->supplierField()->text(), QStringLiteral("مزرعة"));

  const double stockBefore = products[1].stockKg;
  d->boxWeightField()->setText(QStringLiteral("10"));
  d->purchasePriceField()->setText(QStringLiteral("1,500"));
  d->saveButton()->click();
  // Two presses before the events settle. The single incoming row checked below shows that the
  // second press stores nothing more.
  d->saveButton()->click();
  settle();
  EXPECT_FALSE(isOpen(d));
  const std::string id = std::to_string(products[1].id);
  EXPECT_EQ(count("daily_incomings", "product_id = " + id), 1);
  EXPECT_DOUBLE_EQ(number("SELECT purchase_price FROM daily_incomings WHERE product_id = " + id),
                   1500.0);
  EXPECT_DOUBLE_EQ(number("SELECT boxes_count FROM daily_incomings WHERE product_id = " + id), 3.0);
  EXPECT_DOUBLE_EQ(number("SELECT purchase_price FROM products WHERE id = " + id), 1500.0);
  // Stock grows by box count times box weight: 3 boxes of 10 kg is 30 kg.
  EXPECT_DOUBLE_EQ(number("SELECT stock_kg FROM products WHERE id = " + id), stockBefore + 30.0);
  // A supplier typed by name is created in the suppliers table.
  EXPECT_EQ(count("suppliers", "name = '" + QStringLiteral("مزرعة").toStdString() + "'"), 1);
}

TEST_F(DialogsTest, QuickIncomingSavedUntouchedLeavesTheProductAsItWas) {
  makeController();
  const Product p = insertProduct(QStringLiteral("رمان تجربة"), SaleType::weight, 2000);
  const std::string id = std::to_string(p.id);
  // Stock is set by a subtraction, so it lies near 12.1 without equalling it, which is why stock
  // is compared with DOUBLE_EQ. The box weight and purchase price are compared exactly, to show an
  // untouched save writes them back unrounded.
  db()._execute("UPDATE products SET box_weight_kg = 12.5, purchase_price = 1250.5, "
                "stock_kg = 12.4 - 0.3 WHERE id = " + id);
  // The dialog is built from the controller's product list, so the list is reloaded to carry the
  // figures just written.
  controller().reloadProducts();
  QPointer<QuickIncomingDialog> d = _showQuickIncomingDialog(page(), controller());
  // The combo items carry the product id as their data, so findData picks this product.
  d->productBox()->setCurrentIndex(d->productBox()->findData(p.id));
  EXPECT_EQ(d->boxWeightField()->text(), QStringLiteral("12.5"));
  EXPECT_EQ(d->purchasePriceField()->text(), QStringLiteral("1250.5"));
  d->saveButton()->click();
  settle();
  EXPECT_FALSE(isOpen(d));
  EXPECT_EQ(number("SELECT box_weight_kg FROM products WHERE id = " + id), 12.5);
  EXPECT_EQ(number("SELECT purchase_price FROM products WHERE id = " + id), 1250.5);
  // The box count defaults to "1", so one box of 12.5 kg is added to the stock.
  EXPECT_DOUBLE_EQ(number("SELECT stock_kg FROM products WHERE id = " + id), 12.1 + 12.5);
}

TEST_F(DialogsTest, QuickIncomingWithAnEmptyListSwitchesToInventory) {
  makeController();
  db()._execute(
      "INSERT INTO product_categories (uuid, name, color_hex, icon, sort_order, is_active, "
      "created_at, "
      "updated_at) VALUES ('c-empty', 'empty', '#003B56', 'eco', 99, 1, '2026-01-01', "
      "'2026-01-01')");
  // An empty category leaves the controller's product list empty, which is the list the dialog
  // chooses from.
  ASSERT_TRUE(controller().setCategory(db()._lastInsertId()).ok);
  ASSERT_TRUE(controller().products().isEmpty());
  // With nothing to choose, no dialog is shown and null is returned. Instead, the active module
  // becomes inventory.
  EXPECT_EQ(_showQuickIncomingDialog(page(), controller()), nullptr);
  EXPECT_EQ(shown<QuickIncomingDialog>(), nullptr);
  EXPECT_EQ(controller().activeModule(), QStringLiteral("inventory"));
}

TEST_F(DialogsTest, QuickCustomerTrimsAndReadsTheDebtLimitAsMoneyOncePerPress) {
  makeController();
  const std::pair<QString, double> limits[] = {
      {QString(), 0.0},  // an empty limit is no limit
      {QStringLiteral("1,500"), 1500.0},
      {kArabicIndicGrouped1500, 1500.0},
  };
  int n = 0;
  for (const auto& [typed, limit] : limits) {
    SCOPED_TRACE(typed.toStdString());
    QPointer<QuickCustomerDialog> d = _showQuickCustomerDialog(page(), controller());
    EXPECT_EQ(d->debtLimitField()->text(), QStringLiteral("0"));
    // Each case has its own name, so the count of one per name also proves that the double press
    // stored one customer.
    const QString name = QStringLiteral("زبون %1").arg(++n);
    // Spaces surround the name and phone, and the where clause matches only their trimmed forms.
    d->nameField()->setText(QStringLiteral("  ") + name + QStringLiteral(" "));
    d->phoneField()->setText(QStringLiteral(" 0770 "));
    d->debtLimitField()->setText(typed);
    d->saveButton()->click();
    d->saveButton()->click();
    settle();
    EXPECT_FALSE(isOpen(d));
    const std::string where = "name = '" + name.toStdString() + "' AND phone = '0770'";
    ASSERT_EQ(count("customers", where), 1);
    EXPECT_DOUBLE_EQ(number("SELECT debt_limit FROM customers WHERE " + where), limit);
  }
}

TEST_F(DialogsTest, ARefusedOrFailedSaveKeepsTheDialogAndWhatWasTyped) {
  insertUser(QStringLiteral("kasir"), QStringLiteral("1111"), QStringLiteral("cashier"));
  makeController();
  // The controller is signed out and then back in as the cashier, who lacks the right to record
  // expenses.
  controller().logout();
  ASSERT_TRUE(controller().login(QStringLiteral("kasir"), QStringLiteral("1111")));
  // A cashier may not record expenses: refused, shown, nothing stored.
  QPointer<QuickExpenseDialog> expense = _showQuickExpenseDialog(page(), controller());
  expense->amountField()->setText(QStringLiteral("2,000"));
  expense->saveButton()->click();
  settle();
  EXPECT_TRUE(isOpen(expense));
  EXPECT_EQ(expense->errorText(), controller_texts::kNoRight);
  // The refused amount keeps its grouping as typed, and the save button is enabled again for
  // another try.
  EXPECT_EQ(expense->amountField()->text(), QStringLiteral("2,000"));
  EXPECT_TRUE(expense->saveButton()->isEnabled());
  EXPECT_EQ(count("expenses"), 0);
  expense->reject();

  // A store failure: reported, shown, the dialog ready for another try once the store is back.
  db()._execute("ALTER TABLE customers RENAME TO customers_gone");
  QPointer<QuickCustomerDialog> customer = _showQuickCustomerDialog(page(), controller());
  customer->nameField()->setText(QStringLiteral("زبون"));
  customer->saveButton()->click();
  settle();
  EXPECT_TRUE(isOpen(customer));
  // Our sentence, never the database's English.
  EXPECT_EQ(customer->errorText(), controller_texts::kStoreFailed);
  EXPECT_FALSE(reportedErrors_.isEmpty());
  db()._execute("ALTER TABLE customers_gone RENAME TO customers");
  // Pressing save again after the table is restored succeeds, so the failed save left the dialog
  // ready to retry with the same name.
  customer->saveButton()->click();
  settle();
  EXPECT_FALSE(isOpen(customer));
  EXPECT_EQ(count("customers", "name = '" + QStringLiteral("زبون").toStdString() + "'"), 1);
}
