// Product boards: columns, tile tap and long press, category pills, tile figures and pictures.
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>

#include "screens/pos_screen/pos_hooks.h"
#include "screens/pos_screen/pos_texts.h"
#include "screens/pos_screen/product_boards.h"
#include "screens/pos_screen/product_image.h"
#include "screens/pos_screen/sale_console.h"
#include "screens_fixture.h"

namespace {

// Scans the grid's products in order and returns the position of the one with this id, or -1 when
// the grid does not show it; tileRect and priceChipRect take this position, not the id.
int indexOf(ProductGrid* grid, qint64 id) {
  for (int i = 0; i < grid->productCount(); ++i) {
    if (grid->productAt(i).id == id) return i;
  }
  return -1;
}

// The product's tile scrolled into view; its index, or -1.
int showTile(ProductGrid* grid, qint64 id) {
  const int i = indexOf(grid, id);
  // Setting the vertical scroll bar to the tile's top scrolls the tile into view before a test
  // clicks at its rectangle.
  if (i >= 0) grid->verticalScrollBar()->setValue(grid->tileRect(i).top());
  return i;
}

}  // namespace

// Sample values: studio gives 4 columns at 500, 6 at 1000 and 7 at 5000; quick gives 5 at 300 and
// 12 at 2000. stockFill is held within 0 to 1 (-5 gives 0, 900 gives 1). productCode pads the id
// to four digits, and a longer id keeps all its digits.
TEST(ProductGridRules, ColumnsStockAndCode) {
  EXPECT_EQ(ProductGrid::columnsFor(ProductGrid::Mode::studio, 1000), 6);
  EXPECT_EQ(ProductGrid::columnsFor(ProductGrid::Mode::studio, 500), 4);
  EXPECT_EQ(ProductGrid::columnsFor(ProductGrid::Mode::studio, 5000), 7);
  EXPECT_EQ(ProductGrid::columnsFor(ProductGrid::Mode::quick, 2000), 12);
  EXPECT_EQ(ProductGrid::columnsFor(ProductGrid::Mode::quick, 300), 5);
  EXPECT_DOUBLE_EQ(ProductGrid::stockFill(200), 0.5);
  EXPECT_DOUBLE_EQ(ProductGrid::stockFill(-5), 0.0);
  EXPECT_DOUBLE_EQ(ProductGrid::stockFill(900), 1.0);
  EXPECT_EQ(ProductGrid::productCode(7), QStringLiteral("ORV-0007"));
  EXPECT_EQ(ProductGrid::productCode(12345), QStringLiteral("ORV-12345"));
}

TEST_F(ScreensTest, HomeTileTapAddsAndItsChipOpensThePriceDialog) {
  makeController();
  PosScreen& s = showScreen();
  ProductGrid* grid = s.productStudio()->grid();
  const Product piece = insertProduct(QStringLiteral("باقة ورد"), SaleType::piece, 2500);
  settle();
  const int i = showTile(grid, piece.id);
  ASSERT_GE(i, 0);
  settle();
  std::optional<qint64> priced;
  // The hook stands in for the price dialog and records which product it was asked for; the chip
  // click must call it and leave the cart empty.
  pos_hooks::hooks().showQuickProductPriceDialog = [&](QWidget*, AppController&, const Product& p) {
    priced = p.id;
  };
  click(grid->viewport(), grid->priceChipRect(i).center());
  EXPECT_EQ(priced, piece.id);
  EXPECT_TRUE(controller().cart().isEmpty());
  click(grid->viewport(), grid->tileRect(i).center());
  settle();
  // The hook is cleared before the assertions below, so a failed assertion cannot leave it set for
  // later tests.
  pos_hooks::hooks().showQuickProductPriceDialog = nullptr;
  ASSERT_EQ(controller().cart().size(), 1);
  EXPECT_EQ(controller().cart().at(0).product.id, piece.id);
  EXPECT_DOUBLE_EQ(controller().cart().at(0).quantity, 1.0);
}

// Two quick taps on a tile reach the grid as a press and, within the double-click interval,
// a double-click press: each is a tap, and each adds a line.
TEST_F(ScreensTest, TwoQuickTapsAddTwoLines) {
  makeController();
  PosScreen& s = showScreen();
  ProductGrid* grid = s.productStudio()->grid();
  const Product piece = insertProduct(QStringLiteral("باقة ورد"), SaleType::piece, 2500);
  settle();
  const int i = showTile(grid, piece.id);
  ASSERT_GE(i, 0);
  settle();
  // Three double-clicks are six presses, and each one counts as a tap, so six cart lines are
  // expected, not three.
  for (int pair = 0; pair < 3; ++pair) doubleClick(grid->viewport(), grid->tileRect(i).center());
  settle();
  EXPECT_EQ(controller().cart().size(), 6);
}

TEST_F(ScreensTest, QuickTileTapAddsAndLongPressOpensThePriceDialog) {
  makeController();
  PosScreen& s = showScreen();
  QuickSalePage* page = s._openQuickSale();
  settle();
  ProductGrid* grid = page->productBoard()->grid();
  // Checked before the insert below, while the count still equals the controller's product list.
  EXPECT_EQ(page->productBoard()->countText(),
            QString::number(controller().products().size()) + pos_texts::productsSuffix);
  const Product piece = insertProduct(QStringLiteral("باقة ورد"), SaleType::piece, 2500);
  settle();
  // This test scrolls by hand instead of using showTile; it does not check i, so a missing product
  // leads to an out-of-range tileRect call.
  const int i = indexOf(grid, piece.id);
  grid->verticalScrollBar()->setValue(grid->tileRect(i).top());
  settle();
  int opened = 0;
  pos_hooks::hooks().showQuickProductPriceDialog = [&](QWidget*, AppController&, const Product&) { ++opened; };
  const QPoint at = grid->tileRect(i).center();
  press(grid->viewport(), at);
  // Waits 200 ms past kLongPressMs so the press surely counts as a long one; it should open the
  // dialog once and add nothing.
  wait(ProductGrid::kLongPressMs + 200);
  release(grid->viewport(), at);
  settle();
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(controller().cart().isEmpty());
  // A plain click on the same tile afterwards adds one line and does not open the dialog again, so
  // opened stays 1.
  click(grid->viewport(), at);
  settle();
  pos_hooks::hooks().showQuickProductPriceDialog = nullptr;
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(controller().cart().size(), 1);
}

TEST_F(ScreensTest, WeighedTileNeedsAStableWeight) {
  makeController();
  PosScreen& s = showScreen();
  ProductGrid* grid = s.productStudio()->grid();
  const int i = indexOf(grid, product(QStringLiteral(u"طماطة")).id);
  ASSERT_GE(i, 0);
  // No scale: a tap adds nothing.
  click(grid->viewport(), grid->tileRect(i).center());
  settle();
  EXPECT_TRUE(controller().cart().isEmpty());
  // Once a manual weight is set, the same tap adds a line, and column 1 shows its quantity with
  // three decimals.
  controller().setManualWeight(0.6);
  settle();
  click(grid->viewport(), grid->tileRect(i).center());
  settle();
  ASSERT_EQ(controller().cart().size(), 1);
  EXPECT_EQ(s.saleConsole()->cartTable()->cellText(0, 1), QStringLiteral("0.600"));
}

TEST_F(ScreensTest, CategoryPillsFilterTheBoard) {
  makeController();
  PosScreen& s = showScreen();
  const QList<CategoryPill*> pills = s.productStudio()->pills();
  // There is one pill per category plus a leading "all" pill, which starts out checked.
  ASSERT_EQ(pills.size(), controller().categories().size() + 1);
  EXPECT_EQ(pills.at(0)->text(), pos_texts::allCategories);
  EXPECT_TRUE(pills.at(0)->isChecked());
  const int all = s.productStudio()->grid()->productCount();
  // Picking the first category's pill selects that category's id, moves the check mark to that
  // pill, and leaves only that category's products on the grid.
  pills.at(1)->click();
  settle();
  EXPECT_EQ(controller().selectedCategoryId(), controller().categories().at(0).id);
  EXPECT_TRUE(s.productStudio()->pills().at(1)->isChecked());
  EXPECT_FALSE(s.productStudio()->pills().at(0)->isChecked());
  const int some = s.productStudio()->grid()->productCount();
  EXPECT_LT(some, all);
  for (int i = 0; i < some; ++i) {
    EXPECT_EQ(s.productStudio()->grid()->productAt(i).categoryId, controller().categories().at(0).id);
  }
  // The "all" pill sets the selected category back to 0 and brings back the full product count.
  s.productStudio()->pills().at(0)->click();
  settle();
  EXPECT_EQ(controller().selectedCategoryId(), 0);
  EXPECT_EQ(s.productStudio()->grid()->productCount(), all);
}

TEST_F(ScreensTest, GridPaintsOnlyTheTilesInView) {
  makeController();
  for (int i = 0; i < 200; ++i) {
    insertProduct(QStringLiteral("صنف %1").arg(i), SaleType::unit, 100 + i);
  }
  PosScreen& s = showScreen();
  ProductGrid* grid = s.productStudio()->grid();
  // The 200 inserted products bring the grid past 250, so only a small part of it fits in the
  // viewport.
  ASSERT_GT(grid->productCount(), 250);
  // repaint paints at once, so lastPaintedTiles reflects this paint; between 1 and 39 means only
  // the tiles in view were drawn.
  grid->viewport()->repaint();
  EXPECT_GT(grid->lastPaintedTiles(), 0);
  EXPECT_LT(grid->lastPaintedTiles(), 40);
}

TEST_F(ScreensTest, TilesShowTheirPictureRules) {
  makeController();
  // A picture token that names a missing asset shows the leaf placeholder; a missing file
  // falls back to the keyword picture.
  const QSize box(120, 90);
  // _fallback(box) is the leaf placeholder that tiles show when they have no picture of their own.
  const QImage leaf = _fallback(box).toImage();
  EXPECT_EQ(productPicture(QStringLiteral(u"طماطة"), QStringLiteral("asset:assets/none.png"), box).toImage(), leaf);
  EXPECT_EQ(productPicture(QStringLiteral(u"طماطة"), QStringLiteral("file:/no/such.png"), box).toImage(),
            productPicture(QStringLiteral(u"طماطة"), QString(), box).toImage());
  EXPECT_NE(productPicture(QStringLiteral(u"طماطة"), QString(), box).toImage(), leaf);
  // Every product of the built-in catalog has a picture of its own, not the placeholder.
  for (const Product& p : db().products()) {
    EXPECT_NE(productPicture(p.name, p.imageToken, box).toImage(), leaf) << p.name.toStdString();
  }
}

TEST_F(ScreensTest, ASaleRepaintsOnlyTheTilesWhoseFiguresChanged) {
  makeController();
  PosScreen& s = showScreen();
  ProductGrid* grid = s.productStudio()->grid();
  ASSERT_GT(grid->productCount(), 2);
  // The first tile's product by the piece, with 300 kg of stock: selling 100 moves its bar.
  const qint64 sold = grid->productAt(0).id;
  // Sold by the unit with 300 kg of stock, so selling 100 should leave 200 and change the tile's
  // stock bar.
  db()._execute("UPDATE products SET sale_type = 'unit', stock_kg = 300 WHERE id = ?", {sold});
  controller().reloadProducts();
  settle();
  const int index = indexOf(grid, sold);
  ASSERT_GE(index, 0);

  // Returning false lets each paint event go through; the spy only records the rectangle of each
  // one.
  struct PaintSpy : QObject {
    QList<QRect> rects;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) rects.append(static_cast<QPaintEvent*>(e)->rect());
      return false;
    }
  } spy;
  grid->viewport()->installEventFilter(&spy);
  controller().addProduct(grid->productAt(index), 100);
  settle();
  // Paint rectangles from adding to the cart are discarded, so only the repaints caused by
  // completing the sale are counted.
  spy.rects.clear();
  ASSERT_TRUE(controller().completeSale(std::nullopt, QStringLiteral("cash")).ok);
  settle();
  grid->viewport()->removeEventFilter(&spy);

  EXPECT_DOUBLE_EQ(grid->productAt(index).stockKg, 200);
  // Exactly one paint, covering just this tile's rectangle, shows that the other tiles were left
  // alone.
  ASSERT_EQ(spy.rects.size(), 1);
  EXPECT_EQ(spy.rects.first(), grid->tileRect(index));
  EXPECT_EQ(grid->lastPaintedTiles(), 1);

  // A product that only changes what the studio does not show leaves the board alone.
  EXPECT_TRUE(ProductGrid::sameTile(ProductGrid::Mode::studio, grid->productAt(index),
                                    [&] {
                                      Product p = grid->productAt(index);
                                      p.purchasePrice += 10;
                                      p.stockBoxes += 1;
                                      return p;
                                    }()));
  Product moved = grid->productAt(index);
  moved.stockKg = 100;
  EXPECT_FALSE(ProductGrid::sameTile(ProductGrid::Mode::studio, grid->productAt(index), moved));
  EXPECT_TRUE(ProductGrid::sameTile(ProductGrid::Mode::quick, grid->productAt(index), moved));
}
