// Sale actions: completion in cash and on debt, refusals, one sale per confirmation, cancel,
// hold and the held-invoices dialog.
#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QPointer>
#include <QToolTip>
#include <algorithm>
#include <QLabel>
#include <QPushButton>

#include "app_controller/controller_texts.h"
#include "screens/counted_texts.h"
#include "screens/pos_screen/pos_texts.h"
#include "screens/pos_screen/pos_widgets.h"
#include "screens/pos_screen/sale_actions.h"
#include "screens/pos_screen/sale_console.h"
#include "screens/rights_gate.h"
#include "screens_fixture.h"
#include "services/money_formatter.h"

class SaleActionsTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    makeController();
    showScreen();
    onion_ = product(QStringLiteral(u"بصل"));
  }
  // Each call reaches the panel again through the sale console, so it always asks the screen that
  // is shown now.
  SaleActionsPanel* actions() { return screen().saleConsole()->actions(); }
  void addLine(double kg = 1.0) {
    controller().addProduct(onion_, kg);
    settle();
  }
  // Returns nullptr when the click opened no dialog. That is why the tests assert on the result
  // before they use it.
  CompleteSaleDialog* openComplete() {
    actions()->completeButton()->click();
    settle();
    return screen().window()->findChild<CompleteSaleDialog*>();
  }
  HeldInvoicesDialog* openHeld() {
    actions()->heldButton()->click();
    settle();
    return screen().window()->findChild<HeldInvoicesDialog*>();
  }
  // Counts every row in the sales table. A test takes this count before an action and compares it
  // after, so rows that were already there do not matter.
  qint64 sales() { return count("sales"); }
  Product onion_;
};

// In a new session the cart is empty and nothing is held, so all four buttons start disabled. The
// held button stays disabled even after a line is added, because it depends on held invoices, not
// on the cart.
TEST_F(SaleActionsTest, EmptyCartDimsTheCartButtons) {
  EXPECT_FALSE(actions()->completeButton()->isEnabled());
  EXPECT_FALSE(actions()->cancelButton()->isEnabled());
  EXPECT_FALSE(actions()->holdButton()->isEnabled());
  EXPECT_FALSE(actions()->heldButton()->isEnabled());
  addLine();
  EXPECT_TRUE(actions()->completeButton()->isEnabled());
  EXPECT_TRUE(actions()->cancelButton()->isEnabled());
  EXPECT_TRUE(actions()->holdButton()->isEnabled());
  EXPECT_FALSE(actions()->heldButton()->isEnabled());
  actions()->cancelButton()->click();
  settle();
  EXPECT_TRUE(controller().cart().isEmpty());
  EXPECT_EQ(screen().saleConsole()->cartTable()->rowCount(), 0);
}

TEST_F(SaleActionsTest, CashSaleWritesOneSaleAndEmptiesTheCart) {
  addLine(2.0);
  const qint64 before = sales();
  CompleteSaleDialog* d = openComplete();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->paymentType(), QStringLiteral("cash"));
  EXPECT_FALSE(d->customerBox()->isVisibleTo(d));
  // The total label is compared with the controller's total passed through the same money
  // formatter. The test does not depend on how the formatter writes numbers.
  EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("completeTotal"))->text(),
            MoneyFormatter::money(controller().total()));
  // Two presses of "تأكيد" record one sale.
  d->confirmButton()->click();
  // settle() has not run yet at this point, so the dialog object still exists for this second
  // direct call. Only the dialog's own handling can keep the sale count at one.
  d->confirm();
  settle();
  EXPECT_EQ(sales(), before + 1);
  EXPECT_TRUE(controller().cart().isEmpty());
  EXPECT_EQ(screen().window()->findChild<CompleteSaleDialog*>(), nullptr);
  EXPECT_EQ(screen().saleConsole()->cartTable()->rowCount(), 0);
  // Reads only the newest row, which is the sale this test made.
  EXPECT_EQ(db()._scalar("SELECT sale_type FROM sales ORDER BY id DESC LIMIT 1").toString(),
            QStringLiteral("cash"));
}

// A scanner sends its code and Enter while the complete dialog is open: the keys confirm
// nothing, the dialog closes without a sale, and the scanned product joins the cart.
TEST_F(SaleActionsTest, AScanWhileTheCompleteDialogIsOpenGoesIntoTheCart) {
  addLine(2.0);
  const Product tray = insertProduct(QStringLiteral("طبق بيض"), SaleType::unit, 4500);
  // The code is "77" followed by the product id padded with zeros to six digits. For example, id
  // 12 gives "77000012".
  const QString code = QStringLiteral("77%1").arg(tray.id, 6, 10, QLatin1Char('0'));
  const qint64 before = sales();
  // The scan runs twice with different focus. Each pass should add one tray line and no sale, so
  // the cart ends with the onion and two trays.
  for (const bool onConfirm : {false, true}) {
    SCOPED_TRACE(onConfirm ? "focus on the confirm button" : "focus where the dialog put it");
    CompleteSaleDialog* dialog = openComplete();
    ASSERT_NE(dialog, nullptr);
    QPointer<CompleteSaleDialog> open(dialog);
    if (onConfirm) dialog->confirmButton()->setFocus();
    // The dialog itself takes the keys when no child has focus.
    QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    typeText(target, code);
    pressKey(target, Qt::Key_Return);
    settle();
    // The dialog may already be deleted after it closes, so the guarded pointer is checked before
    // isVisible().
    EXPECT_TRUE(!open || !open->isVisible());
    EXPECT_EQ(sales(), before);
  }
  ASSERT_EQ(controller().cart().size(), 3);
  EXPECT_EQ(controller().cart()[1].product.id, tray.id);
  EXPECT_EQ(controller().cart()[2].product.id, tray.id);

}

// With nothing typed since the dialog opened, the keys do what they do in any dialog: Enter
// confirms (or presses the focused "إلغاء"), Space presses the focused button.
TEST_F(SaleActionsTest, TheKeyboardConfirmsAsInAnyDialog) {
  insertCustomer(QStringLiteral("أبو علي"));
  const qint64 before = sales();
  // Each completed sale empties the cart, so every opening adds a fresh line. Otherwise the
  // complete button would be disabled.
  const auto opened = [this] {
    addLine();
    CompleteSaleDialog* dialog = openComplete();
    EXPECT_NE(dialog, nullptr);
    return QPointer<CompleteSaleDialog>(dialog);
  };

  QPointer<CompleteSaleDialog> d = opened();
  ASSERT_TRUE(d);
  // Nothing is typed first, so Enter goes straight to the confirm path.
  pressKey(d->focusWidget() ? d->focusWidget() : d.data(), Qt::Key_Return);
  settle();
  EXPECT_FALSE(d && d->isVisible());
  EXPECT_EQ(sales(), before + 1);

  d = opened();
  ASSERT_TRUE(d);
  d->confirmButton()->setFocus();
  pressKey(d->confirmButton(), Qt::Key_Return);
  settle();
  EXPECT_EQ(sales(), before + 2);

  d = opened();
  ASSERT_TRUE(d);
  d->confirmButton()->setFocus();
  pressKey(d->confirmButton(), Qt::Key_Space);
  settle();
  EXPECT_EQ(sales(), before + 3);

  // Space chooses the focused segment; Enter there confirms the sale as chosen.
  d = opened();
  ASSERT_TRUE(d);
  d->debtButton()->setFocus();
  pressKey(d->debtButton(), Qt::Key_Space);
  EXPECT_EQ(d->paymentType(), QStringLiteral("debt"));
  // The customer inserted at the start makes this debt sale allowed. Without one, it would be
  // refused as in the test further down.
  pressKey(d->debtButton(), Qt::Key_Return);
  settle();
  EXPECT_FALSE(d && d->isVisible());
  EXPECT_EQ(sales(), before + 4);
  // The dialog reports "debt", but the row is stored with sale_type 'credit'.
  EXPECT_EQ(count("sales", "sale_type = 'credit'"), 1);

  // Enter on the focused "إلغاء" closes the dialog and sells nothing.
  d = opened();
  ASSERT_TRUE(d);
  d->cancelButton()->setFocus();
  pressKey(d->cancelButton(), Qt::Key_Return);
  settle();
  EXPECT_FALSE(d && d->isVisible());
  EXPECT_EQ(sales(), before + 4);
  // The cancelled dialog leaves the cart with the one line added by opened().
  EXPECT_EQ(controller().cart().size(), 1);
}

TEST_F(SaleActionsTest, DebtSaleGoesToTheChosenCustomer) {
  insertCustomer(QStringLiteral("أبو علي"));
  const qint64 second = insertCustomer(QStringLiteral("أم محمد"));
  addLine(1.5);
  CompleteSaleDialog* d = openComplete();
  d->debtButton()->click();
  EXPECT_TRUE(d->customerBox()->isVisibleTo(d));
  // The box holds exactly one entry per customer the controller knows.
  ASSERT_EQ(d->customerBox()->count(), controller().customers().size());
  EXPECT_TRUE(d->customerBox()->itemText(0).contains(QStringLiteral(" - ")));
  // The position in controller().customers() is used as the box index. This assumes the box lists
  // customers in the controller's order.
  d->customerBox()->setCurrentIndex(controller().customers().indexOf(
      *std::find_if(controller().customers().begin(), controller().customers().end(),
                    [&](const Customer& c) { return c.id == second; })));
  d->confirmButton()->click();
  settle();
  EXPECT_EQ(count("sales", "sale_type = 'credit'"), 1);
  // Reads only the newest sale row, which is the one just made, and checks it went to the second
  // customer, not the first in the list.
  EXPECT_EQ(db()._scalar("SELECT customer_id FROM sales ORDER BY id DESC LIMIT 1").toLongLong(), second);
  EXPECT_TRUE(controller().cart().isEmpty());
}

TEST_F(SaleActionsTest, BackToCashRecordsNoCustomer) {
  insertCustomer(QStringLiteral("أبو علي"));
  addLine();
  CompleteSaleDialog* d = openComplete();
  d->debtButton()->click();
  d->cashButton()->click();
  // Going back to cash hides the box again, and the stored row has no customer id.
  EXPECT_FALSE(d->customerBox()->isVisibleTo(d));
  d->confirmButton()->click();
  settle();
  EXPECT_EQ(count("sales", "sale_type = 'cash' AND customer_id IS NULL"), 1);
}

TEST_F(SaleActionsTest, DebtWithoutCustomersIsRefusedAndKeepsTheCart) {
  // The fixture creates no customers, so this precondition holds.
  ASSERT_TRUE(controller().customers().isEmpty());
  addLine();
  const qint64 before = sales();
  CompleteSaleDialog* d = openComplete();
  d->debtButton()->click();
  // With no customers, the box is empty and confirm has nothing to select.
  EXPECT_EQ(d->customerBox()->count(), 0);
  d->confirmButton()->click();
  settle();
  EXPECT_EQ(sales(), before);
  EXPECT_EQ(controller().cart().size(), 1);
  // The refusal is no sale: the dialog stays and says why.
  EXPECT_EQ(screen().window()->findChild<CompleteSaleDialog*>(), d);
  EXPECT_EQ(d->errorText(), QStringLiteral(u"اختر عميلًا قبل البيع بالدين"));
  EXPECT_EQ(controller().statusMessage(), QStringLiteral(u"اختر عميلًا قبل البيع بالدين"));
}

TEST(CountedText, TheArabicFormOfTheNounForEachCount) {
  const struct {
    long long count;
    QString text;
  } cases[] = {
      {1, QStringLiteral(u"صنف واحد")}, {2, QStringLiteral(u"صنفان")},
      {3, QStringLiteral(u"3 أصناف")},  {4, QStringLiteral(u"4 أصناف")},
      {10, QStringLiteral(u"10 أصناف")}, {11, QStringLiteral(u"11 صنفًا")},
      {99, QStringLiteral(u"99 صنفًا")}, {100, QStringLiteral(u"100 صنف")},
      {102, QStringLiteral(u"102 صنف")}, {103, QStringLiteral(u"103 أصناف")},
      {111, QStringLiteral(u"111 صنفًا")}, {0, QStringLiteral(u"0 صنف")},
  };
  // The cases show that 1 and 2 have their own words, 3 to 10 take the plural, and 11 to 99 take
  // the singular with tanween. 103 and 111 take the same forms as 3 and 11, while 0, 100 and 102
  // take the bare singular.
  for (const auto& c : cases) EXPECT_EQ(countedText(c.count, counted_nouns::items), c.text) << c.count;
}

// The first hold takes the one-line cart as number 1. The second takes the two-line cart as number
// 2.
TEST_F(SaleActionsTest, HeldInvoiceVectors) {
  addLine(1.0);
  actions()->holdButton()->click();
  addLine(2.0);
  addLine(3.0);
  actions()->holdButton()->click();
  settle();
  ASSERT_EQ(controller().heldInvoices().size(), 2);
  // The list starts with the newest held invoice, so index 0 is number 2.
  EXPECT_EQ(controller().heldInvoices().at(0).label, HeldInvoice::labelFor(2));
  EXPECT_TRUE(actions()->heldButton()->isEnabled());

  HeldInvoicesDialog* d = openHeld();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->tileCount(), 2);
  const QList<QWidget*> tiles = d->tiles();
  EXPECT_EQ(tiles.at(0)->findChild<QLabel*>(QStringLiteral("heldLabel"))->text(), HeldInvoice::labelFor(2));
  // Tile 0 shows two items and tile 1 shows one, in the same newest-first order as the list.
  EXPECT_EQ(tiles.at(0)->findChild<QLabel*>(QStringLiteral("heldSummary"))->text(),
            QStringLiteral(u"صنفان") + pos_texts::heldSummarySeparator +
                MoneyFormatter::money(controller().heldInvoices().at(0).total()));
  EXPECT_EQ(tiles.at(1)->findChild<QLabel*>(QStringLiteral("heldSummary"))->text(),
            QStringLiteral(u"صنف واحد") + pos_texts::heldSummarySeparator +
                MoneyFormatter::money(controller().heldInvoices().at(1).total()));
  EXPECT_EQ(tiles.at(0)->findChild<QLabel*>(QStringLiteral("heldTime"))->text(),
            controller().heldInvoices().at(0).heldAt.toString(QStringLiteral("HH:mm")));

  // Restoring number 1 while the cart holds a line holds that cart first, as number 3.
  d->reject();
  settle();
  addLine(4.0);
  d = openHeld();
  // Tile 1 is held invoice number 1, the 1.0 kg line. Clicking it closes the dialog, holds the
  // current 4.0 kg cart as number 3, and restores number 1. The list then holds numbers 3 and 2.
  click(d->tiles().at(1), QPoint(40, 20));
  settle();
  EXPECT_EQ(screen().window()->findChild<HeldInvoicesDialog*>(), nullptr);
  ASSERT_EQ(controller().cart().size(), 1);
  EXPECT_DOUBLE_EQ(controller().cart().at(0).quantity, 1.0);
  ASSERT_EQ(controller().heldInvoices().size(), 2);
  EXPECT_EQ(controller().heldInvoices().at(0).label, HeldInvoice::labelFor(3));

  // Deleting tiles in the open dialog; the last one leaves the empty text.
  d = openHeld();
  // For the fixture's user, remove deletes at once and the open dialog drops that tile without
  // reopening.
  d->tiles().at(0)->findChild<QPushButton*>(QStringLiteral("heldRemove"))->click();
  settle();
  EXPECT_EQ(d->tileCount(), 1);
  d->tiles().at(0)->findChild<QPushButton*>(QStringLiteral("heldRemove"))->click();
  settle();
  EXPECT_EQ(d->tileCount(), 0);
  EXPECT_TRUE(d->findChild<QLabel*>(QStringLiteral("noHeldInvoices"))->isVisibleTo(d));
  // With no held invoices left, the held button goes back to disabled.
  EXPECT_FALSE(actions()->heldButton()->isEnabled());
}

// A control looks and reads as the right its operation checks: a cashier takes a line out of the
// cart (that is selling) but may not delete a held invoice; a refusal met in the held-invoices
// dialog is said in that dialog.
TEST_F(SaleActionsTest, ACashiersControlsFollowTheRightsTheirOperationsCheck) {
  // Creates the cashier in the store and then signs out the fixture's user, so the rights checked
  // below are the cashier's.
  insertUser(QStringLiteral("kasir"), QStringLiteral("1111"), QStringLiteral("cashier"));
  controller().logout();
  ASSERT_TRUE(controller().login(QStringLiteral("kasir"), QStringLiteral("1111")));
  settle();
  ASSERT_TRUE(controller().can(QStringLiteral("sell")));
  ASSERT_FALSE(controller().can(QStringLiteral("delete_invoice")));

  // The cart line's cross: live, red on pale red, and its tooltip is its own.
  addLine(1.0);
  addLine(2.0);
  QuickSaleTableCartCard* table = screen().saleConsole()->cartTable();
  // The 1.0 kg line is in row 0. Clicking its cross later leaves only the 2.0 kg line.
  const QRect cross = table->deleteRect(0);
  ASSERT_TRUE(table->viewport()->rect().contains(cross));
  // The image is in device pixels, so the logical point is multiplied by the ratio before
  // sampling. The sample lies three pixels inside the cross's left edge, where the pale red fill
  // should be.
  const QImage painted = table->viewport()->grab().toImage();
  const qreal ratio = painted.devicePixelRatio();
  EXPECT_EQ(painted.pixelColor(QPoint(cross.left() + 3, cross.center().y()) * ratio).rgb(),
            QColor::fromRgba(pos_colors::paleRed).rgb());
  // Sending the tooltip event directly makes the viewport show its tooltip without waiting for a
  // real hover.
  QHelpEvent help(QEvent::ToolTip, cross.center(), table->viewport()->mapToGlobal(cross.center()));
  QApplication::sendEvent(table->viewport(), &help);
  EXPECT_EQ(QToolTip::text(), pos_texts::deleteLine);
  QToolTip::hideText();
  click(table->viewport(), cross.center());
  settle();
  ASSERT_EQ(controller().cart().size(), 1);
  EXPECT_DOUBLE_EQ(controller().cart().at(0).quantity, 2.0);

  // The held invoice's cross: refused, and it says which right it needs.
  actions()->holdButton()->click();
  addLine(3.0);
  actions()->holdButton()->click();
  settle();
  HeldInvoicesDialog* d = openHeld();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->tileCount(), 2);
  auto* remove = d->tiles().at(0)->findChild<QPushButton*>(QStringLiteral("heldRemove"));
  ASSERT_NE(remove, nullptr);
  EXPECT_FALSE(remove->isEnabled());
  EXPECT_TRUE(lacksRight(remove));
  EXPECT_EQ(remove->toolTip(), QStringLiteral(u"يتطلب صلاحية «") +
                                   rightLabel(QStringLiteral("delete_invoice")) +
                                   QStringLiteral(u"»"));
  // The button is disabled, so this click removes nothing.
  click(remove, remove->rect().center());
  settle();
  EXPECT_EQ(controller().heldInvoices().size(), 2);

  // Asked anyway (the right taken away while the dialog is open), the refusal stands in the
  // dialog, laid out within it, and the tile stays.
  EXPECT_TRUE(d->errorText().isEmpty());
  // Calling removeAt directly skips the disabled button. The controller's own rights check refuses
  // it, and the refusal must appear in the dialog.
  d->removeAt(0);
  settle();
  EXPECT_EQ(d->errorText(), controller_texts::kNoRight);
  auto* error = d->findChild<QLabel*>(QStringLiteral("heldError"));
  ASSERT_NE(error, nullptr);
  // The error label must fit inside the dialog, be wide enough for its whole text, and leave each
  // tile fully visible.
  EXPECT_TRUE(d->rect().contains(QRect(error->mapTo(d, QPoint(0, 0)), error->size())));
  EXPECT_GE(error->width(), error->fontMetrics().horizontalAdvance(error->text()));
  EXPECT_EQ(d->tileCount(), 2);
  for (QWidget* tile : d->tiles()) EXPECT_EQ(tile->visibleRegion().boundingRect(), tile->rect());
  EXPECT_EQ(controller().heldInvoices().size(), 2);
  d->reject();
  settle();

  // The administrator's cross is live, with its own tooltip.
  controller().logout();
  // The administrator signs in with the fixture's PIN. A newly opened dialog builds its tiles for
  // that user's rights.
  ASSERT_TRUE(controller().login(QStringLiteral("admin"), QString::fromLatin1(kAdminPin)));
  settle();
  d = openHeld();
  ASSERT_NE(d, nullptr);
  remove = d->tiles().at(0)->findChild<QPushButton*>(QStringLiteral("heldRemove"));
  EXPECT_TRUE(remove->isEnabled());
  EXPECT_FALSE(lacksRight(remove));
  EXPECT_EQ(remove->toolTip(), pos_texts::deleteHeld);
  // The administrator's removal succeeds. It leaves one held invoice and no error text.
  remove->click();
  settle();
  EXPECT_EQ(controller().heldInvoices().size(), 1);
  EXPECT_TRUE(d->errorText().isEmpty());
}
