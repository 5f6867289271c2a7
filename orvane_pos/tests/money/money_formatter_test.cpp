// Amounts as the screens show them and as cashiers type them.
#include "services/money_formatter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const QString kSign = QStringLiteral("د.ع");
const QString kDinar = QStringLiteral("دينار");

// The digits and grouping mark are pinned here: ASCII digits, "," every three digits.
TEST(MoneyFormatter, ShowsWholeGroupedAmountsWithTheSign) {
  struct Case {
    double amount;
    const char* digits;
  };
  const Case cases[] = {
      {1500, "1,500"},        {2.5, "3"},          {-2.5, "-3"},
      {0.4, "0"},             {-0.4, "0"},         {0, "0"},
      {999, "999"},           {1000, "1,000"},     {1234567.49, "1,234,567"},
      {-1234567.5, "-1,234,568"}, {100000, "100,000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MoneyFormatter::money(c.amount), QString::fromLatin1(c.digits) + u' ' + kSign)
        << c.amount;
  }
}

TEST(MoneyFormatter, NonFiniteAmountsShowAsZero) {
  EXPECT_EQ(MoneyFormatter::money(std::nan("")), QStringLiteral("0 ") + kSign);
  EXPECT_EQ(MoneyFormatter::money(INFINITY), QStringLiteral("0 ") + kSign);
}

TEST(MoneyFormatter, ReadsTypedAmounts) {
  struct Case {
    QString text;
    std::optional<double> expected;
  };
  const Case cases[] = {
      // Arabic-Indic 1,500 with the Arabic thousands separator and the sign behind.
      {QString(QChar(0x0661)) + QChar(0x066C) + QChar(0x0665) + QChar(0x0660) + QChar(0x0660) +
           u' ' + kSign,
       1500},
      {QStringLiteral("1,250.5"), 1250.5},
      // Eastern Arabic-Indic 250 followed by the currency word.
      {QString(QChar(0x06F2)) + QChar(0x06F5) + QChar(0x06F0) + u' ' + kDinar, 250},
      {QStringLiteral("  -12 "), -12},
      {QStringLiteral("+7"), 7},
      {QStringLiteral("1e3"), 1000},
      {QStringLiteral(".5"), 0.5},
      {QStringLiteral("1") + QChar(0x060C) + QStringLiteral("000"), 1000},
      {QString(), std::nullopt},
      {QStringLiteral("   "), std::nullopt},
      {QStringLiteral("abc"), std::nullopt},
      {kSign, std::nullopt},
      // The Arabic decimal mark is a decimal mark, as typed on an Arabic keyboard.
      {QStringLiteral("1") + QChar(0x066B) + QStringLiteral("5"), 1.5},
      // A comma is a thousands mark between groups of three digits only: "12,5" could be
      // meant as twelve and a half, and is not read as 125.
      {QStringLiteral("1,000,000"), 1000000},
      {QStringLiteral("12,500.5"), 12500.5},
      {QStringLiteral("12,5"), std::nullopt},
      {QStringLiteral("1,25"), std::nullopt},
      {QStringLiteral("1000,00"), std::nullopt},
      {QStringLiteral(",500"), std::nullopt},
      {QStringLiteral("1,250.5,0"), std::nullopt},
      {QStringLiteral("1e999"), std::nullopt},
      {QStringLiteral("Infinity"), std::nullopt},
      {QStringLiteral("NaN"), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MoneyFormatter::parseInput(c.text), c.expected) << c.text.toStdString();
  }
}

TEST(MoneyFormatter, SaysWhyATypedAmountDoesNotRead) {
  EXPECT_EQ(MoneyFormatter::readInput(QStringLiteral("12,5")).fault,
            platform::TypedNumberFault::misplacedThousandsMark);
  EXPECT_EQ(MoneyFormatter::readInput(QStringLiteral("12,5 ") + kSign).fault,
            platform::TypedNumberFault::misplacedThousandsMark);
  EXPECT_EQ(MoneyFormatter::readInput(QStringLiteral("abc,5")).fault,
            platform::TypedNumberFault::unreadable);
  EXPECT_EQ(MoneyFormatter::readInput(QStringLiteral("1,250")).fault,
            platform::TypedNumberFault::none);
}

TEST(MoneyFormatter, ReadsBackWhatItShows) {
  for (double x : {0.0, 1.0, 2.5, -2.5, 999.49, 1000.0, 1234567.5, -98765.4, 1e12}) {
    const auto back = MoneyFormatter::parseInput(MoneyFormatter::money(x));
    ASSERT_TRUE(back.has_value()) << x;
    EXPECT_EQ(*back, static_cast<double>(std::llround(x))) << x;
  }
}

}  // namespace
