#include "services/scale_barcode.h"

#include "platform/numbers.h"

namespace {

// The digits of the text, Arabic-Indic ones read as ASCII, everything else dropped.
QString digitsOnly(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : platform::asciiDigits(text)) {
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out.append(c);
  }
  return out;
}

// Five ASCII digits as a number; the caller has already kept digits only.
int fiveDigits(const QString& digits, qsizetype from) {
  int value = 0;
  for (qsizetype i = from; i < from + 5; ++i) value = value * 10 + (digits[i].unicode() - u'0');
  return value;
}

// Whether the last of thirteen ASCII digits is the EAN-13 check digit of the twelve before it.
bool ean13CheckDigitOk(const QString& digits) {
  if (digits.size() != 13) return false;
  int sum = 0;
  for (qsizetype i = 0; i < 12; ++i) {
    const int d = digits[i].unicode() - u'0';
    sum += i % 2 == 0 ? d : 3 * d;
  }
  return (10 - sum % 10) % 10 == digits[12].unicode() - u'0';
}

}  // namespace

std::optional<ParsedScaleBarcode> parseScaleBarcode(const QString& text,
                                                    const QStringList& scaleCodes) {
  const QString digits = digitsOnly(text);
  if (digits.size() < 12) return std::nullopt;

  QStringList prefixes{QStringLiteral("20")};
  for (const QString& code : scaleCodes) {
    const QString codeDigits = digitsOnly(code);
    if (codeDigits.size() >= 2) prefixes.append(codeDigits.left(2));
  }
  if (!prefixes.contains(digits.left(2))) return std::nullopt;

  ParsedScaleBarcode parsed;
  parsed.scaleCode = digits.mid(2, 5);
  const int grams = fiveDigits(digits, 7);
  if (grams == 0) return std::nullopt;
  parsed.weightKg = grams / 1000.0;
  if (digits.size() >= 17) {
    const int amount = fiveDigits(digits, 12);
    if (amount != 0) parsed.price = amount;
  }
  parsed.checkDigitOk = digits.size() != 13 || ean13CheckDigitOk(digits);
  return parsed;
}
