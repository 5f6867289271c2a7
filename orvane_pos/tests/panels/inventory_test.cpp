// The inventory panel: least stock in kilograms and boxes, and incoming stock.
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>

#include "panels_fixture.h"
#include "screens/management_panels/inventory_panel.h"
#include "screens/management_panels/panel_texts.h"
#include "services/money_formatter.h"

class InventoryPanelTest : public PanelsTest {
 protected:
  // Reads the stock and purchase columns of one product, taking the first row of the query; if no
  // row matches, QList::value gives an empty map.
  QVariantMap stored(qint64 id) {
    return db()._query("SELECT stock_kg, stock_boxes, box_weight_kg, purchase_price FROM products "
                       "WHERE id = ?",
                       {id})
        .value(0);
  }
  // Clicks the add-stock button and lets events settle, then returns the visible IncomingDialog,
  // or nullptr when the panel opened none.
  IncomingDialog* openIncoming(InventoryPanel* panel) {
    panel->addStockButton()->click();
    settle();
    return openDialog<IncomingDialog>();
  }
};

TEST_F(InventoryPanelTest, NoProductsNoDialogAndAnEmptyTable) {
  // With every product inactive, the active count is 0, the lowest-stock card shows the none text,
  // waste is zero money, and neither the direct call nor the button opens a dialog.
  db()._execute("UPDATE products SET is_active = 0");
  makeController();
  showScreen();
  InventoryPanel* panel = openModule<InventoryPanel>(QStringLiteral("inventory"));
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(cardTitles(panel->metrics()),
            (QStringList{panel_texts::activeProducts, panel_texts::lowestStock,
                         panel_texts::wasteToday}));
  EXPECT_EQ(cardValues(panel->metrics()),
            (QStringList{"0", panel_texts::none, MoneyFormatter::money(0)}));
  EXPECT_EQ(panel->stockTable()->rowCount(), 0);
  EXPECT_EQ(panel->_showIncomingDialog(), nullptr);
  EXPECT_EQ(openIncoming(panel), nullptr);
}

TEST_F(InventoryPanelTest, StockWithOneDecimalLeastFirstWhateverTheCategory) {
  makeController();
  showScreen();
  // Every existing product is raised to 500 kg so that the two inserted below hold the least stock
  // and come first.
  db()._execute("UPDATE products SET stock_kg = 500");
  const Product a = insertProduct(QStringLiteral("كرفس"), SaleType::weight, 1000);
  const Product b = insertProduct(QStringLiteral("شبنت"), SaleType::weight, 1000);
  db()._execute("UPDATE products SET stock_kg = 2.26, stock_boxes = 1.25, box_weight_kg = 12.45 "
                "WHERE id = ?", {a.id});
  db()._execute("UPDATE products SET stock_kg = 3, stock_boxes = 0, box_weight_kg = 0 WHERE id = ?",
                {b.id});
  controller().reloadProducts();
  controller().refreshSideData();
  InventoryPanel* panel = openModule<InventoryPanel>(QStringLiteral("inventory"));
  ASSERT_NE(panel, nullptr);
  const PanelTable* table = panel->stockTable();
  ASSERT_GE(table->rowCount(), 2);
  EXPECT_EQ(table->view()->model()->rowCount(), table->rowCount());
  const auto row = [&](int r) { return table->rowTexts(r); };
  // Least stock comes first: 2.26 kg sorts before 3 kg. Columns show one decimal, so 2.26, 1.25
  // and 12.45 appear as 2.3, 1.3 and 12.5, and 3 kg appears as 3.0.
  EXPECT_EQ(row(0), (QStringList{QStringLiteral("كرفس"), "2.3", "1.3", "12.5"}));
  EXPECT_EQ(row(1), (QStringList{QStringLiteral("شبنت"), "3.0", "0.0", "0.0"}));
  // The lowest-stock card names the product with the least kilograms.
  EXPECT_EQ(panel->metrics()->cards()[1]->value(), QStringLiteral("كرفس"));

  // "منتجات فعالة" follows the category chosen on the selling screen; the table does not.
  const int all = controller().products().size();
  EXPECT_EQ(panel->metrics()->cards()[0]->value(), QString::number(all));
  // The test needs a second active category besides the one of the first inserted product.
  const qint64 other = db()._scalar("SELECT id FROM product_categories WHERE id <> ? AND is_active = 1 "
                                    "LIMIT 1", {a.categoryId}).toLongLong();
  controller().setCategory(other);
  settle();
  EXPECT_LT(controller().products().size(), all);
  EXPECT_EQ(panel->metrics()->cards()[0]->value(), QString::number(controller().products().size()));
  // After the category filter, the table still starts with the same least-stock product.
  EXPECT_EQ(row(0)[0], QStringLiteral("كرفس"));
}

TEST_F(InventoryPanelTest, IncomingOffersStoredValuesAndAddsBoxesTimesWeight) {
  makeController();
  showScreen();
  InventoryPanel* panel = openModule<InventoryPanel>(QStringLiteral("inventory"));
  ASSERT_NE(panel, nullptr);
  const QList<Product> products = controller().products();
  ASSERT_GE(products.size(), 2);
  // The first product gets a box weight of 12.4, a price of 750.5, 10 kg and 2 boxes; the second
  // gets 18 and 600, so switching products changes both figures.
  db()._execute("UPDATE products SET box_weight_kg = 12.4, purchase_price = 750.5, stock_kg = 10, "
                "stock_boxes = 2 WHERE id = ?", {products[0].id});
  db()._execute("UPDATE products SET box_weight_kg = 18, purchase_price = 600 WHERE id = ?",
                {products[1].id});
  controller().reloadProducts();
  settle();

  IncomingDialog* dialog = openIncoming(panel);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), panel_texts::addStock);
  EXPECT_EQ(dialog->saveButton()->text(), panel_texts::saveStock);
  EXPECT_EQ(dialog->productMenu()->count(), products.size());
  EXPECT_EQ(dialog->productMenu()->currentText(), products[0].name);
  // The box count starts at 1, weight and price show the stored figures, and the supplier starts
  // as the daily supplier text.
  EXPECT_EQ(dialog->boxesField()->text(), QStringLiteral("1"));
  EXPECT_EQ(dialog->boxWeightField()->text(), QStringLiteral("12.4"));
  EXPECT_EQ(dialog->purchasePriceField()->text(), QStringLiteral("750.5"));
  EXPECT_EQ(dialog->supplierField()->text(), panel_texts::dailySupplier);

  // Another product overwrites weight and price, and keeps what was typed elsewhere.
  dialog->boxesField()->setText(QStringLiteral("3"));
  dialog->supplierField()->setText(QStringLiteral("علي الفلاح"));
  // Switching products replaces only the weight and price; the typed box count and supplier are
  // kept.
  dialog->chooseProduct(1);
  EXPECT_EQ(dialog->boxWeightField()->text(), QStringLiteral("18"));
  EXPECT_EQ(dialog->purchasePriceField()->text(), QStringLiteral("600"));
  EXPECT_EQ(dialog->boxesField()->text(), QStringLiteral("3"));
  EXPECT_EQ(dialog->supplierField()->text(), QStringLiteral("علي الفلاح"));
  dialog->chooseProduct(0);
  EXPECT_EQ(dialog->boxWeightField()->text(), QStringLiteral("12.4"));

  // Saved unchanged: boxes times the stored weight, and weight and price stay exactly as stored.
  dialog->save();
  settle();
  EXPECT_EQ(openDialog<IncomingDialog>(), nullptr);
  QVariantMap row = stored(products[0].id);
  // Three boxes at the stored 12.4 kg add 37.2 kg to 10 kg, giving 47.2 kg, and 2 + 3 give 5
  // boxes.
  EXPECT_DOUBLE_EQ(row.value("stock_kg").toDouble(), 10 + 3 * 12.4);
  EXPECT_DOUBLE_EQ(row.value("stock_boxes").toDouble(), 5);
  // Exact comparisons: the weight and price saved unchanged come back as the very same doubles.
  EXPECT_EQ(row.value("box_weight_kg").toDouble(), 12.4);
  EXPECT_EQ(row.value("purchase_price").toDouble(), 750.5);
  // The newest delivery records the supplier typed before the product switch.
  EXPECT_EQ(db()._scalar("SELECT s.name FROM daily_incomings d JOIN suppliers s ON s.id = "
                         "d.supplier_id ORDER BY d.id DESC LIMIT 1").toString(),
            QStringLiteral("علي الفلاح"));

  // Boxes emptied, or negative: no delivery, and the product's weight and price stay as they
  // were; the dialog says why.
  for (const QString& boxes : {QString(), QStringLiteral("-3")}) {
    dialog = openIncoming(panel);
    ASSERT_NE(dialog, nullptr);
    dialog->boxesField()->setText(boxes);
    dialog->boxWeightField()->setText(QStringLiteral("20"));
    dialog->purchasePriceField()->setText(QStringLiteral("900"));
    dialog->save();
    settle();
    // A refused save leaves the same dialog open with a non-empty message, and cancel closes it
    // before the next try.
    EXPECT_EQ(openDialog<IncomingDialog>(), dialog);
    EXPECT_FALSE(dialog->messageLabel()->text().isEmpty());
    dialog->cancelButton()->click();
    settle();
  }
  // Stock is as it was after the first delivery, and the typed 20 and 900 were never written.
  row = stored(products[0].id);
  EXPECT_DOUBLE_EQ(row.value("stock_kg").toDouble(), 10 + 3 * 12.4);
  EXPECT_DOUBLE_EQ(row.value("stock_boxes").toDouble(), 5);
  EXPECT_EQ(row.value("box_weight_kg").toDouble(), 12.4);
  EXPECT_EQ(row.value("purchase_price").toDouble(), 750.5);
}
