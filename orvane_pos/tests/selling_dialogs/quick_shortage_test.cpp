// The quick daily-shortage dialog: its reactions, its saving and the store's refusals.
#include <QCalendarWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "app_database/store_users_texts.h"
#include "dialogs_fixture.h"
#include "screens/number_fields.h"
#include "platform/clock.h"
#include "screens/pos_screen/dialog_texts.h"
#include "screens/pos_screen/quick_shortage_dialog.h"

// Builds on DialogsTest and puts a fixed clock in place for each test, so today is 2026-03-10 and
// the dialog's default due day is 2026-03-11, which lets dates be compared against fixed strings.
class QuickShortageTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    // Mid-afternoon, so that "tomorrow" never straddles a midnight during the test.
    platform::setClock(
        std::make_shared<platform::FixedClock>(platform::localTime(2026, 3, 10, 15, 0)));
  }
  // Clears the fixed clock installed in SetUp only after the base teardown has run, which is the
  // reverse of the order SetUp used.
  void TearDown() override {
    DialogsTest::TearDown();
    platform::setClock(nullptr);
  }

  // Callers keep the result in a QPointer, which becomes null once the dialog object is destroyed,
  // so later checks never touch a dangling pointer.
  QuickShortageDialog* open() { return _showQuickShortageDialog(page(), controller()); }

  // One row of daily_shortage_items as the tests read it back; productId stays a QVariant so a
  // null product id for a hand-typed name can be told apart from a real id.
  struct Item {
    QVariant productId;
    QString name, unit;
    double quantity;
  };
  // The one item stored, when exactly one is.
  std::optional<Item> storedItem() {
    // Reads every item row and returns nullopt for any count other than one, so ASSERT_TRUE on the
    // result also checks that a save wrote exactly one item.
    const auto rows =
        db()._query("SELECT product_id, product_name, unit, quantity FROM daily_shortage_items");
    if (rows.size() != 1) return std::nullopt;
    const QVariantMap& r = rows.first();
    return Item{r.value("product_id"), r.value("product_name").toString(),
                r.value("unit").toString(), r.value("quantity").toDouble()};
  }
};

TEST_F(QuickShortageTest, StartsWithTheFirstProductAndIsDueTomorrow) {
  makeController();
  const Product first = controller().products().first();
  QPointer<QuickShortageDialog> d = open();
  EXPECT_EQ(d->windowTitle(), dialog_texts::quickShortageTitle);
  EXPECT_EQ(d->productBox()->itemText(0), dialog_texts::manualEntry);
  // Index 0 holds the manual-entry choice, so the count is the product count plus one and product
  // i sits at index i + 1.
  EXPECT_EQ(d->productBox()->count(), controller().products().size() + 1);
  EXPECT_EQ(d->productBox()->currentText(), first.name);
  EXPECT_EQ(d->itemNameField()->text(), first.name);
  EXPECT_EQ(d->quantityField()->text(), QStringLiteral("1"));
  EXPECT_EQ(d->qualityBox()->currentText(), dialog_texts::gradeGood);
  EXPECT_EQ(d->unit(), ShortageUnit::kg);
  EXPECT_EQ(d->dateButton()->text(),
            dialog_texts::preparationDatePrefix + QStringLiteral("2026/03/11"));

  d->shopperField()->setText(QStringLiteral("أبو علي"));
  // Save is clicked twice in a row; the count check below still expects a single daily_shortages
  // record.
  d->saveButton()->click();
  d->saveButton()->click();
  settle();
  EXPECT_FALSE(isOpen(d));
  EXPECT_EQ(count("daily_shortages"), 1);
  // left(10) keeps only the yyyy-MM-dd part of the stored value, whatever time part follows it.
  EXPECT_EQ(db()._scalar("SELECT record_date FROM daily_shortages").toString().left(10),
            QStringLiteral("2026-03-10"));
  EXPECT_EQ(db()._scalar("SELECT required_date FROM daily_shortages").toString().left(10),
            QStringLiteral("2026-03-11"));
  EXPECT_EQ(db()._scalar("SELECT status FROM daily_shortages").toString(), QStringLiteral("new"));
  const auto item = storedItem();
  ASSERT_TRUE(item);
  EXPECT_EQ(item->productId.toLongLong(), first.id);
  EXPECT_EQ(item->name, first.name);
  EXPECT_EQ(item->unit, QStringLiteral("kg"));
  EXPECT_DOUBLE_EQ(item->quantity, 1.0);
}

TEST_F(QuickShortageTest, RefusalsAreShownUnderTheFormAndNothingIsStored) {
  makeController();
  struct Case {
    QString shopper, quantity;
    int unit;  // 0 kg, 1 box
    QString sentence;
  };
  const QString nameOrQuantity = QString::fromUtf8(store_texts::kCheckItemNameAndQuantity);
  // Blank and spaces-only shoppers are refused for the shopper name; half a box and an empty
  // quantity share the name-or-quantity sentence; "abc" gets the unreadable-number sentence that
  // names the quantity field.
  const Case cases[] = {
      {QString(), QStringLiteral("2"), 0, QString::fromUtf8(store_texts::kShopperNameRequired)},
      {QStringLiteral("  "), QStringLiteral("2"), 0,
       QString::fromUtf8(store_texts::kShopperNameRequired)},
      {QStringLiteral("سعيد"), QStringLiteral("0.5"), 1, nameOrQuantity},
      {QStringLiteral("سعيد"), QString(), 0, nameOrQuantity},
      // Text that does not read is refused by the field's name.
      {QStringLiteral("سعيد"), QStringLiteral("abc"), 0,
       unreadableNumberField(dialog_texts::quantity).sentence()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shopper.toStdString() + " " + c.quantity.toStdString());
    QPointer<QuickShortageDialog> d = open();
    d->shopperField()->setText(c.shopper);
    // The unit is chosen before the quantity is typed, because switching to boxes rewrites the
    // quantity, for example 2.7 to 2. Set in this order, 0.5 stays as typed and is refused for a
    // box.
    d->unitBox()->setCurrentIndex(c.unit);
    d->quantityField()->setText(c.quantity);
    d->saveButton()->click();
    settle();
    EXPECT_TRUE(isOpen(d));
    EXPECT_EQ(d->errorText(), c.sentence);
    // The shopper text survives the refusal, so the user can correct the form without typing it
    // again.
    EXPECT_EQ(d->shopperField()->text(), c.shopper);
    EXPECT_EQ(count("daily_shortages"), 0);
    // Each case closes its dialog and settles before the next one opens, so only one dialog is
    // live at a time.
    d->reject();
    settle();
  }
}

TEST_F(QuickShortageTest, QuantitiesFollowTheUnit) {
  makeController();
  struct Case {
    QString typed;
    int unit;  // index in the unit box: kg, box, carton
    QString afterSwitch;
    QString unitText;
    double stored;
  };
  // Switching to box or carton keeps only the whole part of the quantity: 2.7 becomes 2, and 3,9
  // (comma as the decimal mark) becomes 3. With kg, 1,5 stays as typed and is stored as 1.5.
  const Case cases[] = {
      {QStringLiteral("1,5"), 0, QStringLiteral("1,5"), QStringLiteral("kg"), 1.5},
      {QStringLiteral("2.7"), 1, QStringLiteral("2"), QStringLiteral("box"), 2.0},
      {QStringLiteral("3,9"), 2, QStringLiteral("3"), QStringLiteral("carton"), 3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    // Both tables are emptied on every round because storedItem() needs exactly one item row in
    // the table.
    db()._execute("DELETE FROM daily_shortage_items");
    db()._execute("DELETE FROM daily_shortages");
    QPointer<QuickShortageDialog> d = open();
    d->shopperField()->setText(QStringLiteral("سعيد"));
    d->quantityField()->setText(c.typed);
    d->unitBox()->setCurrentIndex(c.unit);
    EXPECT_EQ(d->quantityField()->text(), c.afterSwitch);
    d->saveButton()->click();
    settle();
    EXPECT_FALSE(isOpen(d));
    const auto item = storedItem();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->unit, c.unitText);
    EXPECT_DOUBLE_EQ(item->quantity, c.stored);
  }
  // A quantity that does not read becomes 1 on the switch to boxes.
  QPointer<QuickShortageDialog> d = open();
  // "x" cannot be read as a number.
  d->quantityField()->setText(QStringLiteral("x"));
  d->unitBox()->setCurrentIndex(1);
  EXPECT_EQ(d->quantityField()->text(), QStringLiteral("1"));
  d->reject();
}

TEST_F(QuickShortageTest, TypingTheNameDropsTheChosenProduct) {
  makeController();
  const QList<Product> products = controller().products();
  ASSERT_GE(products.size(), 2);
  QPointer<QuickShortageDialog> d = open();
  // Index 2 is products[1], because index 0 is the manual-entry choice.
  d->productBox()->setCurrentIndex(2);
  EXPECT_EQ(d->itemNameField()->text(), products[1].name);
  EXPECT_EQ(d->chosenProductId(), products[1].id);
  // The name is typed as a user would edit it. Afterwards no product is chosen and the box is back
  // on manual entry at index 0.
  typeText(d->itemNameField(), QStringLiteral(" بلدي"));
  EXPECT_EQ(d->chosenProductId(), std::nullopt);
  EXPECT_EQ(d->productBox()->currentIndex(), 0);
  // "كتابة يدوية" keeps the typed name.
  EXPECT_EQ(d->itemNameField()->text(), products[1].name + QStringLiteral(" بلدي"));
  d->shopperField()->setText(QStringLiteral("سعيد"));
  d->qualityBox()->setCurrentText(dialog_texts::gradeExcellent);
  d->itemNoteField()->setText(QStringLiteral("ناضج"));
  d->saveButton()->click();
  settle();
  const auto item = storedItem();
  ASSERT_TRUE(item);
  // An item with a hand-typed name stores a null product_id, which reads back as an invalid
  // QVariant.
  EXPECT_FALSE(item->productId.isValid());
  EXPECT_EQ(item->name, products[1].name + QStringLiteral(" بلدي"));
  EXPECT_EQ(db()._scalar("SELECT quality_grade FROM daily_shortage_items").toString(),
            dialog_texts::gradeExcellent);
  EXPECT_EQ(db()._scalar("SELECT item_notes FROM daily_shortage_items").toString(),
            QStringLiteral("ناضج"));
}

TEST_F(QuickShortageTest, WithoutProductsOnlyAHandTypedNameIsOffered) {
  makeController();
  // An empty category with no products is inserted and then made current, so the controller offers
  // no products and the box holds only the manual entry.
  db()._execute(
      "INSERT INTO product_categories (uuid, name, color_hex, icon, sort_order, is_active, "
      "created_at, updated_at) VALUES ('c-empty', 'empty', '#003B56', 'eco', 99, 1, "
      "'2026-01-01', '2026-01-01')");
  // _lastInsertId() is read straight after the INSERT, so it is the new category's id.
  ASSERT_TRUE(controller().setCategory(db()._lastInsertId()).ok);
  QPointer<QuickShortageDialog> d = open();
  EXPECT_EQ(d->productBox()->count(), 1);
  EXPECT_EQ(d->productBox()->currentText(), dialog_texts::manualEntry);
  EXPECT_TRUE(d->itemNameField()->text().isEmpty());
  d->reject();
}

TEST_F(QuickShortageTest, DatePickerRunsFromTodayToAYearAhead) {
  makeController();
  QPointer<QuickShortageDialog> d = open();
  QPointer<QDialog> picker = d->openDatePicker();
  auto* calendar = picker->findChild<QCalendarWidget*>();
  ASSERT_NE(calendar, nullptr);
  // The calendar opens on the current due day and allows today through 365 days ahead.
  EXPECT_EQ(calendar->selectedDate(), QDate(2026, 3, 11));
  EXPECT_EQ(calendar->minimumDate(), QDate(2026, 3, 10));
  EXPECT_EQ(calendar->maximumDate(), QDate(2026, 3, 10).addDays(365));
  // Dismissed: nothing changes.
  picker->reject();
  settle();
  EXPECT_EQ(d->preparationDate().date(), QDate(2026, 3, 11));
  // Picked: the day is the record's due day.
  QPointer<QDialog> second = d->openDatePicker();
  calendar = second->findChild<QCalendarWidget*>();
  // Emitting clicked simulates a tap on 2026-03-20. The picker closes on that one click, and the
  // button shows the new date.
  Q_EMIT calendar->clicked(QDate(2026, 3, 20));
  settle();
  EXPECT_FALSE(isOpen(second));
  EXPECT_EQ(d->dateButton()->text(),
            dialog_texts::preparationDatePrefix + QStringLiteral("2026/03/20"));
  d->shopperField()->setText(QStringLiteral("سعيد"));
  d->saveButton()->click();
  settle();
  EXPECT_EQ(db()._scalar("SELECT required_date FROM daily_shortages").toString().left(10),
            QStringLiteral("2026-03-20"));
}
