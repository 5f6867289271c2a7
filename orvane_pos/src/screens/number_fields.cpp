/*
 * Reads and writes the numbers of input fields by kind, money with two decimals and quantities
 * with three, and turns a text that does not read into a refusal naming the field. readTyped is
 * the one parsing path: every reader and refusal goes through it, and a blank field becomes 0
 * before any parser sees it. TypedNumbers keeps only the first refusal of a save,
 * refusedDeliveryFigure picks the delivery field a refused save concerns, and the show-as helpers
 * set input hints and left-to-right layout.
 */
#include "screens/number_fields.h"

#include <QLineEdit>
#include <cmath>

#include "models/value_limits.h"
#include "platform/numbers.h"
#include "screens/pos_screen/pos_widgets.h"
#include "services/money_formatter.h"

namespace {

int decimalsOf(NumberKind kind) { return kind == NumberKind::money ? 2 : 3; }

platform::TypedNumber readTyped(const QString& text, NumberKind kind) {
  // Whitespace alone counts as empty, so it reads as 0 with no fault.
  if (text.trimmed().isEmpty()) return {0.0, platform::TypedNumberFault::none};
  return kind == NumberKind::money ? MoneyFormatter::readInput(text)
                                   : platform::readTypedQuantity(text);
}

// A refusal carries both ok false and refused true, with the sentence the dialog shows.
ActionResult refusal(const QString& sentence) {
  ActionResult r;
  r.ok = false;
  r.refused = true;
  r.errorText = sentence;
  return r;
}

}  // namespace

namespace number_field_texts {

QString unreadable(const QString& caption) {
  return QStringLiteral("تعذرت قراءة الرقم في حقل «") + caption + QStringLiteral("»");
}

QString misplacedThousandsMark(const QString& caption) {
  return QStringLiteral("في حقل «") + caption +
         QStringLiteral("» تفصل الفاصلة الآلاف فقط، بين كل ثلاثة أرقام (1,250). "
                        "اكتب الكسر بالنقطة «.» أو «٫»");
}

QString ambiguousComma(const QString& caption) {
  return QStringLiteral("في حقل «") + caption +
         QStringLiteral("» قد تعني الفاصلة قبل ثلاثة أرقام ألفًا أو كسرًا. "
                        "اكتب الكسر بالنقطة «.» أو «٫»، والآلاف بلا فاصلة");
}

}  // namespace number_field_texts

std::optional<double> readNumberField(const QString& text, NumberKind kind) {
  // The fault is dropped here; a caller that needs the reason uses numberFieldRefusal.
  return readTyped(text, kind).value;
}

std::optional<ActionResult> numberFieldRefusal(const QString& text, NumberKind kind,
                                               const QString& caption) {
  const platform::TypedNumber typed = readTyped(text, kind);
  // Faults with a sentence of their own return it; unreadable breaks out to the general sentence
  // below.
  switch (typed.fault) {
    case platform::TypedNumberFault::none:
      return std::nullopt;
    case platform::TypedNumberFault::misplacedThousandsMark:
      return refusal(number_field_texts::misplacedThousandsMark(caption));
    case platform::TypedNumberFault::ambiguousComma:
      return refusal(number_field_texts::ambiguousComma(caption));
    case platform::TypedNumberFault::unreadable:
      break;
  }
  return unreadableNumberField(caption);
}

QString numberFieldText(double value, NumberKind kind) {
  QString text = fixedDecimals(value, decimalsOf(kind));
  // The point check keeps the zeros of a whole number: "100" stays "100", while "12.100" becomes
  // "12.1" and "3.00" becomes "3".
  if (text.contains(QLatin1Char('.'))) {
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  }
  // A small negative rounding to zero, such as -0.001 as money, gives "-0.00", stripped to "-0",
  // shown as "0".
  if (text == QStringLiteral("-0")) text = QStringLiteral("0");
  return text;
}

ActionResult unreadableNumberField(const QString& caption) {
  return refusal(number_field_texts::unreadable(caption));
}

double TypedNumbers::read(const QString& text, NumberKind kind, const QString& caption) {
  const std::optional<double> value = readNumberField(text, kind);
  if (value) return *value;
  // Only the first failing field sets the refusal; later failures still return 0, so the sentence
  // names the earliest field in read order.
  if (!refusal_) refusal_ = numberFieldRefusal(text, kind, caption);
  return 0;
}

QLineEdit* refusedDeliveryFigure(QLineEdit* boxes, QLineEdit* boxWeight,
                                 QLineEdit* purchasePrice) {
  const std::optional<double> typedCount = readNumberField(boxes->text(), NumberKind::quantity);
  const std::optional<double> typedKg = readNumberField(boxWeight->text(), NumberKind::quantity);
  const std::optional<double> typedPrice =
      readNumberField(purchasePrice->text(), NumberKind::money);
  // A text that does not read leaves the choice to its own refusal, so no field is singled out.
  if (!typedCount || !typedKg || !typedPrice) return nullptr;
  const double count = typedCount.value_or(0);
  const double kg = typedKg.value_or(0);
  const double price = typedPrice.value_or(0);
  // Checks run in delivery order and the first failure wins: 0 boxes with a negative price returns
  // the boxes field.
  if (!(value_limits::withinQuantity(count) && count > 0)) return boxes;
  if (!(value_limits::withinQuantity(kg) && kg >= 0)) return boxWeight;
  // Each factor may be within the limit while their product is not; the boxes field answers for
  // it.
  if (!value_limits::withinQuantity(count * kg)) return boxes;
  if (!(value_limits::withinMoney(price) && price >= 0)) return purchasePrice;
  return nullptr;
}

namespace {

void figuresLeftToRightAtTheRight(QLineEdit* field) {
  field->setLayoutDirection(Qt::LeftToRight);
  // AlignAbsolute makes AlignRight the physical right edge even when the surrounding form is right
  // to left.
  field->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
}

}  // namespace

void showAsFigureField(QLineEdit* field) {
  field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  figuresLeftToRightAtTheRight(field);
}

void showAsPhoneField(QLineEdit* field) {
  field->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  figuresLeftToRightAtTheRight(field);
}
