// Typed quantities: a comma is the decimal mark, but "1,000" could be a thousand or one and is
// not guessed at.
#include <gtest/gtest.h>

#include <optional>
#include <span>

#include "platform/numbers.h"
#include "qt_gtest_printers.h"

using platform::TypedNumberFault;

namespace {

// What a text reads as: a value, or none and the fault that says why.
struct Case {
  QString text;
  std::optional<double> value;
  TypedNumberFault fault;
};
constexpr TypedNumberFault ok = TypedNumberFault::none;

void expectReads(platform::TypedNumber (*read)(const QString&), std::span<const Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const platform::TypedNumber got = read(c.text);
    EXPECT_EQ(got.value, c.value);
    EXPECT_EQ(got.fault, c.fault);
  }
}

}  // namespace

TEST(TypedQuantity, ACommaIsTheDecimalMarkUnlessItCouldBeAThousandsMark) {
  const Case cases[] = {
      {QStringLiteral(" 12.5 "), 12.5, ok},
      {QStringLiteral("12,5"), 12.5, ok},
      {QStringLiteral("1,25"), 1.25, ok},
      {QStringLiteral("1,0000"), 1, ok},
      {QStringLiteral(",500"), 0.5, ok},
      // One comma and three digits: a thousand, or one?
      {QStringLiteral("1,000"), std::nullopt, TypedNumberFault::ambiguousComma},
      {QStringLiteral("-2,500"), std::nullopt, TypedNumberFault::ambiguousComma},
      {QStringLiteral("1") + QChar(0x060C) + QStringLiteral("500"), std::nullopt,
       TypedNumberFault::ambiguousComma},
      // With "." or "٫" written the comma is not the decimal mark: refused, never guessed.
      {QStringLiteral("1.000"), 1, ok},
      {QStringLiteral("1") + QChar(0x066B) + QStringLiteral("000"), 1, ok},
      {QStringLiteral("1,000.5"), std::nullopt, TypedNumberFault::unreadable},
      {QStringLiteral("1,000,000"), std::nullopt, TypedNumberFault::unreadable},
      // The Arabic comma reads as a comma; the Arabic thousands mark groups three digits.
      {QStringLiteral("1") + QChar(0x060C) + QStringLiteral("5"), 1.5, ok},
      {QStringLiteral("1") + QChar(0x066C) + QStringLiteral("000"), 1000, ok},
      {QStringLiteral("1") + QChar(0x066C) + QStringLiteral("000,5"), 1000.5, ok},
      {QStringLiteral("1") + QChar(0x066C) + QStringLiteral("00"), std::nullopt,
       TypedNumberFault::misplacedThousandsMark},
      {QStringLiteral("abc"), std::nullopt, TypedNumberFault::unreadable},
      {QString(), std::nullopt, TypedNumberFault::unreadable},
  };
  expectReads(platform::readTypedQuantity, cases);
}

TEST(TypedAmount, ThousandsMarksStandBetweenGroupsOfThreeDigits) {
  const Case cases[] = {
      {QStringLiteral("1,250"), 1250, ok},
      {QStringLiteral("-12,500.5"), -12500.5, ok},
      {QStringLiteral("1 250"), 1250, ok},
      {QStringLiteral("1") + QChar(0x066C) + QStringLiteral("250") + QChar(0x066B) +
           QStringLiteral("5"),
       1250.5, ok},
      {QStringLiteral("12,5"), std::nullopt, TypedNumberFault::misplacedThousandsMark},
      {QStringLiteral("1234,567"), std::nullopt, TypedNumberFault::misplacedThousandsMark},
      {QStringLiteral("1,,000"), std::nullopt, TypedNumberFault::misplacedThousandsMark},
      {QStringLiteral("1.5,000"), std::nullopt, TypedNumberFault::misplacedThousandsMark},
      {QStringLiteral("1") + QChar(0x066C) + QStringLiteral("5"), std::nullopt,
       TypedNumberFault::misplacedThousandsMark},
      {QStringLiteral("1,2a"), std::nullopt, TypedNumberFault::unreadable},
  };
  expectReads(platform::readTypedAmount, cases);
}
