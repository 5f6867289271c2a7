#include "services/scale_service/weight_frames.h"

#include "models/settings.h"
#include "services/scale_service/scale_texts.h"
#include "platform/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace weight_frames {
namespace {

constexpr double kMaxWeightKg = 10000.0;
constexpr double kPoundInKg = 0.45359237;
constexpr double kOunceInKg = 0.028349523125;
// More digits than any scale shows with no decimal mark (9999.999 kg as grams is seven): such a
// run is fields glued together (weight and tare, a decimal-position digit), not one weight.
constexpr int kMaxWholeDigits = 7;


const QRegularExpression& defaultPattern() {
  static const QRegularExpression re(kDefaultWeightPattern,
                                     QRegularExpression::CaseInsensitiveOption);
  return re;
}

bool hasAsciiDigit(const QString& s) {
  return std::any_of(s.begin(), s.end(),
                     [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

const QString& markerAsText() {
  static const QString text = QString::fromLatin1(labelScaleMarker());
  return text;
}

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool isAsciiLetter(QChar c) {
  return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
         (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}
bool isDecimalMark(QChar c) { return c == QLatin1Char('.') || c == QLatin1Char(','); }
bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// What may stand right after a number or its unit: the end of a field or of the frame.
bool endsField(QChar c) {
  return isBlank(c) || c == QLatin1Char(',') || c == QLatin1Char(';') || c == QLatin1Char(')') ||
         c == QLatin1Char(']') || c == QLatin1Char('}');
}

// What may stand right before a unit word that follows no number: the start of a field
// ("UNIT:KG", "(kg)", "/kg").
bool opensField(QChar c) {
  return isBlank(c) || c == QLatin1Char(',') || c == QLatin1Char(';') || c == QLatin1Char(':') ||
         c == QLatin1Char('=') || c == QLatin1Char('(') || c == QLatin1Char('[') ||
         c == QLatin1Char('{') || c == QLatin1Char('/');
}

// Kilograms per unit of weight; none for a word that is not a unit of weight (a count, a
// percentage, a tag).
std::optional<double> kgPerUnit(QStringView unit) {
  static const struct {
    QLatin1StringView name;
    double kg;
  } units[] = {
      {QLatin1StringView("KG"), 1.0},          {QLatin1StringView("KGS"), 1.0},
      {QLatin1StringView("G"), 0.001},         {QLatin1StringView("GM"), 0.001},
      {QLatin1StringView("LB"), kPoundInKg},   {QLatin1StringView("LBS"), kPoundInKg},
      {QLatin1StringView("OZ"), kOunceInKg},   {QLatin1StringView("T"), 1000.0},
  };
  for (const auto& u : units) {
    if (unit.compare(u.name, Qt::CaseInsensitive) == 0) return u.kg;
  }
  return std::nullopt;
}

// Whether the whole line looks like a frame a scale sends: printable ASCII (and the Arabic
// status words), and every number whole. A number may follow anything but a digit or a decimal
// mark (a word, a tag such as "NW" or "W:", a bracket, a sign, a blank, a separator), has at
// most one decimal mark, and it or its unit ends the field: a blank, ",", ";", a closing bracket
// or the end. A comma is a decimal mark only between two digits; one that follows a word or the
// start of the line separates fields, and so do several in a row (an empty field). So
// "ST,GS,1.235kg", "G,1.335,N,1.235", "ST,GS,,1.235kg", "ST;GS;1.235kg", "NW1.235kg" and
// "[1.235kg]" read, while a byte garbled on the line breaks a number ("1.2\xB35kg", "1.2#5kg",
// "1.2;5kg", "1.2s5kg", "1.2.35kg", "1.2,35kg", "1.2,,35kg", "1.2 5kg") and the frame is
// skipped instead of read as another weight.
bool hasFrameShape(QString line) {
  line.remove(scale_texts::kWordUnstable);
  line.remove(scale_texts::kWordStable);
  for (QChar c : line) {
    if (!isBlank(c) && (c.unicode() < 0x20 || c.unicode() > 0x7E)) return false;
  }
  const qsizetype n = line.size();
  // Whether the number starting at k is a whole number (no decimal mark inside it).
  auto wholeNumberAt = [&](qsizetype k) {
    while (k < n && isAsciiDigit(line[k])) ++k;
    return !(k + 1 < n && isDecimalMark(line[k]) && isAsciiDigit(line[k + 1]));
  };
  qsizetype i = 0;
  while (i < n) {
    if (isAsciiLetter(line[i])) {
      // A unit glued to marks in place of its number ("^^^^^^kg", "-----kg") is the weight field
      // of a scale that blanked its digits (over capacity): whatever number stands elsewhere in
      // the frame is a status or range field, not the weight.
      const qsizetype start = i;
      while (i < n && isAsciiLetter(line[i])) ++i;
      if (start > 0 && !opensField(line[start - 1]) &&
          kgPerUnit(QStringView(line).sliced(start, i - start))) {
        return false;
      }
      continue;
    }
    // A number starts at a digit, or at a point before a digit: a weight whose whole part the
    // scale leaves blank (".500kg", "+   .500kg") is a fraction. It never starts at a comma: a
    // comma between two digits was read inside the number before it, any other separates
    // fields.
    const bool fractionOnly =
        line[i] == QLatin1Char('.') && i + 1 < n && isAsciiDigit(line[i + 1]);
    if (!isAsciiDigit(line[i]) && !fractionOnly) {
      ++i;
      continue;
    }
    qsizetype beforeCommas = i;
    while (beforeCommas > 0 && line[beforeCommas - 1] == QLatin1Char(',')) --beforeCommas;
    if (beforeCommas > 0) {
      const QChar before = line[beforeCommas - 1];
      // After a digit or a mark ("1,.5", "1.2,,35", "..5"): a number garbled on the line.
      if (isAsciiDigit(before) || isDecimalMark(before)) return false;
      // A comma after a blank or a sign ("    ,500kg", "+,500kg") may be the decimal mark of a
      // weight whose zero the scale blanked, or a separator before a whole number: which of
      // the two, a thousand times apart, cannot be told.
      if (beforeCommas < i && (isBlank(before) || before == QLatin1Char('+') ||
                               before == QLatin1Char('-'))) {
        return false;
      }
    }
    // A number: digits, and marks between digits.
    int marks = 0;
    while (i < n) {
      if (isAsciiDigit(line[i])) {
        ++i;
      } else if (isDecimalMark(line[i]) && i + 1 < n && isAsciiDigit(line[i + 1])) {
        ++marks;
        ++i;
      } else {
        break;
      }
    }
    if (marks > 1) return false;
    if (i == n) break;
    if (isAsciiLetter(line[i])) {
      // A unit glued to the number.
      while (i < n && isAsciiLetter(line[i])) ++i;
      if (i < n && !endsField(line[i])) return false;
      continue;
    }
    if (!endsField(line[i])) return false;
    const bool digitAfter = i + 1 < n && isAsciiDigit(line[i + 1]);
    // One separator between two runs of digits is a digit garbled on the line, not two fields.
    if (!isBlank(line[i]) && digitAfter) return false;
    // Nor is a fraction, one blank and a whole number ("1.2 5kg", "12.3 4kg"): a digit of the
    // fraction turned into a blank. Two fields with decimals ("1.335 1.235") stay two fields.
    if (marks == 1 && digitAfter && wholeNumberAt(i + 1)) return false;
  }
  return true;
}

}  // namespace

QRegularExpression compileWeightPattern(const QString& pattern) {
  // Every link is stored with the same pattern text unless the shop gives it one of its own.
  // That text names no format; it reads as a link with no pattern does. Compiled as it stands,
  // its unit group knows only five units and leaves any other word after a number out, so
  // "12 pcs" or "43.520oz" would be read as kilograms.
  if (pattern.trimmed().isEmpty() || pattern.trimmed() == defaultWeightPattern()) {
    return defaultPattern();
  }
  QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption);
  if (!re.isValid()) return defaultPattern();
  re.optimize();
  return re;
}

std::optional<ParsedWeightFrame> parseWeight(const QString& line, const QString& pattern) {
  return parseWeight(line, compileWeightPattern(pattern));
}

std::optional<ParsedWeightFrame> parseWeight(const QString& rawLine,
                                             const QRegularExpression& pattern) {
  const QString line = rawLine.trimmed();
  if (line.isEmpty() || !hasAsciiDigit(line) || line.contains(markerAsText())) return std::nullopt;
  if (!hasFrameShape(line)) return std::nullopt;
  const QString upper = line.toUpper();

  static const QRegularExpression unstableWords(QStringLiteral(
      "(^|[^A-Z])(US|UNST|UNSTABLE|MOTION|MOT|DYNAMIC|D|ERR|ERROR|OL|OVERLOAD)([^A-Z]|$)"));
  static const QRegularExpression stableWords(
      QStringLiteral("(^|[^A-Z])(ST|STABLE|GS|NT|NET|GROSS|S)([^A-Z]|$)"));
  const bool saysUnstable =
      unstableWords.match(upper).hasMatch() || line.contains(scale_texts::kWordUnstable);
  const bool saysStable =
      stableWords.match(upper).hasMatch() ||
      (line.contains(scale_texts::kWordStable) && !line.contains(scale_texts::kWordUnstable));

  const bool hasTagWord = upper.contains(QLatin1String("WT")) ||
                          upper.contains(QLatin1String("ST")) ||
                          upper.contains(QLatin1String("GS")) ||
                          upper.contains(QLatin1String("NET"));
  static const QRegularExpression blanks(QStringLiteral("\\s+"));

  // The last match that counts is the weight, in kg.
  std::optional<double> weight;
  bool lastInPounds = false;
  qsizetype lastEnd = 0;
  auto it = pattern.globalMatch(upper);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    if (pattern.captureCount() < 1) break;
    QString numberText = m.captured(1);
    numberText.remove(blanks);
    const bool hadDecimalMark = numberText.contains(QLatin1Char('.')) ||
                                numberText.contains(QLatin1Char(','));
    if (!hadDecimalMark &&
        std::count_if(numberText.begin(), numberText.end(), isAsciiDigit) > kMaxWholeDigits) {
      continue;
    }
    numberText.replace(QLatin1Char(','), QLatin1Char('.'));
    // A reading below zero (an emptied pan after a tare) is a reading like any other.
    const std::optional<double> value = platform::parseDecimalNumber(numberText);
    if (!value) continue;
    const QString unit =
        pattern.captureCount() >= 2 ? m.captured(2).trimmed().toUpper() : QString();
    // A number with a word after it that is no unit of weight ("12 pcs", "50 %") is a count or
    // a ratio: read as kilograms it would be charged as a weight.
    const std::optional<double> kgPer = unit.isEmpty() ? std::optional<double>() : kgPerUnit(unit);
    if (!unit.isEmpty() && !kgPer) continue;
    const bool counts = !unit.isEmpty() || hadDecimalMark || hasTagWord || std::fabs(*value) > 100;
    if (!counts) continue;

    double kg = *value;
    if (kgPer) {
      kg = *value * *kgPer;
    } else if (std::fabs(*value) > 100) {
      kg = *value / 1000.0;  // a bare number above 100 is grams
    }
    // Pounds and then ounces with only blanks between ("2 lb  8.0 oz") are one weight.
    const bool ounces = unit == QLatin1String("OZ");
    if (ounces && lastInPounds && weight &&
        upper.sliced(lastEnd, m.capturedStart(0) - lastEnd).trimmed().isEmpty()) {
      kg = *weight + std::copysign(kg, *weight);
    }
    weight = kg;
    lastInPounds = unit == QLatin1String("LB") || unit == QLatin1String("LBS");
    lastEnd = m.capturedEnd(0);
  }
  if (!weight || !(std::fabs(*weight) <= kMaxWeightKg)) return std::nullopt;

  ParsedWeightFrame frame;
  frame.weight = *weight;
  if (saysUnstable) {
    frame.stable = false;
  } else if (saysStable) {
    frame.stable = true;
  }
  return frame;
}

const QByteArray& labelScaleMarker() {
  static const QByteArray marker("\x03\x08\x01\x01\x04\x02", 6);
  return marker;
}

bool looksLikeLabelScaleControlPacket(const QByteArray& chunk) {
  return chunk.size() >= 8 && chunk.contains(labelScaleMarker());
}

std::optional<double> tryParseLabelScaleBinaryWeight(const QByteArray& buffer) {
  const qsizetype at = buffer.lastIndexOf(labelScaleMarker());
  if (at < 0) return std::nullopt;
  auto byteAt = [&](qsizetype i) { return static_cast<unsigned>(static_cast<unsigned char>(buffer[i])); };
  if (at >= 3) {
    const unsigned a = byteAt(at - 3);
    const unsigned b = byteAt(at - 2);
    const unsigned c = byteAt(at - 1);
    const unsigned bigEndian = a * 65536 + b * 256 + c;
    if (bigEndian <= 999999) return bigEndian / 1000.0;
    const unsigned littleEndian = c * 65536 + b * 256 + a;
    if (littleEndian <= 999999) return littleEndian / 1000.0;
    auto bcd = [](unsigned v) { return (v >> 4) <= 9 && (v & 0x0F) <= 9; };
    if (bcd(a) && bcd(b) && bcd(c)) {
      const double kg = ((a >> 4) * 100 + (a & 0x0F) * 10 + (b >> 4)) +
                        ((b & 0x0F) * 100 + (c >> 4) * 10 + (c & 0x0F)) / 1000.0;
      if (kg >= 0 && kg <= 999) return kg;
    }
  }
  if (at >= 2) {
    const unsigned twoBytes = byteAt(at - 2) * 256 + byteAt(at - 1);
    if (twoBytes <= 65000) return twoBytes / 1000.0;
  }
  return std::nullopt;
}

QString decodeAscii(const QByteArray& bytes) {
  QString text;
  text.reserve(bytes.size());
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    text.append(b < 128 ? QChar(b) : QChar(0xFFFD));
  }
  return text;
}

QString appendRawSample(const QString& oldSample, const QByteArray& chunk) {
  // Only the chunk's tail can show in a sample this short: a large chunk is never decoded whole.
  // The text alone then fills the sample, and the old sample goes.
  const bool tailOnly = chunk.size() > kRawSampleLimit;
  QString text = decodeAscii(tailOnly ? chunk.right(kRawSampleLimit) : chunk);
  text.replace(QLatin1Char('\r'), QLatin1String("\\r"));
  text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
  QString sample = tailOnly ? QString() : oldSample;
  if (!sample.isEmpty()) sample += QLatin1String(" | ");
  sample += QLatin1String("ASCII:") + text + QLatin1String(" HEX:");
  sample += QString::fromLatin1(chunk.left(48).toHex(' ').toUpper());
  if (sample.size() > kRawSampleLimit) sample = sample.right(kRawSampleLimit);
  return sample;
}

bool isWeightStable(const std::deque<double>& weights, double current, bool requireSamples) {
  if (current <= 0) return false;
  if (weights.size() < 2) return !requireSamples;
  const auto [lo, hi] = std::minmax_element(weights.begin(), weights.end());
  const double tolerance = current >= 1.0 ? 0.08 : 0.03;
  // A small slack keeps spreads that equal the tolerance in decimal from failing in binary.
  return (*hi - *lo) <= tolerance + 1e-9;
}

}  // namespace weight_frames
