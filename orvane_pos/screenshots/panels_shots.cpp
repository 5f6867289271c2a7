// The back-office panels on the seeded shop with a few sales, customers and expenses, and
// each of their dialogs.
#include <cstdio>

#include "app_controller/app_controller.h"
#include <QComboBox>
#include <QLineEdit>

#include "screens/management_panels/customers_panel.h"
#include "screens/management_panels/expenses_panel.h"
#include "screens/management_panels/inventory_panel.h"
#include "screens/management_panels/module_host.h"
#include "screens/management_panels/reports_panel.h"
#include "screens/pos_screen/pos_screen.h"
#include "shots.h"
#include "startup/orvane_app.h"

namespace {

// A few days' worth of the shop's own business, so that each panel has something to show.
void seedBusiness(ShotContext& ctx) {
  AppController& c = ctx.controller;
  // Drops whatever invoice the earlier shots left open, so the sales below are rung up from a
  // fresh cart.
  c.cancelInvoice();
  c.addCustomer(QStringLiteral("حي السلام"), QStringLiteral("أبو علي"), QStringLiteral("07701234567"), 100000);
  c.addCustomer(QStringLiteral("السوق الكبير"), QStringLiteral("مطعم الرافدين"), QStringLiteral("07809876543"), 50000);
  c.addCustomer(QStringLiteral("شارع فلسطين"), QStringLiteral("أم حسن"), QStringLiteral("07501112233"), 10000);
  const QList<Product> products = c.products();
  const QList<Customer> customers = c.customers();
  // At most six sales of two lines each; the modulo wraps the indices so a short catalogue still
  // works, e.g. with 10 products i = 3 adds products[5] at 4.5 and products[3] at 2.
  for (int i = 0; i < 6 && i < products.size(); ++i) {
    c.addProduct(products[(i * 5) % products.size()], 1.5 + i);
    c.addProduct(products[(i * 7 + 2) % products.size()], 2);
    // Only i = 1 and i = 4 become debt sales, both on customers[1] when there are three customers
    // (4 % 3 = 1); the rest are cash with no customer.
    const bool debt = i % 3 == 1 && !customers.isEmpty();
    c.completeSale(debt ? std::optional(customers[i % customers.size()].id) : std::nullopt,
                   debt ? QStringLiteral("debt") : QStringLiteral("cash"));
  }
  // Four deliveries of products 0, 2, 4 and 6, their numbers rising with i, e.g. i = 2 passes
  // 14.5, 5 and 10000.
  for (int i = 0; i < 4 && i < products.size(); ++i) {
    c.addIncoming(products[i * 2], QStringLiteral("مورد يومي"), 12.5 + i, 3 + i, 9000 + 500 * i);
  }
  c.addExpense(QStringLiteral("نقل"), QStringLiteral("أجرة سيارة الحمل"), 15000);
  c.addExpense(QStringLiteral("عمال"), QString(), 25000);
  // Lets the panels pick up the new sales, deliveries and expenses before any of them is shot.
  ctx.settle();
}

}  // namespace

void shootPanels(ShotContext& ctx) {
  if (QuickSalePage* page = ctx.screen.quickSalePage()) page->close();
  seedBusiness(ctx);
  // Panel shots are numbered from 40 in table order, each name carrying the module key, e.g.
  // "40_panel_<key>.png".
  int n = 40;
  for (const ModulePanelEntry& entry : modulePanelTable()) {
    ctx.controller.selectModule(entry.key);
    ctx.settle();
    ctx.save(&ctx.window, QStringLiteral("%1_panel_%2.png").arg(n++).arg(entry.key));
  }

  // The dialogs, each over its panel, with a little typed in.
  const auto panelOf = [&ctx](const QString& key) -> QWidget* {
    ctx.controller.selectModule(key);
    ctx.settle();
    auto* host = qobject_cast<ModulePanel*>(ctx.screen.productArea());
    return host != nullptr ? host->panel() : nullptr;
  };
  // A missing dialog is reported and counted as a failure; rejecting each shot dialog lets the
  // next one open over the bare panel.
  const auto shoot = [&ctx](QDialog* dialog, const QString& name) {
    if (dialog == nullptr) {
      std::fprintf(stderr, "no dialog for %s\n", qPrintable(name));
      ++ctx.failures;
      return;
    }
    ctx.settle();
    ctx.save(dialog, name);
    dialog->reject();
    ctx.settle();
  };
  if (auto* customers = qobject_cast<CustomersPanel*>(panelOf(QStringLiteral("customers")))) {
    CustomerDialog* add = customers->_showCustomerDialog();
    if (add != nullptr) {
      add->nameField()->setText(QStringLiteral("محل الأمانة"));
      add->phoneField()->setText(QStringLiteral("07712345678"));
    }
    shoot(add, QStringLiteral("50_customer_dialog.png"));
    const QList<Customer> list = ctx.controller.customers();
    // The debt-payment dialog needs a customer; with none, nullptr is passed and counted as a
    // failure.
    shoot(list.isEmpty() ? nullptr : customers->_showDebtPaymentDialog(list.first()),
          QStringLiteral("51_debt_payment_dialog.png"));
  }
  if (auto* inventory = qobject_cast<InventoryPanel*>(panelOf(QStringLiteral("inventory")))) {
    shoot(inventory->_showIncomingDialog(), QStringLiteral("52_incoming_dialog.png"));
  }
  if (auto* expenses = qobject_cast<ExpensesPanel*>(panelOf(QStringLiteral("expenses")))) {
    ExpenseDialog* dialog = expenses->_showExpenseDialog();
    if (dialog != nullptr) dialog->amountField()->setText(QStringLiteral("12000"));
    shoot(dialog, QStringLiteral("53_expense_dialog.png"));
  }
  if (auto* reports = qobject_cast<ReportsPanel*>(panelOf(QStringLiteral("reports")))) {
    shoot(reports->_showExpenseDialog(), QStringLiteral("54_reports_expense_dialog.png"));
    // The export result is shot on the whole window.
    reports->exportWorkbook();
    ctx.settle();
    ctx.save(&ctx.window, QStringLiteral("55_reports_exported.png"));
  }
  // Returns to the home module for the next area's shots.
  ctx.controller.selectModule(QStringLiteral("home"));
  ctx.settle();
}
