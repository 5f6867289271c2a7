// What the session may not do is disabled, and a store failure never leaves a control stuck.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include "app_controller/controller_texts.h"
#include "screens/pos_screen/product_boards.h"
#include "screens/pos_screen/sale_actions.h"
#include "screens/pos_screen/sale_console.h"
#include "screens/pos_screen/pos_texts.h"
#include "screens/pos_screen/top_bar.h"
#include "screens/rights_gate.h"
#include "screens_fixture.h"

TEST_F(ScreensTest, ControlsFollowTheSessionsRights) {
  makeController();
  insertUser(QStringLiteral("viewer"), QStringLiteral("1111"), QStringLiteral("reports"));
  PosScreen& s = showScreen();
  controller().logout();
  ASSERT_TRUE(controller().login(QStringLiteral("viewer"), QStringLiteral("1111")));
  settle();
  ASSERT_FALSE(controller().can(QStringLiteral("sell")));
  ASSERT_FALSE(controller().can(QStringLiteral("scan_barcode")));
  CartBarcodeSearch* search = s.saleConsole()->barcodeSearch();
  EXPECT_FALSE(search->addButton()->isEnabled());
  EXPECT_TRUE(search->field()->isReadOnly());
  // The quick customer button needs "manage_customers".
  EXPECT_FALSE(s.topBar()->quickButtons().at(2)->isEnabled());
  // Each refused control is marked as such (one look everywhere) and its tooltip names the right
  // it needs by the label the users section shows.
  EXPECT_TRUE(lacksRight(search->addButton()));
  EXPECT_EQ(search->addButton()->toolTip(), QStringLiteral(u"يتطلب صلاحية «قراءة باركود»"));
  EXPECT_EQ(search->field()->toolTip(), QStringLiteral(u"يتطلب صلاحية «قراءة باركود»"));
  EXPECT_TRUE(lacksRight(s.topBar()->quickButtons().at(2)));
  EXPECT_EQ(s.topBar()->quickButtons().at(2)->toolTip(), QStringLiteral(u"يتطلب صلاحية «إدارة العملاء»"));
  SaleActionsPanel* actions = s.saleConsole()->findChild<SaleActionsPanel*>();
  ASSERT_NE(actions, nullptr);
  EXPECT_EQ(actions->cancelButton()->toolTip(), QStringLiteral(u"يتطلب صلاحية «إلغاء فاتورة»"));
  EXPECT_TRUE(lacksRight(actions->cancelButton()));
  // A module the user may not open, on the rail, the same way.
  for (NavButton* b : s.navigationRail()->buttons()) {
    if (b->key() != QStringLiteral("settings")) continue;
    EXPECT_FALSE(b->isEnabled());
    EXPECT_TRUE(lacksRight(b));
    EXPECT_EQ(b->toolTip(), QStringLiteral(u"يتطلب صلاحية «الإعدادات»"));
  }
  // A tap on a tile adds nothing.
  ProductGrid* grid = s.productStudio()->grid();
  controller().setManualWeight(1.0);
  settle();
  click(grid->viewport(), grid->tileRect(0).center());
  settle();
  EXPECT_TRUE(controller().cart().isEmpty());
  EXPECT_EQ(grid->viewport()->toolTip(), QStringLiteral(u"يتطلب صلاحية «البيع»"));

  // The administrator gets them back.
  controller().logout();
  ASSERT_TRUE(controller().login(QStringLiteral("admin"), QString::fromLatin1(kAdminPin)));
  settle();
  EXPECT_TRUE(search->addButton()->isEnabled());
  EXPECT_FALSE(search->field()->isReadOnly());
  EXPECT_FALSE(lacksRight(search->addButton()));
  EXPECT_TRUE(grid->viewport()->toolTip().isEmpty());
  EXPECT_TRUE(search->field()->toolTip().isEmpty());
  // Disabled only for want of lines in the cart: the ordinary dimmed look and its own tooltip.
  EXPECT_FALSE(actions->cancelButton()->isEnabled());
  EXPECT_FALSE(lacksRight(actions->cancelButton()));
  EXPECT_EQ(actions->cancelButton()->toolTip(), pos_texts::cancelCart);
  for (NavButton* b : s.navigationRail()->buttons()) {
    EXPECT_TRUE(b->isEnabled()) << b->key().toStdString();
    EXPECT_FALSE(lacksRight(b));
  }
}

// A cashier who taps the wrong tile takes the line out again with its cross; emptying the
// whole cart stays with those who may cancel an invoice.
TEST_F(ScreensTest, ACashierTakesOutALineTappedByMistake) {
  makeController();
  insertUser(QStringLiteral("kasir"), QStringLiteral("1111"), QStringLiteral("cashier"));
  PosScreen& s = showScreen();
  controller().logout();
  ASSERT_TRUE(controller().login(QStringLiteral("kasir"), QStringLiteral("1111")));
  const Product onion = product(QStringLiteral(u"بصل"));
  const Product crate = insertProduct(QStringLiteral("صندوق خس"), SaleType::box, 6000);
  ASSERT_TRUE(controller().addProduct(crate, 1.0));
  ASSERT_TRUE(controller().addProduct(onion, 1.5));
  settle();
  QuickSaleTableCartCard* table = s.saleConsole()->cartTable();
  ASSERT_EQ(table->rowCount(), 2);
  click(table->viewport(), table->deleteRect(0).center());
  settle();
  ASSERT_EQ(controller().cart().size(), 1);
  EXPECT_EQ(controller().cart().first().product.id, onion.id);
  EXPECT_TRUE(s.saleConsole()->barcodeSearch()->refusalText().isEmpty());
  EXPECT_FALSE(s.saleConsole()->actions()->cancelButton()->isEnabled());
}

TEST_F(ScreensTest, StoreFailureDuringAScanLeavesTheFieldUsable) {
  makeController();
  PosScreen& s = showScreen();
  db()._execute("ALTER TABLE product_barcodes RENAME TO product_barcodes_gone");
  CartBarcodeSearch* search = s.saleConsole()->barcodeSearch();
  search->field()->setText(QStringLiteral("1234567"));
  pressKey(search->field(), Qt::Key_Return);
  settle();
  EXPECT_FALSE(search->busy());
  EXPECT_TRUE(search->addButton()->isEnabled());
  EXPECT_TRUE(search->field()->text().isEmpty());
  EXPECT_TRUE(controller().cart().isEmpty());
  EXPECT_FALSE(reportedErrors_.isEmpty());
  db()._execute("ALTER TABLE product_barcodes_gone RENAME TO product_barcodes");
}

TEST_F(ScreensTest, StoreFailureDuringCompletionKeepsTheDialogAndTheCart) {
  makeController();
  PosScreen& s = showScreen();
  controller().addProduct(product(QStringLiteral(u"بصل")), 1.0);
  settle();
  CompleteSaleDialog* d = _showCompleteDialog(s.window(), controller());
  db()._execute("ALTER TABLE sale_items RENAME TO sale_items_gone");
  d->confirmButton()->click();
  settle();
  EXPECT_EQ(s.window()->findChild<CompleteSaleDialog*>(), d);
  EXPECT_TRUE(d->confirmButton()->isEnabled());
  EXPECT_EQ(controller().cart().size(), 1);
  EXPECT_EQ(count("sales"), 0);
  // The dialog says that the error was recorded; where it could not be (a full disk under the
  // log), it does not say so.
  EXPECT_EQ(d->errorText(), controller_texts::kStoreFailed);
  controller().setErrorHook([](const QString&) { return false; });
  d->confirmButton()->click();
  settle();
  EXPECT_EQ(d->errorText(), controller_texts::kStoreFailedNotLogged);
  EXPECT_EQ(count("sales"), 0);
  // Once the store works again the same dialog completes the sale.
  db()._execute("ALTER TABLE sale_items_gone RENAME TO sale_items");
  d->confirmButton()->click();
  settle();
  EXPECT_EQ(count("sales"), 1);
  EXPECT_TRUE(controller().cart().isEmpty());
}
