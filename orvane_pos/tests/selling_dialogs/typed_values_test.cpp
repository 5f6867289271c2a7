// Odd numbers a tired hand types, through every kind of number field, to what is stored or
// refused: one reading per kind of number, a bound on every figure, and a refusal that keeps
// the dialog open and says why.
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <optional>

#include "dialogs_fixture.h"
#include "models/shortages.h"
#include "screens/number_fields.h"
#include "screens/pos_screen/dialog_texts.h"
#include "screens/pos_screen/price_dialogs.h"
#include "screens/pos_screen/quick_dialogs.h"
#include "screens/pos_screen/quick_shortage_dialog.h"

namespace {

const QString kArabicIndic12 = QString::fromUtf16(u"\u0661\u0662");
const QString kArabicDecimal = QString::fromUtf16(u"\u0661\u0662\u066B\u0665");  // 12٫5
// 1٬250 with the Arabic thousands mark, and the same mark out of place: 1٬25.
const QString kArabicGrouped = QString::fromUtf16(u"\u0661\u066C\u0662\u0665\u0660");
const QString kArabicMisgrouped = QString::fromUtf16(u"\u0661\u066C\u0662\u0665");

// What a field kind makes of a text: the stored value, or none when the save is refused.
struct Typed {
  QString text;
  std::optional<double> price, money, cash, debtLimit, kilograms, boxes, shortage;
};

constexpr std::nullopt_t refused = std::nullopt;

}  // namespace

class TypedValuesTest : public DialogsTest {
 protected:
  // Types the text into one field of a fresh dialog and saves: the value stored, or none when
  // the dialog stayed open saying why (nothing stored).
  template <typename Dialog>
  std::optional<double> save(Dialog* opened, QLineEdit* field, const QString& text,
                             const std::function<std::optional<double>()>& stored) {
    QPointer<Dialog> d(opened);
    field->setText(text);
    d->saveButton()->click();
    settle();
    if (isOpen(d)) {
      EXPECT_FALSE(d->errorText().isEmpty()) << "a refusal says why";
      d->reject();
      settle();
      return std::nullopt;
    }
    return stored();
  }
};

TEST_F(TypedValuesTest, EveryKindOfNumberFieldReadsOneWayAndRefusesWhatItCannotHold) {
  makeController();
  const Product cucumber = insertProduct(QStringLiteral("خيار تجربة"), SaleType::unit, 1000);
  // Money reads a comma as a thousands mark, between groups of three digits only; quantities
  // read it as the decimal mark, but for "1,000", which could be either.
  const Typed table[] = {
      // text                        price    money    cash     limit    kg       boxes    shortage
      {QString(),                    refused, refused, refused, 0,       0,       refused, refused},
      {QStringLiteral("abc"),        refused, refused, refused, refused, refused, refused, refused},
      {QStringLiteral("1,000"),      1000,    1000,    1000,    1000,    refused, refused, refused},
      {QStringLiteral("1,250"),      1250,    1250,    1250,    1250,    refused, refused, refused},
      {QStringLiteral("12,500.5"),   12500.5, 12500.5, 12500.5, 12500.5, refused, refused, refused},
      {QStringLiteral("12,5"),       refused, refused, refused, refused, 12.5,    12.5,    12.5},
      {QStringLiteral("1,25"),       refused, refused, refused, refused, 1.25,    1.25,    1.25},
      {QStringLiteral("1,0000"),     refused, refused, refused, refused, 1,       1,       1},
      {QStringLiteral("1,000,00"),   refused, refused, refused, refused, refused, refused, refused},
      {kArabicGrouped,               1250,    1250,    1250,    1250,    1250,    1250,    1250},
      {kArabicMisgrouped,            refused, refused, refused, refused, refused, refused, refused},
      {QStringLiteral("1e20"),       refused, refused, refused, refused, refused, refused, refused},
      {QStringLiteral("1e200"),      refused, refused, refused, refused, refused, refused, refused},
      {QStringLiteral("inf"),        refused, refused, refused, refused, refused, refused, refused},
      {QStringLiteral("nan"),        refused, refused, refused, refused, refused, refused, refused},
      {QStringLiteral("-1"),         refused, refused, refused, refused, refused, refused, refused},
      {kArabicIndic12,               12,      12,      12,      12,      12,      12,      12},
      {kArabicDecimal,               12.5,    12.5,    12.5,    12.5,    12.5,    12.5,    12.5},
  };
  const auto last = [this](const std::string& sql) -> std::optional<double> {
    const QVariant v = db()._scalar(sql);
    if (!v.isValid()) return std::nullopt;
    return v.toDouble();
  };
  for (const Typed& t : table) {
    SCOPED_TRACE(t.text.toStdString());
    db()._execute("DELETE FROM expenses");
    db()._execute("DELETE FROM daily_manual_entries");
    db()._execute("DELETE FROM daily_incomings");
    db()._execute("DELETE FROM daily_shortage_items");
    db()._execute("UPDATE products SET price_per_kg = 1000, unit_price = 1000, box_weight_kg = 10 "
                  "WHERE id = ?",
                  {cucumber.id});
    const qint64 customersBefore = count("customers");

    // Price: the quick price dialog stores the product's sale price.
    auto* priceDialog = qobject_cast<QuickProductPriceDialog*>(
        _showQuickProductPriceDialog(page(), controller(), cucumber));
    ASSERT_NE(priceDialog, nullptr);
    EXPECT_EQ(save(priceDialog, priceDialog->priceField(), t.text,
                   [&] { return std::optional<double>(storedPrice(cucumber.id)); }),
              t.price);
    controller().cancelInvoice();

    // Money: the amount of a quick expense.
    auto* expense = _showQuickExpenseDialog(page(), controller());
    EXPECT_EQ(save(expense, expense->amountField(), t.text,
                   [&] { return last("SELECT amount FROM expenses ORDER BY id DESC LIMIT 1"); }),
              t.money);

    // Cash: the income of the cash entries.
    auto* cash = _showManualCashEntryDialog(page(), controller());
    EXPECT_EQ(save(cash, cash->incomeField(), t.text,
                   [&] {
                     return last("SELECT amount FROM daily_manual_entries "
                                 "WHERE entry_type = 'income' ORDER BY id DESC LIMIT 1");
                   }),
              t.cash);

    // Debt limit of a quick customer.
    auto* customer = _showQuickCustomerDialog(page(), controller());
    customer->nameField()->setText(QStringLiteral("زبون ") + QString::number(customersBefore));
    EXPECT_EQ(save(customer, customer->debtLimitField(), t.text,
                   [&] {
                     return last("SELECT debt_limit FROM customers ORDER BY id DESC LIMIT 1");
                   }),
              t.debtLimit);

    // Kilograms: the box weight of quick incoming goods.
    auto* kg = _showQuickIncomingDialog(page(), controller());
    kg->productBox()->setCurrentIndex(kg->productBox()->findData(cucumber.id));
    EXPECT_EQ(save(kg, kg->boxWeightField(), t.text,
                   [&] {
                     return last("SELECT box_weight_kg FROM daily_incomings ORDER BY id DESC LIMIT 1");
                   }),
              t.kilograms);

    // Boxes: the box count of quick incoming goods.
    db()._execute("DELETE FROM daily_incomings");
    auto* boxes = _showQuickIncomingDialog(page(), controller());
    boxes->productBox()->setCurrentIndex(boxes->productBox()->findData(cucumber.id));
    EXPECT_EQ(save(boxes, boxes->boxCountField(), t.text,
                   [&] {
                     return last("SELECT boxes_count FROM daily_incomings ORDER BY id DESC LIMIT 1");
                   }),
              t.boxes);

    // A shortage quantity in kilograms.
    auto* shortage = _showQuickShortageDialog(page(), controller());
    shortage->shopperField()->setText(QStringLiteral("سعيد"));
    shortage->itemNameField()->setText(QStringLiteral("بصل"));
    EXPECT_EQ(save(shortage, shortage->quantityField(), t.text,
                   [&] {
                     return last("SELECT quantity FROM daily_shortage_items ORDER BY id DESC LIMIT 1");
                   }),
              t.shortage);
  }
  EXPECT_TRUE(reportedErrors_.isEmpty()) << reportedErrors_.join('\n').toStdString();
}

TEST_F(TypedValuesTest, AFieldThatDoesNotReadIsNamedAndKeepsWhatWasTyped) {
  makeController();
  QPointer<QuickIncomingDialog> d = _showQuickIncomingDialog(page(), controller());
  d->boxCountField()->setText(QStringLiteral("٣ صناديق"));
  d->saveButton()->click();
  settle();
  ASSERT_TRUE(isOpen(d));
  EXPECT_TRUE(d->errorText().contains(dialog_texts::boxCount)) << d->errorText().toStdString();
  EXPECT_EQ(d->boxCountField()->text(), QStringLiteral("٣ صناديق"));
  EXPECT_EQ(count("daily_incomings"), 0);
}

// A comma that could store ten times too much or a thousand times too little is refused with a
// sentence naming the field and saying what to type; nothing is stored, and a quick price
// refused so re-prices no line of the cart.
TEST_F(TypedValuesTest, ACommaThatCouldMisleadIsRefusedSayingWhatToType) {
  makeController();
  const Product cucumber = insertProduct(QStringLiteral("خيار تجربة"), SaleType::weight, 1000);
  ASSERT_TRUE(controller().addProduct(cucumber, 2.0));
  ASSERT_TRUE(controller().addProduct(cucumber, 1.0));
  const qint64 prices = priceRows(cucumber.id);

  QPointer<QuickProductPriceDialog> price = qobject_cast<QuickProductPriceDialog*>(
      _showQuickProductPriceDialog(page(), controller(), cucumber));
  ASSERT_TRUE(price);
  price->priceField()->setText(QStringLiteral("12,5"));
  price->saveButton()->click();
  settle();
  ASSERT_TRUE(isOpen(price));
  EXPECT_EQ(price->errorText(),
            number_field_texts::misplacedThousandsMark(dialog_texts::priceForThisSale));
  EXPECT_EQ(price->priceField()->text(), QStringLiteral("12,5"));
  EXPECT_EQ(storedPrice(cucumber.id), 1000);
  EXPECT_EQ(priceRows(cucumber.id), prices);
  for (const CartLine& line : controller().cart()) EXPECT_EQ(line.unitPrice, 1000);
  price->reject();

  QPointer<ManualCashEntryDialog> cash = _showManualCashEntryDialog(page(), controller());
  cash->incomeField()->setText(QStringLiteral("12,5"));
  cash->saveButton()->click();
  settle();
  ASSERT_TRUE(isOpen(cash));
  EXPECT_EQ(cash->errorText(), number_field_texts::misplacedThousandsMark(dialog_texts::income));
  EXPECT_EQ(count("daily_manual_entries"), 0);
  cash->reject();

  QPointer<QuickIncomingDialog> incoming = _showQuickIncomingDialog(page(), controller());
  incoming->boxWeightField()->setText(QStringLiteral("1,000"));
  incoming->saveButton()->click();
  settle();
  ASSERT_TRUE(isOpen(incoming));
  EXPECT_EQ(incoming->errorText(), number_field_texts::ambiguousComma(dialog_texts::boxWeight));
  EXPECT_TRUE(incoming->errorText().contains(QStringLiteral("«.»")));
  EXPECT_EQ(count("daily_incomings"), 0);
  incoming->reject();

  // Switching the shortage to boxes leaves "1,000" as typed rather than make it 1 box.
  QPointer<QuickShortageDialog> shortage = _showQuickShortageDialog(page(), controller());
  shortage->shopperField()->setText(QStringLiteral("سعيد"));
  shortage->quantityField()->setText(QStringLiteral("1,000"));
  shortage->unitBox()->setCurrentIndex(shortage->unitBox()->findData(toDb(ShortageUnit::box)));
  EXPECT_EQ(shortage->quantityField()->text(), QStringLiteral("1,000"));
  shortage->saveButton()->click();
  settle();
  ASSERT_TRUE(isOpen(shortage));
  EXPECT_EQ(shortage->errorText(), number_field_texts::ambiguousComma(dialog_texts::quantity));
  EXPECT_EQ(count("daily_shortage_items"), 0);
  EXPECT_TRUE(reportedErrors_.isEmpty()) << reportedErrors_.join('\n').toStdString();
}
