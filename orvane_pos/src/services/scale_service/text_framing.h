#pragma once
// How the text of a scale link becomes frames: bytes and the times they arrived in, whole frames
// out. No timers and no link state of the service: the service feeds it every chunk, arms one
// timer at the deadline it reports and tells it the time when that timer fires.
//
// A frame is text between two boundaries that the link really uses:
// - a line end (CR, LF or the end-of-text byte) always ends a frame, and the start-of-text byte
//   always opens one (whatever came before it is not a frame); other control bytes (NUL, DEL,
//   XON and the like) are no part of any frame, nor of the line's timing: a stream reads as it
//   would without them;
// - a pause (no byte for the gap) ends a frame only on a link that does not end its frames:
//   once the pause and the one before it both fell in the middle of a frame (text with a digit
//   since the last line end) with no line end between them, or the burst before it alone
//   outgrew the buffer. So a frame held
//   up or cut off half-way on a link that ends its frames is never read by silence, while a
//   scale that ends its frames with pauses reads from its second frame on, and again one frame
//   after a stray line end;
// - a burst that begins with a line end on a quiet line (a scale that puts its line end before
//   each frame, or a printout of several lines) ends its last line by a pause of kLongestHold:
//   a shorter pause inside that line holds the frame up, it does not end it. On a link that has
//   shown that it ends its frames with pauses, the gap ends it;
// - text on either side of a long pause (kLongestHold) is never one frame: a frame cut off by a
//   pulled cable is dropped, and what follows, up to the next boundary, is the rest of some
//   frame, not a frame;
// - the opening of a link (a first one or one opened again after an outage alike) is a boundary
//   only once a read has found the line empty for the gap after it. Text found before that may
//   be the tail of a frame the link opened into ("35kg" of "1.235kg"), however late it was
//   found, and is not read up to the first boundary.
//
// Every time given is the time the bytes arrived on the line (or, for quiet(), the time until
// which a read found the line empty), never the time anyone got round to handling them: the
// framer runs on the thread that reads the line.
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

  // Longer pauses than this never fall inside a frame: a frame held up half-way for longer was
  // cut off.
  static constexpr std::chrono::milliseconds kLongestHold{500};

  // A link opened at the time given: everything learnt about the last link goes. gap: the quiet
  // that ends a burst of text.
  void open(TimePoint at, std::chrono::milliseconds gap);
  // Text (bytes decoded one to one) that arrived at the time given; the frames it completes, in
  // order.
  QStringList feed(QStringView text, TimePoint at);
  // A read found the line empty until the time given: the frames the pause ends, if any.
  QStringList quiet(TimePoint now);
  // When a read that finds the line still empty decides something (the opening's quiet, the end
  // of the burst under way, the end of a frame held up); none while nothing waits on a pause.
  std::optional<TimePoint> deadline() const;
  // Whether the opening is decided: found quiet for the gap, or text has come. A request sent to
  // the scale from then on is answered after the boundary (or into a stream that needs none).
  bool openingSettled() const { return openingQuiet_ || lastByteAt_.has_value(); }

 private:
  // The pauses up to the time given that end a burst or a frame held up.
  void pausedUntil(TimePoint t, QStringList& frames);
  void beginBurst(QChar first, TimePoint at);
  void endBurst(QStringList& frames);
  // The text since the last boundary is a whole frame, ended by a pause.
  void endLine(QStringList& frames);
  void append(QChar c);
  void clearText();

  std::chrono::milliseconds gap_{100};
  TimePoint openedAt_{};
  bool openingQuiet_ = false;            // a read found the line empty for the gap after opening
  std::optional<TimePoint> lastByteAt_;  // none before the link's first byte
  bool inBurst_ = false;                 // bytes have come since the last pause

  QString text_;           // since the last boundary, at most kTextLimit characters
  bool started_ = false;   // text_ begins at a boundary (else it may be a tail)
  qsizetype burstStart_ = 0;  // where in text_ the burst under way began
  bool tailHasDigit_ = false;  // a digit came in the burst since its start or its last line end
  qsizetype burstRun_ = 0;    // characters of the burst since its start or its last line end
  int unendedBursts_ = 0;     // pauses in a row, since the last line end, in the middle of a frame
  bool ledByLineEnd_ = false;  // the burst under way began with a line end on a quiet line
  bool heldLine_ = false;      // the last line of such a burst, held up by a pause
  // A pause has ended a frame, and no line end has ended one since: the link ends its frames
  // with pauses.
  bool pausesEndFrames_ = false;
};
