#pragma once
// Amounts shown to people and amounts they type. The shop trades in whole dinars, so every
// shown amount is a whole number followed by the currency sign.
#include <QString>

#include <optional>

class MoneyFormatter {
 public:
  MoneyFormatter() = delete;

  // The currency sign that follows every amount.
  static const QString& currencySign();

  // The amount rounded to a whole number (halves away from zero), grouped by thousands, then a
  // blank and the currency sign. Digits are ASCII and the grouping mark is ",", as on every
  // other number of the screens; parseInput reads this text back.
  static QString money(double amount);

  // A typed amount: Arabic-Indic and Eastern Arabic-Indic digits, blanks, commas, Arabic
  // commas and thousands separators and the currency words are understood. Returns nothing when
  // what is left is not a finite decimal number.
  static std::optional<double> parseInput(const QString& text);
};
