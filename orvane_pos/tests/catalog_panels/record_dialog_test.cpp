// The shortage record dialog and its item rows, on a real store: what a row starts with, how
// typed quantities and names are read, removing rows, refusals, and the dates it allows.
#include <QCalendarWidget>
#include <QLabel>
#include <QToolButton>

#include "catalog_fixture.h"
#include "screens/management_panels/catalog_texts.h"
#include "screens/management_panels/shortage_dialog.h"
#include "screens/number_fields.h"

namespace {

// Builds a QString from a UTF-8 literal for the Arabic labels and refusal sentences the dialog is
// expected to show.
QString sentence(const char* utf8) { return QString::fromUtf8(utf8); }

class RecordDialogTest : public CatalogPanelsTest {
 protected:
  // No record is passed, so the dialog opens for a new record, settled before it is returned.
  ShortageRecordDialog* openNew() {
    ShortageRecordDialog* dialog = _showShortageDialog(&screen(), controller());
    settle();
    return dialog;
  }
  // The items are read in id order, which the tests take as the order of the rows that were saved.
  QList<QVariantMap> storedItems() {
    return db()._query("SELECT * FROM daily_shortage_items ORDER BY id");
  }
};

// With every product inactive, the dialog still opens with one row. That row uses the free-typing
// entry and starts with kg, a quantity of "1.0" and the first quality grade.
TEST_F(RecordDialogTest, NewRecordWithoutProductsStartsWithOneFreeRowAndIsRefusedInOrder) {
  db()._execute("UPDATE products SET is_active = 0");
  controller().reloadProducts();
  settle();
  ShortageRecordDialog* dialog = openNew();
  ASSERT_EQ(dialog->rows().size(), 1);
  ShortageItemEditor* row = dialog->rows().first();
  EXPECT_EQ(row->productMenu()->currentText(), sentence("كتابة يدوية"));
  EXPECT_EQ(row->nameField()->text(), QString());
  EXPECT_EQ(row->unitMenu()->currentText(), sentence("كيلو"));
  EXPECT_EQ(row->quantityField()->text(), QStringLiteral("1.0"));
  EXPECT_EQ(row->qualityMenu()->currentText(), sentence("جيد"));
  // The only row cannot be removed, so a record always keeps at least one item row.
  EXPECT_FALSE(row->removeButton()->isEnabled());

  // Refusals come in a fixed order. The missing shopper name comes first. Only after it is filled
  // does the empty item name produce the item refusal.
  dialog->save();
  EXPECT_EQ(dialog->messageLabel()->text(), sentence("اسم المسوّاق مطلوب"));
  typeText(dialog->shopperField(), QStringLiteral("Umm Ali"));
  // Typing does not clear the refusal; the next save replaces it.
  EXPECT_EQ(dialog->messageLabel()->text(), sentence("اسم المسوّاق مطلوب"));
  dialog->save();
  EXPECT_EQ(dialog->messageLabel()->text(), sentence("تحقق من اسم المادة والكمية"));
  EXPECT_TRUE(dialog->isVisible());

  // Cancelling after the refusals stores nothing.
  dialog->cancelButton()->click();
  settle();
  EXPECT_EQ(count("daily_shortages"), 0);
  EXPECT_EQ(count("daily_shortage_items"), 0);
}

TEST_F(RecordDialogTest, RemovingTheFirstOfThreeRowsKeepsEachRowsOwnValues) {
  ShortageRecordDialog* dialog = openNew();
  typeText(dialog->shopperField(), QStringLiteral("Hotel kitchen"));
  dialog->addItemButton()->click();
  dialog->addItemButton()->click();
  ASSERT_EQ(dialog->rows().size(), 3);
  // Once there is more than one row, every row's remove button is enabled.
  for (ShortageItemEditor* row : dialog->rows()) EXPECT_TRUE(row->removeButton()->isEnabled());
  const QStringList names = {QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")};
  for (int i = 0; i < 3; ++i) {
    retype(dialog->rows()[i]->nameField(), names[i]);
    // The rows get the quantities 2, 3 and 4, so the row expected to show "3" after the first one
    // is removed is the one named "second".
    retype(dialog->rows()[i]->quantityField(), QString::number(i + 2));
    typeText(dialog->rows()[i]->noteField(), QStringLiteral("note ") + names[i]);
  }

  // Removing the first row must shift the other rows up with their own name, quantity and note,
  // not leave values behind in the wrong row.
  dialog->rows().first()->removeButton()->click();
  settle();
  ASSERT_EQ(dialog->rows().size(), 2);
  EXPECT_EQ(dialog->rows()[0]->nameField()->text(), QStringLiteral("second"));
  EXPECT_EQ(dialog->rows()[0]->quantityField()->text(), QStringLiteral("3"));
  EXPECT_EQ(dialog->rows()[1]->nameField()->text(), QStringLiteral("third"));
  EXPECT_EQ(dialog->rows()[1]->noteField()->text(), QStringLiteral("note third"));
  // A notification while the dialog is open touches nothing typed.
  controller().refreshSideData(false, true);
  settle();
  EXPECT_EQ(dialog->rows()[0]->nameField()->text(), QStringLiteral("second"));

  dialog->rows()[1]->removeButton()->click();
  settle();
  ASSERT_EQ(dialog->rows().size(), 1);
  // Back down to one row, its remove button is disabled again.
  EXPECT_FALSE(dialog->rows()[0]->removeButton()->isEnabled());
  dialog->addItemButton()->click();
  retype(dialog->rows()[1]->nameField(), QStringLiteral("fourth"));
  dialog->save();
  settle();

  // Only "second" (quantity 3, with its note) and the added "fourth" are stored. The removed rows
  // leave no items.
  const QList<QVariantMap> items = storedItems();
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0].value("product_name").toString(), QStringLiteral("second"));
  EXPECT_DOUBLE_EQ(items[0].value("quantity").toDouble(), 3.0);
  EXPECT_EQ(items[0].value("item_notes").toString(), QStringLiteral("note second"));
  EXPECT_EQ(items[1].value("product_name").toString(), QStringLiteral("fourth"));
}

TEST_F(RecordDialogTest, QuantitiesReadACommaAndBoxesStayWhole) {
  ShortageRecordDialog* dialog = openNew();
  typeText(dialog->shopperField(), QStringLiteral("Abu Hassan"));
  dialog->addItemButton()->click();
  dialog->addItemButton()->click();
  const auto rows = dialog->rows();
  // In a kg row, a comma is read as the decimal mark, so "1,5" is stored as 1.5.
  retype(rows[0]->quantityField(), QStringLiteral("1,5"));

  // Menu entry 1 is box. Switching to box shows the default quantity as a whole "1", and typing
  // "1,5" is cut back to "1".
  choose(rows[1]->unitMenu(), 1);  // box
  EXPECT_EQ(rows[1]->quantityField()->text(), QStringLiteral("1"));
  retype(rows[1]->quantityField(), QStringLiteral("1,5"));
  EXPECT_EQ(rows[1]->quantityField()->text(), QStringLiteral("1"));

  // A kg row holding 2.5 turns into 2 when it becomes a carton row; a cleared field shows 0.
  retype(rows[2]->quantityField(), QStringLiteral("2.5"));
  // Menu entry 2 is carton, stored as "carton".
  choose(rows[2]->unitMenu(), 2);
  EXPECT_EQ(rows[2]->quantityField()->text(), QStringLiteral("2"));
  retype(rows[2]->quantityField(), QString());
  EXPECT_EQ(rows[2]->quantityField()->text(), QStringLiteral("0"));
  retype(rows[2]->quantityField(), QStringLiteral("4"));

  // "1,000" could be a thousand or one: a box row leaves it as typed, and the save asks for a
  // decimal mark rather than store either.
  retype(rows[1]->quantityField(), QStringLiteral("1,000"));
  EXPECT_EQ(rows[1]->quantityField()->text(), QStringLiteral("1,000"));
  dialog->save();
  settle();
  // The refusal text comes from number_field_texts::ambiguousComma with the item-quantity label.
  // Nothing is stored until the value is retyped.
  EXPECT_EQ(dialog->messageLabel()->text(),
            number_field_texts::ambiguousComma(catalog_texts::itemQuantity));
  EXPECT_TRUE(storedItems().isEmpty());
  retype(rows[1]->quantityField(), QStringLiteral("1"));

  dialog->save();
  settle();
  const QList<QVariantMap> items = storedItems();
  ASSERT_EQ(items.size(), 3);
  EXPECT_DOUBLE_EQ(items[0].value("quantity").toDouble(), 1.5);
  EXPECT_EQ(items[1].value("unit").toString(), QStringLiteral("box"));
  EXPECT_DOUBLE_EQ(items[1].value("quantity").toDouble(), 1.0);
  EXPECT_EQ(items[2].value("unit").toString(), QStringLiteral("carton"));
  EXPECT_DOUBLE_EQ(items[2].value("quantity").toDouble(), 4.0);

  // quantityText shows one decimal for kg even when the number is whole (1 gives "1.0", 2.5 gives
  // "2.5"). For boxes it shows no decimals (3 gives "3").
  EXPECT_EQ(ShortageItemEditor::quantityText(ShortageUnit::kg, 1), QStringLiteral("1.0"));
  EXPECT_EQ(ShortageItemEditor::quantityText(ShortageUnit::kg, 2.5), QStringLiteral("2.5"));
  EXPECT_EQ(ShortageItemEditor::quantityText(ShortageUnit::box, 3), QStringLiteral("3"));
}

TEST_F(RecordDialogTest, ProductChoiceAndTypedNamesDecideTheProductId) {
  const Product onion = product(QStringLiteral("بصل"));
  ShortageRecordDialog* dialog = openNew();
  typeText(dialog->shopperField(), QStringLiteral("Restaurant"));
  dialog->addItemButton()->click();
  dialog->addItemButton()->click();
  const auto rows = dialog->rows();
  // The onion's entry must be above 0, because entry 0 is the free-typing entry "كتابة يدوية".
  const int onionEntry = rows[0]->productMenu()->findText(onion.name);
  ASSERT_GT(onionEntry, 0);

  // A chosen product: its id and name.
  choose(rows[0]->productMenu(), onionEntry);
  EXPECT_EQ(rows[0]->nameField()->text(), onion.name);
  // A chosen product then one more letter: a free name.
  choose(rows[1]->productMenu(), onionEntry);
  typeText(rows[1]->nameField(), QStringLiteral("x"));
  EXPECT_EQ(rows[1]->productMenu()->currentIndex(), 0);
  // "كتابة يدوية" keeps what was typed.
  retype(rows[2]->nameField(), QStringLiteral("mint bunch"));
  // Choosing the free-typing entry leaves the name already typed in place rather than clearing it.
  choose(rows[2]->productMenu(), 0);
  EXPECT_EQ(rows[2]->nameField()->text(), QStringLiteral("mint bunch"));

  dialog->save();
  settle();
  const QList<QVariantMap> items = storedItems();
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[0].value("product_id").toLongLong(), onion.id);
  EXPECT_FALSE(items[1].value("product_id").isValid());
  EXPECT_EQ(items[1].value("product_name").toString(), onion.name + QStringLiteral("x"));
  EXPECT_FALSE(items[2].value("product_id").isValid());
  EXPECT_EQ(items[2].value("product_name").toString(), QStringLiteral("mint bunch"));
}

TEST_F(RecordDialogTest, EditingKeepsAnUnlistedProductAndReplacesTheItems) {
  const Product apple = product(QStringLiteral("تفاح"));
  // The kept item has the apple's product id and a quality grade that is not among the menu's
  // grades.
  DailyShortageItem kept = kgItem(apple.name, 3);
  kept.productId = apple.id;
  kept.qualityGrade = QStringLiteral("legacy grade");
  const qint64 id = saveRecord(QStringLiteral("Umm Ali"), ShortageStatus::preparing, 0, 1,
                               {kept, kgItem(QStringLiteral("dates"), 1)});
  const QString number = db()._scalar("SELECT record_number FROM daily_shortages").toString();
  // The selling screen shows another category: the apple is not in the dialog's menu.
  const qint64 vegetables =
      db()._scalar("SELECT category_id FROM products WHERE name = ?", {QStringLiteral("بصل")}).toLongLong();
  // The selling screen switches to the vegetables category, so the apple is missing from the
  // product menu of the dialog opened next.
  controller().setCategory(vegetables);
  settle();

  ShortageRecordDialog* dialog =
      _showShortageDialog(&screen(), controller(), controller().dailyShortages().first());
  settle();
  ASSERT_EQ(dialog->rows().size(), 2);
  // An unlisted product is shown with the free-typing entry, yet on save the item keeps the
  // apple's id. The unknown grade is shown and kept as its own text.
  EXPECT_EQ(dialog->rows()[0]->productMenu()->currentText(), sentence("كتابة يدوية"));
  EXPECT_EQ(dialog->rows()[0]->qualityMenu()->currentText(), QStringLiteral("legacy grade"));
  EXPECT_EQ(dialog->statusMenu()->currentIndex(), static_cast<int>(ShortageStatus::preparing));
  dialog->rows()[1]->removeButton()->click();
  settle();
  dialog->save();
  settle();

  EXPECT_EQ(count("daily_shortages"), 1);
  // Editing updates the same record, so the count stays 1 and the record number is unchanged. The
  // items are replaced, so the removed row is gone.
  EXPECT_EQ(db()._scalar("SELECT record_number FROM daily_shortages WHERE id = ?", {id}).toString(), number);
  const QList<QVariantMap> items = storedItems();
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items[0].value("product_id").toLongLong(), apple.id);
  EXPECT_EQ(items[0].value("quality_grade").toString(), QStringLiteral("legacy grade"));
}

TEST_F(RecordDialogTest, DatePickersAllowTheRecordsOwnPastDate) {
  const QDate today = models::nowLocal().date();
  // A year back to two years ahead, widened to a held date outside it.
  EXPECT_EQ(ShortageRecordDialog::pickerRange(today, today),
            std::make_pair(today.addDays(-365), today.addDays(730)));
  EXPECT_EQ(ShortageRecordDialog::pickerRange(today, today.addDays(-500)).first, today.addDays(-500));
  EXPECT_EQ(ShortageRecordDialog::pickerRange(today, today.addDays(900)).second, today.addDays(900));

  // The record's first offset is its date, 500 days back. The picker must reach that date and
  // start on it.
  saveRecord(QStringLiteral("Old customer"), ShortageStatus::fresh, -500, -499);
  ShortageRecordDialog* dialog =
      _showShortageDialog(&screen(), controller(), controller().dailyShortages().first());
  settle();
  ShortageDatePicker* picker = dialog->openRecordDatePicker();
  settle();
  EXPECT_EQ(picker->calendar()->minimumDate(), today.addDays(-500));
  EXPECT_EQ(picker->calendar()->selectedDate(), today.addDays(-500));
  // Emitting clicked stands in for a click on a day. The record date becomes that day at midnight,
  // and the button text ends with the date in yyyy/MM/dd form.
  Q_EMIT picker->calendar()->clicked(today.addDays(-3));
  settle();
  EXPECT_EQ(dialog->recordDate(), QDateTime(today.addDays(-3), QTime(0, 0)));
  EXPECT_TRUE(dialog->recordDateButton()->text().endsWith(today.addDays(-3).toString("yyyy/MM/dd")));
  dialog->save();
  settle();
  // record_date is stored as text. Its first ten characters must be the ISO date.
  EXPECT_EQ(db()._scalar("SELECT record_date FROM daily_shortages").toString().left(10),
            today.addDays(-3).toString(Qt::ISODate));
}

}  // namespace
