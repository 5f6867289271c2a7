#pragma once
// Barcodes that a label scale prints for a weighed item: a two-digit prefix, the item's
// five-digit scale code, the weight in grams and optionally the line's amount.
#include <QString>
#include <QStringList>

#include <optional>

struct ParsedScaleBarcode {
  QString scaleCode;             // digits 3-7, leading zeros kept
  double weightKg = 0;           // digits 8-12 as grams / 1000; always above 0
  std::optional<double> price;   // digits 13-17 as a whole amount; none when absent or zero
  // False for a thirteen-digit code (an EAN-13) whose last digit is not the check digit of the
  // twelve before it: a misread that would sell another weight or product. Codes of other
  // lengths carry no check digit that could be verified.
  bool checkDigitOk = true;
};

// Recognises a weighed-item barcode in scanned text; nothing when it is not one (the caller then
// treats the text as an ordinary barcode). Arabic-Indic digits read as digits; every other
// character that is not an ASCII digit is dropped first. Accepted prefixes are "20" and the
// first two digits of each configured scale code.
std::optional<ParsedScaleBarcode> parseScaleBarcode(const QString& text,
                                                    const QStringList& scaleCodes);
