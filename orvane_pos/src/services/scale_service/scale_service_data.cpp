// The data side of the scale service: chunks of bytes from a serial port or socket become
// weights, weights become readings.
#include "services/scale_service/scale_service.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr qsizetype kBinaryBufferLimit = 4096;
constexpr size_t kStabilityWindow = 5;

}  // namespace

void ScaleService::_handleSerialBytes(const LineRead& read) {
  // A pause alone may end a frame: then there are frames and no bytes.
  if (!read.bytes.isEmpty()) {
    // Any data keeps the watchdog quiet, even when nothing in it parses.
    _markLinkData();
    _rawSample = weight_frames::appendRawSample(_rawSample, read.bytes);
  }
  if (!read.binary) {
    // Only whole frames come here: a frame's first bytes alone would show a weight that is not
    // on the pan (1.2 of 1.235) and could be taken as stable.
    _parseTextFrames(read.frames);
    return;
  }

  _binaryBuffer += read.bytes;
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

void ScaleService::_parseTextFrames(const QStringList& frames) {
  for (const QString& frame : frames) {
    if (const auto parsed = weight_frames::parseWeight(frame, _weightPattern)) {
      _applyScaleReading(parsed->stable, parsed->weight);
    }
  }
}

void ScaleService::_onReadingStale() {
  // No frame that reads has come for the freshness limit (the scale is silent, or sends only
  // frames that do not read): the weight it last gave may no longer be on the pan.
  if (!_stable) return;
  _stable = false;
  _statusText = _weight > 0 ? scale_texts::kUnstableWeight : scale_texts::kConnectedEmpty;
  if (!_manual) _emit();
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

  // A frame that says the pan is in motion is never stable, however close the last weights
  // are; only a format without a status word is judged by the agreement of its readings. A
  // weight below zero is never stable either.
  bool isStable = false;
  if (stable) {
    isStable = *stable;
  } else {
    isStable = _isWeightStable(false);
  }
  _stable = isStable && weight > 0;

  _connected = true;
  _linkUp = true;
  _manual.reset();
  _frameAt = std::chrono::steady_clock::now();
  _freshTimer.start(_timings.freshReadingLimit);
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
