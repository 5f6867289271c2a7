// Weighed-item barcodes printed by label scales.
#include "services/scale_barcode.h"

#include <gtest/gtest.h>

namespace {

// codes holds the configured prefixes passed to the parser, and recognised is whether a result is
// expected at all. checkDigitOk defaults to true, so only the misread cases set it.
struct BarcodeCase {
  const char* name;
  QString text;
  QStringList codes;
  bool recognised;
  QString scaleCode;
  double weightKg;
  std::optional<double> price;
  bool checkDigitOk = true;
};

TEST(ScaleBarcode, Vectors) {
  const QStringList defaults{QStringLiteral("27")};
  // The Unicode Arabic-Indic digits start at U+0660, so these code points spell 2012345. ASCII
  // digits complete the code in the cases below.
  const QString arabicIndic = QString(QChar(0x0662)) + QChar(0x0660) + QChar(0x0661) +
                              QChar(0x0662) + QChar(0x0663) + QChar(0x0664) + QChar(0x0665);
  QString easternArabicIndic;
  // The Eastern Arabic-Indic digits start at U+06F0. Each ASCII digit is shifted by its value, so
  // '5' becomes U+06F5.
  for (QChar c : QStringLiteral("2012345012509")) {
    easternArabicIndic += QChar(0x06F0 + (c.unicode() - u'0'));
  }
  // Worked case "2012345012509": prefix 20, item code 12345, weight 01250 read as 1.25 kg, and
  // check digit 9. Seventeen digits add the amount 03750, read as 3750. Digits beyond that are
  // ignored, and an amount of zero gives no price. Prefix 20 is accepted with any codes, even with
  // none.
  const BarcodeCase cases[] = {
      {"thirteen digits", "2012345012509", defaults, true, "12345", 1.25, std::nullopt},
      {"blanks between groups", "20 12345 01250 9", defaults, true, "12345", 1.25, std::nullopt},
      {"dashes between groups", "20-12345-01250-9", defaults, true, "12345", 1.25, std::nullopt},
      {"letters dropped", "A20x12345y01250z9", defaults, true, "12345", 1.25, std::nullopt},
      {"leading zeros kept", "2000042010003", defaults, true, "00042", 1.0, std::nullopt},
      {"configured 27123", "2712345012508", {QStringLiteral("27123")}, true, "12345", 1.25,
       std::nullopt},
      {"default 27", "2712345012508", defaults, true, "12345", 1.25, std::nullopt},
      {"code with separators", "2812345012505", {QStringLiteral("2-8")}, true, "12345", 1.25,
       std::nullopt},
      {"single-digit code adds nothing", "2712345012507", {QStringLiteral("2")}, false, {}, 0,
       std::nullopt},
      {"single-digit code keeps 20", "2012345012509", {QStringLiteral("2")}, true, "12345", 1.25,
       std::nullopt},
      {"amount", "20123450125003750", defaults, true, "12345", 1.25, 3750},
      {"amount with trailing digits", "2012345012500375099", defaults, true, "12345", 1.25, 3750},
      {"zero amount is none", "20123450125000000", defaults, true, "12345", 1.25, std::nullopt},
      {"sixteen digits: no amount", "2012345012500375", defaults, true, "12345", 1.25,
       std::nullopt},
      {"twelve digits", "201234501250", defaults, true, "12345", 1.25, std::nullopt},
      {"zero weight", "2012345000007", defaults, false, {}, 0, std::nullopt},
      {"eleven digits", "20123450125", defaults, false, {}, 0, std::nullopt},
      {"prefix 21", "2112345012507", defaults, false, {}, 0, std::nullopt},
      {"no codes still takes 20", "2012345012509", {}, true, "12345", 1.25, std::nullopt},
      // What an Arabic keyboard layout types for digits is the same code.
      {"Arabic-Indic digits read", arabicIndic + QStringLiteral("012509"), defaults, true,
       "12345", 1.25, std::nullopt},
      {"Eastern Arabic-Indic digits read", easternArabicIndic, defaults, true, "12345", 1.25,
       std::nullopt},
      // A thirteen-digit label with another last digit than its check digit is a misread.
      {"wrong check digit", "2012345012507", defaults, true, "12345", 1.25, std::nullopt, false},
      {"wrong check digit, blanks", "20 12345 01250 0", defaults, true, "12345", 1.25,
       std::nullopt, false},
      {"wrong check digit, Arabic-Indic", arabicIndic + QStringLiteral("012501"), defaults, true,
       "12345", 1.25, std::nullopt, false},
      {"empty", QString(), defaults, false, {}, 0, std::nullopt},
  };
  for (const BarcodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parseScaleBarcode(c.text, c.codes);
    // ASSERT ends the whole test on a recognition mismatch. Cases that are rightly unrecognised
    // have no fields to compare, so the loop skips them.
    ASSERT_EQ(parsed.has_value(), c.recognised);
    if (!parsed) continue;
    EXPECT_EQ(parsed->scaleCode, c.scaleCode);
    EXPECT_DOUBLE_EQ(parsed->weightKg, c.weightKg);
    // The price is compared as an optional, so an expected nullopt also rejects any parsed price.
    EXPECT_EQ(parsed->price, c.price);
    EXPECT_EQ(parsed->checkDigitOk, c.checkDigitOk);
  }
}

}  // namespace
