#include "platform/numbers.h"

#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <string>

namespace platform {

std::optional<double> parseDecimalNumber(const QString& text) {
  static const QRegularExpression shape(
      QStringLiteral("^[+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?$"));
  if (!shape.match(text).hasMatch()) return std::nullopt;
  // from_chars takes no leading '+', so the sign is handled here.
  const std::string ascii = text.toStdString();
  const char* first = ascii.data();
  const char* last = first + ascii.size();
  bool negative = false;
  if (*first == '+' || *first == '-') {
    negative = *first == '-';
    ++first;
  }
  double value = 0;
  const auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || ptr != last || !std::isfinite(value)) return std::nullopt;
  return negative ? -value : value;
}

QString asciiDigits(const QString& text) {
  QString out = text;
  for (QChar& c : out) {
    const char16_t u = c.unicode();
    if (u >= 0x0660 && u <= 0x0669) c = QChar(u'0' + (u - 0x0660));
    else if (u >= 0x06F0 && u <= 0x06F9) c = QChar(u'0' + (u - 0x06F0));
  }
  return out;
}

std::optional<double> parseQuantityInput(const QString& text) {
  QString plain = asciiDigits(text.trimmed());
  plain.remove(QChar(0x066C));
  plain.replace(QChar(0x066B), QLatin1Char('.'));
  plain.replace(QLatin1Char(','), QLatin1Char('.'));
  return parseDecimalNumber(plain);
}

}  // namespace platform
