/*
 * Draws a scrolling list whose rows are painted straight onto the viewport, at one fixed row
 * height and spacing, while the derived list supplies the row count, each row's controls and its
 * painting. rowRect and rowAt convert between row indexes and scrolled viewport coordinates. hit
 * combines them with controls to find the enabled control under a point, and hovering, pressing,
 * releasing and the cursor all rely on it. rowsChanged must follow any change to the rows, so that
 * the scroll range, hover and press stay within the row count. Free helpers below choose fonts,
 * text direction, elision, pills and icon buttons for painting rows.
 */
#include "screens/management_panels/painted_rows.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextOption>
#include <QToolTip>

#include <algorithm>

#include "app_theme.h"
#include "screens/pos_screen/pos_widgets.h"
#include "screens/rights_gate.h"

PaintedRowList::PaintedRowList(int rowHeight, int spacing, QWidget* parent)
    : QAbstractScrollArea(parent), rowHeight_(rowHeight), spacing_(spacing) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  setStyleSheet(QStringLiteral("QAbstractScrollArea { background: transparent; }") +
                thinScrollBars());
}

QRect PaintedRowList::rowRect(int row) const {
  // Each row starts one step (height plus spacing) below the last, shifted up by the scroll: with
  // height 40, spacing 8 and scroll 100, row 3 starts at 144 - 100 = 44.
  return QRect(0, row * (rowHeight_ + spacing_) - verticalScrollBar()->value(),
               viewport()->width(), rowHeight_);
}

int PaintedRowList::rowAt(const QPoint& pos) const {
  const int y = pos.y() + verticalScrollBar()->value();
  if (y < 0 || pos.x() < 0 || pos.x() >= viewport()->width()) return -1;
  // A point in the spacing under a row belongs to no row: with height 40 and spacing 8, y = 90
  // falls in row 1 at offset 42, which is not below 40, so the result is -1.
  const int row = y / (rowHeight_ + spacing_);
  if (row >= rowCount() || y - row * (rowHeight_ + spacing_) >= rowHeight_) return -1;
  return row;
}

PaintedRowList::Control PaintedRowList::control(int row, int id) const {
  if (row >= 0 && row < rowCount()) {
    // Controls are rebuilt from the current row rectangle on each call. Unlike hit, a disabled
    // control is still returned here.
    for (const Control& c : controls(row, rowRect(row))) {
      if (c.id == id) return c;
    }
  }
  Control none;
  none.id = -1;
  return none;
}

std::pair<int, PaintedRowList::Control> PaintedRowList::hit(const QPoint& pos) const {
  const int row = rowAt(pos);
  Control none;
  none.id = -1;
  if (row < 0) return {row, none};
  for (const Control& c : controls(row, rowRect(row))) {
    // The first control whose rectangle holds the point decides. If that control is disabled, the
    // row is kept but the control comes back as id -1, so it neither highlights nor takes a press.
    if (c.rect.contains(pos)) return {row, c.enabled ? c : none};
  }
  return {row, none};
}

void PaintedRowList::rowsChanged() {
  const int rows = rowCount();
  // n rows leave n - 1 gaps: 3 rows of 40 with spacing 8 give 136. A list shorter than the
  // viewport gets a range of 0 and does not scroll.
  const int content = rows == 0 ? 0 : rows * rowHeight_ + (rows - 1) * spacing_;
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setSingleStep(rowHeight_ / 2);
  verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
  // If the rows shrank past the hovered or pressed row, that state is cleared, so paint and
  // release never refer to a row that no longer exists.
  if (hoveredRow_ >= rows) setHovered(-1, -1);
  if (pressedRow_ >= rows) pressedRow_ = pressedControl_ = -1;
  viewport()->update();
}

void PaintedRowList::setRowHeight(int height) {
  if (height == rowHeight_) return;
  rowHeight_ = height;
  rowsChanged();
}

void PaintedRowList::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  rowsChanged();
}

// The deltas are not needed: rowRect reads the scroll value on every use, so a repaint is enough.
void PaintedRowList::scrollContentsBy(int, int) { viewport()->update(); }

void PaintedRowList::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QRect area = event->rect();
  const int step = rowHeight_ + spacing_;
  const int scroll = verticalScrollBar()->value();
  // Only the rows the exposed area can reach are visited. With step 48, scroll 100 and an area
  // from 0 to 299, rows 2 to 8 are visited, capped at rowCount - 1. An empty list gives last = -1,
  // and no row is painted.
  const int first = std::max(0, (area.top() + scroll) / step);
  const int last = std::min(rowCount() - 1, (area.bottom() + scroll) / step);
  int painted = 0;
  for (int row = first; row <= last; ++row) {
    const QRect r = rowRect(row);
    if (!r.intersects(area)) continue;
    // Saving and restoring the painter keeps one row's pen, brush and font from leaking into the
    // next.
    p.save();
    paintRow(p, r, row, row == hoveredRow_ ? hoveredControl_ : -1);
    p.restore();
    ++painted;
  }
  lastPainted_ = painted;
}

void PaintedRowList::setHovered(int row, int control) {
  if (row == hoveredRow_ && control == hoveredControl_) return;
  // Both the old row and the new row are repainted, so the highlight moves. The hand cursor shows
  // only over an enabled control.
  if (hoveredRow_ >= 0) viewport()->update(rowRect(hoveredRow_));
  hoveredRow_ = row;
  hoveredControl_ = control;
  if (row >= 0) viewport()->update(rowRect(row));
  viewport()->setCursor(control >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void PaintedRowList::mousePressEvent(QMouseEvent* event) {
  // A new press always clears the previous one first. A press with another button, or away from
  // any enabled control, therefore leaves nothing pending.
  pressedRow_ = pressedControl_ = -1;
  if (event->button() == Qt::LeftButton) {
    const auto [row, c] = hit(event->position().toPoint());
    if (c.id >= 0) {
      pressedRow_ = row;
      pressedControl_ = c.id;
    }
  }
  QAbstractScrollArea::mousePressEvent(event);
}

void PaintedRowList::mouseReleaseEvent(QMouseEvent* event) {
  const int row = pressedRow_;
  const int id = pressedControl_;
  pressedRow_ = pressedControl_ = -1;
  // Only a left release that follows a press on a control is handled here; every other release
  // goes on to the base class.
  if (event->button() != Qt::LeftButton || id < 0) {
    QAbstractScrollArea::mouseReleaseEvent(event);
    return;
  }
  // A click counts only when released on the control it was pressed on, and only while that
  // control is still enabled (the row may have changed in between).
  const auto [overRow, c] = hit(event->position().toPoint());
  if (overRow == row && c.id == id) controlClicked(row, c);
}

void PaintedRowList::mouseMoveEvent(QMouseEvent* event) {
  const auto [row, c] = hit(event->position().toPoint());
  setHovered(row, c.id);
  QAbstractScrollArea::mouseMoveEvent(event);
}

void PaintedRowList::leaveEvent(QEvent* event) {
  setHovered(-1, -1);
  QAbstractScrollArea::leaveEvent(event);
}

bool PaintedRowList::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int row = rowAt(help->pos());
    if (row >= 0) {
      // This lookup does not check enabled, so a disabled control still shows its tooltip.
      for (const Control& c : controls(row, rowRect(row))) {
        if (c.rect.contains(help->pos()) && !c.tooltip.isEmpty()) {
          QToolTip::showText(help->globalPos(), c.tooltip, viewport(), c.rect);
          return true;
        }
      }
    }
    // Where no control has a tooltip, any tooltip still shown is hidden. The event is still
    // reported as handled.
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

// ---- Painting helpers ---------------------------------------------------------------------

QFont panelFont(int pixelSize, int weight) {
  QFont f(QString::fromLatin1(kAppFontFamily));
  f.setPixelSize(pixelSize);
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

Qt::LayoutDirection textDirectionOf(const QString& text, Qt::LayoutDirection otherwise) {
  int isolated = 0;  // depth inside directional isolates, whose letters do not count
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u >= 0x2066 && u <= 0x2068) {
      ++isolated;
      continue;
    }
    if (u == 0x2069) {
      if (isolated > 0) --isolated;
      continue;
    }
    if (isolated > 0) continue;
    // The first strong letter decides. Digits and signs are weak, so "123" returns otherwise.
    switch (c.direction()) {
      case QChar::DirL:
        return Qt::LeftToRight;
      case QChar::DirR:
      case QChar::DirAL:
        return Qt::RightToLeft;
      default:
        break;
    }
  }
  return otherwise;
}

void drawElidedText(QPainter& p, const QRectF& box, const QString& text, Qt::Alignment align,
                    Qt::TextElideMode mode) {
  // The alignment names the side of the box (the start edge of the row): absolute, or a text
  // whose own direction differs from the row's would stand at the other side.
  QTextOption option(align | Qt::AlignAbsolute);
  option.setWrapMode(QTextOption::NoWrap);
  // The run takes the direction of its own first strong letter: a Latin name cut in a
  // right-to-left row then shows its ellipsis after its last letter, where it was cut, not
  // before its first as if its start were missing.
  option.setTextDirection(textDirectionOf(text, p.layoutDirection()));
  p.drawText(box,
             p.fontMetrics().elidedText(text, mode, static_cast<int>(box.width())),
             option);
}

namespace {
constexpr int kPillHeight = 22;
constexpr int kPillPadding = 9;
}  // namespace

double miniPillWidth(const QString& text) {
  // The pill width is the text advance in the pill font (11 px, weight 800) plus 9 px of padding
  // on each side.
  return QFontMetricsF(panelFont(11, 800)).horizontalAdvance(text) + 2 * kPillPadding;
}

QRectF drawMiniPill(QPainter& p, const QPointF& startTop, const QString& text, QRgb color,
                    bool rightToLeft) {
  const double w = miniPillWidth(text);
  // In a right-to-left list, startTop is the right corner, so the box grows leftwards: with x =
  // 200 and a width of 60, the box spans 140 to 200.
  const QRectF box(rightToLeft ? startTop.x() - w : startTop.x(), startTop.y(), w, kPillHeight);
  p.save();
  p.setPen(Qt::NoPen);
  QColor fill = QColor::fromRgba(color);
  fill.setAlphaF(0.10f);
  p.setBrush(fill);
  // A corner radius of half the height gives the pill round ends.
  p.drawRoundedRect(box, kPillHeight / 2.0, kPillHeight / 2.0);
  p.setPen(QColor::fromRgba(color));
  p.setFont(panelFont(11, 800));
  p.drawText(box, Qt::AlignCenter, text);
  p.restore();
  return box;
}

void drawIconButton(QPainter& p, const QRect& rect, const QPixmap& icon, QRgb tone, bool hovered,
                    bool enabled) {
  p.save();
  // A button that cannot be pressed loses its colour: the refused look of every control (a grey
  // dashed outline and a grey picture), so that it is not taken for a pale enabled one.
  if (enabled) {
    QColor fill = QColor::fromRgba(tone);
    fill.setAlphaF(hovered ? 0.18f : 0.08f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  } else {
    paintRefusedOutline(p, QRectF(rect), 10);
  }
  // The tint is painted on a copy, and Qt's implicit sharing detaches it, so the caller's pixmap
  // keeps its colours. SourceIn keeps the icon's alpha and replaces every visible pixel with
  // refusedInk.
  QPixmap face = icon;
  if (!enabled) {
    QPainter tint(&face);
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(face.rect(), refusedInk());
    tint.end();
    p.setOpacity(0.6);
  }
  // The logical size (the pixel size divided by the device pixel ratio) centres a 2x pixmap by its
  // on-screen size rather than its pixel count.
  const QSizeF iconSize = face.deviceIndependentSize();
  p.drawPixmap(QPointF(rect.center().x() - iconSize.width() / 2.0 + 0.5,
                       rect.center().y() - iconSize.height() / 2.0 + 0.5),
               face);
  p.restore();
}
