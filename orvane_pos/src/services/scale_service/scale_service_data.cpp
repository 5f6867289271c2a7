// The data side of the scale service: chunks of bytes from a serial port or socket become
// weights, weights become readings.
#include "services/scale_service/scale_service.h"

#include <algorithm>
#include <cmath>

using std::chrono::milliseconds;

namespace {

constexpr qsizetype kTextBufferLimit = 512;
constexpr qsizetype kBinaryBufferLimit = 4096;
constexpr size_t kStabilityWindow = 5;

// Where a text frame ends: a line end, or the end-of-text byte of a framed format. The
// start-of-text byte opens a new frame; whatever came before it on the line is not one.
constexpr char16_t kStartOfText = 0x02;
constexpr char16_t kEndOfText = 0x03;
bool isFrameEnd(QChar c) {
  return c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == kEndOfText;
}

}  // namespace

void ScaleService::_handleSerialBytes(const QByteArray& bytes) {
  if (bytes.isEmpty()) return;
  // Any data keeps the watchdog quiet, even when nothing in it parses.
  _markLinkData();
  _rawSample = weight_frames::appendRawSample(_rawSample, bytes);

  if (!_binaryMode && !weight_frames::looksLikeLabelScaleControlPacket(bytes)) {
    // A frame is read only once it is complete: its first bytes alone would show a weight that
    // is not on the pan (1.2 of 1.235) and could be taken as stable. Until its end arrives it
    // waits in the buffer, which keeps the last 512 characters; a line that outgrew it is no
    // frame. A scale that never ends its frames ends each with a pause instead: on a link that
    // does not end its frames, text followed by a quiet gap is a frame (_onFrameGap).
    _frameGapTimer.stop();
    for (const QChar c : weight_frames::decodeAscii(bytes)) {
      if (isFrameEnd(c)) {
        // After a frame that a pause ended, the text up to the line end may be the rest of that
        // frame ("35kg" after "1.2"): no weight of its own.
        if (!_textOverflow && !_pauseEndedFrame && !_textBuffer.isEmpty()) {
          _parseTextFrame(_textBuffer);
        }
        _clearTextBuffer();
        _pauseEndedFrame = false;
        _endsFrames = true;
        _pausedSince.reset();
      } else if (c.unicode() == kStartOfText) {
        _clearTextBuffer();
        _pauseEndedFrame = false;
      } else {
        _textBuffer.append(c);
        if (_textBuffer.size() > kTextBufferLimit) {
          _textBuffer.remove(0, 1);
          _pauseAt = std::max<qsizetype>(0, _pauseAt - 1);
          _pauseBefore = std::max<qsizetype>(0, _pauseBefore - 1);
          _textOverflow = true;
        }
      }
    }
    if (!_textBuffer.isEmpty()) {
      // Ten character times (ten bits each) at the link's speed, at least the frame gap.
      const auto characters = _baud > 0 ? milliseconds((100'000 + _baud - 1) / _baud)
                                        : milliseconds(0);
      _frameGapTimer.start(std::max(_timings.frameGap, characters));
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

void ScaleService::_parseTextFrame(const QString& frame) {
  if (const auto parsed = weight_frames::parseWeight(frame, _weightPattern)) {
    _applyScaleReading(parsed->stable, parsed->weight);
  }
}

void ScaleService::_clearTextBuffer() {
  _textBuffer.clear();
  _textOverflow = false;
  _pauseAt = 0;
  _pauseBefore = 0;
}

void ScaleService::_onFrameGap() {
  if (_endsFrames) {
    // The link ends its frames: the text may be a frame held up half-way. Should text and
    // pauses keep coming without a frame end for the lapse, the link does not end its frames
    // after all (the frame end was a stray one), and pauses end frames again.
    const auto now = std::chrono::steady_clock::now();
    if (!_pausedSince) _pausedSince = now;
    const auto lapseEnds = *_pausedSince + _timings.frameEndLapse;
    if (now < lapseEnds) {
      if (_textBuffer.size() > _pauseAt) {
        _pauseBefore = std::exchange(_pauseAt, _textBuffer.size());
      }
      _frameGapTimer.start(std::chrono::ceil<milliseconds>(lapseEnds - now));
      return;
    }
    _endsFrames = false;
    _pausedSince.reset();
  }
  // The text since the last pause is a frame; when nothing has come since that pause (the lapse
  // ran out in the quiet after it), the text the pause ended.
  const QString frame = _textBuffer.size() > _pauseAt
                            ? _textBuffer.mid(_pauseAt)
                            : _textBuffer.mid(_pauseBefore, _pauseAt - _pauseBefore);
  _clearTextBuffer();
  if (frame.isEmpty()) return;
  _pauseEndedFrame = true;
  _parseTextFrame(frame);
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
