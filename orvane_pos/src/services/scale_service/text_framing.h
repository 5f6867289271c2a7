#pragma once
// How the text of a scale link becomes frames: bytes and the times they arrived in, whole frames
// out. No timers and no link state of the service: the service feeds it every chunk, arms one
// timer at the deadline it reports and tells it the time when that timer fires.
//
// A frame is text between two boundaries that the link really uses:
// - a line end (CR, LF or the end-of-text byte) always ends a frame, and the start-of-text byte
//   always opens one (whatever came before it is not a frame);
// - a pause (no byte for the gap) ends a frame only on a link that does not end its frames:
//   once the pause and the one before it both fell in the middle of a frame (text with a digit
//   since the last line end) with no line end between them, or the burst before it alone
//   outgrew the buffer. So a frame held
//   up or cut off half-way on a link that ends its frames is never read by silence, while a
//   scale that ends its frames with pauses reads from its second frame on, and again one frame
//   after a stray line end;
// - the opening of a link is a boundary only when the line stayed quiet for the gap before its
//   first byte. Else the text before the first boundary may be the tail of a frame the link
//   opened into ("35kg" of "1.235kg") and is not read.
#include <QString>
#include <QStringList>
#include <QStringView>

#include <chrono>
#include <optional>

class TextFramer {
 public:
  using Clock = std::chrono::steady_clock;
  using TimePoint = Clock::time_point;

  // Text kept while a frame waits for its end; older characters are dropped from the front.
  static constexpr qsizetype kTextLimit = 512;

  // A link opened (or reopened) at the time given: everything learnt about the last link goes.
  // gap: the quiet that ends a burst of text.
  void open(TimePoint at, std::chrono::milliseconds gap);
  // Text (bytes decoded one to one) that arrived at the time given; the frames it completes, in
  // order.
  QStringList feed(QStringView text, TimePoint at);
  // The timer set at deadline() fired at the time given: the frame the pause ends, if any.
  QStringList quiet(TimePoint now);
  // When a pause would end the burst under way; none while no burst is under way.
  std::optional<TimePoint> deadline() const;

 private:
  void endBurst(QStringList& frames);
  void append(QChar c);
  void clearText();

  std::chrono::milliseconds gap_{100};
  TimePoint openedAt_{};
  std::optional<TimePoint> lastByteAt_;  // none before the link's first byte
  bool inBurst_ = false;                 // bytes have come since the last pause

  QString text_;           // since the last boundary, at most kTextLimit characters
  bool started_ = false;   // text_ begins at a boundary (else it may be a tail)
  qsizetype burstStart_ = 0;  // where in text_ the burst under way began
  bool tailHasDigit_ = false;  // a digit came in the burst since its start or its last line end
  qsizetype burstRun_ = 0;    // characters of the burst since its start or its last line end
  int unendedBursts_ = 0;     // pauses in a row, since the last line end, in the middle of a frame
};
