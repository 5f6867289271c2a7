#include "services/money_formatter.h"
#include "platform/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

const QString kSign = QStringLiteral("د.ع");
const QString kDinar = QStringLiteral("دينار");

// The amount rounded to a whole number (halves away from zero) in decimal digits, for every
// finite double: llround covers what fits a long long, and anything larger is a whole number
// already, written out exactly.
std::string wholeDigits(double amount, bool* negative) {
  *negative = false;
  if (!std::isfinite(amount)) return "0";
  constexpr double kLongLongRange = 9.0e18;
  if (std::fabs(amount) < kLongLongRange) {
    const long long whole = std::llround(amount);
    *negative = whole < 0;
    // Magnitude as unsigned so the smallest long long does not overflow.
    const unsigned long long magnitude = *negative ? 0ULL - static_cast<unsigned long long>(whole)
                                                   : static_cast<unsigned long long>(whole);
    return std::to_string(magnitude);
  }
  *negative = amount < 0;
  char buffer[400];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, std::fabs(amount), std::chars_format::fixed, 0);
  return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

QString groupedWholeNumber(double amount) {
  bool negative = false;
  const std::string digits = wholeDigits(amount, &negative);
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
  return groupedWholeNumber(amount) + QLatin1Char(' ') + kSign;
}

platform::TypedNumber MoneyFormatter::readInput(const QString& text) {
  QString plain = text;
  plain.remove(kSign);
  plain.remove(kDinar);
  return platform::readTypedAmount(plain);
}

std::optional<double> MoneyFormatter::parseInput(const QString& text) {
  return readInput(text).value;
}
