// The catalog and daily-shortage panels: the products panel with its product and categories
// dialogs, the register with records of every status, the record dialog and the add-purchase
// dialog.
#include <QDateTime>
#include <QScrollArea>
#include <QScrollBar>

#include "app_controller/app_controller.h"
#include "models/row_reader.h"
#include "screens/management_panels/product_dialogs.h"
#include "screens/management_panels/purchases_panel.h"
#include "screens/management_panels/shortage_dialog.h"
#include "screens/pos_screen/pos_screen.h"
#include "shots.h"
#include "startup/orvane_app.h"

namespace {

// Copies the product's id and name into a shortage line with the given unit and quantity. The note
// stays empty unless one is passed.
DailyShortageItem item(const Product& product, ShortageUnit unit, double quantity,
                       const QString& note = {}) {
  DailyShortageItem i;
  i.productId = product.id;
  i.productName = product.name;
  i.unit = unit;
  i.quantity = quantity;
  i.itemNotes = note;
  return i;
}

}  // namespace

// Leaves the quick-sale page closed, shows all categories, and saves the products panel. It then
// saves each dialog and rejects it before opening the next, fills the shortage register, saves it
// at two heights, saves the record and purchase dialogs, and finally selects home.
void shootCatalogPanels(ShotContext& ctx) {
  AppController& c = ctx.controller;
  if (QWidget* quickSale = ctx.screen.quickSalePage()) quickSale->close();
  c.setCategory(0);
  c.selectModule(QStringLiteral("products"));
  ctx.settle();
  ctx.save(&ctx.window, QStringLiteral("30_products_panel.png"));

  const QList<Product> products = c.products();
  // Stops after the panel shot when there are too few products, because the records below use
  // products[4] directly.
  if (products.size() < 6) return;
  ProductDialog* product = _showProductDialog(&ctx.window, c, products[2]);
  ctx.save(product, QStringLiteral("31_product_dialog.png"));
  product->reject();
  CategoriesDialog* categories = _showCategoriesDialog(&ctx.window, c);
  ctx.save(categories, QStringLiteral("32_categories_dialog.png"));
  categories->reject();

  // A register with a record of every status, one of them overdue.
  const QDateTime now = models::nowLocal();
  struct Record {
    const char* shopper;
    const char* phone;
    ShortageStatus status;
    int recordedDaysAgo;
    int dueInDays;
  };
  // Dates are relative to now. For example, Restaurant Dijla was recorded 4 days ago and fell due
  // 2 days ago while still fresh.
  const Record records[] = {
      {"Ahmad Kareem", "07701234567", ShortageStatus::fresh, 0, 1},
      {"Hotel Al-Rasheed kitchen", "07809876543", ShortageStatus::preparing, 0, 1},
      {"Umm Ali", "", ShortageStatus::ready, 1, 0},
      {"Restaurant Dijla", "07511112222", ShortageStatus::fresh, 4, -2},
      {"Abu Hassan market", "07733334444", ShortageStatus::completed, 5, -3},
      {"School canteen", "07900005555", ShortageStatus::cancelled, 2, -1},
  };
  int n = 0;
  for (const Record& r : records) {
    // Items rotate through the products by record index. Even-indexed records get a fourth line,
    // and the first record gets a fifth, so records differ in length.
    QList<DailyShortageItem> items = {item(products[n % products.size()], ShortageUnit::kg, 12.5),
                                      item(products[(n + 1) % products.size()], ShortageUnit::box, 3),
                                      item(products[(n + 2) % products.size()], ShortageUnit::carton, 2)};
    if (n % 2 == 0) items.append(item(products[(n + 3) % products.size()], ShortageUnit::kg, 4));
    if (n == 0) items.append(item(products[4], ShortageUnit::kg, 1.5));
    c.saveDailyShortage(items, QString(), QString::fromLatin1(r.phone),
                        now.addDays(-r.recordedDaysAgo), now.addDays(r.dueInDays),
                        QString::fromLatin1(r.shopper), r.status);
    ++n;
  }
  c.selectModule(QStringLiteral("purchases"));
  ctx.settle();
  ctx.save(&ctx.window, QStringLiteral("33_shortage_register.png"));
  // The same register on a taller screen, where a record of every status shows.
  const QSize usual = ctx.window.size();
  // The extra height is passed as the saved size too, then the usual size returns and the layout
  // settles before the next shot.
  ctx.window.resize(usual.width(), 1180);
  ctx.save(&ctx.window, QStringLiteral("33b_shortage_register_tall.png"), QSize(usual.width(), 1180));
  ctx.window.resize(usual);
  ctx.settle();

  const QList<DailyShortage> held = c.dailyShortages();
  if (!held.isEmpty()) {
    // Opens whichever record dailyShortages() lists first.
    ShortageRecordDialog* record = _showShortageDialog(&ctx.window, c, held.first());
    ctx.save(record, QStringLiteral("34_shortage_record_dialog.png"));
    // Scrolled to its last item row: the rows' own list, or on a low screen the whole form.
    for (QScrollArea* rows : record->findChildren<QScrollArea*>()) {
      rows->verticalScrollBar()->setValue(rows->verticalScrollBar()->maximum());
    }
    ctx.save(record, QStringLiteral("34b_shortage_record_dialog_end.png"));
    record->reject();
    ShortageRecordDialog* fresh = _showShortageDialog(&ctx.window, c);
    fresh->save();  // refused: the shopper's name is missing
    ctx.save(fresh, QStringLiteral("35_shortage_record_refused.png"));
    fresh->reject();
  }
  // Saved only when the dialog could be created.
  PurchaseDialog* purchase = _showPurchaseDialog(&ctx.window, c);
  if (purchase != nullptr) {
    ctx.save(purchase, QStringLiteral("36_purchase_dialog.png"));
    purchase->reject();
  }
  // Selects home and settles the layout before the next set of shots.
  c.selectModule(QStringLiteral("home"));
  ctx.settle();
}
