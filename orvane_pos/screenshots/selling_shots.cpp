// The selling screen: login, the screen with a cart, the complete dialog, held invoices and the
// quick-sale page; and the screen as a cashier sees it.
#include <QComboBox>
#include <QPushButton>
#include <cstdio>

#include "app_controller/app_controller.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/sale_actions.h"
#include "shots.h"
#include "startup/orvane_app.h"

void shootSellingScreen(ShotContext& ctx) {
  ctx.save(&ctx.window, QStringLiteral("01_login.png"));

  if (!ctx.controller.login(QStringLiteral("admin"), ctx.pin)) {
    std::fprintf(stderr, "could not sign in with the installation PIN\n");
    ++ctx.failures;
    return;
  }
  ctx.settle();
  ctx.controller.setManualWeight(1.25);
  ctx.settle();
  const QList<Product> products = ctx.controller.products();
  for (int i = 0; i < std::min<int>(4, products.size()); ++i) {
    ctx.controller.addProduct(products[i * 3 % products.size()]);
  }
  ctx.settle();
  ctx.save(&ctx.window, QStringLiteral("02_selling_screen.png"));

  CompleteSaleDialog* complete = _showCompleteDialog(&ctx.window, ctx.controller);
  complete->choosePayment(QStringLiteral("cash"));
  ctx.settle();
  ctx.save(complete, QStringLiteral("03_complete_dialog.png"));
  // A debt sale without a customer: the dialog stays and says why, and so does the counter.
  complete->choosePayment(QStringLiteral("debt"));
  if (complete->customerBox()->count() == 0) {
    complete->confirm();
    ctx.settle();
    ctx.save(complete, QStringLiteral("03b_complete_refused.png"));
  }
  complete->reject();
  ctx.settle();
  ctx.controller.addBarcode(QStringLiteral("no such code"));
  ctx.settle();
  ctx.save(&ctx.window, QStringLiteral("02b_counter_refusal.png"));

  ctx.controller.suspendInvoice();
  ctx.controller.addProduct(products.value(1));
  ctx.controller.suspendInvoice();
  ctx.settle();
  HeldInvoicesDialog* held = _showHeldInvoicesDialog(&ctx.window, ctx.controller);
  ctx.settle();
  ctx.save(held, QStringLiteral("04_held_invoices.png"));
  held->reject();

  ctx.controller.addProduct(products.value(2));
  ctx.screen._openQuickSale();
  ctx.settle();
  ctx.save(&ctx.window, QStringLiteral("05_quick_sale.png"));
}

void shootCashierView(ShotContext& ctx) {
  // A user of the seeded cashier role, added as the administrator would add one.
  qint64 cashierRole = 0;
  ctx.controller.refreshSideData(true, false);
  for (const RoleOption& role : ctx.controller.roles()) {
    if (role.name == QStringLiteral("cashier")) cashierRole = role.id;
  }
  const QString pin = QStringLiteral("1357");
  const ActionResult added =
      ctx.controller.saveUser(std::nullopt, true, QStringLiteral("سارة"), pin, {}, cashierRole,
                              QStringLiteral("sara"));
  ctx.controller.logout();
  if (!added || !ctx.controller.login(QStringLiteral("sara"), pin)) {
    std::fprintf(stderr, "could not sign in as a cashier\n");
    ++ctx.failures;
    return;
  }
  const QList<Product> products = ctx.controller.products();
  for (int i = 0; i < std::min<int>(2, products.size()); ++i) {
    ctx.controller.addProduct(products[i * 4 % products.size()], 1);
  }
  ctx.settle();
  // The rail shows the modules a cashier may not open faded in their places.
  ctx.save(&ctx.window, QStringLiteral("06_cashier_view.png"));
  // A panel a cashier may open but not change: its refused buttons in the one refused look.
  ctx.controller.selectModule(QStringLiteral("products"));
  ctx.settle();
  ctx.save(&ctx.window, QStringLiteral("06b_cashier_products.png"));
  ctx.controller.selectModule(QStringLiteral("home"));
  ctx.settle();
  // Held invoices a cashier may bring back but not delete: the crosses in the refused look,
  // and a refusal said inside the dialog.
  if (!ctx.controller.heldInvoices().isEmpty()) {
    HeldInvoicesDialog* held = _showHeldInvoicesDialog(&ctx.window, ctx.controller);
    ctx.settle();
    held->removeAt(0);
    ctx.settle();
    ctx.save(held, QStringLiteral("06c_cashier_held_invoices.png"));
    held->reject();
    ctx.settle();
  }
  ctx.controller.cancelInvoice();
  ctx.controller.logout();
  ctx.controller.login(QStringLiteral("admin"), ctx.pin);
  ctx.settle();
}
