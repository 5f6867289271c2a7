#include "services/scale_service/weight_frames.h"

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

// Whether the whole line looks like a frame a scale sends: printable ASCII (and the Arabic
// status words), and every number whole. A number may follow anything but a digit or a decimal
// mark (a word, a tag such as "NW" or "W:", a bracket, a sign, a blank, a separator), has at
// most one decimal mark, and it or its unit ends the field: a blank, ",", ";", a closing bracket
// or the end. A comma is a decimal mark only between two digits; one that follows a word, a
// sign, a blank or the start of the line separates fields. So "ST,GS,1.235kg",
// "G,1.335,N,1.235", "ST;GS;1.235kg", "NW1.235kg" and "[1.235kg]" read, while a byte garbled on
// the line breaks a number ("1.2\xB35kg", "1.2#5kg", "1.2;5kg", "1.2s5kg", "1.2.35kg",
// "1.2,35kg", "1.2,,35kg", ".500kg") and the frame is skipped instead of read as another weight.
bool hasFrameShape(QString line) {
  line.remove(scale_texts::kWordUnstable);
  line.remove(scale_texts::kWordStable);
  for (QChar c : line) {
    if (!isBlank(c) && (c.unicode() < 0x20 || c.unicode() > 0x7E)) return false;
  }
  const qsizetype n = line.size();
  qsizetype i = 0;
  while (i < n) {
    // A point with no digit before it (".500kg", "..5"): the weight pattern would read the
    // digits after it alone, a thousand times the weight, so the frame is skipped instead.
    if (line[i] == QLatin1Char('.') && i + 1 < n && isAsciiDigit(line[i + 1])) return false;
    // A number starts at a digit, never at a comma: a comma between two digits was read inside
    // the number before it, any other separates fields.
    if (!isAsciiDigit(line[i])) {
      ++i;
      continue;
    }
    // A number after a comma that follows a digit or a mark ("1,.5", "1.2,,35") is a number
    // garbled on the line.
    if (i > 1 && line[i - 1] == QLatin1Char(',') &&
        (isDecimalMark(line[i - 2]) || isAsciiDigit(line[i - 2]))) {
      return false;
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
    // One separator between two runs of digits is a digit garbled on the line, not two fields.
    if (!isBlank(line[i]) && i + 1 < n && isAsciiDigit(line[i + 1])) return false;
  }
  return true;
}

}  // namespace

QRegularExpression compileWeightPattern(const QString& pattern) {
  if (pattern.trimmed().isEmpty()) return defaultPattern();
  QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption);
  if (!re.isValid()) return defaultPattern();
  re.optimize();
  return re;
}

std::optional<ParsedWeightFrame> parseWeight(const QString& line, const QString& pattern) {
  if (pattern.trimmed().isEmpty()) return parseWeight(line, defaultPattern());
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

  std::optional<double> number;
  QString unit;
  auto it = pattern.globalMatch(upper);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    if (pattern.captureCount() < 1) break;
    QString numberText = m.captured(1);
    numberText.remove(blanks);
    const bool hadDecimalMark = numberText.contains(QLatin1Char('.')) ||
                                numberText.contains(QLatin1Char(','));
    numberText.replace(QLatin1Char(','), QLatin1Char('.'));
    // A reading below zero (an emptied pan after a tare) is a reading like any other.
    const std::optional<double> value = platform::parseDecimalNumber(numberText);
    if (!value) continue;
    const QString unitText = pattern.captureCount() >= 2 ? m.captured(2) : QString();
    const bool counts =
        !unitText.isEmpty() || hadDecimalMark || hasTagWord || std::fabs(*value) > 100;
    if (!counts) continue;
    number = value;
    unit = unitText.toUpper();
  }
  if (!number || !std::isfinite(*number)) return std::nullopt;

  double weight = *number;
  if (unit == QLatin1String("G") || unit == QLatin1String("GM")) {
    weight = *number / 1000.0;
  } else if (unit == QLatin1String("LB")) {
    weight = *number * kPoundInKg;
  } else if (unit.isEmpty() && std::fabs(*number) > 100) {
    weight = *number / 1000.0;  // a bare number above 100 is grams
  }
  if (!(std::fabs(weight) <= kMaxWeightKg)) return std::nullopt;

  ParsedWeightFrame frame;
  frame.weight = weight;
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
