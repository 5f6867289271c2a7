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
#include "screens/pos_screen/dialog_texts.h"
#include "screens/pos_screen/price_dialogs.h"
#include "screens/pos_screen/quick_dialogs.h"
#include "screens/pos_screen/quick_shortage_dialog.h"

namespace {

const QString kArabicIndic12 = QString::fromUtf16(u"\u0661\u0662");
const QString kArabicDecimal = QString::fromUtf16(u"\u0661\u0662\u066B\u0665");  // 12٫5

// What a field kind makes of a text: the stored value, or none when the save is refused.
struct Typed {
  QString text;
  std::optional<double> price, money, debtLimit, kilograms, boxes, shortage;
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
  const Typed table[] = {
      // text        price    money    limit    kg       boxes    shortage
      {QString(), refused, refused, 0, 0, refused, refused},
      {QStringLiteral("abc"), refused, refused, refused, refused, refused, refused},
      {QStringLiteral("1,000"), 1000, 1000, 1000, 1, 1, 1},
      {QStringLiteral("12,5"), 125, 125, 125, 12.5, 12.5, 12.5},
      {QStringLiteral("1e20"), refused, refused, refused, refused, refused, refused},
      {QStringLiteral("1e200"), refused, refused, refused, refused, refused, refused},
      {QStringLiteral("inf"), refused, refused, refused, refused, refused, refused},
      {QStringLiteral("nan"), refused, refused, refused, refused, refused, refused},
      {QStringLiteral("-1"), refused, refused, refused, refused, refused, refused},
      {kArabicIndic12, 12, 12, 12, 12, 12, 12},
      {kArabicDecimal, 12.5, 12.5, 12.5, 12.5, 12.5, 12.5},
  };
  const auto last = [this](const std::string& sql) -> std::optional<double> {
    const QVariant v = db()._scalar(sql);
    if (!v.isValid()) return std::nullopt;
    return v.toDouble();
  };
  for (const Typed& t : table) {
    SCOPED_TRACE(t.text.toStdString());
    db()._execute("DELETE FROM expenses");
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
