#include "screens/number_fields.h"

#include <QLineEdit>
#include <cmath>

#include "platform/numbers.h"
#include "screens/pos_screen/pos_widgets.h"
#include "services/money_formatter.h"

namespace {

int decimalsOf(NumberKind kind) { return kind == NumberKind::money ? 2 : 3; }

// Ours: says which field holds a number that could not be read.
const QString kUnreadablePrefix = QStringLiteral("تعذرت قراءة الرقم في حقل «");
const QString kUnreadableSuffix = QStringLiteral("»");

}  // namespace

std::optional<double> readNumberField(const QString& text, NumberKind kind) {
  if (text.trimmed().isEmpty()) return 0.0;
  return kind == NumberKind::money ? MoneyFormatter::parseInput(text)
                                   : platform::parseQuantityInput(text);
}

QString numberFieldText(double value, NumberKind kind) {
  QString text = fixedDecimals(value, decimalsOf(kind));
  if (text.contains(QLatin1Char('.'))) {
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  }
  if (text == QStringLiteral("-0")) text = QStringLiteral("0");
  return text;
}

ActionResult unreadableNumberField(const QString& caption) {
  ActionResult r;
  r.ok = false;
  r.refused = true;
  r.errorText = kUnreadablePrefix + caption + kUnreadableSuffix;
  return r;
}

double TypedNumbers::read(const QString& text, NumberKind kind, const QString& caption) {
  const std::optional<double> value = readNumberField(text, kind);
  if (value) return *value;
  if (!refusal_) refusal_ = unreadableNumberField(caption);
  return 0;
}

namespace {

void figuresLeftToRightAtTheRight(QLineEdit* field) {
  field->setLayoutDirection(Qt::LeftToRight);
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
