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

namespace {

constexpr char16_t kArabicDecimalMark = 0x066B;
constexpr char16_t kArabicThousandsMark = 0x066C;
constexpr char16_t kArabicComma = 0x060C;

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

bool isComma(QChar c) { return c == QLatin1Char(',') || c.unicode() == kArabicComma; }

// The text without its thousands marks (those for which isMark holds), when every one stands
// between groups of three digits of the whole part: after a first group of one to three
// digits, each mark is followed by exactly three digits. None when a mark stands elsewhere.
template <typename IsMark>
std::optional<QString> withoutThousandsMarks(const QString& text, IsMark isMark) {
  qsizetype start = 0;
  if (!text.isEmpty() && (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-'))) start = 1;
  qsizetype end = start;
  while (end < text.size() && (isAsciiDigit(text[end]) || isMark(text[end]))) ++end;
  const QString whole = text.mid(start, end - start);
  const QString rest = text.mid(end);
  for (QChar c : rest) {
    if (isMark(c)) return std::nullopt;  // in the fraction or the exponent
  }
  QString digits;
  qsizetype group = 0;  // digits since the last mark
  bool marked = false;
  for (QChar c : whole) {
    if (isMark(c)) {
      if (group == 0 || group > 3 || (marked && group != 3)) return std::nullopt;
      marked = true;
      group = 0;
      continue;
    }
    digits.append(c);
    ++group;
  }
  if (marked && group != 3) return std::nullopt;
  return text.left(start) + digits + rest;
}

// The value of a text whose only decimal mark may be "." or the Arabic one.
std::optional<double> decimalValue(QString text) {
  text.replace(QChar(kArabicDecimalMark), QLatin1Char('.'));
  return parseDecimalNumber(text);
}

TypedNumber valueOrFault(std::optional<double> value, TypedNumberFault fault) {
  if (value) return {value, TypedNumberFault::none};
  return {std::nullopt, fault};
}

}  // namespace

TypedNumber readTypedAmount(const QString& text) {
  QString plain;
  for (QChar c : asciiDigits(text)) {
    if (!c.isSpace()) plain.append(c);
  }
  const auto isMark = [](QChar c) { return isComma(c) || c.unicode() == kArabicThousandsMark; };
  if (const std::optional<QString> ungrouped = withoutThousandsMarks(plain, isMark)) {
    return valueOrFault(decimalValue(*ungrouped), TypedNumberFault::unreadable);
  }
  // A mark out of place: say so only of what would read as a number without the marks.
  QString unmarked = plain;
  unmarked.removeIf(isMark);
  return {std::nullopt, decimalValue(unmarked) ? TypedNumberFault::misplacedThousandsMark
                                               : TypedNumberFault::unreadable};
}

TypedNumber readTypedQuantity(const QString& text) {
  const QString plain = asciiDigits(text.trimmed());
  const auto isMark = [](QChar c) { return c.unicode() == kArabicThousandsMark; };
  const std::optional<QString> ungrouped = withoutThousandsMarks(plain, isMark);
  if (!ungrouped) {
    QString unmarked = plain;
    unmarked.removeIf(isMark);
    unmarked.replace(QLatin1Char(','), QLatin1Char('.'));
    unmarked.replace(QChar(kArabicComma), QLatin1Char('.'));
    return {std::nullopt, decimalValue(unmarked) ? TypedNumberFault::misplacedThousandsMark
                                                 : TypedNumberFault::unreadable};
  }
  // "1,000": one comma, three digits after it, digits before it, and no other mark.
  static const QRegularExpression ambiguous(QStringLiteral("^[+-]?\\d+[,\\x{060C}]\\d{3}$"));
  if (*ungrouped == plain && ambiguous.match(plain).hasMatch()) {
    return {std::nullopt, TypedNumberFault::ambiguousComma};
  }
  QString decimal = *ungrouped;
  decimal.replace(QLatin1Char(','), QLatin1Char('.'));
  decimal.replace(QChar(kArabicComma), QLatin1Char('.'));
  return valueOrFault(decimalValue(decimal), TypedNumberFault::unreadable);
}

std::optional<double> parseQuantityInput(const QString& text) {
  return readTypedQuantity(text).value;
}

}  // namespace platform
