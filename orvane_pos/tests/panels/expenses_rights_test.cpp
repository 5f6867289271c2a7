// Expense dialogs of both panels, the rights of a cashier, and panels that refresh in place
// under an open dialog.
#include <QLineEdit>
#include <memory>

#include "app_database/store_users_texts.h"
#include "panels_fixture.h"
#include "screens/management_panels/customers_panel.h"
#include "screens/management_panels/expenses_panel.h"
#include "screens/management_panels/inventory_panel.h"
#include "screens/management_panels/module_host.h"
#include "screens/management_panels/panel_texts.h"
#include "screens/management_panels/reports_panel.h"
#include "screens/management_panels/sales_panel.h"
#include "services/money_formatter.h"

// Walks both entry points to the expense dialog: the expenses panel's button opens it with the
// workers category filled in and the amount and notes empty. The reports panel's button opens the
// same dialog with a plain save label. Whatever is typed is then checked against the rows that
// land in the database.
TEST_F(PanelsTest, ExpenseDialogsRecordWhatIsTypedUnderTheTypedCategory) {
  makeController();
  showScreen();
  ExpensesPanel* expenses = openModule<ExpensesPanel>(QStringLiteral("expenses"));
  ASSERT_NE(expenses, nullptr);
  expenses->addExpenseButton()->click();
  settle();
  ExpenseDialog* dialog = openDialog<ExpenseDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), panel_texts::addExpense);
  EXPECT_EQ(dialog->saveButton()->text(), panel_texts::saveExpense);
  EXPECT_EQ(dialog->categoryField()->text(), panel_texts::catWorkers);
  EXPECT_TRUE(dialog->amountField()->text().isEmpty());
  EXPECT_TRUE(dialog->notesField()->text().isEmpty());
  // An empty amount is no expense: refused with the store's sentence, the dialog stays.
  dialog->save();
  settle();
  EXPECT_EQ(openDialog<ExpenseDialog>(), dialog);
  EXPECT_EQ(dialog->messageLabel()->text(), QString::fromUtf8(store_texts::kAmountAboveZero));
  EXPECT_EQ(count("expenses"), 0);
  // The thousands separator is accepted: "1,000" is stored as the amount 1000, as the row read
  // below confirms.
  dialog->amountField()->setText(QStringLiteral("1,000"));
  dialog->save();
  settle();
  EXPECT_EQ(openDialog<ExpenseDialog>(), nullptr);
  auto rows = db()._query("SELECT c.name, e.amount, e.notes FROM expenses e JOIN expense_categories c "
                          "ON c.id = e.expense_category_id ORDER BY e.id");
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].value("name").toString(), panel_texts::catWorkers);
  EXPECT_EQ(rows[0].value("amount").toDouble(), 1000);

  // The reports panel's twin says "حفظ"; a trailing blank makes another category.
  ReportsPanel* reports = openModule<ReportsPanel>(QStringLiteral("reports"));
  ASSERT_NE(reports, nullptr);
  reports->expenseButton()->click();
  settle();
  dialog = openDialog<ExpenseDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->saveButton()->text(), panel_texts::save);
  // The category is matched as typed, with no trimming, so the workers name plus a trailing blank
  // creates a second category row; the LIKE count of 2 below relies on that.
  dialog->categoryField()->setText(panel_texts::catWorkers + QLatin1Char(' '));
  // The amount's surrounding blanks are tolerated and it is stored as 1500.25, while the notes
  // keep their blanks exactly as typed.
  dialog->amountField()->setText(QStringLiteral(" 1500.25 "));
  dialog->notesField()->setText(QStringLiteral(" أجور "));
  dialog->save();
  settle();
  rows = db()._query("SELECT c.name, e.amount, e.notes FROM expenses e JOIN expense_categories c "
                     "ON c.id = e.expense_category_id ORDER BY e.id");
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[1].value("name").toString(), panel_texts::catWorkers + QLatin1Char(' '));
  EXPECT_EQ(rows[1].value("amount").toDouble(), 1500.25);
  EXPECT_EQ(rows[1].value("notes").toString(), QStringLiteral(" أجور "));
  EXPECT_EQ(count("expense_categories", "name LIKE 'عمال%'"), 2);
  // The reports panel's fourth card sums both expenses, 1000 + 1500.25 = 2500.25, formatted the
  // same way MoneyFormatter formats money elsewhere.
  EXPECT_EQ(reports->metrics()->cards()[3]->value(), MoneyFormatter::money(1000 + 1500.25));
}

TEST_F(PanelsTest, ACashierWithoutTheRightsSeesTheActionsDisabledAndIsRefused) {
  // Every permission of the cashier role is deleted before the controller is built, so the
  // signed-in cashier holds none of the six rights checked below.
  db()._execute("DELETE FROM role_permissions WHERE role_id = (SELECT id FROM roles WHERE name = "
                "'cashier')");
  makeController();
  signInCashier();
  showScreen();
  for (const char* right : {"manage_customers", "manage_debts", "manage_inventory",
                            "view_basic_reports", "export_reports", "manage_expenses"}) {
    EXPECT_FALSE(controller().can(QString::fromLatin1(right))) << right;
  }
  // The customer is written straight to the database and given a balance of 500 so that its card
  // carries a pay button. The controller only sees it after refreshSideData.
  const qint64 customer = db().addCustomer(QStringLiteral("أبو علي"), QString(), QString(), 0, 1);
  db()._execute("UPDATE customers SET current_balance = 500 WHERE id = ?", {customer});
  controller().refreshSideData();

  CustomersPanel* customers = openModule<CustomersPanel>(QStringLiteral("customers"));
  ASSERT_NE(customers, nullptr);
  EXPECT_FALSE(customers->newCustomerButton()->isEnabled());
  ASSERT_EQ(customers->cards().size(), 1);
  EXPECT_FALSE(customers->cards()[0]->payButton()->isEnabled());
  // Without the right, the dialog helpers return null instead of opening anything.
  EXPECT_EQ(customers->_showCustomerDialog(), nullptr);
  EXPECT_EQ(customers->_showDebtPaymentDialog(customers->cards()[0]->customer()), nullptr);
  InventoryPanel* inventory = openModule<InventoryPanel>(QStringLiteral("inventory"));
  ASSERT_NE(inventory, nullptr);
  EXPECT_FALSE(inventory->addStockButton()->isEnabled());
  EXPECT_EQ(inventory->_showIncomingDialog(), nullptr);
  // The reports and the expenses are closed modules to this cashier.
  EXPECT_EQ(openModule<ReportsPanel>(QStringLiteral("reports")), nullptr);
  EXPECT_EQ(openModule<ExpensesPanel>(QStringLiteral("expenses")), nullptr);
  // With no parent, the returned widget is owned here; a closed module yields a panel whose size
  // hint is zero.
  const std::unique_ptr<QWidget> closed(
      createModulePanel(controller(), QStringLiteral("reports"), nullptr));
  EXPECT_EQ(closed->sizeHint(), QSize(0, 0));

  // The controller refuses them all the same, and nothing is written.
  const Customer who = controller().customers().value(0);
  const Product anything = controller().products().value(0);
  // Each of the five calls must come back both not ok and marked refused. The counts afterwards
  // show that only the customer inserted above exists and nothing else was written.
  for (const ActionResult& r :
       {controller().addCustomer(QString(), QStringLiteral("x"), QString(), 0),
        controller().payDebt(who, 100),
        controller().addIncoming(anything, QString(), 10, 1, 100),
        controller().addExpense(panel_texts::catWorkers, QString(), 100),
        controller().exportExcel()}) {
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.refused);
  }
  EXPECT_EQ(count("customers"), 1);
  EXPECT_EQ(count("debt_payments"), 0);
  EXPECT_EQ(count("daily_incomings"), 0);
  EXPECT_EQ(count("expenses"), 0);
}

// While a dialog is open with input and focus in it, another expense, a forced module refresh and
// two scale readings arrive. The dialog and the metric card must survive all of them unchanged.
TEST_F(PanelsTest, AnOpenDialogKeepsWhatIsTypedWhileThePanelRefreshesInPlace) {
  makeController();
  showScreen();
  ExpensesPanel* panel = openModule<ExpensesPanel>(QStringLiteral("expenses"));
  ASSERT_NE(panel, nullptr);
  MetricCard* card = panel->metrics()->cards()[0];
  ExpenseDialog* dialog = panel->_showExpenseDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->amountField()->setFocus();
  // Focus is given first so that the hasFocus check below proves the refresh did not take it away.
  typeText(dialog->amountField(), QStringLiteral("75"));
  dialog->notesField()->setText(QStringLiteral("ثلج"));

  // Another operation, a module refresh and scale readings arrive meanwhile.
  ASSERT_TRUE(controller().addExpense(QStringLiteral("نقل"), QString(), 4000).ok);
  controller().refreshSideData(true, true);
  ScaleReading reading = controller().scaleReading();
  reading.weight = 1.234;
  reading.stable = true;
  publishReading(reading);
  reading.weight = 2.5;
  publishReading(reading);
  settle();
  EXPECT_EQ(openDialog<ExpenseDialog>(), dialog);
  EXPECT_EQ(dialog->amountField()->text(), QStringLiteral("75"));
  EXPECT_EQ(dialog->notesField()->text(), QStringLiteral("ثلج"));
  EXPECT_TRUE(dialog->amountField()->hasFocus());
  // The same card pointer shows the figure was updated in place rather than rebuilt. Its value is
  // 4000 only, because the typed 75 is not saved yet.
  EXPECT_EQ(panel->metrics()->cards()[0], card);
  EXPECT_EQ(card->value(), MoneyFormatter::money(4000));

  dialog->save();
  settle();
  EXPECT_EQ(count("expenses"), 2);
  // Saving adds the typed expense to the same card: 4000 + 75 = 4075.
  EXPECT_EQ(card->value(), MoneyFormatter::money(4075));
}

// Exercises PanelDialog on its own with a hand-made outcome. The save action re-enters save while
// running, as a nested event loop might deliver a second press.
TEST_F(PanelsTest, ASavePressedAgainWhileItsCallRunsOrAfterItSucceededCallsNothing) {
  PanelDialog dialog(QStringLiteral("t"), 300, panel_texts::save, nullptr);
  int calls = 0;
  ActionResult outcome;
  outcome.ok = false;
  outcome.refused = true;
  // The label shows only the part after the "Invalid argument(s): " prefix, as the check for
  // "reason" below expects.
  outcome.errorText = QStringLiteral("Invalid argument(s): reason");
  dialog.setSaveAction([&] {
    ++calls;
    EXPECT_FALSE(dialog.saveButton()->isEnabled());
    dialog.save();  // a press delivered by a nested event loop
    return outcome;
  });
  dialog.open();
  dialog.save();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(dialog.messageLabel()->text(), QStringLiteral("reason"));
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(dialog.saveButton()->isEnabled());
  // A refusal leaves the dialog for another try; a success closes it for good.
  outcome = ActionResult{};
  dialog.save();
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(dialog.isVisible());
  // After a success, further presses run nothing: calls stays at 2.
  dialog.save();
  EXPECT_EQ(calls, 2);
}
