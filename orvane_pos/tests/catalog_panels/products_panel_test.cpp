// The products panel and its dialogs on a real store: the figures, the product dialog's
// starting values and refusals, deleting, the categories dialog, colours and pictures.
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <functional>

#include "catalog_fixture.h"
#include "screens/management_panels/product_dialogs.h"
#include "screens/management_panels/painted_rows.h"
#include "screens/management_panels/products_panel.h"
#include "screens/pos_screen/product_image.h"
#include "services/money_formatter.h"

namespace {

// Builds a QString from a UTF-8 literal; the Arabic titles, labels and refusal sentences these
// tests expect all go through it.
QString text(const char* utf8) { return QString::fromUtf8(utf8); }

// Helpers shared by the products tests: opening the products module, showing the product dialog
// directly, and reading a product's stored row back by its name.
class ProductsPanelTest : public CatalogPanelsTest {
 protected:
  ProductsPanel* open() { return openModule<ProductsPanel>(QStringLiteral("products")); }
  // std::nullopt shows the dialog for a new product and a Product shows it for editing; the two
  // cases have different window titles, checked later. settle() runs before the dialog is
  // returned, so every caller inspects it after the same settling step.
  ProductDialog* openProductDialog(const std::optional<Product>& product) {
    ProductDialog* dialog = _showProductDialog(&screen(), controller(), product);
    settle();
    return dialog;
  }
  // When no row has the name, an empty map comes back instead of an empty optional, so callers can
  // test isEmpty() or read values that turn out invalid.
  QVariantMap storedProduct(const QString& name) {
    return db()._queryOne("SELECT * FROM products WHERE name = ?", {name}).value_or(QVariantMap());
  }
  // A missing product reads as category 0, because the empty map gives an invalid value and
  // toLongLong() turns that into 0.
  qint64 categoryOf(const QString& productName) {
    return storedProduct(productName).value("category_id").toLongLong();
  }
};

// The cards follow the controller. Card 0 counts the products it holds, card 1 counts the
// categories, and card 2 names the product with the least stock in kg. The rows follow the selling
// screen's category.
TEST_F(ProductsPanelTest, CardsCoverTheProductsOfTheSellingScreensCategory) {
  ProductsPanel* panel = open();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->title(), text("إدارة المنتجات"));
  const QString categories = QString::number(controller().categories().size());
  EXPECT_EQ(cardValues(panel->cards())[0], QString::number(controller().products().size()));
  EXPECT_EQ(cardValues(panel->cards())[1], categories);

  // The least stock in kg names the product; the first of equals wins.
  const qint64 vegetables = categoryOf(QStringLiteral("بصل"));
  // Every product is first set to 50 kg and then two are lowered to 2 kg. The least-stock card
  // therefore depends only on these two names and on the rule that the first of equals wins.
  db()._execute("UPDATE products SET stock_kg = 50");
  db()._execute("UPDATE products SET stock_kg = 2 WHERE name IN (?, ?)",
                {QStringLiteral("ثوم"), QStringLiteral("تفاح")});
  // After the category changes, the first card and the row count cover only that category. The
  // categories card still shows the full total.
  controller().setCategory(vegetables);
  settle();
  // The expected count is read from the store (active products in that category), not from the
  // controller, so the panel is checked against the database.
  const qint64 inCategory =
      db()._scalar("SELECT COUNT(*) FROM products WHERE is_active = 1 AND category_id = ?", {vegetables}).toLongLong();
  EXPECT_EQ(cardValues(panel->cards()),
            QStringList({QString::number(inCategory), categories, QStringLiteral("ثوم")}));
  EXPECT_EQ(panel->list()->rowCount(), inCategory);
  // A row's detail joins three parts with " • ": the category name, the weight sale label, and the
  // money-formatted price per kg. The test therefore expects row 0 to be a product sold by weight.
  EXPECT_EQ(ProductList::detailText(panel->list()->productAt(0)),
            panel->list()->productAt(0).categoryName + text(" • ") + text("وزن") + text(" • ") +
                MoneyFormatter::money(panel->list()->productAt(0).pricePerKg));

  // With no products: zero, the categories, and "-".
  db()._execute("UPDATE products SET is_active = 0");
  // The direct UPDATE does not go through the controller. The products are reloaded so that the
  // panel is checked against the emptied list. With no products the least-stock card shows "-".
  controller().reloadProducts();
  settle();
  EXPECT_EQ(cardValues(panel->cards()), QStringList({"0", categories, "-"}));
  EXPECT_EQ(panel->list()->rowCount(), 0);
}

// Every product is deactivated first, because a category linked to products cannot be deleted (see
// the categories dialog test). The loop runs over a copy of categories() so that deletions do not
// change the list being walked.
TEST_F(ProductsPanelTest, ANewProductWithoutCategoriesIsRefusedWithTheFullText) {
  db()._execute("UPDATE products SET is_active = 0");
  for (const ProductCategory& c : QList<ProductCategory>(controller().categories())) {
    ASSERT_TRUE(controller().deleteProductCategory(c).ok);
  }
  ASSERT_TRUE(controller().categories().isEmpty());
  const qint64 before = count("products");

  ProductDialog* dialog = openProductDialog(std::nullopt);
  // With no categories the menu is empty and has no current entry (-1), so a save has no category
  // to send.
  EXPECT_EQ(dialog->categoryMenu()->count(), 0);
  EXPECT_EQ(dialog->categoryMenu()->currentIndex(), -1);
  typeText(dialog->nameField(), QStringLiteral("Kiwi"));
  retype(dialog->salePriceField(), QStringLiteral("2500"));
  // The refusal is the prefix "Invalid argument(s): " followed by the Arabic sentence. The dialog
  // stays open and the products count is unchanged.
  dialog->save();
  EXPECT_EQ(dialog->messageLabel()->text(),
            QStringLiteral("Invalid argument(s): ") + text("اختر فئة المنتج"));
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(count("products"), before);
}

// «منتج جديد» typed with the keyboard alone: a refusal sends the keyboard to the figure the store
// refused, selected, and leaves the name that was right as typed.
TEST_F(ProductsPanelTest, ARefusedNewProductLeavesTheKeyboardOnTheRefusedFigure) {
  ProductsPanel* panel = open();
  ASSERT_NE(panel, nullptr);
  // Each case holds the following. The name to type. The keystrokes typed after it. A pointer to
  // the ProductDialog getter for the field expected to be refused. The text expected to be
  // selected there. The refusal sentence. The text typed over that selection. The price and stock
  // expected in the store afterwards.
  struct Case {
    QString name;
    std::function<void()> typeFigures;  // after the name, before Enter
    QLineEdit* (ProductDialog::*refused)() const;
    QString refusedText, sentence, mended;
    double price, stockKg;
  };
  // Tab presses move focus one field at a time, so the counts depend on the dialog's tab order.
  // From the name, four tabs pass the category, sale type and purchase price and land on the sale
  // price; one more reaches the stock in kg.
  const auto tabs = [](int n) {
    for (int i = 0; i < n; ++i) pressAtKeyboard(Qt::Key_Tab);
  };
  const Case cases[] = {
      // Enter straight after the name: the sale price is still 0.
      {text("رمان تجربة"), [] {}, &ProductDialog::salePriceField, QStringLiteral("0"),
       text("أدخل سعر بيع صحيح"), QStringLiteral("2500"), 2500, 0},
      // Past the category, the sale type and the purchase price to the sale price, then a
      // negative stock.
      {text("كيوي تجربة"),
       [&] {
         // The price 1800 is accepted. Only the stock "-3" is refused, so that field is where the
         // keyboard must land.
         tabs(4);
         typeAtKeyboard(QStringLiteral("1800"));
         tabs(1);
         typeAtKeyboard(QStringLiteral("-3"));
       },
       &ProductDialog::stockKgField, QStringLiteral("-3"), text("تحقق من الأرقام المدخلة"),
       QStringLiteral("3"), 1800, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    // The dialog is opened with the panel's button, as a user would open it, and then found.
    // QPointer lets the later checks see whether the dialog has been destroyed after a successful
    // save.
    panel->newProductButton()->click();
    settle();
    QPointer<ProductDialog> dialog(openDialog<ProductDialog>());
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(becomesActive(dialog));
    // Focus must start in the name field; otherwise the typed keys and the tab counts would land
    // in other fields.
    ASSERT_EQ(QApplication::focusWidget(), dialog->nameField());
    typeAtKeyboard(c.name);
    c.typeFigures();
    pressAtKeyboard(Qt::Key_Return);
    ASSERT_TRUE(dialog && dialog->isVisible());
    EXPECT_EQ(dialog->messageLabel()->text(), QStringLiteral("Invalid argument(s): ") + c.sentence);
    // Calls the case's member-function pointer on the live dialog to get the field that should now
    // hold focus.
    QLineEdit* refused = (dialog.data()->*c.refused)();
    EXPECT_EQ(QApplication::focusWidget(), refused);
    // The refused value is selected in full, so the next typed text replaces it. For example, with
    // "-3" selected, typing "3" leaves "3", and the stock is stored as 3.
    EXPECT_EQ(refused->selectedText(), c.refusedText);
    typeAtKeyboard(c.mended);
    pressAtKeyboard(Qt::Key_Return);
    // After a successful Enter the dialog is either hidden or destroyed (the QPointer is then
    // null). The check passes in both states.
    EXPECT_FALSE(dialog && dialog->isVisible());
    const QVariantMap stored = storedProduct(c.name);
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_EQ(stored.value("price_per_kg").toDouble(), c.price);
    EXPECT_EQ(stored.value("stock_kg").toDouble(), c.stockKg);
  }
}

// Stored figures with decimals must appear in the edit dialog exactly as stored, with no rounding
// and no trailing zeros. Saving the form unchanged must write back the same numbers.
TEST_F(ProductsPanelTest, ProductDialogStartsFromTheStoredFiguresExactly) {
  db()._execute(
      "UPDATE products SET stock_kg = 12.4, box_weight_kg = 12.5, stock_boxes = 3, "
      "purchase_price = 700.25, price_per_kg = 1000.5, unit_price = 1000.5, shelf_life_days = 6 "
      "WHERE name = ?",
      {QStringLiteral("خيار")});
  controller().reloadProducts();
  const Product cucumber = product(QStringLiteral("خيار"));
  QPointer<ProductDialog> dialog = openProductDialog(cucumber);
  EXPECT_EQ(dialog->windowTitle(), text("تعديل منتج"));
  EXPECT_EQ(dialog->nameField()->text(), cucumber.name);
  EXPECT_EQ(dialog->categoryMenu()->currentText(), cucumber.categoryName);
  EXPECT_EQ(dialog->saleTypeMenu()->currentText(), text("وزن"));
  EXPECT_EQ(dialog->stockKgField()->text(), QStringLiteral("12.4"));
  EXPECT_EQ(dialog->boxWeightField()->text(), QStringLiteral("12.5"));
  EXPECT_EQ(dialog->purchasePriceField()->text(), QStringLiteral("700.25"));
  EXPECT_EQ(dialog->salePriceField()->text(), QStringLiteral("1000.5"));
  EXPECT_EQ(dialog->shelfLifeField()->text(), QStringLiteral("6"));

  dialog->save();
  settle();
  // A saved dialog is destroyed as well as closed, so the QPointer reads null.
  EXPECT_TRUE(dialog.isNull());  // closed, and gone
  const QVariantMap stored = storedProduct(cucumber.name);
  EXPECT_DOUBLE_EQ(stored.value("stock_kg").toDouble(), 12.4);
  EXPECT_DOUBLE_EQ(stored.value("box_weight_kg").toDouble(), 12.5);
  EXPECT_DOUBLE_EQ(stored.value("purchase_price").toDouble(), 700.25);
  EXPECT_DOUBLE_EQ(stored.value("unit_price").toDouble(), 1000.5);
  EXPECT_EQ(stored.value("shelf_life_days").toInt(), 6);

  // A stock of 12.4 kg after 0.3 kg sold is offered as 12.1, and stays 12.1.
  db()._execute("UPDATE products SET stock_kg = 12.4 - 0.3 WHERE name = ?", {QStringLiteral("خيار")});
  controller().reloadProducts();
  QPointer<ProductDialog> sold = openProductDialog(product(QStringLiteral("خيار")));
  EXPECT_EQ(sold->stockKgField()->text(), QStringLiteral("12.1"));
  sold->save();
  settle();
  EXPECT_EQ(storedProduct(cucumber.name).value("stock_kg").toDouble(), 12.1);

  // A new product starts from zeros, 3 days, the first category and weight.
  ProductDialog* fresh = openProductDialog(std::nullopt);
  EXPECT_EQ(fresh->windowTitle(), text("إضافة منتج"));
  EXPECT_EQ(fresh->categoryMenu()->currentIndex(), 0);
  EXPECT_EQ(fresh->stockKgField()->text(), QStringLiteral("0"));
  EXPECT_EQ(fresh->shelfLifeField()->text(), QStringLiteral("3"));
  EXPECT_EQ(fresh->imageToken(), QString());
  // reject() closes the unsaved dialog so that it does not stay open after the test.
  fresh->reject();
}

TEST_F(ProductsPanelTest, ShelfLifeTypingAndThePictureFileAreStored) {
  // The picture is written into a temporary directory, which is removed when the test ends.
  QTemporaryDir pictures;
  const QString photo = pictures.filePath(QStringLiteral("kiwi.png"));
  ASSERT_TRUE(QImage(40, 20, QImage::Format_RGB32).save(photo));
  // Shelf-life cases. A fraction, empty text, zero and a negative number each fall back to 3 days.
  // " 9 " with surrounding spaces is read as 9.
  const std::pair<const char*, int> cases[] = {{"2.5", 3}, {"", 3}, {"0", 3}, {"-4", 3}, {" 9 ", 9}};
  int n = 0;
  for (const auto& [typed, stored] : cases) {
    ProductDialog* dialog = openProductDialog(std::nullopt);
    // Each case gets its own name (Kiwi 1, Kiwi 2, …) so that storedProduct finds the row that
    // case saved.
    const QString name = QStringLiteral("Kiwi %1").arg(++n);
    typeText(dialog->nameField(), name);
    retype(dialog->salePriceField(), QStringLiteral("2500"));
    // Entry 2 of the sale-type menu is stored as "unit".
    choose(dialog->saleTypeMenu(), 2);  // unit
    retype(dialog->shelfLifeField(), QString::fromLatin1(typed));
    // Only the first product gets a picture file. Its token is "file:" followed by the path. The
    // others are stored with the fixed emoji token the test expects for a product without a file.
    if (n == 1) dialog->setPictureFile(photo);
    dialog->save();
    settle();
    const QVariantMap row = storedProduct(name);
    EXPECT_EQ(row.value("shelf_life_days").toInt(), stored) << typed;
    EXPECT_EQ(row.value("sale_type").toString(), QStringLiteral("unit"));
    EXPECT_EQ(row.value("image_token").toString(),
              n == 1 ? QStringLiteral("file:") + photo : QStringLiteral("\U0001F96C"));
  }
  // _shelfLifeDays is also checked on its own: "12" reads as 12, and a non-number falls back to 3.
  EXPECT_EQ(ProductDialog::_shelfLifeDays(QStringLiteral("12")), 12);
  EXPECT_EQ(ProductDialog::_shelfLifeDays(QStringLiteral("x")), 3);
}

// A refusal message stays in the label while fields are edited. Only the next failed save replaces
// it.
TEST_F(ProductsPanelTest, RefusalsStayInTheDialogUntilTheNextFailedSave) {
  const Product garlic = product(QStringLiteral("ثوم"));
  ProductDialog* dialog = openProductDialog(garlic);
  // A name made only of spaces counts as missing and is refused with the name sentence.
  retype(dialog->nameField(), QStringLiteral("   "));
  dialog->save();
  EXPECT_EQ(dialog->messageLabel()->text(),
            QStringLiteral("Invalid argument(s): ") + text("أدخل اسم المنتج"));
  retype(dialog->nameField(), QStringLiteral("Garlic"));
  // With the name fixed, a negative stock is the next refusal. It does not appear until save() is
  // called again.
  retype(dialog->stockKgField(), QStringLiteral("-1"));
  EXPECT_EQ(dialog->messageLabel()->text(),
            QStringLiteral("Invalid argument(s): ") + text("أدخل اسم المنتج"));
  dialog->save();
  EXPECT_EQ(dialog->messageLabel()->text(),
            QStringLiteral("Invalid argument(s): ") + text("تحقق من الأرقام المدخلة"));
  // Cancel discards the edit, so garlic's stored stock is still the value loaded before the dialog
  // opened.
  dialog->cancelButton()->click();
  settle();
  EXPECT_EQ(storedProduct(garlic.name).value("stock_kg").toDouble(), garlic.stockKg);
}

// Deleting asks for confirmation in a PanelDialog. Cancel leaves is_active at 1. Confirming sets
// it to 0, so the row stays in the table, and the product leaves the list.
TEST_F(ProductsPanelTest, DeletingAProductAsksFirst) {
  ProductsPanel* panel = open();
  const Product first = panel->list()->productAt(0);
  pressControl(panel->list(), 0, ProductList::Delete);
  settle();
  auto* question = openDialog<PanelDialog>();
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->windowTitle(), text("حذف المنتج"));
  question->cancelButton()->click();
  settle();
  EXPECT_EQ(storedProduct(first.name).value("is_active").toInt(), 1);

  pressControl(panel->list(), 0, ProductList::Delete);
  settle();
  question = openDialog<PanelDialog>();
  ASSERT_NE(question, nullptr);
  // Calling save() on the question dialog is the confirmation.
  question->save();
  settle();
  EXPECT_EQ(storedProduct(first.name).value("is_active").toInt(), 0);
  // The deleted product no longer heads the list, so row 0 now holds a different product.
  EXPECT_NE(panel->list()->productAt(0).id, first.id);

  // Edit on the new first row opens the product dialog filled with that row's product.
  pressControl(panel->list(), 0, ProductList::Edit);
  settle();
  auto* edit = openDialog<ProductDialog>();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->nameField()->text(), panel->list()->productAt(0).name);
  edit->reject();
}

TEST_F(ProductsPanelTest, CategoriesDialogKeepsARefusedDeletionOnItsErrorLine) {
  ProductsPanel* panel = open();
  panel->categoriesButton()->click();
  settle();
  auto* categories = openDialog<CategoriesDialog>();
  ASSERT_NE(categories, nullptr);
  ASSERT_EQ(categories->rowCount(), controller().categories().size());
  const ProductCategory used = controller().categories().first();

  // deleteCategory returns the confirmation dialog, and saving it attempts the deletion. The first
  // category has products, so the deletion is refused. The categories dialog stays open, its error
  // line holds the prefixed sentence, and the category stays active.
  categories->deleteCategory(0)->save();
  settle();
  EXPECT_TRUE(categories->isVisible());
  EXPECT_EQ(categories->errorText(),
            QStringLiteral("Invalid argument(s): ") +
                text("لا يمكن حذف فئة مرتبطة بمنتجات. انقل المنتجات أولاً"));
  EXPECT_EQ(db()._scalar("SELECT is_active FROM product_categories WHERE id = ?", {used.id}).toInt(), 1);

  // Opening and closing a category dialog clears the error; saving one stores it.
  PanelDialog* add = categories->newCategory();
  settle();
  auto* category = qobject_cast<CategoryDialog*>(add);
  ASSERT_NE(category, nullptr);
  EXPECT_EQ(category->colorField()->text(), QStringLiteral("#2f8a3a"));
  typeText(category->nameField(), QStringLiteral("Herbs"));
  // A colour of spaces only is stored as the default #2f8a3a, the same value the field starts
  // with.
  retype(category->colorField(), QStringLiteral("  "));
  category->save();
  settle();
  // Closing the category dialog after a successful save leaves the categories dialog's error line
  // empty.
  EXPECT_EQ(categories->errorText(), QString());
  EXPECT_EQ(db()._scalar("SELECT color_hex FROM product_categories WHERE name = 'Herbs'").toString(),
            QStringLiteral("#2f8a3a"));
  ASSERT_EQ(categories->rowCount(), controller().categories().size());

  // A category without products goes.
  int herbs = -1;
  for (int i = 0; i < controller().categories().size(); ++i) {
    if (controller().categories()[i].name == QStringLiteral("Herbs")) herbs = i;
  }
  ASSERT_GE(herbs, 0);
  categories->deleteCategory(herbs)->save();
  settle();
  EXPECT_EQ(categories->errorText(), QString());
  // A category without products is deleted softly: its row remains with is_active set to 0.
  EXPECT_EQ(db()._scalar("SELECT is_active FROM product_categories WHERE name = 'Herbs'").toInt(), 0);

  // The reserved name is refused in the category dialog, with its full text.
  auto* reserved = qobject_cast<CategoryDialog*>(categories->newCategory());
  typeText(reserved->nameField(), text("الكل"));
  reserved->save();
  EXPECT_EQ(reserved->messageLabel()->text(),
            QStringLiteral("Invalid argument(s): ") + text("فئة الكل محجوزة للنظام"));
  reserved->reject();
  settle();
}

// Each case pairs a colour text with the expected QRgb. Six digits get full alpha 0xFF and eight
// digits carry their own alpha. Surrounding spaces and a leading '#' are accepted. Too few digits,
// non-hex letters, a "0x" prefix and a doubled "##" fall back to 0xFF003B56. The case "2f8#a3a" is
// expected to read like "2f8a3a".
TEST(ProductCategoryColor, ReadsSixOrEightHexDigitsElseTheFallback) {
  const std::pair<const char*, QRgb> cases[] = {
      {"#2f8a3a", 0xFF2F8A3A}, {"2f8a3a", 0xFF2F8A3A},   {"FF2F8A3A", 0xFF2F8A3A},
      {" #2F8A3A ", 0xFF2F8A3A}, {"80ff0000", 0x80FF0000}, {"2f8#a3a", 0xFF2F8A3A},
      {"red", 0xFF003B56},      {"#12345", 0xFF003B56},    {"", 0xFF003B56},
      {"0x1234", 0xFF003B56},   {"#gg0000", 0xFF003B56},   {"##2f8a3a", 0xFF003B56},
  };
  for (const auto& [colorText, expected] : cases) {
    EXPECT_EQ(_productCategoryColor(QString::fromLatin1(colorText)).rgba(), expected) << colorText;
  }
}

TEST(ProductThumbnails, KeywordOrderAndFilesThatNoLongerRead) {
  const std::pair<const char*, const char*> names[] = {
      {"بطاطا وبصل", "potato"},  // both keywords: the earlier row wins
      {"فليفلة حمراء", "pepper"},
      {"طماطم", "tomato"},
      {"بقدونس", "vegetables"},  // a keyword of the selling screen's table only
      {"", "vegetables"},
  };
  // _assetForProductName maps a name to assets/products/<key>.jpg. When a name holds two keywords,
  // the earlier row of the keyword table decides. An empty name, or a name unknown to this table,
  // gets the vegetables picture.
  for (const auto& [name, picture] : names) {
    EXPECT_EQ(_assetForProductName(QString::fromUtf8(name)),
              QStringLiteral("assets/products/%1.jpg").arg(QString::fromLatin1(picture)))
        << name;
  }

  QTemporaryDir dir;
  const QString onion = QString::fromUtf8("بصل");
  // The keyword picture for the name "بصل" with no token is the reference. A "file:" token whose
  // file is missing, or is not an image, must give an identical image.
  const QImage keyword = productThumbnail(onion, QString(), QSize(54, 54)).toImage();
  const QString gone = QStringLiteral("file:") + dir.filePath(QStringLiteral("gone.png"));
  EXPECT_EQ(productThumbnail(onion, gone, QSize(54, 54)).toImage(), keyword);
  const QString broken = dir.filePath(QStringLiteral("broken.png"));
  {
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
  }
  EXPECT_EQ(productThumbnail(onion, QStringLiteral("file:") + broken, QSize(54, 54)).toImage(), keyword);

  // A photo of its own is shown whole, scaled to fit the square.
  const QString wide = dir.filePath(QStringLiteral("wide.png"));
  QImage red(200, 100, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(wide));
  // The photo is scaled to fit inside the square while keeping its shape. For 200×100 into 74×74,
  // the factor is 74/200 = 0.37, which gives 74×37. A pixel inside is still pure red, so the photo
  // is drawn whole, not cropped.
  const QPixmap fitted = productThumbnail(onion, QStringLiteral("file:") + wide, QSize(74, 74));
  EXPECT_EQ(fitted.size(), QSize(74, 37));
  EXPECT_EQ(fitted.toImage().pixel(10, 10), qRgb(255, 0, 0));
}

}  // namespace

TEST(PaintedRowText, TextKeepsTheSideItIsGivenWhateverItsOwnDirection) {
  // A product row gives its name the start edge (the right, beside the picture): an Arabic name
  // and a Latin one both stand there, not at the far side by the buttons.
  for (const QString& name : {QStringLiteral(u"طماطم محلية"), QStringLiteral("Tomato")}) {
    SCOPED_TRACE(name.toStdString());
    QImage image(400, 30, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setLayoutDirection(Qt::RightToLeft);
    p.setPen(Qt::black);
    p.setFont(panelFont(15, 800));
    // The painter is set to right-to-left and the text is aligned right. Whatever direction the
    // text itself has, it must stay at the right edge.
    drawElidedText(p, QRectF(0, 0, 400, 30), name, Qt::AlignRight | Qt::AlignVCenter);
    p.end();
    // Finds the horizontal extent of the dark pixels. left starts at the width and right at -1, so
    // a blank image fails both checks below.
    int left = image.width(), right = -1;
    for (int x = 0; x < image.width(); ++x) {
      for (int y = 0; y < image.height(); ++y) {
        if (qGray(image.pixel(x, y)) < 128) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
      }
    }
    // On a 400-pixel strip, the ink must start past x = 250 and reach past x = 390, which keeps
    // the name against the right edge.
    EXPECT_GT(left, 250);
    EXPECT_GT(right, 390);
  }
}
