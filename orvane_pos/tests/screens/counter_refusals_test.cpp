// What a press at the counter that adds nothing says, a double click that closes a dialog, and
// closing the window while work lives in memory only.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "app_controller/controller_texts.h"
#include "screens/pos_screen/pos_texts.h"
#include "screens/pos_screen/press_guard.h"
#include "screens/pos_screen/sale_actions.h"
#include "screens/pos_screen/sale_console.h"
#include "screens_fixture.h"

namespace texts = controller_texts;

class CounterRefusalsTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    makeController();
    showScreen();
  }
  CartBarcodeSearch* search() { return screen().saleConsole()->barcodeSearch(); }
  void scan(const QString& code) {
    search()->field()->setFocus();
    search()->field()->setText(code);
    pressKey(search()->field(), Qt::Key_Return);
    settle();
  }
};

TEST_F(CounterRefusalsTest, EveryCounterRefusalIsShownBesideTheBarcodeField) {
  EXPECT_TRUE(search()->refusalText().isEmpty());
  scan(QStringLiteral("no such code"));
  EXPECT_EQ(search()->refusalText(), texts::kUnknownBarcode);
  EXPECT_TRUE(controller().cart().isEmpty());
  // No dialog: the field keeps the keyboard for the next scan.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(search()->field()->hasFocus());

  // A weighed product tapped while the scale is not connected.
  controller().addProduct(product(QStringLiteral(u"بصل")));
  settle();
  EXPECT_EQ(search()->refusalText(), texts::kScaleDisconnected);

  // A weighed-item barcode of a scale code that is no product.
  scan(QStringLiteral("2099999010006"));
  EXPECT_EQ(search()->refusalText(), texts::kNoProductForScaleCode + QStringLiteral("99999"));

  // A manual weight that no scale shows.
  EXPECT_FALSE(controller().setManualWeight(1e20).ok);
  settle();
  EXPECT_FALSE(search()->refusalText().isEmpty());

  // A good scan adds its line; the last refusal fades on its own.
  scan(QStringLiteral("7"));
  EXPECT_EQ(controller().cart().size(), 1);
  EXPECT_TRUE(reportedErrors_.isEmpty());
}

// A held invoice brought back from the held-invoices dialog without the products deleted
// meanwhile says which ones beside the barcode field, where the cashier looks; one of deleted
// products only says that it was dropped, and the cart being rung up stays.
TEST_F(CounterRefusalsTest, AHeldInvoiceRestoredWithoutItsDeletedProductsSaysWhichAtTheCounter) {
  const Product melon = insertProduct(QStringLiteral("بطيخ"), SaleType::unit, 3000);
  const Product tomato = insertProduct(QStringLiteral("طماطم"), SaleType::unit, 1000);
  const Product apple = insertProduct(QStringLiteral("تفاح"), SaleType::unit, 2000);
  ASSERT_TRUE(controller().addProduct(melon, 1.0));
  ASSERT_TRUE(controller().addProduct(tomato, 2.0));
  controller().suspendInvoice();
  ASSERT_TRUE(controller().addProduct(apple, 1.0));
  controller().suspendInvoice();
  ASSERT_TRUE(controller().deleteCatalogProduct(melon));
  ASSERT_TRUE(controller().deleteCatalogProduct(apple));
  ASSERT_TRUE(controller().addProduct(tomato, 5.0));
  settle();
  ASSERT_TRUE(search()->refusalText().isEmpty());

  const auto restoreFromDialog = [this](int tile) {
    screen().saleConsole()->actions()->heldButton()->click();
    settle();
    auto* dialog = screen().window()->findChild<HeldInvoicesDialog*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_GT(dialog->tiles().size(), tile);
    click(dialog->tiles().at(tile), QPoint(40, 20));
    settle();
  };
  // The newest held only the apple: nothing comes back.
  restoreFromDialog(0);
  EXPECT_EQ(search()->refusalText(), texts::kHeldDroppedPrefix + apple.name);
  ASSERT_EQ(controller().cart().size(), 1);
  EXPECT_EQ(controller().cart()[0].quantity, 5.0);
  EXPECT_EQ(controller().heldInvoices().size(), 1);

  // The tomato comes back without the melon; the cart before it is held.
  restoreFromDialog(0);
  EXPECT_EQ(search()->refusalText(), texts::kHeldRestoredWithoutPrefix + melon.name);
  ASSERT_EQ(controller().cart().size(), 1);
  EXPECT_EQ(controller().cart()[0].product.id, tomato.id);
  EXPECT_EQ(controller().cart()[0].quantity, 2.0);
  EXPECT_EQ(controller().heldInvoices().size(), 1);

  // The quick-sale page's own field says it as well.
  QuickSalePage* quick = screen()._openQuickSale();
  ASSERT_NE(quick, nullptr);
  settle();
  CartBarcodeSearch* quickSearch = quick->saleConsole()->barcodeSearch();
  quick->saleConsole()->actions()->heldButton()->click();
  settle();
  auto* dialog = screen().window()->findChild<HeldInvoicesDialog*>();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(controller().deleteCatalogProduct(tomato));
  click(dialog->tiles().at(0), QPoint(40, 20));
  settle();
  EXPECT_EQ(quickSearch->refusalText(), texts::kHeldDroppedPrefix + tomato.name);

  // An invoice that comes back whole says nothing at the counter.
  ASSERT_TRUE(controller().addProduct(product(QStringLiteral(u"بصل")), 1.0));
  controller().suspendInvoice();
  int said = 0;
  const QMetaObject::Connection counting = QObject::connect(
      &controller(), &AppController::counterRefused, [&said](const QString&) { ++said; });
  controller().restoreHeldInvoice(controller().heldInvoices()[0]);
  settle();
  QObject::disconnect(counting);
  EXPECT_EQ(said, 0);
  EXPECT_EQ(controller().statusMessage(), texts::kHeldRestored);
  EXPECT_EQ(controller().cart().size(), 1);
}

TEST_F(CounterRefusalsTest, AManualWeightThatDoesNotReadKeepsTheDialogAndSaysWhy) {
  QDialog* d = _showManualWeightDialog(screen().window(), controller());
  QPointer<QDialog> dialog(d);
  auto* field = d->findChild<QLineEdit*>(QStringLiteral("manualWeightField"));
  auto* error = d->findChild<QLabel*>(QStringLiteral("manualWeightError"));
  auto* approve = d->findChild<QPushButton*>(QStringLiteral("manualWeightApprove"));
  ASSERT_TRUE(field && error && approve);
  field->setText(QStringLiteral("كيلو ونص"));
  approve->click();
  settle();
  ASSERT_TRUE(dialog && dialog->isVisible());
  EXPECT_TRUE(error->isVisibleTo(d));
  EXPECT_TRUE(error->text().contains(pos_texts::manualWeightLabel));
  EXPECT_EQ(field->text(), QStringLiteral("كيلو ونص"));
  EXPECT_FALSE(controller().scaleReading().manual);

  // A weight of nothing is refused with its own sentence, the dialog open with what was typed:
  // taken, it would wait on the card for a weight no tap could sell.
  // The keyboard goes back to the weight, whatever was pressed, so the next figure mends it.
  for (const QString& typed : {QStringLiteral("-1"), QStringLiteral("0"), QString()}) {
    SCOPED_TRACE(typed.toStdString());
    field->setText(typed);
    approve->setFocus(Qt::MouseFocusReason);
    approve->click();
    settle();
    ASSERT_TRUE(dialog && dialog->isVisible());
    EXPECT_EQ(error->text(), texts::kManualWeightAboveZero);
    EXPECT_EQ(field->text(), typed);
    EXPECT_EQ(d->focusWidget(), field);
    EXPECT_EQ(field->selectedText(), typed);
    EXPECT_FALSE(controller().scaleReading().manual);
  }

  // A comma is the decimal mark of a weight, and Arabic-Indic digits read.
  field->setText(QString::fromUtf16(u"\u0661,\u0662\u0665"));
  approve->click();
  settle();
  EXPECT_FALSE(dialog && dialog->isVisible());
  for (int i = 0; i < 100 && !controller().scaleReading().manual; ++i) wait(10);
  ASSERT_TRUE(controller().scaleReading().manual);
  EXPECT_DOUBLE_EQ(controller().scaleReading().weight, 1.25);
}

TEST_F(CounterRefusalsTest, ADebtSaleWithoutACustomerKeepsTheDialogAndSaysWhy) {
  controller().addProduct(product(QStringLiteral(u"بصل")), 1.0);
  settle();
  screen().saleConsole()->actions()->completeButton()->click();
  settle();
  QPointer<CompleteSaleDialog> d = screen().window()->findChild<CompleteSaleDialog*>();
  ASSERT_TRUE(d);
  d->debtButton()->click();
  d->confirmButton()->click();
  settle();
  ASSERT_TRUE(d && d->isVisible());
  EXPECT_EQ(d->errorText(), texts::kChooseCustomerForDebt);
  EXPECT_EQ(search()->refusalText(), texts::kChooseCustomerForDebt);
  EXPECT_TRUE(d->confirmButton()->isEnabled());
  EXPECT_EQ(count("sales"), 0);
  EXPECT_EQ(controller().cart().size(), 1);

  // Back to cash, the refusal's cause is gone and so is its sentence; the same dialog sells.
  d->cashButton()->click();
  EXPECT_TRUE(d->errorText().isEmpty());
  d->confirmButton()->click();
  settle();
  EXPECT_FALSE(d && d->isVisible());
  EXPECT_EQ(count("sales"), 1);
}

TEST_F(ScreensTest, TheSecondPressOfADoubleClickOnADialogDoesNotReachTheScreenUnderIt) {
  DialogPressGuard::install();
  QWidget page;
  page.resize(400, 300);
  auto* under = new QPushButton(QStringLiteral("tile"), &page);
  under->setGeometry(0, 0, 400, 300);
  int pressedUnder = 0;
  QObject::connect(under, &QPushButton::clicked, [&] { ++pressedUnder; });
  page.show();
  settle();

  auto* dialog = new QDialog(&page);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* confirm = new QPushButton(QStringLiteral("confirm"), dialog);
  QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
  dialog->resize(200, 100);
  dialog->open();
  dialog->move(page.mapToGlobal(QPoint(100, 100)));
  settle();
  const QPoint atConfirm = confirm->mapToGlobal(confirm->rect().center());

  click(confirm, confirm->rect().center());  // closes the dialog
  settle();
  // The second press of the double click, where the dialog stood.
  const QPoint onTile = under->mapFromGlobal(atConfirm);
  doubleClick(under, onTile);
  click(under, onTile);
  settle();
  EXPECT_EQ(pressedUnder, 0);

  // Past the double-click interval the tile works again, and two quick taps are two presses.
  wait(QApplication::doubleClickInterval() + 50);
  click(under, onTile);
  click(under, onTile);
  EXPECT_EQ(pressedUnder, 2);
}

TEST_F(ScreensTest, ClosingTheWindowWithHeldInvoicesOrACartAsksFirst) {
  makeController();
  showScreen();
  askBeforeLosingWork(*window_, controller());
  const Product onion = product(QStringLiteral(u"بصل"));

  // Nothing in memory: the window closes at once.
  EXPECT_TRUE(window_->close());
  EXPECT_EQ(window_->leaveQuestion(), nullptr);
  window_->show();
  settle();

  controller().addProduct(onion, 1.0);
  controller().suspendInvoice();
  ASSERT_EQ(controller().heldInvoices().size(), 1);
  ASSERT_TRUE(controller().cart().isEmpty());
  EXPECT_FALSE(window_->close());
  settle();
  QPointer<QMessageBox> question = window_->leaveQuestion();
  ASSERT_TRUE(question);
  EXPECT_TRUE(question->isVisible());
  EXPECT_TRUE(window_->isVisible());
  {
    // Leaving, which loses the held invoice, is the pale red danger button; staying is plain:
    // neither is filled with the green of the saving acts.
    auto* leave = question->findChild<QPushButton*>(QStringLiteral("leaveClose"));
    auto* stay = question->findChild<QPushButton*>(QStringLiteral("leaveStay"));
    ASSERT_TRUE(leave && stay);
    // As they stand in the question (a button without a fill shows the dialog through it).
    const auto face = [](QPushButton* b) {
      return b->window()->grab(QRect(b->mapTo(b->window(), QPoint()), b->size())).toImage();
    };
    const QImage leaveFace = face(leave);
    const QColor leaveFill = leaveFace.pixelColor(leaveFace.width() / 2, 4);
    EXPECT_GT(leaveFill.red(), leaveFill.green() + 8) << leaveFill.name().toStdString();
    EXPECT_GT(leaveFill.red(), 230);
    const QImage stayFace = face(stay);
    const QColor stayFill = stayFace.pixelColor(stayFace.width() / 2, 4);
    EXPECT_GT(stayFill.red(), 200) << stayFill.name().toStdString();  // not the green 0x42D884
  }
  question->findChild<QPushButton*>(QStringLiteral("leaveStay"))->click();
  settle();
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(controller().heldInvoices().size(), 1);

  // An open cart asks too; "close" closes.
  controller().restoreHeldInvoice(controller().heldInvoices().first());
  EXPECT_FALSE(window_->close());
  settle();
  question = window_->leaveQuestion();
  ASSERT_TRUE(question);
  question->findChild<QPushButton*>(QStringLiteral("leaveClose"))->click();
  settle();
  EXPECT_FALSE(window_->isVisible());
}
