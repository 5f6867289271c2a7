#include "services/money_formatter.h"
#include "platform/numbers.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

const QString kSign = QStringLiteral("د.ع");
const QString kDinar = QStringLiteral("دينار");

QString groupedWholeNumber(long long value) {
  const bool negative = value < 0;
  // Magnitude as unsigned so the smallest long long does not overflow.
  unsigned long long magnitude =
      negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  const std::string digits = std::to_string(magnitude);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3 + 1);
  for (size_t i = 0; i < digits.size(); ++i) {
    const size_t remaining = digits.size() - i;
    if (i != 0 && remaining % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  if (negative) out.insert(out.begin(), '-');
  return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

}  // namespace

const QString& MoneyFormatter::currencySign() { return kSign; }

QString MoneyFormatter::money(double amount) {
  long long whole = 0;
  if (std::isfinite(amount)) {
    // Beyond the range of long long there is nothing sensible to show; clamp rather than
    // invoke undefined behaviour in the conversion.
    constexpr double kLimit = 9.0e18;
    const double clamped = std::fmax(-kLimit, std::fmin(kLimit, amount));
    whole = std::llround(clamped);
  }
  return groupedWholeNumber(whole) + QLatin1Char(' ') + kSign;
}

std::optional<double> MoneyFormatter::parseInput(const QString& text) {
  const QString s = platform::asciiDigits(text.trimmed());
  QString cleaned;
  cleaned.reserve(s.size());
  for (QChar c : s) {
    const char16_t u = c.unicode();
    if (u == u',' || u == 0x060C || u == 0x066C || c.isSpace()) continue;
    cleaned.append(c);
  }
  cleaned.remove(kSign);
  cleaned.remove(kDinar);

  return platform::parseDecimalNumber(cleaned);
}
