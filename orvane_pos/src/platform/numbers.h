#pragma once
// Numbers typed by people or sent by devices are read the same way everywhere: ASCII digits,
// an optional sign, point and exponent, independent of the locale, and never infinite or NaN.
#include <QString>
#include <optional>

namespace platform {

// The value of a plain decimal number ("12", "-0.5", ".5", "1e3"); none for anything else,
// for an empty text, and for a value that is not finite ("1e999").
std::optional<double> parseDecimalNumber(const QString& text);

}  // namespace platform
