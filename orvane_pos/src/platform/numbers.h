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

// A typed quantity (kilograms, boxes, pieces): blanks around it ignored; the digits of
// asciiDigits; a comma or the Arabic decimal mark (U+066B) as the decimal mark, as people
// write "12,5"; the Arabic thousands mark (U+066C) ignored. None when what is left is not a
// plain finite decimal number.
std::optional<double> parseQuantityInput(const QString& text);

}  // namespace platform
