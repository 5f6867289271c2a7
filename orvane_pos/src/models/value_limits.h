#pragma once
// The largest figures the business can ever hold. A typed "1e20" reads as a finite number, yet
// stored as a price it overflows every whole-number display, and boxes × kilograms of such
// figures make an infinite stock; the store refuses anything beyond these bounds, on top of
// refusing what is not finite.
#include <cmath>

namespace value_limits {

// Money: prices, amounts, debt limits (a trillion dinars).
inline constexpr double kMaxMoney = 1e12;
// Kilograms, boxes and every other quantity (ten thousand tonnes).
inline constexpr double kMaxQuantity = 1e7;

// Finite and no larger in size than the bound (negative figures are the caller's own rule).
inline bool withinMoney(double value) {
  return std::isfinite(value) && std::fabs(value) <= kMaxMoney;
}
inline bool withinQuantity(double value) {
  return std::isfinite(value) && std::fabs(value) <= kMaxQuantity;
}

}  // namespace value_limits
