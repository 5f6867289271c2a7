#pragma once
// Numbers typed by people or sent by devices are read the same way everywhere: ASCII digits,
// an optional sign, point and exponent, independent of the locale, and never infinite or NaN.
#include <QString>
#include <optional>

namespace platform {

// The value of a plain decimal number ("12", "-0.5", ".5", "1e3"); none for anything else,
// for an empty text, and for a value that is not finite ("1e999").
std::optional<double> parseDecimalNumber(const QString& text);

// The text with Arabic-Indic (U+0660..0669) and Eastern Arabic-Indic (U+06F0..06F9) digits
// written as ASCII digits; everything else is kept.
QString asciiDigits(const QString& text);

// Why a typed number has no value.
enum class TypedNumberFault {
  none,
  // Not a number at all ("abc", "1.2.3", an empty text).
  unreadable,
  // A thousands mark that does not stand between groups of three digits of the whole part
  // ("12,5" in an amount): read either way it could store ten times too much or too little.
  misplacedThousandsMark,
  // A quantity whose only mark is one comma followed by exactly three digits ("1,000"): a
  // thousand to some, one with three decimals to others.
  ambiguousComma,
};

// A typed number: its value, or why there is none.
struct TypedNumber {
  std::optional<double> value;
  TypedNumberFault fault = TypedNumberFault::none;
};

// A typed amount of money: blanks anywhere ignored; the digits of asciiDigits; "." or the
// Arabic decimal mark (U+066B) as the decimal mark; ",", the Arabic comma (U+060C) and the
// Arabic thousands mark (U+066C) as thousands marks, each only between groups of three digits
// of the whole part ("1,250", "12,500.5"). Currency words are the caller's (MoneyFormatter).
TypedNumber readTypedAmount(const QString& text);

// A typed quantity (kilograms, boxes, pieces): blanks around it ignored; the digits of
// asciiDigits; ".", the Arabic decimal mark, "," or the Arabic comma as the decimal mark, as
// people write "12,5"; the Arabic thousands mark only between groups of three digits. One
// comma followed by exactly three digits and no other mark ("1,000") is refused as
// ambiguousComma.
TypedNumber readTypedQuantity(const QString& text);

// readTypedQuantity's value alone.
std::optional<double> parseQuantityInput(const QString& text);

}  // namespace platform
