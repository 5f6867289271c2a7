/*
 * Shared drawing and formatting helpers for the selling screen: the white card that paints its own
 * shadow, a label that wraps then elides its text and offers the whole text as a tooltip, icons
 * drawn from lines or from tinted emoji shapes, the toned command buttons, and a fixed-decimal
 * number formatter. Icons go through one path: a key built from family, icon, colour, size and
 * pixel ratio is looked up in QPixmapCache, then handed to takeImageAheadOr together with a
 * drawing of the icon. posIconAhead builds the same key, so an image drawn ahead matches the later
 * lookup. The emoji shape cache is guarded by a mutex because icons are also drawn on a worker
 * thread.
 */
#include "screens/pos_screen/pos_widgets.h"

#include "screens/pos_screen/product_image.h"

#include <QEvent>
#include <QFont>
#include <QHelpEvent>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QToolTip>

#include <algorithm>
#include <charconv>
#include <mutex>
#include <cmath>

// Only the radius varies. The border, the shadow colour, the 3-pixel downward shadow offset and
// the blur of 8 are the same for every card.
PanelDecoration _panelDecoration(double radius) {
  PanelDecoration d;
  d.background = Qt::white;
  d.border = QColor::fromRgba(pos_colors::cardBorder);
  d.borderWidth = 1.0;
  d.radius = radius;
  d.shadowColor = QColor(0, 59, 86, 16);
  d.shadowOffset = QPointF(0, 3);
  d.shadowBlur = 8.0;
  return d;
}

// The margins reserve the shadow's room plus the padding, so child widgets sit inside the painted
// card and never over its shadow.
PanelCard::PanelCard(double radius, int padding, QWidget* parent)
    : QWidget(parent), decoration_(_panelDecoration(radius)) {
  setContentsMargins(decoration_.shadowMargins() + QMargins(padding, padding, padding, padding));
}

// The card is painted in the widget's rect minus the shadow margins. This leaves those margins
// free for the shadow that decoration_.paint draws around the card.
void PanelCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  decoration_.paint(painter,
                    QRectF(rect()).marginsRemoved(QMarginsF(decoration_.shadowMargins())));
}

// ---- Labels --------------------------------------------------------------------------------

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  // Plain text keeps tags in the text from being interpreted, so the text that is measured and
  // elided is exactly text().
  setTextFormat(Qt::PlainText);
  // QLabel's own wrapping is off because lines are broken by wrappedLines and drawn in paintEvent.
  setWordWrap(false);
}

void ElidedLabel::setMaxLines(int lines) {
  // Values below 1 become 1. updateGeometry is needed because the size hints depend on maxLines_.
  maxLines_ = std::max(1, lines);
  updateGeometry();
  update();
}

namespace {

// The words of a text, split at its blanks, except the blanks inside a directional isolate
// (U+2066..U+2069): an isolated run, a Latin name in an Arabic line, stays on one line whole.
QStringList wordsKeepingIsolates(const QString& text) {
  // The list starts with one empty word, so words.last() is always valid and an empty text yields
  // one empty word. Each blank outside an isolate starts a new word, so two blanks in a row leave
  // an empty word between them.
  QStringList words(QString{});
  int depth = 0;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    // U+2066..U+2068 each open an isolate and U+2069 closes one. A closer with no open isolate is
    // ignored, so depth never drops below zero.
    if (u >= 0x2066 && u <= 0x2068) ++depth;
    if (u == 0x2069 && depth > 0) --depth;
    if (c == QLatin1Char(' ') && depth == 0) {
      words.append(QString());
    } else {
      words.last().append(c);
    }
  }
  return words;
}

}  // namespace

// The loop runs only while a line beyond the last is still allowed and the rest is wider than
// width, so with maxLines 1 the text is simply elided. For example, with maxLines 2 and a width
// that fits "aa bb" but not "aa bb cc", the first line is "aa bb" and the last is "cc". The first
// word is always taken, even when it is wider than width.
QStringList wrappedLines(const QString& text, const QFontMetrics& metrics, int width, int maxLines) {
  QStringList lines;
  QString rest = text;
  // Whole words fill each line but the last, which takes what is left, cut when too long.
  while (static_cast<int>(lines.size()) < maxLines - 1 && metrics.horizontalAdvance(rest) > width) {
    const QStringList words = wordsKeepingIsolates(rest);
    QString line = words.first();
    qsizetype used = 1;
    while (used < words.size() &&
           metrics.horizontalAdvance(line + QLatin1Char(' ') + words[used]) <= width) {
      line += QLatin1Char(' ') + words[used++];
    }
    // When every word was taken, no word break can help; this happens when the rest is a single
    // word. That rest is then elided on its own line below instead of being split.
    if (used >= words.size()) break;
    lines.append(line);
    rest = words.mid(used).join(QLatin1Char(' '));
  }
  lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
  return lines;
}

// The lines depend on the current contentsRect width, so they change whenever the label is
// resized.
QStringList ElidedLabel::shownLines() const {
  return wrappedLines(text(), fontMetrics(), contentsRect().width(), maxLines_);
}

QString ElidedLabel::shownText() const { return shownLines().join(QLatin1Char('\n')); }

// elidedText marks a cut with U+2026. If the text holds one U+2026 of its own and the shown text
// holds two, the label is cut.
bool ElidedLabel::isCut() const {
  // The ellipsis of the last line, counted apart from any the text holds itself.
  return shownText().count(QChar(0x2026)) > text().count(QChar(0x2026));
}

// A tooltip set on the label always wins. Otherwise the whole text is offered only when the shown
// text is cut.
QString ElidedLabel::shownToolTip() const {
  if (!toolTip().isEmpty()) return toolTip();
  return isCut() ? text() : QString();
}

// A tooltip set on the label is left to QLabel. Without one, the event is always consumed here:
// the generated tip is shown, or any visible tip is hidden when there is nothing to show.
bool ElidedLabel::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
    const QString tip = shownToolTip();
    if (tip.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, this);
    }
    return true;
  }
  return QLabel::event(event);
}

// With more than one line allowed, the hint is at least as tall as the room minimumSizeHint
// reserves for maxLines_ lines.
QSize ElidedLabel::sizeHint() const {
  QSize hint = QLabel::sizeHint();
  if (maxLines_ > 1) hint.setHeight(std::max(hint.height(), minimumSizeHint().height()));
  return hint;
}

// For example, with maxLines_ 2, a line spacing of 18 and no margins, the minimum height is 36.
// The minimum width is always the width of the ellipsis plus the side margins.
QSize ElidedLabel::minimumSizeHint() const {
  // Room for the ellipsis alone: the label may shrink to it.
  const QMargins m = contentsMargins();
  const int height = maxLines_ > 1 ? maxLines_ * fontMetrics().lineSpacing() + m.top() + m.bottom()
                                   : QLabel::minimumSizeHint().height();
  return QSize(fontMetrics().horizontalAdvance(QChar(0x2026)) + m.left() + m.right(), height);
}

// The side is taken from the widget's direction, not from the text's, and AlignAbsolute keeps Qt
// from mirroring it again. A single line uses the label's vertical alignment, or centres when none
// is set. Several lines are stacked from the top, each in its own band one line spacing tall, and
// the vertical alignment is ignored.
void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const Qt::Alignment vertical = alignment() & Qt::AlignVertical_Mask;
  const Qt::Alignment side = isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft;
  // The pen takes the palette's Disabled group when the label is disabled, so a disabled label
  // looks dimmed like a normal QLabel.
  p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
  const QStringList lines = shownLines();
  if (lines.size() == 1) {
    p.drawText(contentsRect(), static_cast<int>(side | Qt::AlignAbsolute | (vertical ? vertical : Qt::AlignVCenter)),
               lines.first());
    return;
  }
  const int step = fontMetrics().lineSpacing();
  QRect line(contentsRect().left(), contentsRect().top(), contentsRect().width(), step);
  for (const QString& text : lines) {
    p.drawText(line, static_cast<int>(side | Qt::AlignAbsolute | Qt::AlignVCenter), text);
    line.translate(0, step);
  }
}

// With AlignAbsolute, AlignRight means the right edge even in a right-to-left layout, so the label
// keeps to the row's start whatever its own text direction is.
void alignWithRow(QLabel* label, Qt::Alignment vertical) {
  const Qt::Alignment side = label->isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft;
  label->setAlignment(side | Qt::AlignAbsolute | vertical);
}

// ---- Icons ---------------------------------------------------------------------------------

namespace {

// The emoji's shape, drawn once per process: from the file the build drew it into, or, when that
// file is missing, from the font.
QImage emojiImage(const QString& text) {
  // The cache is static and keyed by the emoji text. The lookup and the insert happen under one
  // lock, so each text is loaded or drawn at most once per process.
  static QHash<QString, QImage> cache;
  // Icons are also drawn on a worker thread at start-up.
  static std::mutex cacheMutex;
  const std::lock_guard lock(cacheMutex);
  if (auto it = cache.constFind(text); it != cache.constEnd()) return *it;
  QImage shape;
  if (const QString file = assetFilePath(emojiShapeAssetPath(text)); !file.isEmpty()) {
    shape.load(file, "PNG");
  }
  if (shape.isNull()) shape = drawEmojiShape(text);
  cache.insert(text, shape);
  return shape;
}

// One colour over the emoji's shape; its light inner parts stay lighter so that its drawing
// remains readable.
QImage tintedEmoji(const QString& text, const QColor& color) {
  // The image is converted to non-premultiplied ARGB32 so that qRed, qGreen and qBlue give the
  // real colour of semi-transparent pixels. Each pixel's alpha is scaled by keep = 1 -
  // 0.62·lum^1.6. A black pixel keeps its full alpha; an opaque white pixel under a fully opaque
  // colour gets round(255·0.38) = 97; a mid grey (lum 0.5) gets about 203.
  QImage image = emojiImage(text).convertToFormat(QImage::Format_ARGB32);
  const int red = color.red(), green = color.green(), blue = color.blue();
  const double alpha = color.alphaF();
  // Emoji art is drawn in flat areas: a pixel is mostly its left neighbour's colour again, and
  // then takes the same result without another power.
  QRgb lastIn = 0, lastOut = 0;
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb px = line[x];
      const int a = qAlpha(px);
      if (a == 0) continue;
      if (px != lastIn) {
        const double lum = (0.299 * qRed(px) + 0.587 * qGreen(px) + 0.114 * qBlue(px)) / 255.0;
        const double keep = 1.0 - 0.62 * std::pow(lum, 1.6);
        lastIn = px;
        lastOut = qRgba(red, green, blue, static_cast<int>(std::lround(a * keep * alpha)));
      }
      line[x] = lastOut;
    }
  }
  return image;
}

// Coordinates are fractions of the side s. The pen is 11 % of the side, but never thinner than
// 1.5. An icon without a case here draws nothing.
void drawLines(QPainter& p, PosIcon icon, const QColor& color, double s) {
  QPen pen(color, std::max(1.5, s * 0.11), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  switch (icon) {
    case PosIcon::Close:
      p.drawLine(QPointF(s * 0.25, s * 0.25), QPointF(s * 0.75, s * 0.75));
      p.drawLine(QPointF(s * 0.75, s * 0.25), QPointF(s * 0.25, s * 0.75));
      break;
    case PosIcon::Check:
      p.drawPolyline(QPolygonF({QPointF(s * 0.2, s * 0.52), QPointF(s * 0.42, s * 0.74),
                                QPointF(s * 0.8, s * 0.3)}));
      break;
    case PosIcon::Plus:
      p.drawLine(QPointF(s * 0.5, s * 0.2), QPointF(s * 0.5, s * 0.8));
      p.drawLine(QPointF(s * 0.2, s * 0.5), QPointF(s * 0.8, s * 0.5));
      break;
    // Flat caps make each bar end exactly at 0.22 and 0.78 of the side. Bar widths alternate
    // between 6 % and 3 % of the side.
    case PosIcon::Scanner: {
      pen.setCapStyle(Qt::FlatCap);
      const double xs[] = {0.16, 0.26, 0.34, 0.46, 0.54, 0.62, 0.74, 0.84};
      const double ws[] = {0.06, 0.03, 0.06, 0.03, 0.06, 0.03, 0.06, 0.03};
      for (int i = 0; i < 8; ++i) {
        pen.setWidthF(s * ws[i]);
        p.setPen(pen);
        p.drawLine(QPointF(s * xs[i], s * 0.22), QPointF(s * xs[i], s * 0.78));
      }
      break;
    }
    // The four squares are filled, not stroked, so the line pen set above is cleared.
    case PosIcon::Grid: {
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      for (double gx : {0.16, 0.56})
        for (double gy : {0.16, 0.56}) p.drawRoundedRect(QRectF(s * gx, s * gy, s * 0.3, s * 0.3), s * 0.06, s * 0.06);
      break;
    }
    case PosIcon::Logout:
      p.drawPolyline(QPolygonF({QPointF(s * 0.45, s * 0.18), QPointF(s * 0.2, s * 0.18),
                                QPointF(s * 0.2, s * 0.82), QPointF(s * 0.45, s * 0.82)}));
      p.drawLine(QPointF(s * 0.42, s * 0.5), QPointF(s * 0.86, s * 0.5));
      p.drawPolyline(QPolygonF({QPointF(s * 0.7, s * 0.34), QPointF(s * 0.86, s * 0.5),
                                QPointF(s * 0.7, s * 0.66)}));
      break;
    case PosIcon::Login:
      p.drawPolyline(QPolygonF({QPointF(s * 0.55, s * 0.18), QPointF(s * 0.8, s * 0.18),
                                QPointF(s * 0.8, s * 0.82), QPointF(s * 0.55, s * 0.82)}));
      p.drawLine(QPointF(s * 0.14, s * 0.5), QPointF(s * 0.6, s * 0.5));
      p.drawPolyline(QPolygonF({QPointF(s * 0.44, s * 0.34), QPointF(s * 0.6, s * 0.5),
                                QPointF(s * 0.44, s * 0.66)}));
      break;
    // drawArc takes its angles in sixteenths of a degree. The ring starts at 60° and runs 280°,
    // leaving a gap where the arrowhead is drawn.
    case PosIcon::Refresh: {
      const QRectF ring(s * 0.2, s * 0.2, s * 0.6, s * 0.6);
      p.drawArc(ring, 60 * 16, 280 * 16);
      p.drawPolyline(QPolygonF({QPointF(s * 0.78, s * 0.14), QPointF(s * 0.66, s * 0.26),
                                QPointF(s * 0.8, s * 0.34)}));
      break;
    }
    case PosIcon::Info:
      p.drawEllipse(QRectF(s * 0.14, s * 0.14, s * 0.72, s * 0.72));
      p.drawLine(QPointF(s * 0.5, s * 0.46), QPointF(s * 0.5, s * 0.68));
      p.drawPoint(QPointF(s * 0.5, s * 0.33));
      break;
    case PosIcon::Chevron:
      // Points to the end side of a right-to-left row, as a "go on" mark does.
      p.drawPolyline(QPolygonF({QPointF(s * 0.6, s * 0.25), QPointF(s * 0.35, s * 0.5),
                                QPointF(s * 0.6, s * 0.75)}));
      break;
    case PosIcon::ArrowLeft:
      p.drawLine(QPointF(s * 0.2, s * 0.5), QPointF(s * 0.8, s * 0.5));
      p.drawPolyline(QPolygonF({QPointF(s * 0.46, s * 0.24), QPointF(s * 0.2, s * 0.5),
                                QPointF(s * 0.46, s * 0.76)}));
      break;
    case PosIcon::ArrowRight:
      p.drawLine(QPointF(s * 0.2, s * 0.5), QPointF(s * 0.8, s * 0.5));
      p.drawPolyline(QPolygonF({QPointF(s * 0.54, s * 0.24), QPointF(s * 0.8, s * 0.5),
                                QPointF(s * 0.54, s * 0.76)}));
      break;
    case PosIcon::Collapse:
      p.drawPolyline(QPolygonF({QPointF(s * 0.3, s * 0.2), QPointF(s * 0.3, s * 0.44),
                                QPointF(s * 0.06, s * 0.44)}));
      p.drawLine(QPointF(s * 0.3, s * 0.44), QPointF(s * 0.08, s * 0.2));
      p.drawPolyline(QPolygonF({QPointF(s * 0.7, s * 0.8), QPointF(s * 0.7, s * 0.56),
                                QPointF(s * 0.94, s * 0.56)}));
      p.drawLine(QPointF(s * 0.7, s * 0.56), QPointF(s * 0.92, s * 0.8));
      break;
    default:
      break;
  }
}

bool hasPlusBadge(PosIcon icon) {
  return icon == PosIcon::PersonPlus || icon == PosIcon::CardPlus || icon == PosIcon::ListPlus;
}

}  // namespace

namespace {

// The family keeps apart icon sets that share icon numbers, and the pixel ratio keeps the 1x and
// 2x pixmaps apart. For example, white at size 20 on a 2x screen gives a key ending
// ":4294967295:20@2".
QString iconKey(const char* family, int icon, const QColor& color, int size, qreal dpr) {
  return QStringLiteral("%1:%2:%3:%4@%5")
      .arg(QLatin1String(family))
      .arg(icon)
      .arg(color.rgba())
      .arg(size)
      .arg(dpr);
}

// The canvas is size·dpr device pixels, rounded; for example, size 20 at 1.5 gives 30. draw
// receives that device side. The fill is needed because a new QImage holds uninitialised pixels.
QImage drawnIcon(int size, qreal dpr, const std::function<void(QPainter& p, double side)>& draw) {
  const int px = static_cast<int>(std::lround(size * dpr));
  QImage canvas(px, px, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  QPainter p(&canvas);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  draw(p, px);
  p.end();
  return canvas;
}

// An icon with no emoji is drawn from lines. Otherwise the tinted emoji is fitted into a square
// keeping its aspect ratio and centred vertically. For icons with a plus badge, the square shrinks
// to 0.8 of the side (32 of 40), and the plus, scaled to 0.58, is drawn in the lower right, at
// about 0.62–0.96 of the side across and 0.54–0.88 down.
void drawPosIcon(QPainter& p, double s, PosIcon icon, const QColor& color) {
  const QString emoji = posIconEmoji(icon);
  if (emoji.isEmpty()) {
    drawLines(p, icon, color, s);
    return;
  }
  const QImage shape = tintedEmoji(emoji, color);
  if (!shape.isNull()) {
    const double box = hasPlusBadge(icon) ? s * 0.8 : s;
    QSizeF fit = QSizeF(shape.size()).scaled(box, box, Qt::KeepAspectRatio);
    const QRectF target((box - fit.width()) / 2, (s - fit.height()) / 2, fit.width(), fit.height());
    p.drawImage(target, shape);
  }
  // The "off" icons get a diagonal stroke across the whole emoji, from top left to bottom right.
  if (icon == PosIcon::EyeOff || icon == PosIcon::PersonOff || icon == PosIcon::LinkOff) {
    p.setPen(QPen(color, std::max(1.5, s * 0.1), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(s * 0.12, s * 0.12), QPointF(s * 0.88, s * 0.88));
  }
  if (hasPlusBadge(icon)) {
    p.save();
    p.translate(s * 0.5, s * 0.42);
    drawLines(p, PosIcon::Plus, color, s * 0.58);
    p.restore();
  }
}

}  // namespace

// A hit in QPixmapCache returns at once. Otherwise takeImageAheadOr is given the same key and a
// drawing of the icon, and whatever image it returns becomes the pixmap. Setting the pixel ratio
// makes the pixmap paint at size logical pixels.
QPixmap cachedIconPixmap(const char* family, int icon, const QColor& color, int size, qreal dpr,
                         const std::function<void(QPainter& p, double side)>& draw) {
  const QString key = iconKey(family, icon, color, size, dpr);
  QPixmap pixmap;
  if (QPixmapCache::find(key, &pixmap)) return pixmap;
  pixmap = QPixmap::fromImage(takeImageAheadOr(key, [&] { return drawnIcon(size, dpr, draw); }));
  pixmap.setDevicePixelRatio(dpr);
  QPixmapCache::insert(key, pixmap);
  return pixmap;
}

QPixmap posIconPixmap(PosIcon icon, const QColor& color, int size, qreal dpr) {
  return cachedIconPixmap("pos-icon", static_cast<int>(icon), color, size, dpr,
                          [&](QPainter& p, double s) { drawPosIcon(p, s, icon, color); });
}

// The lambda captures by value because it may run later, apart from this call. The key is built
// exactly as posIconPixmap builds it, so the image drawn ahead is found under the same key.
ImageAhead posIconAhead(PosIcon icon, const QColor& color, int size, qreal dpr) {
  return {iconKey("pos-icon", static_cast<int>(icon), color, size, dpr), [=] {
            return drawnIcon(size, dpr, [&](QPainter& p, double s) { drawPosIcon(p, s, icon, color); });
          }};
}

std::vector<ImageAhead> posIconAhead(PosIcon icon, const QColor& color, int size) {
  return {posIconAhead(icon, color, size, 1.0), posIconAhead(icon, color, size, 2.0)};
}

// The pixmaps are added at ratios 1 and 2, matching the pair posIconAhead prepares for drawing
// ahead.
QIcon posIcon(PosIcon icon, const QColor& color, int size) {
  QIcon result;
  result.addPixmap(posIconPixmap(icon, color, size, 1.0));
  result.addPixmap(posIconPixmap(icon, color, size, 2.0));
  return result;
}

// Not cached: each angle is drawn fresh. The painter works in logical pixels because the ratio is
// set before painting. A negative start angle turns the 270° arc clockwise as angle grows, and it
// is inset by 14 % of the size on each side.
QPixmap spinnerPixmap(const QColor& color, int size, int angle, qreal dpr) {
  QPixmap pixmap(static_cast<int>(std::lround(size * dpr)), static_cast<int>(std::lround(size * dpr)));
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, std::max(2.0, size * 0.12), Qt::SolidLine, Qt::RoundCap));
  const double m = size * 0.14;
  p.drawArc(QRectF(m, m, size - 2 * m, size - 2 * m), -angle * 16, 270 * 16);
  return pixmap;
}

// ---- Command buttons -----------------------------------------------------------------------

CommandButton::CommandButton(const QString& label, CommandTone tone, QWidget* parent)
    : QPushButton(label, parent), tone_(tone) {
  applyTone();
}

CommandButton::CommandButton(PosIcon icon, CommandTone tone, const QString& tooltip, QWidget* parent)
    : QPushButton(parent), tone_(tone), icon_(icon) {
  setToolTip(tooltip);
  setAccessibleName(tooltip);
  applyTone();
}

// Disabling the button is all this does; the dimmed look comes from the :disabled rules of the
// style sheet set in applyTone.
void CommandButton::setActionEnabled(bool enabled) { setEnabled(enabled); }

void CommandButton::applyTone() {
  setCursor(Qt::PointingHandCursor);
  // The sale column's commands are pressed, never tabbed to: the keyboard stays with the
  // barcode field.
  setFocusPolicy(Qt::NoFocus);
  QColor fill, text, border;
  // Primary and danger buttons are 40 pixels tall with 13-pixel text; soft buttons are smaller, at
  // 34 and 11.5.
  int height = 40;
  double fontSize = 13;
  switch (tone_) {
    case CommandTone::primary:
      fill = QColor::fromRgba(meaning_colors::good);
      text = Qt::white;
      border = Qt::transparent;
      break;
    case CommandTone::soft:
      fill = QColor::fromRgba(pos_colors::paleGreen);
      text = QColor::fromRgba(meaning_colors::good);
      border = withAlpha(meaning_colors::good, 0.22);
      height = 34;
      fontSize = 11.5;
      break;
    case CommandTone::danger:
      fill = QColor::fromRgba(pos_colors::paleRed);
      text = QColor::fromRgba(meaning_colors::bad);
      border = withAlpha(meaning_colors::bad, 0.22);
      break;
  }
  // The disabled style uses the fill and text colours at 62 % opacity.
  QColor dimmed = fill;
  dimmed.setAlphaF(0.62f);
  QColor dimmedText = text;
  dimmedText.setAlphaF(0.62f);
  setFixedHeight(height);
  // An icon button is square, its width equal to its height, and its icon is drawn in the tone's
  // text colour.
  if (icon_) {
    setFixedWidth(height);
    setIcon(posIcon(*icon_, text, 20));
    setIconSize(QSize(20, 20));
  }
  // %3, the border colour, serves both the normal and the disabled rule. The pressed fill is the
  // fill darkened to 108 %. A button whose lacksRight property is true and which is disabled gets
  // a transparent fill and a dashed border instead.
  setStyleSheet(QStringLiteral(
                    "QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 10px;"
                    " padding: 0px 8px; font-size: %4px; font-weight: 700; }"
                    "QPushButton:pressed { background: %5; }"
                    "QPushButton:disabled { background: %6; color: %7; border: 1px solid %3; }"
                    // Refused for want of a right (rights_gate.h): the one refused look.
                    "QPushButton[lacksRight=\"true\"]:disabled { background: transparent; color: %8;"
                    " border: 1px dashed %9; }")
                    .arg(cssColor(fill), cssColor(text), cssColor(border))
                    .arg(fontSize)
                    .arg(cssColor(fill.darker(108)), cssColor(dimmed), cssColor(dimmedText),
                         cssColor(QColor::fromRgba(control_colors::disabledTone)),
                         cssColor(withAlpha(control_colors::disabledTone, 0.45))));
}

// U+2066 opens a left-to-right isolate and U+2069 closes it.
QString leftToRightRun(const QString& text) { return QChar(0x2066) + text + QChar(0x2069); }

// The label starts hidden; callers set its text and show it. It uses plain text with word wrap, so
// a long reason breaks onto several lines.
QLabel* dialogErrorLine(const QString& objectName, QWidget* parent) {
  auto* line = new QLabel(parent);
  line->setObjectName(objectName);
  line->setTextFormat(Qt::PlainText);
  line->setWordWrap(true);
  line->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; font-weight: 600;")
                          .arg(cssColor(QColor::fromRgba(meaning_colors::bad))));
  line->hide();
  return line;
}

// ---- Numbers -------------------------------------------------------------------------------

QString fixedDecimals(double value, int decimals) {
  // NaN and infinities are written as zero, for example "0.00" with 2 decimals.
  if (!std::isfinite(value)) value = 0;
  const double scale = std::pow(10.0, decimals);
  // 9.0e18 lies just under the largest long long (about 9.22e18), so llround below cannot
  // overflow. If to_chars fails, for example because the text does not fit the 400-character
  // buffer, the result is "0".
  if (std::fabs(value * scale) >= 9.0e18) {
    // Beyond what llround can hold the value has no fraction left to round: write it out
    // exactly rather than overflow.
    char buffer[400];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                         std::chars_format::fixed, decimals);
    if (ec == std::errc()) return QString::fromLatin1(buffer, static_cast<int>(end - buffer));
    return QStringLiteral("0");
  }
  // For example, 0.05 with 2 decimals scales to 5, giving whole 0 and fraction 5, which is padded
  // to "05", so the result is "0.05". The value -2.5 with 0 decimals rounds to -3. A value such as
  // -0.004 rounds to 0, which is not negative, so the result is "0.00" and never "-0.00".
  const long long scaled = std::llround(value * scale);
  const bool negative = scaled < 0;
  const unsigned long long mag = negative ? 0ULL - static_cast<unsigned long long>(scaled)
                                          : static_cast<unsigned long long>(scaled);
  const unsigned long long whole = mag / static_cast<unsigned long long>(scale);
  const unsigned long long frac = mag % static_cast<unsigned long long>(scale);
  QString text = QString::number(whole);
  if (decimals > 0) text += QLatin1Char('.') + QStringLiteral("%1").arg(frac, decimals, 10, QLatin1Char('0'));
  return negative ? QLatin1Char('-') + text : text;
}

// Only the alpha is replaced; the red, green and blue of rgb are kept.
QColor withAlpha(QRgb rgb, double opacity) {
  QColor c = QColor::fromRgba(rgb);
  c.setAlphaF(static_cast<float>(opacity));
  return c;
}

QString thinScrollBars() {
  return QStringLiteral(
      "QScrollBar:vertical { width: 6px; background: transparent; margin: 0px; }"
      "QScrollBar:horizontal { height: 5px; background: transparent; margin: 0px; }"
      "QScrollBar::handle { background: #C9E6D8; border-radius: 3px; min-height: 28px; min-width: 28px; }"
      "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }"
      "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }");
}

// The alpha is written as an integer from 0 to 255, as QColor::alpha returns it, not as a
// fraction.
QString cssColor(const QColor& c) {
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(c.red())
      .arg(c.green())
      .arg(c.blue())
      .arg(c.alpha());
}
