#include "services/scale_service/text_framing.h"

#include <algorithm>
#include <utility>

namespace {

constexpr char16_t kStartOfText = 0x02;
constexpr char16_t kEndOfText = 0x03;

bool isLineEnd(QChar c) {
  return c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == kEndOfText;
}

// Control bytes that are no boundary (NUL, a padding byte after a line end and the like): no
// part of a frame. A tab may stand between a figure and its unit and is kept.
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

void TextFramer::open(TimePoint at, std::chrono::milliseconds gap, bool quietOpening) {
  *this = TextFramer();
  gap_ = gap;
  openedAt_ = at;
  quietOpening_ = quietOpening;
}

std::optional<TextFramer::TimePoint> TextFramer::deadline() const {
  if (!inBurst_ || !lastByteAt_) return std::nullopt;
  return *lastByteAt_ + gap_;
}

QStringList TextFramer::quiet(TimePoint now) {
  QStringList frames;
  if (const auto due = deadline(); due && now >= *due) endBurst(frames);
  return frames;
}

QStringList TextFramer::feed(QStringView text, TimePoint at) {
  QStringList frames;
  if (text.isEmpty()) return frames;
  // The quiet may not have been reported yet (the read that found these bytes ended it): it
  // still counts.
  if (const auto due = deadline(); due && at >= *due) endBurst(frames);
  if (!inBurst_) beginBurst(text, at);
  lastByteAt_ = at;
  inBurst_ = true;

  for (const QChar c : text) {
    if (isLineEnd(c)) {
      if (started_ && !text_.isEmpty()) {
        keepTail(text_);
        frames.append(text_);
      }
      clearText();
      started_ = true;
      tailHasDigit_ = false;
      burstRun_ = 0;
      unendedBursts_ = 0;  // the link has just ended a frame itself
    } else if (c.unicode() == kStartOfText) {
      clearText();
      started_ = true;
    } else if (!isIgnored(c)) {
      append(c);
    }
  }
  return frames;
}

void TextFramer::beginBurst(QStringView text, TimePoint at) {
  if (!lastByteAt_) {
    // The link's first bytes: a boundary only after a quiet that is known to be one.
    if (quietOpening_ && at - openedAt_ >= gap_) started_ = true;
  } else if (at - *lastByteAt_ >= kLongestHold && !text_.isEmpty()) {
    // Text held over a long pause is never joined to what follows. A frame with a digit was cut
    // off half-way (a pulled cable): what comes next, up to the next boundary, is the rest of
    // some frame. Other text (a stray byte after a line end) is simply dropped.
    if (std::any_of(text_.cbegin(), text_.cend(), isDigit)) started_ = false;
    clearText();
  }
  // A line end as the burst's first byte, with no frame waiting for its end, opens a frame: the
  // pause after the burst ends the last line it began.
  const auto first = std::find_if_not(text.begin(), text.end(), isIgnored);
  const bool quietBefore = lastByteAt_ || at - openedAt_ >= gap_;
  ledByLineEnd_ = first != text.end() && isLineEnd(*first) && text_.isEmpty() && quietBefore;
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
  if (std::exchange(ledByLineEnd_, false) && unended && started_) {
    // The last line of a burst that began with a line end: ended by this pause.
    QString frame = text_;
    keepTail(frame);
    clearText();
    tailHasDigit_ = false;
    burstRun_ = 0;
    unendedBursts_ = 0;
    if (!frame.isEmpty()) frames.append(frame);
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
    if (!frame.isEmpty()) frames.append(frame);
    return;
  }
  burstStart_ = text_.size();
}
