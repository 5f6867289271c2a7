#pragma once
// Amounts shown to people and amounts they type. The shop trades in whole dinars, so every
// shown amount is a whole number followed by the currency sign.
#include <QString>

#include <optional>

#include "platform/numbers.h"

class MoneyFormatter {
 public:
  MoneyFormatter() = delete;

  // The currency sign that follows every amount.
  static const QString& currencySign();

  // The amount rounded to a whole number (halves away from zero), grouped by thousands, then a
  // blank and the currency sign. Digits are ASCII and the grouping mark is ",", as on every
  // other number of the screens; parseInput reads this text back.
  static QString money(double amount);

  // A typed amount: the currency words are left out, the rest is read by
  // platform::readTypedAmount (Arabic-Indic digits, blanks, "." or "٫" as the decimal mark, a
  // comma or "٬" only between groups of three digits). The value, or why there is none.
  static platform::TypedNumber readInput(const QString& text);
  // readInput's value alone: nothing when the text is not a finite amount.
  static std::optional<double> parseInput(const QString& text);
};
