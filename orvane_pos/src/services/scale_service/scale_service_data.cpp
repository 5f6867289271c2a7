// The data side of the scale service: chunks of bytes from a serial port or socket become
// weights, weights become readings.
#include "services/scale_service/scale_service.h"

#include <cmath>

namespace {

constexpr qsizetype kTextBufferLimit = 512;
constexpr qsizetype kBinaryBufferLimit = 4096;
constexpr size_t kStabilityWindow = 5;

bool isLineEnd(QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); }

}  // namespace

void ScaleService::_handleSerialBytes(const QByteArray& bytes) {
  if (bytes.isEmpty()) return;
  // Any data keeps the watchdog quiet, even when nothing in it parses.
  _markLinkData();
  _rawSample = weight_frames::appendRawSample(_rawSample, bytes);

  if (!_binaryMode && !weight_frames::looksLikeLabelScaleControlPacket(bytes)) {
    // A scale that answers in text needs no more weight requests.
    if (_pollMode == PollMode::weightRequest) {
      _pollTimer.stop();
      _pollMode = PollMode::none;
    }
    _textBuffer += weight_frames::decodeAscii(bytes);
    if (_textBuffer.size() > kTextBufferLimit) _textBuffer = _textBuffer.right(kTextBufferLimit);

    // Complete lines end at a run of CR and LF; what follows the last run is kept.
    QStringList lines;
    qsizetype lineStart = 0;
    qsizetype i = 0;
    while (i < _textBuffer.size()) {
      if (isLineEnd(_textBuffer[i])) {
        lines.append(_textBuffer.mid(lineStart, i - lineStart));
        while (i < _textBuffer.size() && isLineEnd(_textBuffer[i])) ++i;
        lineStart = i;
      } else {
        ++i;
      }
    }
    _textBuffer = _textBuffer.mid(lineStart);

    for (const QString& line : lines) {
      if (const auto frame = weight_frames::parseWeight(line, _weightPattern)) {
        _applyScaleReading(frame->stable, frame->weight);
      }
    }
    // A scale that never ends its frames still gives readings; a frame cut in two may show
    // its first half for a moment.
    if (const auto frame = weight_frames::parseWeight(_textBuffer, _weightPattern)) {
      _applyScaleReading(frame->stable, frame->weight);
    }
    return;
  }

  _binaryMode = true;
  _binaryBuffer += bytes;
  if (_binaryBuffer.size() > kBinaryBufferLimit) {
    _binaryBuffer = _binaryBuffer.right(kBinaryBufferLimit);
  }
  if (const auto kg = weight_frames::tryParseLabelScaleBinaryWeight(_binaryBuffer)) {
    _binaryBuffer.clear();
    _applyScaleReading(std::nullopt, *kg);
  } else if (!_connected) {
    _linkUp = true;
    _statusText = scale_texts::kLabelScaleWaiting;
    _emit();
  }
}

bool ScaleService::_isWeightStable(bool requireSamples) const {
  return weight_frames::isWeightStable(_lastWeights, _weight, requireSamples);
}

void ScaleService::_applyScaleReading(std::optional<bool> stable, double weight) {
  const double previousWeight = _weight;
  const bool previousStable = _stable;
  const bool wasManual = _manual.has_value();

  _weight = weight > 0 ? weight : 0;
  _lastWeights.push_back(_weight);
  while (_lastWeights.size() > kStabilityWindow) _lastWeights.pop_front();

  bool isStable = false;
  if (stable == true) {
    isStable = true;
  } else if (stable == false) {
    isStable = _isWeightStable(true);
  } else {
    isStable = _isWeightStable(false);
  }
  _stable = isStable && _weight > 0;

  _connected = true;
  _linkUp = true;
  _manual.reset();
  if (_stable) {
    _statusText = scale_texts::kConnectedStable;
  } else if (_weight > 0) {
    _statusText = scale_texts::kUnstableWeight;
  } else {
    _statusText = scale_texts::kConnectedEmpty;
  }

  // Whole grams decide, with a slack for binary fractions: 1.234 → 1.235 kg is a change even
  // though the difference is a hair below 0.001 in floating point.
  const bool weightMoved = std::fabs(_weight - previousWeight) + 1e-9 >= 0.001;
  // A reading replacing a typed weight changes what the screen says about its source.
  if (weightMoved || _stable != previousStable || wasManual) _emit();
  _checkProbes();
}
