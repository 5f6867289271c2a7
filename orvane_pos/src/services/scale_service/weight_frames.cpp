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

// The units of weight a scale may name, in kilograms.
struct UnitOfWeight {
  QLatin1StringView name;
  double kg;
};
const UnitOfWeight kUnits[] = {
    {QLatin1StringView("KG"), 1.0},        {QLatin1StringView("KGS"), 1.0},
    {QLatin1StringView("G"), 0.001},       {QLatin1StringView("GM"), 0.001},
    {QLatin1StringView("GR"), 0.001},      {QLatin1StringView("LB"), kPoundInKg},
    {QLatin1StringView("LBS"), kPoundInKg}, {QLatin1StringView("OZ"), kOunceInKg},
};

// Kilograms per unit of weight; none for a word that is not a unit of weight (a count, a
// percentage, a tag).
std::optional<double> kgPerUnit(QStringView unit) {
  for (const auto& u : kUnits) {
    if (unit.compare(u.name, Qt::CaseInsensitive) == 0) return u.kg;
  }
  return std::nullopt;
}

// The status words a frame may carry: the weight still moving or out of range, or settled.
const QLatin1StringView kUnstableWords[] = {
    QLatin1StringView("US"),      QLatin1StringView("UNST"),  QLatin1StringView("UNSTABLE"),
    QLatin1StringView("MOTION"),  QLatin1StringView("MOT"),   QLatin1StringView("DYNAMIC"),
    QLatin1StringView("D"),       QLatin1StringView("ERR"),   QLatin1StringView("ERROR"),
    QLatin1StringView("OL"),      QLatin1StringView("OVERLOAD")};
const QLatin1StringView kStableWords[] = {
    QLatin1StringView("ST"),  QLatin1StringView("STABLE"), QLatin1StringView("GS"),
    QLatin1StringView("NT"),  QLatin1StringView("NET"),    QLatin1StringView("GROSS"),
    QLatin1StringView("S")};

template <std::size_t N>
bool isOneOf(QStringView word, const QLatin1StringView (&words)[N]) {
  return std::any_of(std::begin(words), std::end(words), [&](QLatin1StringView w) {
    return word.compare(w, Qt::CaseInsensitive) == 0;
  });
}

// A status word as a whole word of the upper-cased frame: not "DST" or "MOST".
template <std::size_t N>
QRegularExpression wholeWordOf(const QLatin1StringView (&words)[N]) {
  QStringList alternatives;
  for (QLatin1StringView w : words) alternatives << QString(w);
  return QRegularExpression(QStringLiteral("(^|[^A-Z])(") +
                            alternatives.join(QLatin1Char('|')) + QStringLiteral(")([^A-Z]|$)"));
}

// False for a word that says unstable, true for one that says stable, none for any other.
std::optional<bool> statusOf(QStringView word) {
  if (isOneOf(word, kUnstableWords)) return false;
  if (isOneOf(word, kStableWords)) return true;
  return std::nullopt;
}

// What the word right after a number (after blanks) makes of it.
struct NumberWord {
  enum class Kind {
    kilograms,  // no word, a status word or a single letter: the number is in kilograms
    unit,       // a unit of weight
    tonnes,     // "T": a tare mark or tonnes, which no rule tells apart
    other,      // a count, a ratio, a word no scale puts after a weight
  };
  Kind kind = Kind::kilograms;
  double kgPer = 1.0;
  // A status word glued after the unit ("kgST", "kgUS").
  std::optional<bool> status;
};

NumberWord readNumberWord(QStringView word) {
  using Kind = NumberWord::Kind;
  if (word.endsWith(QLatin1Char('.'))) word.chop(1);  // "kg.", "g."
  if (word.isEmpty()) return {};
  if (const std::optional<double> kg = kgPerUnit(word)) return {Kind::unit, *kg, std::nullopt};
  if (word.compare(QLatin1StringView("T"), Qt::CaseInsensitive) == 0) {
    return {Kind::tonnes, 1.0, std::nullopt};
  }
  // A status word says how the weight stands, and a single letter is a tag ("N" for net):
  // neither names a unit, and the scale reads kilograms.
  if (statusOf(word) || (word.size() == 1 && isAsciiLetter(word[0]))) return {};
  // A unit with letters glued after it is that unit ("kgST", "kgN"). Every unit that begins
  // the word converts alike (KG and KGS, G, GM and GR, LB and LBS), so only the glued rest
  // matters: a status word there speaks for the frame. A lone "S" is left out, since it may
  // only make the unit plural ("GMS").
  NumberWord read{Kind::other, 1.0, std::nullopt};
  for (const auto& u : kUnits) {
    if (!word.startsWith(u.name, Qt::CaseInsensitive)) continue;
    read.kind = Kind::unit;
    read.kgPer = u.kg;
    const QStringView rest = word.sliced(u.name.size());
    const std::optional<bool> status = statusOf(rest);
    if (status && (!*status || rest.size() > 1)) read.status = status;
  }
  return read;
}

bool namesUnitOrTonnes(QStringView word) {
  const NumberWord::Kind kind = readNumberWord(word).kind;
  return kind == NumberWord::Kind::unit || kind == NumberWord::Kind::tonnes;
}

// Whether the whole line looks like a frame a scale sends: printable ASCII (and the Arabic
// status words), and every number whole. A number may follow anything but a digit or a decimal
// mark (a word, a tag such as "NW" or "W:", a bracket, a sign, a blank, a separator), has at
// most one decimal mark, and it or its unit ends the field: a blank, ",", ";", a closing bracket
// or the end; a word glued to it may end with a point ("kg."). A comma is a decimal mark only
// between two digits; one that follows a word or the start of the line separates fields, and so
// do several in a row (an empty field). So "ST,GS,1.235kg", "G,1.335,N,1.235", "ST,GS,,1.235kg",
// "ST;GS;1.235kg", "NW1.235kg", "[1.235kg]" and "+1.235kg." read, while a byte garbled on the
// line breaks a number ("1.2\xB35kg", "1.2#5kg", "1.2;5kg", "1.2s5kg", "1.2.35kg", "1.2,35kg",
// "1.2,,35kg", "1.2 5kg", "!.235kg") and the frame is skipped instead of read as another weight.
//
// A number may begin at its point only after a blank or a sign ("+   .500kg"; at the start of the
// line when blanks stood before it): after anything else ("!.235", ",.500", or nothing at all)
// the whole part was garbled or lost on the line. That rule is the reader's own pattern's: a
// shop's own pattern picks its number itself (pointRule false).
bool hasFrameShape(QString line, bool blankBeforeLine, bool pointRule) {
  line.remove(scale_texts::kWordUnstable);
  line.remove(scale_texts::kWordStable);
  for (QChar c : line) {
    if (!isBlank(c) && (c.unicode() < 0x20 || c.unicode() > 0x7E)) return false;
  }
  const qsizetype n = line.size();
  // Whether the number starting at k is a whole number (no decimal mark inside it) that
  // carries a unit of weight, glued or after blanks ("5kg", "5 kg").
  auto wholeNumberWithUnitAt = [&](qsizetype k) {
    while (k < n && isAsciiDigit(line[k])) ++k;
    if (k + 1 < n && isDecimalMark(line[k]) && isAsciiDigit(line[k + 1])) return false;
    while (k < n && isBlank(line[k])) ++k;
    const qsizetype word = k;
    while (k < n && isAsciiLetter(line[k])) ++k;
    return k > word && namesUnitOrTonnes(QStringView(line).sliced(word, k - word));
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
          namesUnitOrTonnes(QStringView(line).sliced(start, i - start))) {
        return false;
      }
      continue;
    }
    // A number starts at a digit, or at a point before a digit: a weight whose whole part the
    // scale leaves blank ("+   .500kg") is a fraction. It never starts at a comma: a comma
    // between two digits was read inside the number before it, any other separates fields.
    const bool fractionOnly =
        line[i] == QLatin1Char('.') && i + 1 < n && isAsciiDigit(line[i + 1]);
    if (!isAsciiDigit(line[i]) && !fractionOnly) {
      ++i;
      continue;
    }
    // A blank whole part is blanks or a sign before the point. After anything else ("!.235",
    // ",.500", the start of a line with nothing before it) the byte or bytes of the whole part
    // were garbled or lost on the line, and the fraction alone would be a wrong weight.
    if (fractionOnly && pointRule &&
        !(i == 0 ? blankBeforeLine
                 : isBlank(line[i - 1]) || line[i - 1] == QLatin1Char('+') ||
                       line[i - 1] == QLatin1Char('-'))) {
      return false;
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
      // A unit glued to the number, maybe ended by a point ("kg.").
      while (i < n && isAsciiLetter(line[i])) ++i;
      if (i < n && line[i] == QLatin1Char('.') && (i + 1 == n || endsField(line[i + 1]))) ++i;
      if (i < n && !endsField(line[i])) return false;
      continue;
    }
    if (!endsField(line[i])) return false;
    const bool digitAfter = i + 1 < n && isAsciiDigit(line[i + 1]);
    // One separator between two runs of digits is a digit garbled on the line, not two fields.
    if (!isBlank(line[i]) && digitAfter) return false;
    // Nor is a fraction, one blank and a whole number that carries the unit ("1.2 5kg",
    // "12.3 4kg"): a digit of the fraction turned into a blank. Two fields with decimals
    // ("1.335 1.235") stay two fields, and a bare digit after a weight ("1.235 0") is a status
    // or device field.
    if (marks == 1 && digitAfter && wholeNumberWithUnitAt(i + 1)) return false;
  }
  return true;
}

// A date or a time printed beside the weight, as a whole field between blanks: "10:32",
// "10:32:05", "09.05.26", "16/12/2026", "2026-12-16". Day and month have two digits, the hour
// one or two. A field of that shape with a unit of weight after it ("12:35 kg", "10.12.35 kg") is
// a weight garbled on the line, never a date.
bool isDateOrTime(QStringView field) {
  // Most fields of a frame are no date at all: they are told at a glance.
  if (field.size() < 4 || field.size() > 10 || !isAsciiDigit(field.front()) ||
      !isAsciiDigit(field.back())) {
    return false;
  }
  static const QRegularExpression shape(QStringLiteral(
      "^(?:([01]?\\d|2[0-3]):[0-5]\\d(?::[0-5]\\d)?"
      "|(\\d\\d)([./-])(\\d\\d)\\3(?:\\d\\d|\\d{4})"
      "|\\d{4}([./-])(0[1-9]|1[0-2])\\5(0[1-9]|[12]\\d|3[01]))$"));
  const QRegularExpressionMatch m = shape.match(field.toString());
  if (!m.hasMatch()) return false;
  if (m.capturedLength(2) == 0) return true;
  // Day and month in either order: both from 1 to 31, one of them at most 12.
  const int a = m.capturedView(2).toInt();
  const int b = m.capturedView(4).toInt();
  return a >= 1 && a <= 31 && b >= 1 && b <= 31 && (a <= 12 || b <= 12);
}

// The frame with each date and time field replaced by a mark that is no number, no word and no
// tag, so that what stands on either side of it reads as it would beside any other field;
// found tells whether there was one.
QString withoutDatesAndTimes(const QString& line, bool& found) {
  const qsizetype n = line.size();
  QString out;
  out.reserve(n);
  qsizetype i = 0;
  while (i < n) {
    if (line[i].isSpace()) {
      out += line[i++];
      continue;
    }
    const qsizetype start = i;
    while (i < n && !line[i].isSpace()) ++i;
    const QStringView field = QStringView(line).sliced(start, i - start);
    bool date = isDateOrTime(field);
    if (date) {
      qsizetype k = i;
      while (k < n && isBlank(line[k])) ++k;
      const qsizetype word = k;
      while (k < n && isAsciiLetter(line[k])) ++k;
      if (k > word && namesUnitOrTonnes(QStringView(line).sliced(word, k - word))) {
        // The unit of a number before it, unless another number follows it and it is that
        // number's tag ("10:32 G 1.335kg").
        while (k < n && isBlank(line[k])) ++k;
        const bool numberAfter =
            k < n && (isAsciiDigit(line[k]) || line[k] == QLatin1Char('+') ||
                      line[k] == QLatin1Char('-') || line[k] == QLatin1Char('.'));
        date = numberAfter;
      }
    }
    if (date) {
      found = true;
      out += QLatin1Char('|');
    } else {
      out += field;
    }
  }
  return out;
}

// What the word right before a number (across blanks and the marks ":", "=", "," and ";") tags
// it as. A word that stands right after another number (across blanks) is that number's own
// word ("1.235 N"), not a tag of the next.
enum class NumberTag { none, tare, net };

NumberTag tagBefore(const QString& upper, qsizetype numberStart) {
  qsizetype k = numberStart;
  while (k > 0 && (isBlank(upper[k - 1]) || upper[k - 1] == QLatin1Char(':') ||
                   upper[k - 1] == QLatin1Char('=') || upper[k - 1] == QLatin1Char(',') ||
                   upper[k - 1] == QLatin1Char(';'))) {
    --k;
  }
  const qsizetype end = k;
  while (k > 0 && isAsciiLetter(upper[k - 1])) --k;
  if (k == end) return NumberTag::none;
  const QStringView word = QStringView(upper).sliced(k, end - k);
  qsizetype before = k;
  while (before > 0 && isBlank(upper[before - 1])) --before;
  if (before > 0 && isAsciiDigit(upper[before - 1])) return NumberTag::none;
  static const QLatin1StringView kTareTags[] = {QLatin1StringView("T"), QLatin1StringView("TARE"),
                                                QLatin1StringView("PT")};
  static const QLatin1StringView kNetTags[] = {QLatin1StringView("N"), QLatin1StringView("NT"),
                                               QLatin1StringView("NET")};
  if (isOneOf(word, kTareTags)) return NumberTag::tare;
  if (isOneOf(word, kNetTags)) return NumberTag::net;
  return NumberTag::none;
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
  if (rawLine.contains(markerAsText())) return std::nullopt;
  // A shop's own pattern picks the number and its unit itself: only what its unit group names
  // is judged here. The reader's own pattern sees every number of the frame and weighs them.
  const bool ownPattern = pattern.pattern() != kDefaultWeightPattern;
  // For the reader's own pattern a date or a time is no number of the frame.
  bool hasDate = false;
  const QString undated = ownPattern ? rawLine : withoutDatesAndTimes(rawLine, hasDate);
  const QString line = undated.trimmed();
  if (line.isEmpty() || !hasAsciiDigit(line)) return std::nullopt;
  qsizetype lineStart = 0;
  while (undated[lineStart].isSpace()) ++lineStart;
  if (!hasFrameShape(line, lineStart > 0 && isBlank(undated[lineStart - 1]), !ownPattern)) {
    return std::nullopt;
  }
  const QString upper = line.toUpper();

  static const QRegularExpression unstableWords = wholeWordOf(kUnstableWords);
  static const QRegularExpression stableWords = wholeWordOf(kStableWords);
  bool saysUnstable =
      unstableWords.match(upper).hasMatch() || line.contains(scale_texts::kWordUnstable);
  bool saysStable =
      stableWords.match(upper).hasMatch() ||
      (line.contains(scale_texts::kWordStable) && !line.contains(scale_texts::kWordUnstable));

  const bool hasTagWord = upper.contains(QLatin1String("WT")) ||
                          upper.contains(QLatin1String("ST")) ||
                          upper.contains(QLatin1String("GS")) ||
                          upper.contains(QLatin1String("NET"));
  static const QRegularExpression blanks(QStringLiteral("\\s+"));

  // The last number that counts, the last that carries a unit of weight, and the last tagged
  // as the net, in kg.
  std::optional<double> lastCounting;
  std::optional<double> lastWithUnit;
  std::optional<double> lastNet;
  // A number tagged as the net came, whether or not it reads as a weight.
  bool netTagged = false;
  // The pounds just read, which ounces right after them join: their weight, where their match
  // ends, and their tag.
  bool afterPounds = false;
  double poundsKg = 0;
  qsizetype poundsEnd = 0;
  NumberTag poundsTag = NumberTag::none;
  // A number with a word after it that is no unit of weight ("12 pcs", "50 %", "1.235jg").
  bool countOrRatio = false;
  // A counting number with a decimal mark came before.
  bool afterDecimal = false;
  auto it = pattern.globalMatch(upper);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    if (pattern.captureCount() < 1) break;
    const NumberWord word =
        readNumberWord(pattern.captureCount() >= 2 ? m.capturedView(2).trimmed() : QStringView());
    // A number in tonnes and a tare marked T look alike, and either read as the weight on the
    // pan would be a thousand times wrong or the tare.
    if (word.kind == NumberWord::Kind::tonnes) return std::nullopt;
    // The tags of the reader's own pattern; a shop's own pattern picks its number itself.
    NumberTag tag = ownPattern ? NumberTag::none : tagBefore(upper, m.capturedStart(0));
    netTagged = netTagged || tag == NumberTag::net;
    // A count or a ratio read as kilograms would be charged as a weight.
    if (word.kind == NumberWord::Kind::other) {
      countOrRatio = true;
      continue;
    }
    if (word.status) (*word.status ? saysStable : saysUnstable) = true;
    QString numberText = m.captured(1);
    numberText.remove(blanks);
    const bool hadDecimalMark = numberText.contains(QLatin1Char('.')) ||
                                numberText.contains(QLatin1Char(','));
    if (!ownPattern && !hadDecimalMark &&
        std::count_if(numberText.begin(), numberText.end(), isAsciiDigit) > kMaxWholeDigits) {
      continue;
    }
    numberText.replace(QLatin1Char(','), QLatin1Char('.'));
    // A reading below zero (an emptied pan after a tare) is a reading like any other.
    const std::optional<double> value = platform::parseDecimalNumber(numberText);
    if (!value) continue;
    const bool hasUnit = word.kind == NumberWord::Kind::unit;
    // A tag word lets a small whole number be the weight ("WT 15"), but not one that follows a
    // weight with decimals ("ST,GS,+ 1.235 1"): that is a status or device digit, as it is in a
    // frame without a tag.
    const bool tagged = hasTagWord && (ownPattern || !afterDecimal);
    // Beside a date or a time, a bare whole number is the ticket's or the scale's number
    // ("0158 09.05.26 10:32"), not grams.
    const bool counts =
        hasUnit || hadDecimalMark || (!hasDate && (tagged || std::fabs(*value) > 100));
    if (!counts) continue;
    afterDecimal = afterDecimal || hadDecimalMark;

    double kg = *value;
    if (hasUnit) {
      kg = *value * word.kgPer;
    } else if (std::fabs(*value) > 100) {
      kg = *value / 1000.0;  // a bare number above 100 is grams
    }
    // Pounds and then ounces with only blanks between ("2 lb  8.0 oz") are one weight, tagged
    // where its pounds are.
    if (hasUnit && word.kgPer == kOunceInKg && afterPounds &&
        upper.sliced(poundsEnd, m.capturedStart(0) - poundsEnd).trimmed().isEmpty()) {
      kg = poundsKg + std::copysign(kg, poundsKg);
      tag = poundsTag;
    }
    afterPounds = hasUnit && word.kgPer == kPoundInKg;
    if (afterPounds) {
      poundsKg = kg;
      poundsEnd = m.capturedEnd(0);
      poundsTag = tag;
    }
    // A tare is never the weight on the pan.
    if (tag == NumberTag::tare) continue;
    if (hasUnit) lastWithUnit = kg;
    if (tag == NumberTag::net) lastNet = kg;
    lastCounting = kg;
  }
  std::optional<double> weight = lastCounting;
  if (!ownPattern) {
    // Once a number carries a unit, the weight is the last such number: bare numbers after it
    // are status digits, device numbers, checksums or prices. A frame with a count or a ratio
    // and no unit of weight at all is no weighing, and none of its bare numbers is a weight.
    if (lastWithUnit) {
      weight = lastWithUnit;
    } else if (countOrRatio) {
      return std::nullopt;
    }
    // Where the frame tags its net, that is the weight, whatever gross comes after it; a net
    // that does not read leaves the frame without a weight rather than with its gross.
    if (netTagged) weight = lastNet;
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
