// The daily-shortage register on a real store: its counts and filters, the actions of a row
// (each one store change per press), the search, and the add-purchase dialog.
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QPushButton>

#include "catalog_fixture.h"
#include "screens/management_panels/products_panel.h"
#include "screens/management_panels/purchases_panel.h"
#include "screens/management_panels/shortage_dialog.h"
#include "screens/management_panels/shortage_register.h"
#include "screens/rights_gate.h"

namespace {

// Builds a QString from a UTF-8 literal for the Arabic titles, chip labels and tooltips checked
// below.
QString text(const char* utf8) { return QString::fromUtf8(utf8); }

class RegisterPanelTest : public CatalogPanelsTest {
 protected:
  PurchasesPanel* open() { return openModule<PurchasesPanel>(QStringLiteral("purchases")); }

  // Returns the chip texts in the panel's chip order. Each text is a label followed by two spaces
  // and a count.
  static QStringList chipTexts(const PurchasesPanel* panel) {
    QStringList texts;
    for (const QPushButton* chip : panel->chips()) texts.append(chip->text());
    return texts;
  }
  static QStringList shownShoppers(const PurchasesPanel* panel) {
    QStringList names;
    for (int i = 0; i < panel->list()->rowCount(); ++i) {
      names.append(panel->list()->recordAt(i).shopperName);
    }
    return names;
  }
  // When the shopper is missing, this records a failure but returns -1 so the test can carry on.
  // Callers then pass -1 on to the list.
  int rowOf(const PurchasesPanel* panel, const QString& shopper) {
    for (int i = 0; i < panel->list()->rowCount(); ++i) {
      if (panel->list()->recordAt(i).shopperName == shopper) return i;
    }
    ADD_FAILURE() << "no row for " << shopper.toStdString();
    return -1;
  }
};

TEST_F(RegisterPanelTest, WithNoRecordsEverythingCountsZero) {
  PurchasesPanel* panel = open();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->title(), text("المشتريات وسجل النواقص اليومي"));
  // The four cards, in order, count records for today, records being prepared for tomorrow, ready
  // records and overdue records.
  EXPECT_EQ(cardValues(panel->cards()), QStringList({"0", "0", "0", "0"}));
  EXPECT_EQ(cardTitles(panel->cards()),
            QStringList({text("نواقص اليوم"), text("تجهيز الغد"), text("الجاهز"), text("المتأخر")}));
  EXPECT_EQ(chipTexts(panel),
            QStringList({text("الكل  0"), text("اليوم  0"), text("تجهيز الغد  0"), text("جاهز  0"),
                         text("متأخر  0"), text("ملغي  0")}));
  EXPECT_EQ(panel->emptyText(), text("لا توجد نواقص مسجلة حتى الآن"));
}

// saveRecord takes two day offsets from today; the first is the record's date, as the date-picker
// test shows. The names say which card or chip each record should land in.
TEST_F(RegisterPanelTest, CardsChipsAndFiltersFollowTheRecordsDates) {
  saveRecord(QStringLiteral("today-tomorrow"), ShortageStatus::fresh, 0, 1);
  saveRecord(QStringLiteral("ready"), ShortageStatus::ready, -1, 0);
  saveRecord(QStringLiteral("overdue"), ShortageStatus::preparing, -3, -1);
  saveRecord(QStringLiteral("completed-late"), ShortageStatus::completed, -4, -2);
  saveRecord(QStringLiteral("cancelled-late"), ShortageStatus::cancelled, -2, -1);
  PurchasesPanel* panel = open();
  ASSERT_NE(panel, nullptr);

  // Today 1, tomorrow 1, ready 1, overdue 1: a completed or cancelled record past its date is
  // not late.
  EXPECT_EQ(cardValues(panel->cards()), QStringList({"1", "1", "1", "1"}));
  EXPECT_EQ(chipTexts(panel),
            QStringList({text("الكل  5"), text("اليوم  1"), text("تجهيز الغد  1"), text("جاهز  1"),
                         text("متأخر  1"), text("ملغي  1")}));
  const int overdueRow = rowOf(panel, QStringLiteral("overdue"));
  const int completedRow = rowOf(panel, QStringLiteral("completed-late"));
  EXPECT_TRUE(panel->list()->recordAt(overdueRow).isOverdue());
  EXPECT_FALSE(panel->list()->recordAt(completedRow).isOverdue());

  const std::pair<const char*, QStringList> filters[] = {
      {"today", {QStringLiteral("today-tomorrow")}},
      {"tomorrow", {QStringLiteral("today-tomorrow")}},
      {"ready", {QStringLiteral("ready")}},
      {"overdue", {QStringLiteral("overdue")}},
      {"cancelled", {QStringLiteral("cancelled-late")}},
  };
  // Each chip is found by its filterKey property. Clicking it must show only the matching shoppers
  // and leave that chip checked.
  for (const auto& [key, shoppers] : filters) {
    QPushButton* chip = nullptr;
    for (QPushButton* c : panel->chips()) {
      if (c->property("filterKey").toString() == QLatin1String(key)) chip = c;
    }
    ASSERT_NE(chip, nullptr);
    chip->click();
    settle();
    EXPECT_EQ(shownShoppers(panel), shoppers) << key;
    EXPECT_TRUE(chip->isChecked()) << key;
  }
  panel->chips().first()->click();
  settle();
  EXPECT_EQ(panel->list()->rowCount(), 5);

  // A search that leaves records none of which passes the filter.
  panel->searchField()->setText(QStringLiteral("completed"));
  settle();
  panel->setFilter(QStringLiteral("ready"));
  EXPECT_EQ(controller().shortageSearch(), QStringLiteral("completed"));
  EXPECT_EQ(panel->emptyText(), text("لا توجد سجلات ضمن هذا الفلتر"));
  EXPECT_EQ(chipTexts(panel).first(), text("الكل  1"));
}

TEST_F(RegisterPanelTest, ConvertingStoresOneDraftPurchaseEvenWhenPressedTwice) {
  const Product onion = product(QStringLiteral("بصل"));
  DailyShortageItem listed = kgItem(onion.name, 4);
  listed.productId = onion.id;
  saveRecord(QStringLiteral("to-convert"), ShortageStatus::ready, 0, 1,
             {listed, kgItem(QStringLiteral("typed"), 1)});
  saveRecord(QStringLiteral("done"), ShortageStatus::completed, 0, 1);
  saveRecord(QStringLiteral("cancelled"), ShortageStatus::cancelled, 0, 1);
  PurchasesPanel* panel = open();
  ShortageList* list = panel->list();
  // Convert is disabled for a completed record but enabled for a cancelled one.
  EXPECT_FALSE(list->control(rowOf(panel, QStringLiteral("done")), ShortageList::Convert).enabled);
  EXPECT_TRUE(list->control(rowOf(panel, QStringLiteral("cancelled")), ShortageList::Convert).enabled);

  const int row = rowOf(panel, QStringLiteral("to-convert"));
  const qint64 purchasesBefore = count("purchases");
  // The first press, a raw second click on the same control and a status change all arrive before
  // settle(). Still, exactly one purchase must be stored, with one purchase item for the two
  // shortage items. The record must end as completed, not fresh, and Convert must then be
  // disabled.
  pressControl(list, row, ShortageList::Convert);
  // The second press arrives before the register has shown the outcome of the first.
  click(list->viewport(), list->control(row, ShortageList::Convert).rect.center());
  list->chooseStatus(row, ShortageStatus::fresh);
  settle();

  EXPECT_EQ(count("purchases"), purchasesBefore + 1);
  EXPECT_EQ(count("purchase_items"), 1);
  EXPECT_EQ(db()._scalar("SELECT status FROM daily_shortages WHERE shopper_name = 'to-convert'").toString(),
            QStringLiteral("completed"));
  EXPECT_FALSE(list->control(rowOf(panel, QStringLiteral("to-convert")), ShortageList::Convert).enabled);
}

TEST_F(RegisterPanelTest, TheStatusMenuIsAPlainDropDownWithTheStatusColourOnItsDot) {
  saveRecord(QStringLiteral("Umm Ali"), ShortageStatus::ready, 0, 1);
  PurchasesPanel* panel = open();
  ShortageList* list = panel->list();
  ASSERT_EQ(list->rowCount(), 1);
  const QImage face = list->viewport()->grab().toImage();
  // The grab is in device pixels, so logical coordinates are scaled by the device pixel ratio
  // before pixels are read.
  const qreal dpr = face.devicePixelRatio();
  const QRect menu = list->control(0, ShortageList::Status).rect;
  const auto at = [&](int x, int y) { return face.pixelColor(QPoint(int(x * dpr), int(y * dpr))); };
  // The field: the pale fill every drop-down has, not a wash of the status colour.
  const QColor fill = at(menu.center().x(), menu.top() + 4);
  EXPECT_GT(fill.lightness(), 245) << fill.name().toStdString();
  EXPECT_LT(std::abs(fill.red() - fill.green()), 8) << fill.name().toStdString();
  // The dot at the start of the label (the right, in Arabic) in the status colour.
  const QColor dot = at(menu.right() - 12 - 5, menu.center().y());
  EXPECT_EQ(dot.rgb(), QColor::fromRgba(shortageStatusColor(ShortageStatus::ready)).rgb())
      << dot.name().toStdString();
}

TEST_F(RegisterPanelTest, RowActionsEachMakeOneChange) {
  saveRecord(QStringLiteral("Umm Ali"), ShortageStatus::fresh, 0, 1);
  PurchasesPanel* panel = open();
  ShortageList* list = panel->list();

  // Duplicate: one copy per press, even a double press.
  pressControl(list, 0, ShortageList::Duplicate);
  click(list->viewport(), list->control(0, ShortageList::Duplicate).rect.center());
  settle();
  EXPECT_EQ(count("daily_shortages"), 2);
  // Once the register shows the copy, the record can be duplicated again.
  pressControl(list, rowOf(panel, QStringLiteral("Umm Ali")), ShortageList::Duplicate);
  settle();
  EXPECT_EQ(count("daily_shortages"), 3);

  // The status menu lists the five statuses; choosing one stores it.
  QMenu* menu = list->openStatusMenu(0);
  ASSERT_NE(menu, nullptr);
  // The menu holds five actions, with "جاهز" at index 2. Triggering it stores the status "ready"
  // for row 0's record.
  ASSERT_EQ(menu->actions().size(), 5);
  EXPECT_EQ(menu->actions()[2]->text(), text("جاهز"));
  const qint64 id = list->recordAt(0).id;
  menu->actions()[2]->trigger();
  menu->close();
  settle();
  EXPECT_EQ(db()._scalar("SELECT status FROM daily_shortages WHERE id = ?", {id}).toString(),
            QStringLiteral("ready"));

  // The PDF sheet is written and named in the status message.
  pressControl(list, 0, ShortageList::Pdf);
  settle();
  const QString message = controller().statusMessage();
  // The status message names the written PDF. The path is read from the first '/' to the end and
  // must be an existing file. The panel's note shows that same path as its tooltip.
  const qsizetype at = message.indexOf(QLatin1Char('/'));
  ASSERT_GE(at, 0) << message.toStdString();
  EXPECT_TRUE(QFileInfo(message.mid(at)).isFile()) << message.toStdString();
  // The panel says where, as the workbook export does.
  EXPECT_TRUE(panel->pdfNote()->isVisible());
  EXPECT_EQ(panel->pdfNote()->toolTip(), message.mid(at));

  // Edit opens the record dialog for that record.
  pressControl(list, 0, ShortageList::Edit);
  settle();
  auto* dialog = openDialog<ShortageRecordDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->shopperField()->text(), list->recordAt(0).shopperName);
  dialog->reject();
}

// itemNames joins only the first four item names, with the Arabic comma, so the fifth name "e" is
// dropped. An empty phone shows the "بدون هاتف" text.
TEST(ShortageRowTexts, FirstFourNamesAndAMissingPhone) {
  DailyShortage record;
  for (const char* name : {"a", "b", "c", "d", "e"}) {
    DailyShortageItem item;
    item.productName = QString::fromLatin1(name);
    record.items.append(item);
  }
  EXPECT_EQ(ShortageList::itemNames(record), text("a، b، c، d"));
  EXPECT_EQ(ShortageList::phoneText(record), text("بدون هاتف"));
  record.phone = QStringLiteral("0770");
  EXPECT_EQ(ShortageList::phoneText(record), QStringLiteral("0770"));
}

TEST_F(RegisterPanelTest, SearchAsksTheStoreOnEveryKeystroke) {
  saveRecord(QStringLiteral("Ahmad"), ShortageStatus::fresh, 0, 1);
  saveRecord(QStringLiteral("Hotel"), ShortageStatus::fresh, 0, 1);
  db()._execute("UPDATE daily_shortages SET phone = '07801112233' WHERE shopper_name = 'Hotel'");
  PurchasesPanel* panel = open();
  // The four typed digits match part of Hotel's phone, so only Hotel remains. The controller holds
  // the search text that produced the list.
  typeText(panel->searchField(), QStringLiteral("0780"));
  settle();
  EXPECT_EQ(shownShoppers(panel), QStringList({QStringLiteral("Hotel")}));
  EXPECT_EQ(controller().shortageSearch(), QStringLiteral("0780"));
  retype(panel->searchField(), QString());
  settle();
  EXPECT_EQ(panel->list()->rowCount(), 2);
}

TEST_F(RegisterPanelTest, AddPurchaseShowsStoredFiguresExactlyAndStoresThem) {
  PurchasesPanel* panel = open();
  db()._execute("UPDATE products SET box_weight_kg = 12.5, purchase_price = 750.5 WHERE name = ?",
                {QStringLiteral("خيار")});
  controller().reloadProducts();
  settle();
  const Product cucumber = product(QStringLiteral("خيار"));
  panel->addPurchaseButton()->click();
  settle();
  auto* dialog = openDialog<PurchaseDialog>();
  ASSERT_NE(dialog, nullptr);
  // A new purchase starts with 1 box and the default supplier text. Choosing the cucumber fills in
  // its stored box weight and purchase price exactly.
  EXPECT_EQ(dialog->boxesField()->text(), QStringLiteral("1"));
  EXPECT_EQ(dialog->supplierField()->text(), text("مورد"));
  choose(dialog->productMenu(), dialog->productMenu()->findText(cucumber.name));
  EXPECT_EQ(dialog->boxWeightField()->text(), QStringLiteral("12.5"));
  EXPECT_EQ(dialog->purchasePriceField()->text(), QStringLiteral("750.5"));
  retype(dialog->boxesField(), QStringLiteral("4"));
  dialog->save();
  settle();
  const QVariantMap incoming = db()._query("SELECT * FROM daily_incomings").value(0);
  EXPECT_EQ(incoming.value("product_id").toLongLong(), cucumber.id);
  EXPECT_DOUBLE_EQ(incoming.value("box_weight_kg").toDouble(), 12.5);
  EXPECT_DOUBLE_EQ(incoming.value("boxes_count").toDouble(), 4.0);
  // The total weight is boxes × box weight: 4 × 12.5 = 50 kg.
  EXPECT_DOUBLE_EQ(incoming.value("total_weight_kg").toDouble(), 50.0);

  // With no products in the controller's list nothing opens.
  db()._execute("UPDATE products SET is_active = 0");
  controller().reloadProducts();
  settle();
  // With no products, _showPurchaseDialog returns nullptr instead of opening an empty dialog.
  EXPECT_EQ(_showPurchaseDialog(&screen(), controller()), nullptr);
}

}  // namespace

namespace {

// A cashier holds none of the catalog and shortage rights: everything that would write is
// disabled, and pressing it changes nothing.
TEST_F(RegisterPanelTest, ACashierSeesTheRegisterAndTheCatalogButChangesNothing) {
  saveRecord(QStringLiteral("Umm Ali"), ShortageStatus::fresh, 0, 1);
  signInCashier();
  // Without the register's view right the module stays closed; with it, read only.
  EXPECT_EQ(open(), nullptr);
  // The view right is granted with a direct INSERT, then the cashier signs out and back in. The
  // panel is then expected to open read-only, with the one record listed.
  db()._execute(
      "INSERT INTO user_permissions (user_id, permission_id) SELECT u.id, p.id FROM users u, "
      "permissions p WHERE u.username = 'cashier1' AND p.name = 'daily_shortages.view'");
  controller().logout();
  ASSERT_TRUE(controller().login(QStringLiteral("cashier1"), QStringLiteral("1111")));
  settle();
  PurchasesPanel* panel = open();
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->list()->rowCount(), 1);
  EXPECT_FALSE(panel->newRecordButton()->isEnabled());
  EXPECT_FALSE(panel->addPurchaseButton()->isEnabled());
  EXPECT_EQ(panel->newRecordButton()->toolTip(), QStringLiteral(u"يتطلب صلاحية «إنشاء سجل نواقص»"));
  EXPECT_TRUE(lacksRight(panel->newRecordButton()));
  EXPECT_EQ(panel->list()->control(0, ShortageList::Status).tooltip,
            QStringLiteral(u"يتطلب صلاحية «تغيير حالة النواقص»"));
  EXPECT_EQ(panel->list()->control(0, ShortageList::Convert).tooltip,
            QStringLiteral(u"يتطلب صلاحية «تحويل النواقص إلى مشتريات»"));
  // Each row control must be disabled and is clicked anyway. Afterwards no record, purchase or
  // dialog may appear.
  for (int id : {ShortageList::Status, ShortageList::Edit, ShortageList::Duplicate,
                 ShortageList::Pdf, ShortageList::Convert}) {
    EXPECT_FALSE(panel->list()->control(0, id).enabled) << id;
    click(panel->list()->viewport(), panel->list()->control(0, id).rect.center());
  }
  settle();
  EXPECT_EQ(count("daily_shortages"), 1);
  EXPECT_EQ(count("purchases"), 0);
  EXPECT_EQ(openDialog<ShortageRecordDialog>(), nullptr);

  auto* products = openModule<ProductsPanel>(QStringLiteral("products"));
  ASSERT_NE(products, nullptr);
  EXPECT_FALSE(products->newProductButton()->isEnabled());
  EXPECT_FALSE(products->categoriesButton()->isEnabled());
  // Greyed the one way, whether filled or outlined, and saying which right they need.
  const QString needsProducts = QStringLiteral(u"يتطلب صلاحية «إدارة المنتجات»");
  for (QPushButton* b : {products->newProductButton(), products->categoriesButton()}) {
    EXPECT_TRUE(lacksRight(b));
    EXPECT_EQ(b->toolTip(), needsProducts);
    // As it stands on the panel (a button without a fill shows the panel through it).
    const QImage face = b->window()->grab(QRect(b->mapTo(b->window(), QPoint()), b->size())).toImage();
    const QColor fill = face.pixelColor(face.width() / 2, 3);
    EXPECT_GT(fill.red(), 200) << fill.name().toStdString();  // no green fill left
  }
  EXPECT_EQ(products->list()->control(0, ProductList::Edit).tooltip, needsProducts);
  // Delete is disabled, and clicking it opens no confirmation dialog.
  EXPECT_FALSE(products->list()->control(0, ProductList::Delete).enabled);
  click(products->list()->viewport(), products->list()->control(0, ProductList::Delete).rect.center());
  settle();
  EXPECT_EQ(openDialog<PanelDialog>(), nullptr);
}

}  // namespace
