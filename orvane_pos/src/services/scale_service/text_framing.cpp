#include "services/scale_service/text_framing.h"

#include <algorithm>

namespace {

constexpr char16_t kStartOfText = 0x02;
constexpr char16_t kEndOfText = 0x03;

bool isLineEnd(QChar c) {
  return c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == kEndOfText;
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
  // The timer may not have fired yet (a busy thread): the quiet before these bytes still counts.
  if (const auto due = deadline(); due && at >= *due) endBurst(frames);
  if (!lastByteAt_ && at - openedAt_ >= gap_) started_ = true;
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
    } else {
      append(c);
    }
  }
  return frames;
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
