// The dialogs of the selling screen: the manager-password check, the line and product price
// dialogs, the price list, and the quick dialogs of the header.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "app_controller/app_controller.h"
#include "screens/pos_screen/price_dialogs.h"
#include "screens/pos_screen/price_list.h"
#include "screens/pos_screen/quick_dialogs.h"
#include "screens/pos_screen/quick_shortage_dialog.h"
#include "shots.h"
#include "startup/orvane_app.h"

namespace {

// Writes the dialog, then closes it.
void shoot(ShotContext& ctx, QDialog* dialog, const QString& name) {
  if (dialog == nullptr) {
    ++ctx.failures;
    return;
  }
  ctx.settle();
  ctx.save(dialog, name);
  dialog->reject();
  ctx.settle();
}

}  // namespace

void shootSellingDialogs(ShotContext& ctx) {
  QWidget* page = &ctx.window;
  AppController& c = ctx.controller;
  if (c.cart().isEmpty() && !c.products().isEmpty()) c.addProduct(c.products().first(), 1.0);
  const QList<Product> products = c.products();

  auto* access = new PriceAccessDialog(c, std::nullopt, page);
  openDialog(access, access->passwordField());
  access->passwordField()->setText(QStringLiteral("0000"));
  access->saveButton()->click();
  shoot(ctx, access, QStringLiteral("20_price_access_dialog.png"));

  if (!c.cart().isEmpty()) {
    shoot(ctx, _showPriceDialog(page, c, c.cart().first()), QStringLiteral("21_line_price_dialog.png"));
    // A price of 0 refused: the dialog stays open, saying why, for the correction.
    QDialog* line = _showPriceDialog(page, c, c.cart().first());
    if (auto* editor = qobject_cast<LinePriceDialog*>(line)) {
      editor->priceField()->setText(QStringLiteral("0"));
      editor->reasonField()->setText(QStringLiteral("عرض اليوم"));
      editor->saveButton()->click();
    }
    shoot(ctx, line, QStringLiteral("21b_line_price_refused.png"));
  }
  if (!products.isEmpty()) {
    shoot(ctx, _showQuickProductPriceDialog(page, c, products.first()),
          QStringLiteral("22_quick_price_dialog.png"));
  }
  shoot(ctx, _showQuickPriceListDialog(page, c), QStringLiteral("23_price_list.png"));

  ManualCashEntryDialog* cash = _showManualCashEntryDialog(page, c);
  cash->incomeField()->setText(QStringLiteral("25,000"));
  shoot(ctx, cash, QStringLiteral("24_cash_entries_dialog.png"));
  shoot(ctx, _showQuickExpenseDialog(page, c), QStringLiteral("25_quick_expense_dialog.png"));
  shoot(ctx, _showQuickIncomingDialog(page, c), QStringLiteral("26_quick_incoming_dialog.png"));
  shoot(ctx, _showQuickCustomerDialog(page, c), QStringLiteral("27_quick_customer_dialog.png"));

  QuickShortageDialog* shortage = _showQuickShortageDialog(page, c);
  // Saved without a shopper: the store's refusal under the form.
  shortage->saveButton()->click();
  ctx.settle();
  ctx.save(shortage, QStringLiteral("28_quick_shortage_dialog.png"));
  QDialog* picker = shortage->openDatePicker();
  shoot(ctx, picker, QStringLiteral("29_shortage_date_picker.png"));
  shortage->reject();
  ctx.settle();
}
