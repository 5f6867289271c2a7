// Text weight frames, label-scale packets, the raw sample and the stability rule.
#include "services/scale_service/weight_frames.h"

#include "models/settings.h"

#include <gtest/gtest.h>

#include <span>

namespace {

using namespace weight_frames;

struct FrameCase {
  QString line;
  bool parses;
  double weight;
  std::optional<bool> stable;
  QString pattern;
};

TEST(WeightFrames, TextFrames) {
  const QString unstableWord = QStringLiteral("غير مستقر");
  const QString stableWord = QStringLiteral("مستقر");
  const FrameCase cases[] = {
      {"ST,GS,+ 1.235kg", true, 1.235, true, {}},
      {"ST,GS,+ 1.2", true, 1.2, true, {}},
      {"US,GS,+ 0.500kg", true, 0.5, false, {}},
      {"1500", true, 1.5, std::nullopt, {}},
      {"15", false, 0, std::nullopt, {}},
      {"WT 15", true, 15, std::nullopt, {}},
      {"NET 15", true, 15, true, {}},
      {"2.5 LB", true, 2.5 * 0.45359237, std::nullopt, {}},
      {"2.5lb", true, 1.133980925, std::nullopt, {}},
      {"250 g", true, 0.25, std::nullopt, {}},
      {"250GM", true, 0.25, std::nullopt, {}},
      {"3 KGS", true, 3, std::nullopt, {}},
      {"1,25 kg", true, 1.25, std::nullopt, {}},
      {"12000 KG", false, 0, std::nullopt, {}},
      {"10000 KG", true, 10000, std::nullopt, {}},
      // A reading below zero is a reading (the service shows it as 0, never stable).
      {"-3.0 kg", true, -3.0, std::nullopt, {}},
      {"ST,GS,-  0.015kg", true, -0.015, true, {}},
      {"-12000 KG", false, 0, std::nullopt, {}},
      // A frame that does not have the shape of one, whole, is no weight: a byte garbled on the
      // line, noise around digits, two decimal marks, a digit glued to a word.
      {QStringLiteral("ST,GS,+  1.2") + QChar(0xFFFD) + QStringLiteral("5kg"), false, 0,
       std::nullopt, {}},
      {QStringLiteral("\x12 4711 ") + QChar(0xFFFD), false, 0, std::nullopt, {}},
      {"ST,GS,+  1.2;5kg", false, 0, std::nullopt, {}},
      {"ST,GS,+  1.2s5kg", false, 0, std::nullopt, {}},
      {"ST,GS,+  1.2.35kg", false, 0, std::nullopt, {}},
      {"ST,GS,+  1.2,35kg", false, 0, std::nullopt, {}},
      {"ST,GS,+  1.2/5kg", false, 0, std::nullopt, {}},
      // A tag glued to the number is a tag ("N" for net), not a garbled digit.
      {"N1.400kg", true, 1.4, std::nullopt, {}},
      {"ST,GS,+001.235kg", true, 1.235, true, {}},
      {"S D     1.235 kg", true, 1.235, false, {}},
      {"WT: 1.5kg", true, 1.5, std::nullopt, {}},
      {"(1.5kg)", true, 1.5, std::nullopt, {}},
      {"OL", false, 0, std::nullopt, {}},
      {"OL 12.5kg", true, 12.5, false, {}},
      {"MOTION 1.000 kg", true, 1.0, false, {}},
      {"STABLE 1.000 kg", true, 1.0, true, {}},
      {"GROSS 0.100kg", true, 0.1, true, {}},
      {"ST,GS,+ 0.000kg", true, 0, true, {}},
      {"   ", false, 0, std::nullopt, {}},
      {"no digits kg", false, 0, std::nullopt, {}},
      // The last counting match wins: a tare before the weight.
      {"T 0.100kg N 1.400kg", true, 1.4, std::nullopt, {}},
      // Words are whole words only: "DST" is not "ST".
      {"DST 1.000kg", true, 1.0, std::nullopt, {}},
      {unstableWord + QStringLiteral(" 1.5kg"), true, 1.5, false, {}},
      {stableWord + QStringLiteral(" 1.5kg"), true, 1.5, true, {}},
      // Marker bytes in a text line are never a text frame.
      {QStringLiteral("1.5kg") + QString::fromLatin1(labelScaleMarker()), false, 0, std::nullopt,
       {}},
      // A link's own pattern: group 1 the number, group 2 the unit.
      {"W=001.250", true, 1.25, std::nullopt, "W=(\\d+\\.\\d+)"},
      {"w=001.250", true, 1.25, std::nullopt, "W=(\\d+\\.\\d+)"},
      {"weight 800 g", true, 0.8, std::nullopt, "(\\d+)\\s*(G)"},
      // A pattern that does not compile falls back to the default pattern.
      {"1.5kg", true, 1.5, std::nullopt, "(unclosed"},
      // A pattern without groups never yields a number.
      {"1.5kg", false, 0, std::nullopt, "\\d"},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.line.toStdString() + " / " + c.pattern.toStdString());
    const auto frame = parseWeight(c.line, c.pattern);
    ASSERT_EQ(frame.has_value(), c.parses);
    if (!frame) continue;
    EXPECT_NEAR(frame->weight, c.weight, 1e-12);
    EXPECT_EQ(frame->stable, c.stable);
  }
}

// The shapes of frames that scales send, beside the same frames garbled on the line: a number
// may follow any tag, sign, bracket or separator and end its field with a blank, a separator, a
// closing bracket, the end or a unit; a digit or a stray byte inside it makes the frame no
// weight.
TEST(WeightFrames, FrameShapes) {
  const struct {
    QString frame;
    double weight;
    QString garbled;
  } cases[] = {
      {"ST;GS;1.235kg", 1.235, "ST;GS;1.2#35kg"},
      {"NW1.235kg", 1.235, "NW1.2.35kg"},
      {"[1.235kg]", 1.235, "[1.2/35kg]"},
      {"(1.235kg)", 1.235, "(1.23)5kg)"},
      {"{W=1.235kg}", 1.235, "{W=1.23@5kg}"},
      {"GS: +1.235 kg", 1.235, "GS: +1.2:35 kg"},
      {"ST,GS,+  1.235kg", 1.235, "ST,GS,+  1.2#5kg"},
      {"ST,GS,+  1.235kg", 1.235, "ST,GS,+  1.2;5kg"},
      {"ST,GS,+  1.235kg", 1.235, "ST,GS,+  1.2s5kg"},
      {"ST,GS,+  1.235kg", 1.235, "ST,GS,+  1.2,3,5kg"},
      {"ST,GS,+  1.235kg", 1.235, QStringLiteral("ST,GS,+  1.2") + QChar(0xFFFD) + "5kg"},
      {"ST,GS,+  1.235kg", 1.235, QStringLiteral("ST,GS,+  1.2\x07") + "5kg"},
      {"1.235kg;0.100kg", 0.1, "1.235kg;0.1.00kg"},
      {"=1.235;", 1.235, "=1.235=;"},
      {"NET\t1.235\tKG", 1.235, "NET\t1.2\x7F" "35\tKG"},
      {QStringLiteral("مستقر 1.235kg"), 1.235, QStringLiteral("مستقر 1.235kg") + QChar(0x0660)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame.toStdString() + " / " + c.garbled.toStdString());
    const auto read = parseWeight(c.frame);
    ASSERT_TRUE(read.has_value());
    EXPECT_NEAR(read->weight, c.weight, 1e-12);
    EXPECT_FALSE(parseWeight(c.garbled).has_value());
  }
}

// Frames whose fields are separated by commas, as counter scales commonly send them: a comma
// after a word, a sign, a blank or the start separates fields, and only a comma between two
// digits is a decimal mark. Each beside a copy garbled on the line, which is no weight.
TEST(WeightFrames, CommaSeparatedFields) {
  const struct {
    QString frame;
    double weight;
    std::optional<bool> stable;
    QString garbled;
  } cases[] = {
      {"ST,GS,1.235kg", 1.235, true, "ST,GS,1.2#5kg"},
      {"US,GS,0.500kg", 0.5, false, "US,GS,0.5.00kg"},
      {"ST,NT,001.235kg", 1.235, true, "ST,NT,001.2,35kg"},
      {"ST,GS,0001.235kg", 1.235, true, "ST,GS,0001.23;5kg"},
      {"ST,GS,1.235 kg", 1.235, true, "ST,GS,1.2.35 kg"},
      {"01,ST,1.235kg", 1.235, true, QStringLiteral("01,ST,1.2") + QChar(0xFFFD) + "5kg"},
      {"G,1.335,N,1.235", 1.235, std::nullopt, "G,1.335,N,1.2#35"},
      {"GS,1.335kg,NT,1.235kg", 1.235, true, "GS,1.335kg,NT,1,2.35kg"},
      {"ST,GS,1,235kg", 1.235, true, "ST,GS,1,2,35kg"},
      {"ST,GS,+1.235kg", 1.235, true, "ST,GS,+1.2,35kg"},
      {"ST,GS,-0.015kg", -0.015, true, "ST,GS,-0.0.15kg"},
      {",1.235kg", 1.235, std::nullopt, ",1.2,,35kg"},
      {"ST, 1.235kg", 1.235, true, "ST, 1.2#35kg"},
      {"ST,GS,0.500kg", 0.5, true, "ST,GS,0.5,00kg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame.toStdString() + " / " + c.garbled.toStdString());
    const auto read = parseWeight(c.frame);
    ASSERT_TRUE(read.has_value());
    EXPECT_NEAR(read->weight, c.weight, 1e-12);
    EXPECT_EQ(read->stable, c.stable);
    EXPECT_FALSE(parseWeight(c.garbled).has_value());
  }
}

// A frame and what it reads: its weight and what it says of stability, or none.
struct Reading {
  QString frame;
  std::optional<double> kg;
  std::optional<bool> stable = std::nullopt;
  // A shop's own pattern, which the frame is read with alone.
  QString ownPattern = {};
};

// Each frame read by a link that names no pattern and by one stored with the pattern every link
// is given; a frame with a shop's own pattern by a link with that pattern.
void expectReadings(std::span<const Reading> cases) {
  for (const QString& pattern : {QString(), defaultWeightPattern()}) {
    for (const Reading& c : cases) {
      if (!c.ownPattern.isEmpty() && pattern.isEmpty()) continue;
      const QString used = c.ownPattern.isEmpty() ? pattern : c.ownPattern;
      SCOPED_TRACE(c.frame.toStdString() + " / " + used.toStdString());
      const auto read = parseWeight(c.frame, used);
      EXPECT_EQ(read.has_value(), c.kg.has_value());
      if (!read || !c.kg) continue;
      EXPECT_NEAR(read->weight, *c.kg, 1e-12);
      EXPECT_EQ(read->stable, c.stable);
    }
  }
}

// Frames whose every number a shop might charge: the weight they read, or none where any
// reading would be a wrong weight (a count, a ratio, a blanked or glued field, a cut fraction).
// Line ends around a frame are trimmed; framing bytes never reach the reader.
TEST(WeightFrames, WeightOrNone) {
  constexpr double oz = 0.028349523125;
  const Reading cases[] = {
      // Units of weight beyond the kilogram, the gram and the pound. "1G" is a range digit and
      // the gross tag; the weight after it is the last that counts.
      {"\n 1G      43.520oz \r", 43.520 * oz},
      {" 1G      01.234kg ", 1.234},
      {"3 LBS", 3 * 0.45359237},
      // Pounds and ounces together are one weight.
      {"  2 lb  8.0 oz", 2 * 0.45359237 + 8 * oz},
      {"  -2 lb  8.0 oz", -(2 * 0.45359237 + 8 * oz)},
      // A count or a ratio is no weight, whatever status the frame gives.
      {"ST,GS,+     12 pcs", std::nullopt},
      {"QT,+00000125  PC", std::nullopt},
      {"ST,+00050.00   %", std::nullopt},
      // Nor is a number with any other word after it, and with no unit of weight in the frame
      // none of its numbers is the weight.
      {"01,ST,+  12 pcs", std::nullopt},
      {"01,ST,1.235jg", std::nullopt},
      // ... but a weight beside a count is still the weight.
      {"ST,GS,+  1.235kg     12 pcs", 1.235, true},
      // Over capacity: the scale puts marks in place of the weight's digits.
      {"\nO1G  ^^^^^^^^^^kg \r", std::nullopt},
      {"ST,OL,01,----------kg", std::nullopt},
      {"UNIT:KG 1.235", 1.235},
      // More than seven digits with no mark are fields glued together.
      {"-0 000005000000", std::nullopt},
      {"+00200031A", std::nullopt},
      {"\x02+00200031A\x03", std::nullopt},
      {"+000450319", std::nullopt},
      {"+0001235", 1.235},
      // A blank whole part: the digits after the point are a fraction, never grams.
      {"ST,GS,+   .500kg", 0.5, true},
      // After anything else the whole part was garbled or lost on the line.
      {"ST,GS,.500kg", std::nullopt},
      {"ST,GS,!.235kg", std::nullopt},
      {"ST,GS,+  !.235kg", std::nullopt},
      {"S S      !.235 kg", std::nullopt},
      {"G,1.335,N,!.235", std::nullopt},
      {".785kg", std::nullopt},
      // A comma after blanks or a sign may mark a blanked zero or separate a whole number.
      {"ST,GS,    ,500kg", std::nullopt},
      {"ST,GS,+,500kg", std::nullopt},
      // A fraction cut by a blank is one byte garbled; two fields with decimals are two fields.
      {"ST,GS,1.2 5kg", std::nullopt},
      {"ST,GS,12.3 4kg", std::nullopt},
      {"ST,GS,1.335 1.235kg", 1.235, true},
      // A bare digit after a weight is a field of its own.
      {"   1.235 0", 1.235},
      {"1.235 1", 1.235},
      {"W 1.235 0", 1.235},
      {"ST,GS,+ 1.235 1", 1.235, true},
      // A status word or a single letter (but T) after a number names no unit: the number is
      // in kilograms, and the word says how it stands, glued to a unit as well.
      {"   1.235 S", 1.235, true},
      {"W 1.235 S", 1.235, true},
      {"   1.235 ST", 1.235, true},
      {"1.235kgST", 1.235, true},
      {"1.235 NET", 1.235, true},
      {"+0001.235 GS", 1.235, true},
      {"   1.230 US", 1.23, false},
      {"+0.500 D", 0.5, false},
      {"   1.235 N", 1.235},
      {"+001.235kgN", 1.235},
      {"1.235 K", 1.235},
      {"ST,GS,+0001.235kgK", 1.235, true},
      {"ST,GS,+ 1.235 N", 1.235, true},
      {"   1.235 G", 0.001235},
      // Grams as GR, and a unit ended by a point.
      {"ST,GS,+01235 gr", 1.235, true},
      {"ST,GS,+1.235kg.", 1.235, true},
      {"ST,+01235g.", 1.235, true},
      // T after a number is a tare mark or tonnes, which no rule tells apart.
      {"   1.235 T", std::nullopt},
      {"0.200 T", std::nullopt},
      {"ST,GS,+ 01.250 t", std::nullopt},
      {"ST,GS,+ 0 .250 t", std::nullopt},
      // Once a number carries a unit, bare numbers after it (status digits, device numbers,
      // prices) are never the weight.
      {"ST,GS,+0001.235kg 1", 1.235, true},
      {"ST,GS,1.235kg,01", 1.235, true},
      {"01,ST,+001.235kg,2", 1.235, true},
      {"ST,GS,+0001.235kg 47", 1.235, true},
      {"ST,GS,+0001.235kg 0", 1.235, true},
      {"W 1.235kg P 1250 A 1544", 1.235},
      {"1.235kg  12 pcs", 1.235},
      // An empty field is a separator like any other.
      {"ST,GS,,1.235kg", 1.235, true},
      // Frames that have always read.
      {"ST,GS,+  1.235kg", 1.235, true},
      {"S S      1.235 kg", 1.235, true},
      {"01.235KG", 1.235},
      {"00", std::nullopt},
      {"+001.235kg", 1.235},
      {"W: 0,500 kg", 0.5},
      {"01235", 1.235},
      // A shop's own pattern decides the number and the unit; a status letter in its unit
      // group is no unit and T no weight, but no other rule of the reader's own applies.
      {"NET 1.300 K", 1.3, true, "NET\\s*([\\d.]+)\\s*(KG|K)"},
      {"NET 1.300 T", std::nullopt, {}, "NET\\s*([\\d.]+)\\s*(KG|K|T)"},
      {"+00001300", 1.3, {}, "\\+(\\d{8})"},
      {"N 1.300 2", 1.3, {}, "N\\s*([\\d.]+)"},
  };
  expectReadings(cases);
}

// Frames that carry a tare, a net or a date beside the weight: a number tagged as a tare (T,
// TARE, PT before it) is never the weight; a number tagged as the net (N, NT, NET) is; a date or
// a time is no number of the frame. A blank before a point lets a number begin there, at the
// line's start too, but a shop's own pattern picks its number itself.
TEST(WeightFrames, TareNetAndDate) {
  const Reading cases[] = {
      // The tare after the net, in every way scales tag it.
      {"G 1.335kg N 1.235kg T 0.100kg", 1.235},
      {"NET 1.235kg TARE 0.100kg", 1.235, true},
      {"N:1.235kg T:0.100kg", 1.235},
      {"W=1.235kg PT=0.100kg", 1.235},
      {"GS,1.335kg,NT,1.235kg,T,0.100kg", 1.235, true},
      // The net before the gross.
      {"N 1.235kg G 1.335kg", 1.235},
      {"NET 1.235kg GROSS 1.335kg", 1.235, true},
      // A tare alone on its line (a GROSS / NET / TARE printout) is no weight.
      {"TARE 0.100kg", std::nullopt},
      {"T 0.100kg", std::nullopt},
      {"PT 0.100kg", std::nullopt},
      {"T:0.100kg", std::nullopt},
      {"TARE    -0.100 kg", std::nullopt},
      // A tare in pounds and ounces is a tare whole; so is a net.
      {"G 2 lb 11.0 oz T 0 lb 3.0 oz", 2 * 0.45359237 + 11 * 0.028349523125},
      {"N 2 lb 8.0 oz G 2 lb 11.0 oz", 2 * 0.45359237 + 8 * 0.028349523125},
      // A net that reads as no weight leaves the frame without one, never with its gross.
      {"N 15 GROSS 1.335kg", std::nullopt},
      // A letter right after a number is that number's word, not a tag of the next one.
      {"   1.235 N 0", 1.235},
      // Dates and times beside the weight.
      {"N 1.235kg 10:32", 1.235},
      {"09.05.26 N 1.235kg", 1.235},
      {"16/12/2026 10:32:05 1.235kg", 1.235},
      {"0158 09.05.26 10:32 G 1.335kg T 0.100kg N 1.235kg", 1.235},
      {"2026-12-16 10:32 ST,GS,+0001.235kg", 1.235, true},
      // Beside a date, a bare whole number is a ticket's number, not grams.
      {"0158 09.05.26 10:32", std::nullopt},
      {"10:32", std::nullopt},
      {"09.05.26", std::nullopt},
      {"16/12/2026 10:32:05", std::nullopt},
      // A field of that shape that carries a unit is a garbled weight, never a date.
      {"G 1.335kg N 12:35 kg", std::nullopt},
      {"G 1.335kg N 10.12.35 kg", std::nullopt},
      // A blank before the point, at the line's start too.
      {"   .500kg", 0.5},
      {"      .500", 0.5},
      {" .500 kg ST", 0.5, true},
      {"\t.500kg", 0.5},
      // A shop's own pattern picks its number: the point rule is the default pattern's, and so
      // is the reading of dates (a frame with one reads as it did).
      {"   .500", 0.5, {}, "([\\d.]+)"},
      {"W:.500kg", 0.5, {}, "W:([\\d.]+)(KG)"},
      {"N 1.235kg 10:32", std::nullopt, {}, "([\\d.]+)\\s*(KG)"},
      // As before: a point after anything but a blank or a sign, or at the start of the line
      // with nothing before it, is a whole part lost on the line.
      {"!.235kg", std::nullopt},
      {",.500", std::nullopt},
      {".785kg", std::nullopt},
      {"GROSS 1.335kg", 1.335, true},
      {"NET 1.235kg", 1.235, true},
      {"1.235kg;0.100kg", 0.1},
  };
  expectReadings(cases);
}

TEST(WeightFrames, LabelScalePacketsNeedEightBytesAndTheMarker) {
  const QByteArray marker = labelScaleMarker();
  EXPECT_FALSE(looksLikeLabelScaleControlPacket(QByteArray("\x00", 1) + marker));  // 7 bytes
  EXPECT_TRUE(looksLikeLabelScaleControlPacket(QByteArray("\x00\x00", 2) + marker));
  EXPECT_TRUE(looksLikeLabelScaleControlPacket(marker + QByteArray("\x10\x20", 2)));
  EXPECT_FALSE(looksLikeLabelScaleControlPacket(QByteArray("12345678")));
}

TEST(WeightFrames, LabelScaleWeights) {
  const QByteArray m = labelScaleMarker();
  struct Case {
    const char* name;
    QByteArray buffer;
    std::optional<double> kg;
  };
  const Case cases[] = {
      {"big-endian grams", QByteArray("\xAA\x00\x04\xD2", 4) + m, 1.234},
      {"two bytes only", QByteArray("\x01\xF4", 2) + m, 0.5},
      {"little-endian grams", QByteArray("\xD2\x04\x00", 3) + m + QByteArray("\x00", 1),
       // a=D2 -> big-endian too large; c=00 makes little-endian 0x0004D2.
       1.234},
      {"packed BCD", QByteArray("\x12\x34\x56", 3) + m, 123.456},
      {"last marker counts", QByteArray("\x00\x00\x01", 3) + m + QByteArray("\x00\x00\x02", 3) + m,
       0.002},
      {"one byte before the marker", QByteArray("\x05", 1) + m, std::nullopt},
      {"no marker", QByteArray("\x00\x04\xD2\x00\x00\x00", 6), std::nullopt},
      // Neither order fits and 0xFA is not BCD; the last two bytes are above 65000.
      {"nothing fits", QByteArray("\xFA\xFF\xFF", 3) + m, std::nullopt},
      // Three bytes fail, the two-byte reading still fits.
      {"falls back to two bytes", QByteArray("\xFA\x01\xFA", 3) + m, 0.506},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto kg = tryParseLabelScaleBinaryWeight(c.buffer);
    ASSERT_EQ(kg.has_value(), c.kg.has_value());
    if (kg) {
      EXPECT_NEAR(*kg, *c.kg, 1e-12);
    }
  }
}

TEST(WeightFrames, RawSample) {
  EXPECT_EQ(appendRawSample(QString(), QByteArray("1.2kg\r\n")),
            QStringLiteral("ASCII:1.2kg\\r\\n HEX:31 2E 32 6B 67 0D 0A"));
  EXPECT_EQ(appendRawSample(QStringLiteral("old"), QByteArray("\xFF", 1)),
            QStringLiteral("old | ASCII:") + QChar(0xFFFD) + QStringLiteral(" HEX:FF"));
  // Only the first 48 bytes are written in hexadecimal; the sample keeps its last 300 chars.
  const QByteArray big(100, 'A');
  const QString sample = appendRawSample(QString(), big);
  EXPECT_TRUE(sample.endsWith(QStringLiteral(" HEX:") + QString::fromLatin1(QByteArray(48, 'A').toHex(' ').toUpper())));
  QString longSample;
  for (int i = 0; i < 20; ++i) longSample = appendRawSample(longSample, QByteArray("0.500kg\r\n"));
  EXPECT_EQ(longSample.size(), kRawSampleLimit);
  EXPECT_TRUE(longSample.endsWith(QStringLiteral("0D 0A")));
}

TEST(WeightFrames, Stability) {
  struct Case {
    std::deque<double> weights;
    bool requireSamples;
    bool stable;
  };
  const Case cases[] = {
      {{0.90, 0.92}, false, true},  {{0.90, 0.94}, false, false}, {{2.00, 2.05}, false, true},
      {{2.00, 2.10}, false, false}, {{0.5}, false, true},         {{0.5}, true, false},
      {{0.500, 0.510}, true, true}, {{0.0}, false, false},        {{0.97, 1.05}, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isWeightStable(c.weights, c.weights.back(), c.requireSamples), c.stable)
        << c.weights.front() << " .. " << c.weights.back();
  }
}

}  // namespace
