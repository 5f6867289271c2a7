// The back-office panels on the seeded shop with a few sales, customers and expenses, and
// each of their dialogs.
#include <cstdio>

#include "app_controller/app_controller.h"
#include "screens/management_panels/module_host.h"
#include "screens/pos_screen/pos_screen.h"
#include "shots.h"
#include "startup/orvane_app.h"

namespace {

// A few days' worth of the shop's own business, so that each panel has something to show.
void seedBusiness(ShotContext& ctx) {
  AppController& c = ctx.controller;
  c.cancelInvoice();
  c.addCustomer(QStringLiteral("حي السلام"), QStringLiteral("أبو علي"), QStringLiteral("07701234567"), 100000);
  c.addCustomer(QStringLiteral("السوق الكبير"), QStringLiteral("مطعم الرافدين"), QStringLiteral("07809876543"), 50000);
  c.addCustomer(QStringLiteral("شارع فلسطين"), QStringLiteral("أم حسن"), QStringLiteral("07501112233"), 0);
  const QList<Product> products = c.products();
  const QList<Customer> customers = c.customers();
  for (int i = 0; i < 6 && i < products.size(); ++i) {
    c.addProduct(products[(i * 5) % products.size()], 1.5 + i);
    c.addProduct(products[(i * 7 + 2) % products.size()], 2);
    const bool debt = i % 3 == 1 && !customers.isEmpty();
    c.completeSale(debt ? std::optional(customers[i % customers.size()].id) : std::nullopt,
                   debt ? QStringLiteral("debt") : QStringLiteral("cash"));
  }
  c.addExpense(QStringLiteral("نقل"), QStringLiteral("أجرة سيارة الحمل"), 15000);
  c.addExpense(QStringLiteral("عمال"), QString(), 25000);
  ctx.settle();
}

}  // namespace

void shootPanels(ShotContext& ctx) {
  if (QuickSalePage* page = ctx.screen.quickSalePage()) page->close();
  seedBusiness(ctx);
  int n = 10;
  for (const ModulePanelEntry& entry : modulePanelTable()) {
    ctx.controller.selectModule(entry.key);
    ctx.settle();
    ctx.save(&ctx.window, QStringLiteral("%1_panel_%2.png").arg(n++).arg(entry.key));
  }
  ctx.controller.selectModule(QStringLiteral("home"));
  ctx.settle();
}
