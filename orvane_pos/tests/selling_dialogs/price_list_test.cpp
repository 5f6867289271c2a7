// The price list: its search, rows that outlive a search, and saving a row.
#include "screens/pos_screen/price_list.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

#include "app_controller/controller_texts.h"
#include "dialogs_fixture.h"
#include "screens/pos_screen/dialog_texts.h"

namespace {

// Names are collected in the order the products arrive, so comparing two lists checks both which
// rows are shown and their order.
QStringList names(const QList<Product>& products) {
  QStringList result;
  for (const Product& p : products) result.append(p.name);
  return result;
}

}  // namespace

TEST_F(DialogsTest, PriceListSearchShowsMatchingRowsAndKeepsEveryRow) {
  makeController();
  const Product red = insertProduct(QStringLiteral("Apple Red"), SaleType::unit, 900);
  const Product green = insertProduct(QStringLiteral("Apple Green"), SaleType::unit, 800);
  QPointer<QuickPriceListDialog> list =
      qobject_cast<QuickPriceListDialog*>(_showQuickPriceListDialog(page(), controller()));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->windowTitle(), dialog_texts::priceListTitle);
  // The dialog opens at a fixed 760 by 620, with the vertical scroll bar always visible rather
  // than only when rows overflow.
  EXPECT_EQ(list->size(), QSize(760, 620));
  EXPECT_EQ(list->scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  const QList<Product> all = db().products();
  EXPECT_EQ(names(list->shownProducts()), names(all));
  // Only the rows in view are built when the list opens.
  EXPECT_GT(list->builtRowCount(), 0);
  // This upper bound only holds while the store has more products than fit in view at once.
  EXPECT_LT(list->builtRowCount(), all.size());

  // The row pointer is kept through the searches that follow and compared by identity later, so a
  // row filtered out has to be hidden rather than destroyed, and the "850" typed into it has to
  // survive.
  QuickPriceRow* before = list->rowFor(green.id);
  ASSERT_NE(before, nullptr);
  before->saleField()->setText(QStringLiteral("850"));
  // The count is taken after the first edit, so the later bound of built + 2 counts only rows
  // built during the search and the clear.
  const int built = list->builtRowCount();

  // Typed letter by letter, as a cashier does; trimmed; case-sensitive.
  typeText(list->searchField(), QStringLiteral(" Apple"));
  settle();
  // In their loaded order: by name.
  EXPECT_EQ(names(list->shownProducts()), (QStringList{green.name, red.name}));
  // These checks read the list right after setText, with no settle, so filtering happens as the
  // text changes. Lower-case "apple" matches neither "Apple Red" nor "Apple Green", which is what
  // shows the match is case-sensitive.
  list->searchField()->setText(QStringLiteral("apple"));
  EXPECT_EQ(list->shownCount(), 0);
  list->searchField()->setText(QStringLiteral("Green "));
  EXPECT_EQ(names(list->shownProducts()), QStringList{green.name});
  // rowFor returns null for a product the search hides, so it reports only shown rows.
  EXPECT_EQ(list->rowFor(red.id), nullptr);

  list->searchField()->clear();
  settle();
  EXPECT_EQ(list->shownCount(), all.size());
  // The same row, with what was typed in it; keystrokes built no rows of their own.
  EXPECT_EQ(list->rowFor(green.id), before);
  EXPECT_EQ(before->saleField()->text(), QStringLiteral("850"));
  EXPECT_LE(list->builtRowCount(), built + 2);

  // Loaded once: a product added while the list is open does not appear.
  insertProduct(QStringLiteral("Apple Late"), SaleType::unit, 700);
  list->searchField()->setText(QStringLiteral("Apple"));
  EXPECT_EQ(list->shownCount(), 2);
}

TEST_F(DialogsTest, PriceListRowSavesBothPricesOrKeepsWhatWasTyped) {
  makeController();
  // Only a sale price is given here, so the row's purchase field offers "0".
  const Product p = insertProduct(QStringLiteral("Pear"), SaleType::kilo, 1000);
  QPointer<QuickPriceListDialog> list =
      qobject_cast<QuickPriceListDialog*>(_showQuickPriceListDialog(page(), controller()));
  ASSERT_TRUE(list);
  list->searchField()->setText(QStringLiteral("Pear"));
  QuickPriceRow* row = list->rowFor(p.id);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->purchaseField()->text(), QStringLiteral("0"));
  EXPECT_EQ(row->saleField()->text(), QStringLiteral("1000"));
  EXPECT_EQ(row->saveButton()->text(), dialog_texts::save);
  const qint64 history = priceRows(p.id);

  // A refusal: nothing stored, the text stays, the row is usable again.
  row->saleField()->setText(QStringLiteral("0"));
  // save() is called on the row directly. A sale price of 0 is refused by the store, and the row
  // must come out of its busy state with its button enabled so it can be saved again.
  row->save();
  settle();
  EXPECT_EQ(priceRows(p.id), history);
  EXPECT_EQ(row->saleField()->text(), QStringLiteral("0"));
  EXPECT_FALSE(row->busy());
  EXPECT_TRUE(row->saveButton()->isEnabled());
  // The refusal is shown once for the whole list, so it begins with the product's name to say
  // which row failed.
  EXPECT_TRUE(list->errorText().startsWith(p.name));

  // Enter in a field saves; grouped and Arabic-Indic amounts are read as money and written
  // back without decimals.
  row->purchaseField()->setText(QStringLiteral("1,200"));
  row->saleField()->setText(QString::fromUtf16(u"\u0661\u0665\u0660\u0660"));
  // Enter in the sale field saves the purchase field too: both prices are stored by one press.
  pressKey(row->saleField(), Qt::Key_Return);
  settle();
  EXPECT_TRUE(isOpen(list));
  EXPECT_DOUBLE_EQ(storedPrice(p.id), 1500.0);
  EXPECT_DOUBLE_EQ(number("SELECT purchase_price FROM products WHERE id = " + std::to_string(p.id)),
                   1200.0);
  // The change is recorded once in the price history under the default price reason, and the
  // refused attempt above added no row.
  EXPECT_EQ(count("product_prices", "product_id = " + std::to_string(p.id) + " AND reason = '" +
                                        AppController::defaultPriceReason().toStdString() + "'"),
            1);
  // After saving, the fields are rewritten from the stored figures as plain digits, so "1,200"
  // comes back as "1200".
  EXPECT_EQ(row->purchaseField()->text(), QStringLiteral("1200"));
  EXPECT_EQ(row->saleField()->text(), QStringLiteral("1500"));
  // A successful save clears the refusal left on the list by the earlier attempt.
  EXPECT_TRUE(list->errorText().isEmpty());
}

TEST_F(DialogsTest, PriceListOverAFailingStoreSaysSoAndReportsTheError) {
  makeController();
  // With the products table renamed, loading fails as the dialog opens. The table is renamed back
  // at the end so the store is left as it was.
  db()._execute("ALTER TABLE products RENAME TO products_away");
  QPointer<QuickPriceListDialog> list =
      qobject_cast<QuickPriceListDialog*>(_showQuickPriceListDialog(page(), controller()));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->shownCount(), 0);
  // The dialog still opens, empty and with the controller's own failure sentence, while the
  // underlying error is reported with the table's name in it.
  EXPECT_EQ(list->errorText(), controller_texts::kStoreFailed);
  ASSERT_FALSE(reportedErrors_.isEmpty());
  EXPECT_TRUE(reportedErrors_.join('\n').contains(QStringLiteral("products")));
  db()._execute("ALTER TABLE products_away RENAME TO products");
}

// Fractional figures must be offered exactly as stored, not rounded like typed money. Saving
// without edits must write back the same values, so EXPECT_EQ compares them exactly.
TEST_F(DialogsTest, PriceListRowsOfferStoredPricesExactly) {
  makeController();
  const Product p = insertProduct(QStringLiteral("صنف بكسور"), SaleType::unit, 1250.5);
  db()._execute("UPDATE products SET purchase_price = 999.75 WHERE id = ?", {p.id});
  QPointer<QuickPriceListDialog> list =
      qobject_cast<QuickPriceListDialog*>(_showQuickPriceListDialog(page(), controller()));
  ASSERT_TRUE(list);
  list->searchField()->setText(p.name);
  QuickPriceRow* row = list->rowFor(p.id);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->saleField()->text(), QStringLiteral("1250.5"));
  EXPECT_EQ(row->purchaseField()->text(), QStringLiteral("999.75"));
  row->save();
  settle();
  EXPECT_EQ(storedPrice(p.id), 1250.5);
  EXPECT_EQ(number("SELECT purchase_price FROM products WHERE id = " + std::to_string(p.id)),
            999.75);
}
