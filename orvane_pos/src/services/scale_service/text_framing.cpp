#include "services/scale_service/text_framing.h"

#include <algorithm>
#include <utility>

namespace {

constexpr char16_t kStartOfText = 0x02;
constexpr char16_t kEndOfText = 0x03;

bool isLineEnd(QChar c) {
  return c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == kEndOfText;
}

// Control bytes that are no boundary (NUL, DEL, XON, a padding byte after a line end and the
// like): no part of a frame. A tab may stand between a figure and its unit and is kept.
bool isIgnored(QChar c) {
  const char16_t u = c.unicode();
  return (u < 0x20 && u != u'\t' && u != u'\r' && u != u'\n' && u != kStartOfText &&
          u != kEndOfText) ||
         u == 0x7F;
}

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool isNumberPart(QChar c) { return isDigit(c) || c == QLatin1Char('.') || c == QLatin1Char(','); }

// Bursts in a row that a pause ended in the middle of a frame, which show a link ending its
// frames with pauses. One is not enough: it may be a frame held up or cut off half-way.
constexpr int kUnendedBurstsForPauses = 2;

// The last kTextLimit characters of text that outgrew them, starting where a frame may start,
// never inside a number: ".235kg" would read as a garbled frame, "35kg" as another weight.
// Returns how many characters went from the front.
qsizetype keepTail(QString& text) {
  if (text.size() <= TextFramer::kTextLimit) return 0;
  qsizetype cut = text.size() - TextFramer::kTextLimit;
  while (cut < text.size() && isNumberPart(text[cut])) ++cut;
  text.remove(0, cut);
  return cut;
}

}  // namespace

void TextFramer::open(TimePoint at, std::chrono::milliseconds gap) {
  *this = TextFramer();
  gap_ = gap;
  openedAt_ = at;
}

std::optional<TextFramer::TimePoint> TextFramer::deadline() const {
  if (!lastByteAt_) {
    if (openingQuiet_) return std::nullopt;
    return openedAt_ + gap_;
  }
  if (inBurst_) return *lastByteAt_ + gap_;
  if (heldLine_) return *lastByteAt_ + kLongestHold;
  return std::nullopt;
}

QStringList TextFramer::quiet(TimePoint now) {
  QStringList frames;
  if (!lastByteAt_) {
    // A read found nothing since the opening (the line keeps what comes, so it came later).
    if (now - openedAt_ >= gap_) openingQuiet_ = true;
    return frames;
  }
  pausedUntil(now, frames);
  return frames;
}

void TextFramer::pausedUntil(TimePoint t, QStringList& frames) {
  if (!lastByteAt_) return;
  if (inBurst_ && t - *lastByteAt_ >= gap_) endBurst(frames);
  if (heldLine_ && t - *lastByteAt_ >= kLongestHold) {
    // No more of a frame held up for kLongestHold: it has ended.
    heldLine_ = false;
    endLine(frames);
  }
}

QStringList TextFramer::feed(QStringView text, TimePoint at) {
  QStringList frames;
  // Control bytes that are no boundary take no part, not even in the timing: a NUL or an XON
  // alone before a frame leaves the stream as it would be without it, however the reads split it.
  const auto first = std::find_if_not(text.begin(), text.end(), isIgnored);
  if (first == text.end()) return frames;
  // A pause that the read which found these bytes ended may not have been reported yet: it still
  // counts. Never the opening's quiet, which only a read that found the line empty can show: a
  // reader late to its first read finds bytes that were waiting since long before.
  pausedUntil(at, frames);
  if (!inBurst_) beginBurst(*first, at);
  lastByteAt_ = at;
  inBurst_ = true;

  for (auto it = first; it != text.end(); ++it) {
    const QChar c = *it;
    if (isLineEnd(c)) {
      if (!text_.isEmpty()) {
        if (started_) {
          keepTail(text_);
          frames.append(text_);
        }
        pausesEndFrames_ = false;  // the link has just ended a frame itself
      }
      clearText();
      started_ = true;
      tailHasDigit_ = false;
      burstRun_ = 0;
      unendedBursts_ = 0;
    } else if (c.unicode() == kStartOfText) {
      clearText();
      started_ = true;
    } else if (!isIgnored(c)) {
      append(c);
    }
  }
  return frames;
}

void TextFramer::beginBurst(QChar first, TimePoint at) {
  if (heldLine_) {
    // The rest of a frame that a pause held up (a longer pause would have ended it first).
    heldLine_ = false;
    ledByLineEnd_ = true;
    return;
  }
  if (!lastByteAt_) {
    // The link's first bytes: a boundary only after a quiet that a read found.
    if (openingQuiet_) started_ = true;
  } else if (at - *lastByteAt_ >= kLongestHold && !text_.isEmpty()) {
    // Text held over a long pause is never joined to what follows. A frame with a digit was cut
    // off half-way (a pulled cable): what comes next, up to the next boundary, is the rest of
    // some frame. Other text (a stray byte after a line end) is simply dropped.
    if (std::any_of(text_.cbegin(), text_.cend(), isDigit)) started_ = false;
    clearText();
  }
  // A line end as the burst's first byte, with no frame waiting for its end, opens a frame that
  // a pause ends.
  const bool quietBefore = lastByteAt_.has_value() || openingQuiet_;
  ledByLineEnd_ = isLineEnd(first) && text_.isEmpty() && quietBefore;
}

void TextFramer::append(QChar c) {
  text_.append(c);
  ++burstRun_;
  if (isDigit(c)) tailHasDigit_ = true;
  // Text that outgrew the buffer loses its front, and with it any tail.
  if (text_.size() > kTextLimit) started_ = true;
  // Trimmed in steps of a whole limit, not a character at a time: a link that floods never ends
  // its text, and each trim moves the whole buffer.
  if (text_.size() < 2 * kTextLimit) return;
  burstStart_ = std::max<qsizetype>(0, burstStart_ - keepTail(text_));
}

void TextFramer::clearText() {
  text_.clear();
  burstStart_ = 0;
}

void TextFramer::endBurst(QStringList& frames) {
  inBurst_ = false;
  // The pause fell in the middle of a frame when text with a digit came after the burst's last
  // line end. A line-ended scale's stray byte after its line end ("...kg\r\nK") is no part of a
  // frame, while a stray line end before a frame ("\rST,GS,+0.000kg") leaves one whole.
  const bool unended = tailHasDigit_;
  const bool led = std::exchange(ledByLineEnd_, false) && started_ && !text_.isEmpty();
  if (led && !pausesEndFrames_ && burstRun_ <= kTextLimit) {
    // The last line of a burst that began with a line end: a pause shorter than kLongestHold
    // holds it up, and what follows is the rest of it (a longer pause ends it). A "line" that
    // outgrew the buffer this way is no frame but frames ended by pauses, read as such below.
    heldLine_ = true;
    burstStart_ = text_.size();
    return;
  }
  if (led && unended && pausesEndFrames_) {
    // On a link that ends its frames with pauses, a line end before a frame leaves it whole:
    // this pause ends it.
    endLine(frames);
    return;
  }
  unendedBursts_ = unended ? unendedBursts_ + 1 : 0;
  const bool outgrewBuffer = unended && burstRun_ > kTextLimit;
  tailHasDigit_ = false;
  burstRun_ = 0;
  if (unended && (unendedBursts_ >= kUnendedBurstsForPauses || outgrewBuffer)) {
    // The pause before this burst was a boundary as well: the burst is a whole frame.
    QString frame = text_.mid(burstStart_);
    keepTail(frame);
    clearText();
    started_ = true;
    pausesEndFrames_ = true;
    if (!frame.isEmpty()) frames.append(frame);
    return;
  }
  burstStart_ = text_.size();
}

void TextFramer::endLine(QStringList& frames) {
  QString frame = text_;
  keepTail(frame);
  clearText();
  tailHasDigit_ = false;
  burstRun_ = 0;
  unendedBursts_ = 0;
  if (!frame.isEmpty()) frames.append(frame);
}
