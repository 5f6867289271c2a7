#pragma once
// Numbers typed by people or sent by devices are read the same way everywhere: ASCII digits,
// an optional sign, point and exponent, independent of the locale, and never infinite or NaN.
#include <QString>
#include <optional>

namespace platform {

// The value of a plain decimal number ("12", "-0.5", ".5", "1e3"); none for anything else,
// for an empty text, and for a value that is not finite ("1e999").
std::optional<double> parseDecimalNumber(const QString& text);

// The text with Arabic-Indic (U+0660-0669) and Eastern Arabic-Indic (U+06F0-06F9) digits
// written as ASCII digits, as an Arabic keyboard layout types them; everything else unchanged.
QString asciiDigits(const QString& text);

}  // namespace platform
