#pragma once
// The data side of a scale link: text weight frames, label-scale binary packets, the raw sample
// kept for diagnosis and the stability rule. Free of link state, so the service and the tests
// share one implementation.
#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <deque>
#include <optional>

// One frame read from a scale: the weight in kg and what the frame says about stability
// (nothing when it carries no status word).
struct ParsedWeightFrame {
  std::optional<bool> stable;
  double weight = 0;
};

namespace weight_frames {

// The pattern used when a link names none: a number (a blank whole part, " .500", is a
// fraction) and the word right after it. The whole word is taken, not only a unit the reader
// knows, so that "12 pcs" or "50.00 %" is a number with a word that is no unit of weight, never a
// number without one read as kilograms.
inline const QString kDefaultWeightPattern =
    QStringLiteral("([+-]?\\s*(?:\\d+(?:[\\.,]\\d+)?|\\.\\d+))\\s*([A-Z]+|%)?");

// The compiled weight pattern of a link. A blank pattern, or one that does not compile, reads
// as the default pattern: a link whose stored pattern is broken still gives readings.
QRegularExpression compileWeightPattern(const QString& pattern);

// One text frame. Group 1 of the pattern is the number, group 2 (when present) the word after
// it: a unit of weight (KG, KGS, G, GM, GR, LB, LBS, OZ, maybe with letters or a point after it)
// converts; a status word or a single letter leaves the number in kilograms; "T" makes the frame
// no weight. With the default pattern, the weight is the number tagged as the net (N, NT, NET
// before it), else the last number that carries a unit, else the last bare number that counts; a
// number tagged as a tare (T, TARE, PT before it) is never the weight; a date or a time is no
// number of the frame; a number with any other word after it is no weight, and makes the whole
// frame none when no number carries a unit.
std::optional<ParsedWeightFrame> parseWeight(const QString& line, const QRegularExpression& pattern);
std::optional<ParsedWeightFrame> parseWeight(const QString& line, const QString& pattern = {});

// The six bytes that every label-scale packet carries.
const QByteArray& labelScaleMarker();
// A chunk of at least 8 bytes that holds the marker anywhere.
bool looksLikeLabelScaleControlPacket(const QByteArray& chunk);
// The weight in kg carried just before the last marker of the buffer, if any.
std::optional<double> tryParseLabelScaleBinaryWeight(const QByteArray& buffer);

// Bytes as ASCII text; every byte of 128 or more becomes U+FFFD.
QString decodeAscii(const QByteArray& bytes);
// The raw sample after one more chunk: the old sample, " | ", "ASCII:" with the text (CR and LF
// written as \r and \n), " HEX:" and the first 48 bytes in hexadecimal; the last 300 characters.
QString appendRawSample(const QString& oldSample, const QByteArray& chunk);
constexpr qsizetype kRawSampleLimit = 300;

// Stability over the last weights kept (oldest first, the current one last).
bool isWeightStable(const std::deque<double>& weights, double current, bool requireSamples);

}  // namespace weight_frames
