// The back office's dialogs as a person uses them with the keyboard alone: the dialog opens,
// the figure is typed at once, Enter saves. What is stored is what was typed; after a refusal
// the next keys mend the refused field.
#include <QApplication>
#include <QComboBox>
#include <functional>
#include <vector>
#include <QLineEdit>
#include <QPointer>

#include "panels_fixture.h"
#include "screens/management_panels/customers_panel.h"
#include "screens/management_panels/expenses_panel.h"
#include "screens/management_panels/inventory_panel.h"
#include "screens/management_panels/panel_texts.h"
#include "screens/management_panels/purchases_panel.h"
#include "screens/management_panels/reports_panel.h"
#include "screens/pos_screen/pos_texts.h"
#include "screens/pos_screen/quick_dialogs.h"
#include "screens/pos_screen/top_bar.h"

class KeyboardTest : public PanelsTest {
 protected:
  void SetUp() override {
    PanelsTest::SetUp();
    makeController();
    showScreen();
  }
  // The dialog of type D once it is the active window, with the keyboard in `field`.
  template <class D>
  D* activeDialog(QLineEdit* (D::*field)() const) {
    D* dialog = openDialog<D>();
    if (dialog == nullptr) {
      ADD_FAILURE() << "no dialog open";
      return nullptr;
    }
    EXPECT_TRUE(becomesActive(dialog));
    QWidget* focus = QApplication::focusWidget();
    EXPECT_EQ(focus, (dialog->*field)())
        << (focus ? focus->metaObject()->className() : "nothing") << " has the keyboard";
    return dialog;
  }
  QList<QVariantMap> expenses() {
    return db()._query(
        "SELECT c.name, e.amount, e.notes FROM expenses e JOIN expense_categories c "
        "ON c.id = e.expense_category_id ORDER BY e.id");
  }
};

TEST_F(KeyboardTest, ADebtPaymentTypedAtOnceIsThePaymentRecorded) {
  CustomersPanel* panel = openModule<CustomersPanel>(QStringLiteral("customers"));
  ASSERT_NE(panel, nullptr);
  struct Case {
    double balance;
    const char* typed;
    double left;
  };
  // The balance the dialog offers is selected: the typed figure replaces it.
  for (const Case& c : {Case{2500, "1000", 1500}, Case{1000, "400", 600},
                        Case{12500.4, "3000", 9500.4}}) {
    SCOPED_TRACE(c.typed);
    db()._execute("DELETE FROM debt_payments");
    db()._execute("DELETE FROM customers");
    const qint64 id = insertCustomer(QStringLiteral("أبو علي"));
    db()._execute("UPDATE customers SET current_balance = ? WHERE id = ?", {c.balance, id});
    controller().refreshSideData();
    settle();
    ASSERT_EQ(panel->cards().size(), 1);
    panel->cards()[0]->payButton()->click();
    settle();
    QPointer<DebtPaymentDialog> dialog(activeDialog(&DebtPaymentDialog::amountField));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->amountField()->selectedText(), dialog->amountField()->text());
    typeAtKeyboard(QString::fromLatin1(c.typed));
    pressAtKeyboard(Qt::Key_Return);
    EXPECT_FALSE(dialog && dialog->isVisible());
    const auto rows = db()._query("SELECT amount FROM debt_payments");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("amount").toDouble(), QString::fromLatin1(c.typed).toDouble());
    EXPECT_DOUBLE_EQ(
        db()._scalar("SELECT current_balance FROM customers WHERE id = ?", {id}).toDouble(),
        c.left);
  }
}

TEST_F(KeyboardTest, ARefusedPaymentKeepsTheKeyboardInTheAmountForTheNextTry) {
  CustomersPanel* panel = openModule<CustomersPanel>(QStringLiteral("customers"));
  ASSERT_NE(panel, nullptr);
  const qint64 id = insertCustomer(QStringLiteral("أبو علي"));
  db()._execute("UPDATE customers SET current_balance = 2500 WHERE id = ?", {id});
  controller().refreshSideData();
  settle();
  panel->cards()[0]->payButton()->click();
  settle();
  QPointer<DebtPaymentDialog> dialog(activeDialog(&DebtPaymentDialog::amountField));
  ASSERT_TRUE(dialog);
  // More than is owed, then letters: each refused, the figure selected for the next one.
  for (const QString& typed : {QStringLiteral("3000"), QStringLiteral("abc")}) {
    SCOPED_TRACE(typed.toStdString());
    typeAtKeyboard(typed);
    pressAtKeyboard(Qt::Key_Return);
    ASSERT_TRUE(dialog && dialog->isVisible());
    EXPECT_TRUE(dialog->messageLabel()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), dialog->amountField());
    EXPECT_EQ(dialog->amountField()->selectedText(), typed);
  }
  typeAtKeyboard(QStringLiteral("2000"));
  pressAtKeyboard(Qt::Key_Return);
  EXPECT_FALSE(dialog && dialog->isVisible());
  EXPECT_EQ(db()._scalar("SELECT amount FROM debt_payments").toDouble(), 2000);
  EXPECT_EQ(count("debt_payments"), 1);
}

TEST_F(KeyboardTest, ANewCustomerTypedAtOnceIsStored) {
  CustomersPanel* panel = openModule<CustomersPanel>(QStringLiteral("customers"));
  ASSERT_NE(panel, nullptr);
  panel->newCustomerButton()->click();
  settle();
  QPointer<CustomerDialog> dialog(activeDialog(&CustomerDialog::nameField));
  ASSERT_TRUE(dialog);
  // The empty field's cursor stands where the Arabic name will start, at the right.
  QLineEdit* name = dialog->nameField();
  EXPECT_GT(name->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x(),
            name->width() * 8 / 10);
  typeAtKeyboard(QStringLiteral("مطعم الرافدين"));
  pressAtKeyboard(Qt::Key_Tab);
  typeAtKeyboard(QStringLiteral("0780"));
  pressAtKeyboard(Qt::Key_Return);
  EXPECT_FALSE(dialog && dialog->isVisible());
  const auto rows = db()._query("SELECT name, phone, debt_limit FROM customers");
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].value("name").toString(), QStringLiteral("مطعم الرافدين"));
  EXPECT_EQ(rows[0].value("phone").toString(), QStringLiteral("0780"));
  EXPECT_EQ(rows[0].value("debt_limit").toDouble(), 0);

  // A limit that does not read is refused by its caption: the keyboard goes back to it, though
  // Enter was pressed in the name, and the corrected limit is what is stored.
  panel->newCustomerButton()->click();
  settle();
  dialog = activeDialog(&CustomerDialog::nameField);
  ASSERT_TRUE(dialog);
  dialog->debtLimitField()->setText(QStringLiteral("ألف"));
  typeAtKeyboard(QStringLiteral("أبو سعد"));
  pressAtKeyboard(Qt::Key_Return);
  ASSERT_TRUE(dialog && dialog->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), dialog->debtLimitField());
  typeAtKeyboard(QStringLiteral("1000"));
  pressAtKeyboard(Qt::Key_Return);
  EXPECT_FALSE(dialog && dialog->isVisible());
  EXPECT_EQ(db()._scalar("SELECT debt_limit FROM customers WHERE name = 'أبو سعد'").toDouble(),
            1000);
}

// Both panels' «إضافة مصروف»: the category it offers is selected, so a typed one replaces it;
// Tab leads to the amount.
TEST_F(KeyboardTest, AnExpenseTypedAtOnceIsStoredInEitherPanel) {
  const auto open = [this](bool reports) {
    if (reports) {
      ReportsPanel* panel = openModule<ReportsPanel>(QStringLiteral("reports"));
      if (panel != nullptr) panel->expenseButton()->click();
    } else {
      ExpensesPanel* panel = openModule<ExpensesPanel>(QStringLiteral("expenses"));
      if (panel != nullptr) panel->addExpenseButton()->click();
    }
    settle();
    return QPointer<ExpenseDialog>(activeDialog(&ExpenseDialog::categoryField));
  };
  for (const bool reports : {false, true}) {
    SCOPED_TRACE(reports ? "reports panel" : "expenses panel");
    QPointer<ExpenseDialog> dialog = open(reports);
    ASSERT_TRUE(dialog);
    typeAtKeyboard(QStringLiteral("نقل"));
    pressAtKeyboard(Qt::Key_Tab);
    typeAtKeyboard(QStringLiteral("250"));
    pressAtKeyboard(Qt::Key_Return);
    EXPECT_FALSE(dialog && dialog->isVisible());
    const auto rows = expenses();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.last().value("name").toString(), QStringLiteral("نقل"));
    EXPECT_EQ(rows.last().value("amount").toDouble(), 250);
  }
  EXPECT_EQ(count("expenses"), 2);
}

// Enter with the amount empty is refused; the keyboard goes to the amount, not to the category,
// so the figure typed next is the expense's amount and the category stays as it was.
TEST_F(KeyboardTest, AfterAnExpenseIsRefusedTheNextFigureIsItsAmount) {
  ExpensesPanel* panel = openModule<ExpensesPanel>(QStringLiteral("expenses"));
  ASSERT_NE(panel, nullptr);
  for (const bool fromButton : {false, true}) {
    SCOPED_TRACE(fromButton ? "save button pressed" : "Enter in the category");
    panel->addExpenseButton()->click();
    settle();
    QPointer<ExpenseDialog> dialog(activeDialog(&ExpenseDialog::categoryField));
    ASSERT_TRUE(dialog);
    if (fromButton) {
      // A click gives the button the keyboard before it saves.
      dialog->saveButton()->setFocus(Qt::MouseFocusReason);
      dialog->saveButton()->click();
      settle();
    } else {
      pressAtKeyboard(Qt::Key_Return);
    }
    ASSERT_TRUE(dialog && dialog->isVisible());
    EXPECT_TRUE(dialog->messageLabel()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), dialog->amountField());
    typeAtKeyboard(QStringLiteral("500"));
    pressAtKeyboard(Qt::Key_Return);
    EXPECT_FALSE(dialog && dialog->isVisible());
    const auto rows = expenses();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.last().value("name").toString(), panel_texts::catWorkers);
    EXPECT_EQ(rows.last().value("amount").toDouble(), 500);
  }
  EXPECT_EQ(count("expenses"), 2);
  EXPECT_EQ(count("expense_categories", "name = '500'"), 0);
}

// «مشتريات سريعة», «إضافة مشتريات» and «إضافة مخزون»: each offers a product and its figures, and
// what the cashier types is the box count.
class IncomingKeyboardTest : public KeyboardTest {
 protected:
  struct Dialog {
    const char* name;
    std::function<void()> open;
    std::function<QDialog*()> shown;
    std::function<QComboBox*(QDialog*)> product;
    std::function<QLineEdit*(QDialog*)> boxes;
    std::function<QLineEdit*(QDialog*)> supplier;
  };
  std::vector<Dialog> dialogs() {
    return {
        {"quick purchases",
         [this] {
           controller().selectModule(QStringLiteral("home"));
           settle();
           for (HeaderQuickButton* b : screen().topBar()->quickButtons()) {
             if (b->text() == pos_texts::quickPurchases) b->click();
           }
         },
         [] { return openDialog<QuickIncomingDialog>(); },
         [](QDialog* d) { return static_cast<QuickIncomingDialog*>(d)->productBox(); },
         [](QDialog* d) { return static_cast<QuickIncomingDialog*>(d)->boxCountField(); },
         [](QDialog* d) { return static_cast<QuickIncomingDialog*>(d)->supplierField(); }},
        {"purchases panel",
         [this] {
           PurchasesPanel* panel = openModule<PurchasesPanel>(QStringLiteral("purchases"));
           ASSERT_NE(panel, nullptr);
           panel->addPurchaseButton()->click();
         },
         [] { return openDialog<PurchaseDialog>(); },
         [](QDialog* d) { return static_cast<PurchaseDialog*>(d)->productMenu(); },
         [](QDialog* d) { return static_cast<PurchaseDialog*>(d)->boxesField(); },
         [](QDialog* d) { return static_cast<PurchaseDialog*>(d)->supplierField(); }},
        {"inventory panel",
         [this] {
           InventoryPanel* panel = openModule<InventoryPanel>(QStringLiteral("inventory"));
           ASSERT_NE(panel, nullptr);
           panel->addStockButton()->click();
         },
         [] { return openDialog<IncomingDialog>(); },
         [](QDialog* d) { return static_cast<IncomingDialog*>(d)->productMenu(); },
         [](QDialog* d) { return static_cast<IncomingDialog*>(d)->boxesField(); },
         [](QDialog* d) { return static_cast<IncomingDialog*>(d)->supplierField(); }},
    };
  }
  // The dialog opened and active, with nothing stored yet; `offered` is the product it offers.
  QPointer<QDialog> open(const Dialog& d, Product* offered) {
    db()._execute("DELETE FROM daily_incomings");
    controller().reloadProducts();
    settle();
    *offered = controller().products().first();
    d.open();
    settle();
    QPointer<QDialog> dialog(d.shown());
    EXPECT_TRUE(dialog);
    if (dialog) {
      EXPECT_TRUE(becomesActive(dialog));
    }
    return dialog;
  }
  // The one delivery stored: that many boxes of the offered product, at its own figures.
  void expectStored(const Product& offered, double boxes) {
    const auto rows = db()._query(
        "SELECT product_id, boxes_count, box_weight_kg, purchase_price FROM daily_incomings");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("product_id").toLongLong(), offered.id);
    EXPECT_EQ(rows[0].value("boxes_count").toDouble(), boxes);
    EXPECT_EQ(rows[0].value("box_weight_kg").toDouble(), offered.boxWeightKg);
    EXPECT_EQ(rows[0].value("purchase_price").toDouble(), offered.purchasePrice);
    EXPECT_DOUBLE_EQ(
        db()._scalar("SELECT stock_boxes FROM products WHERE id = ?", {offered.id}).toDouble(),
        offered.stockBoxes + boxes);
  }
};

// Typed at once, with no click: the digit lands in the box count (the offered 1 replaced), ↓
// leaves the product as offered, and Enter stores the typed boxes of that product.
TEST_F(IncomingKeyboardTest, TheBoxCountTypedAtOnceIsStored) {
  for (const Dialog& d : dialogs()) {
    SCOPED_TRACE(d.name);
    Product offered;
    QPointer<QDialog> dialog = open(d, &offered);
    ASSERT_TRUE(dialog);
    QComboBox* product = d.product(dialog);
    QLineEdit* boxes = d.boxes(dialog);
    // The keyboard in the box count, its offered figure selected; the product as offered.
    EXPECT_EQ(QApplication::focusWidget(), boxes);
    EXPECT_EQ(boxes->selectedText(), QStringLiteral("1"));
    EXPECT_EQ(product->currentText(), offered.name);
    // The drop-down is one Shift+Tab away, and Tab leads back to the box count.
    pressAtKeyboard(Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), product);
    pressAtKeyboard(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), boxes);
    pressAtKeyboard(Qt::Key_Down);
    typeAtKeyboard(QStringLiteral("5"));
    pressAtKeyboard(Qt::Key_Return);
    EXPECT_FALSE(dialog && dialog->isVisible());
    expectStored(offered, 5);
  }
}

// No boxes, with Enter pressed in the supplier's field: refused, and the keyboard goes back to
// the box count with the refused figure selected; the supplier stays as typed.
TEST_F(IncomingKeyboardTest, ARefusedDeliveryLeavesTheKeyboardInTheBoxCount) {
  for (const Dialog& d : dialogs()) {
    SCOPED_TRACE(d.name);
    Product offered;
    QPointer<QDialog> dialog = open(d, &offered);
    ASSERT_TRUE(dialog);
    typeAtKeyboard(QStringLiteral("0"));
    for (int i = 0; i < 3; ++i) pressAtKeyboard(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), d.supplier(dialog));
    typeAtKeyboard(QStringLiteral("مزرعة"));
    pressAtKeyboard(Qt::Key_Return);
    ASSERT_TRUE(dialog && dialog->isVisible());
    EXPECT_EQ(count("daily_incomings"), 0);
    EXPECT_EQ(QApplication::focusWidget(), d.boxes(dialog));
    EXPECT_EQ(d.boxes(dialog)->selectedText(), QStringLiteral("0"));
    typeAtKeyboard(QStringLiteral("2"));
    pressAtKeyboard(Qt::Key_Return);
    EXPECT_FALSE(dialog && dialog->isVisible());
    expectStored(offered, 2);
    EXPECT_EQ(count("suppliers", "name = '" + QStringLiteral("مزرعة").toStdString() + "'"), 1);
  }
}
