/*
 * Paints a grid of product tiles on a scrolled viewport for two boards, and turns taps and long
 * presses into cart additions or the quick price dialog. ProductGrid derives a Geometry from the
 * viewport width on every call, and tileRect, tileAt, the scroll range and painting all read it,
 * so they agree after any resize. refresh copies the controller's products and sell right; while
 * the ids stay in the same order it repaints only the tiles whose drawn figures changed. A press
 * records the tile (and the studio's price chip) and the release acts on it, while a single-shot
 * timer turns a held press on the quick board into a long press. ProductStudio and
 * QuickProductBoard wrap a grid under a header, and their refresh also calls the grid's.
 */
#include "screens/pos_screen/product_boards.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app_controller/app_controller.h"
#include "screens/pos_screen/pos_hooks.h"
#include "screens/pos_screen/pos_texts.h"
#include "screens/pos_screen/product_image.h"
#include "services/money_formatter.h"
#include "screens/rights_gate.h"

namespace {

// Sizes are in pixels, not points, so tile text keeps a fixed size against the painted geometry;
// the weight is cast straight to QFont::Weight, so 700 and 800 keep their meaning on that 100–900
// scale.
QFont appFont(int pixelSize, int weight) {
  QFont f(QString::fromLatin1(kAppFontFamily));
  f.setPixelSize(pixelSize);
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

// fromRgba keeps the alpha byte of the value, which the QColor(QRgb) constructor would drop.
QColor rgb(QRgb value) { return QColor::fromRgba(value); }

// The quick price dialog is a view of its own module: until it is registered the "سعر" chip
// looks disabled and a long press is an ordinary tap.
bool priceDialogRegistered() { return bool(pos_hooks::hooks().showQuickProductPriceDialog); }

// The text is cut to the box width with a trailing ellipsis and drawn without wrapping, so a long
// name stays on one line.
void drawElided(QPainter& p, const QRectF& box, const QString& text, Qt::Alignment align) {
  QTextOption option(align);
  option.setWrapMode(QTextOption::NoWrap);
  p.drawText(box, p.fontMetrics().elidedText(text, Qt::ElideRight, static_cast<int>(box.width())),
             option);
}

// Pictures kept per grid before the oldest go: a few screenfuls of the densest board.
constexpr qsizetype kMaxTilePictures = 400;

// The width is the text's advance plus 14 px of padding, held to the picture width less 8. For
// example, a 100 px picture and a 40 px price give a 54 px badge whose left edge is 58 px from the
// picture's right edge; a 120 px price is held to 92 px and elided.
void drawPriceBadge(QPainter& p, const QRectF& picture, const Product& product) {
  const QString price = MoneyFormatter::money(product.salePrice());
  p.setFont(appFont(11, 800));
  const double w = std::min(picture.width() - 8, p.fontMetrics().horizontalAdvance(price) + 14.0);
  // The top right corner of the picture.
  const QRectF badge(picture.right() - 4 - w, picture.top() + 4, w, 20);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 235));
  p.drawRoundedRect(badge, 8, 8);
  p.setPen(rgb(meaning_colors::neutral));
  drawElided(p, badge.adjusted(3, 0, -3, 0), price, Qt::AlignCenter);
}

}  // namespace

// ---- Grid ----------------------------------------------------------------------------------

ProductGrid::ProductGrid(AppController& controller, Mode mode, QWidget* parent)
    : QAbstractScrollArea(parent), controller_(controller), mode_(mode) {
  setObjectName(mode == Mode::studio ? QStringLiteral("productGrid")
                                     : QStringLiteral("quickProductGrid"));
  // The grid is its own focus-free surface, so a tap leaves the keyboard with the barcode field.
  setFrameShape(QFrame::NoFrame);
  // A tap adds the product and leaves the keyboard with the barcode field.
  setFocusPolicy(Qt::NoFocus);
  // Columns always share the full width, so there is never anything to scroll sideways.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Tracking delivers moves without a pressed button, and these drive the hover border and the
  // cursor.
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  setStyleSheet(QStringLiteral("QAbstractScrollArea { background: transparent; }") + thinScrollBars());
  longPress_.setSingleShot(true);
  longPress_.setInterval(kLongPressMs);
  // The timer fires once, kLongPressMs after a press. It acts only if a tile is still pressed in
  // quick mode, and it sets longPressed_ so that the following release adds nothing.
  connect(&longPress_, &QTimer::timeout, this, [this] {
    if (pressed_ < 0 || mode_ != Mode::quick) return;
    longPressed_ = true;
    openPriceDialog(pressed_);
  });
  // Enough room for the pictures of a few screenfuls of tiles at high density.
  if (QPixmapCache::cacheLimit() < 96 * 1024) QPixmapCache::setCacheLimit(96 * 1024);
  // With no products and the right to sell, refresh returns at once, because the default members
  // already match that state.
  refresh();
}

int ProductGrid::columnsFor(Mode mode, int availableWidth) {
  // For example, 700 px gives 700 / 156 = 4 studio columns, and 1300 px gives 1300 / 118 = 11
  // quick columns.
  if (mode == Mode::studio) return std::clamp(availableWidth / 156, 4, 7);
  return std::clamp(availableWidth / 118, 5, 12);
}

ProductGrid::Geometry ProductGrid::geometry() const {
  Geometry g;
  const int width = viewport()->width();
  g.columns = columnsFor(mode_, width);
  g.spacing = mode_ == Mode::studio ? 12 : 8;
  // For example, a 1000 px quick grid has 8 columns with 8 px gaps, so (1000 - 56) / 8 = 118 px
  // wide tiles, and 118 / 0.86 ≈ 137.2 px high. The floor of 1 keeps the width positive in a
  // viewport narrower than its gaps.
  g.tileWidth = std::max(1.0, (width - g.spacing * (g.columns - 1)) / double(g.columns));
  g.tileHeight = g.tileWidth / (mode_ == Mode::studio ? 0.78 : 0.86);
  return g;
}

int ProductGrid::columns() const { return geometry().columns; }

double ProductGrid::stockFill(double stockKg) {
  // NaN or infinite stock shows an empty bar. Otherwise, for example, 100 kg fills 0.25 and 500 kg
  // is held to 1.
  if (!std::isfinite(stockKg)) return 0.0;
  return std::clamp(stockKg / 400.0, 0.0, 1.0);
}

QString ProductGrid::productCode(qint64 id) {
  // For example, id 7 gives "ORV-0007" and id 12345 gives "ORV-12345".
  return QStringLiteral("ORV-") + QStringLiteral("%1").arg(id, 4, 10, QLatin1Char('0'));
}

QRect ProductGrid::tileRect(int index) const {
  const Geometry g = geometry();
  // Rows and columns come from the index, and the scroll value moves the rect into viewport
  // coordinates. The aligned rect is rounded outward to whole pixels, then trimmed by one pixel at
  // the right and bottom.
  const int row = index / g.columns;
  const int col = index % g.columns;
  // Tiles run from the leading edge: right to left in Arabic.
  double x = col * (g.tileWidth + g.spacing);
  // In right-to-left, column 0 of a 1000 px view with 118 px tiles starts at x = 1000 - 0 - 118 =
  // 882.
  if (isRightToLeft()) x = viewport()->width() - x - g.tileWidth;
  const double y = row * (g.tileHeight + g.spacing) - verticalScrollBar()->value();
  return QRectF(x, y, g.tileWidth, g.tileHeight).toAlignedRect().adjusted(0, 0, -1, -1);
}

QRect ProductGrid::priceChipRect(int index) const {
  const QRect r = tileRect(index);
  // The chip is 46×26 px, 6 px above the tile's bottom and 8 px in from its trailing edge. It is
  // computed in either mode, though only the studio draws it.
  const int y = r.bottom() - 6 - 26;
  // The chip closes the row: at the trailing edge (left in Arabic).
  const int x = isRightToLeft() ? r.left() + 8 : r.right() - 8 - 46;
  return QRect(x, y, 46, 26);
}

// Reverses tileRect by dividing by the stride of a tile plus a gap. The last tileRect check
// rejects points in the gaps, which the division counts with the tile before them: with 118 px
// tiles and 8 px gaps, x = 120 from the leading edge gives column 0 but falls outside its tile, so
// the result is -1.
int ProductGrid::tileAt(const QPoint& pos) const {
  const Geometry g = geometry();
  const double y = pos.y() + verticalScrollBar()->value();
  if (y < 0) return -1;
  const int row = static_cast<int>(y / (g.tileHeight + g.spacing));
  const double xFromLeading = isRightToLeft() ? viewport()->width() - pos.x() : pos.x();
  if (xFromLeading < 0) return -1;
  const int col = static_cast<int>(xFromLeading / (g.tileWidth + g.spacing));
  if (col >= g.columns) return -1;
  const int index = row * g.columns + col;
  if (index >= products_.size()) return -1;
  return tileRect(index).contains(pos) ? index : -1;
}

// Compares exactly what a tile draws. Stock counts only through its bar fill, so 450 kg becoming
// 500 kg (both full) repaints nothing in the studio either.
bool ProductGrid::sameTile(Mode mode, const Product& a, const Product& b) {
  if (a.id != b.id || a.name != b.name || a.imageToken != b.imageToken ||
      a.saleType != b.saleType || a.salePrice() != b.salePrice()) {
    return false;
  }
  // The studio's stock bar; the quick board shows no stock.
  return mode == Mode::quick || stockFill(a.stockKg) == stockFill(b.stockKg);
}

void ProductGrid::refresh() {
  const bool canSell = controller_.canSell();
  const QList<Product>& products = controller_.products();
  // Nothing a tile shows has changed, so there is nothing to do.
  if (canSell == canSell_ && products == products_) return;
  // The same products in the same order: only the tiles whose figures changed are painted
  // again (a sale changes the stock of a few products, and every tile in view would otherwise
  // be drawn anew).
  if (canSell == canSell_ && products.size() == products_.size()) {
    QList<int> changed;
    bool sameList = true;
    // The loop stops at the first id that differs; the full reset below then handles the reordered
    // or replaced list.
    for (qsizetype i = 0; i < products.size() && sameList; ++i) {
      sameList = products[i].id == products_[i].id;
      if (sameList && !sameTile(mode_, products[i], products_[i])) changed.push_back(int(i));
    }
    if (sameList) {
      // The new list is stored before the update requests, so the tiles repainted here, and any
      // scrolled into view later, show the new figures.
      products_ = products;
      const QRect view = viewport()->rect();
      for (int index : changed) {
        const QRect r = tileRect(index);
        if (r.intersects(view)) viewport()->update(r);
      }
      return;
    }
  }
  // A new list, a new order or a changed sell right resets the whole view.
  canSell_ = canSell;
  // Without the right to sell a tile adds nothing: the tiles say which right that needs.
  viewport()->setToolTip(canSell ? QString() : missingRightTip(controller_, {QStringLiteral("sell")}));
  products_ = products;
  // A pending press beyond the new list is dropped, so its release cannot index past the end.
  if (pressed_ >= products_.size()) pressed_ = -1;
  // The hover index may now name another product, so it is cleared until the next move.
  hovered_ = -1;
  // The number of rows may have changed.
  updateScrollRange();
  viewport()->update();
}

// The cache is keyed by product id, and an entry is reused only if the size, the device pixel
// ratio, the name and the picture token all match; otherwise it is rebuilt with 10 px corners and
// replaces the old entry.
QPixmap ProductGrid::tilePicture(const Product& product, const QSizeF& box) {
  const QSize size = box.toSize();
  const qreal dpr = devicePixelRatioF();
  auto it = tilePictures_.find(product.id);
  if (it != tilePictures_.end() && it->size == size && it->devicePixelRatio == dpr &&
      it->name == product.name && it->imageToken == product.imageToken) {
    return it->pixmap;
  }
  // When the cache reaches kMaxTilePictures entries, it is emptied entirely before the new picture
  // goes in.
  if (tilePictures_.size() >= kMaxTilePictures) tilePictures_.clear();
  const QPixmap rounded = roundedProductPicture(product.name, product.imageToken, size, dpr, 10);
  tilePictures_.insert(product.id, {product.name, product.imageToken, size, dpr, rounded});
  return rounded;
}

// The picture of a product covering the box, with rounded corners.
void ProductGrid::drawTilePicture(QPainter& p, const QRectF& box, const Product& product) {
  // The pixmap already has the box's size, so it is drawn unscaled at the box's corner.
  p.drawPixmap(box.topLeft(), tilePicture(product, box.size()));
}

void ProductGrid::updateScrollRange() {
  const Geometry g = geometry();
  // For example, 25 products in 8 columns make 4 rows, so 4 × 137.2 + 3 × 8 ≈ 573 px of content;
  // the range ends at the content height less the viewport height, and never below 0.
  const int rows = (static_cast<int>(products_.size()) + g.columns - 1) / g.columns;
  const int content =
      rows == 0 ? 0 : static_cast<int>(std::ceil(rows * g.tileHeight + (rows - 1) * g.spacing));
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setSingleStep(static_cast<int>(g.tileHeight / 3));
  verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
}

void ProductGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // A new width changes the columns and the tile height, and with them the content height.
  updateScrollRange();
}

// Painting reads the scrollbar value directly, so a scroll repaints the view instead of moving
// pixels, and dx and dy are not needed.
void ProductGrid::scrollContentsBy(int, int) { viewport()->update(); }

void ProductGrid::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const Geometry g = geometry();
  const double rowHeight = g.tileHeight + g.spacing;
  const int scroll = verticalScrollBar()->value();
  const QRect area = event->rect();
  // Only the rows meeting the dirty rect are visited. With 145.2 px rows, a scroll of 300 and a
  // dirty rect from y 0 to 599, rows 2 to 6 are drawn.
  const int firstRow = std::max(0, static_cast<int>((area.top() + scroll) / rowHeight));
  const int lastRow = static_cast<int>((area.bottom() + scroll) / rowHeight);
  int painted = 0;
  for (int row = firstRow; row <= lastRow; ++row) {
    for (int col = 0; col < g.columns; ++col) {
      const int index = row * g.columns + col;
      // Past the last product, the break ends the last partial row; any later rows stop at their
      // first column.
      if (index >= products_.size()) break;
      const QRect r = tileRect(index);
      if (!r.intersects(area)) continue;
      // The dimming applies to one tile at a time and is reset after it, so it never reaches
      // anything painted afterwards.
      if (!canSell_) p.setOpacity(0.55);
      if (mode_ == Mode::studio) {
        paintStudioTile(p, r, index, index == hovered_);
      } else {
        paintQuickTile(p, r, index, index == hovered_);
      }
      p.setOpacity(1.0);
      ++painted;
    }
  }
  // A partial update counts only the tiles it redrew.
  lastPainted_ = painted;
}

void ProductGrid::paintStudioTile(QPainter& p, const QRect& r, int index, bool hovered) {
  const Product& product = products_[index];
  const bool rtl = isRightToLeft();
  const QRectF box = QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(hovered ? rgb(pos_colors::selectedBorder) : rgb(pos_colors::cardBorder), 1));
  p.setBrush(Qt::white);
  p.drawRoundedRect(box, 14, 14);
  // Fixed parts under the picture: name 20, code 14, gaps, stock bar 5, button row 26.
  const double fixed = 4 + 20 + 14 + 6 + 5 + 6 + 26 + 6;
  // The picture takes the height left above the fixed parts, but never less than 20 px.
  const QRectF picture(box.left() + 6, box.top() + 6, box.width() - 12,
                       std::max(20.0, box.height() - 6 - fixed));
  drawTilePicture(p, picture, product);
  drawPriceBadge(p, picture, product);
  double y = picture.bottom() + 4;
  p.setPen(rgb(meaning_colors::neutral));
  p.setFont(appFont(13, 700));
  drawElided(p, QRectF(box.left() + 8, y, box.width() - 16, 20), product.name, Qt::AlignCenter);
  y += 20;
  p.setPen(rgb(meaning_colors::secondaryText));
  p.setFont(appFont(10, 600));
  drawElided(p, QRectF(box.left() + 8, y, box.width() - 16, 14), productCode(product.id),
             Qt::AlignCenter);
  y += 14 + 6;
  const QRectF bar(box.left() + 10, y, box.width() - 20, 5);
  p.setPen(Qt::NoPen);
  p.setBrush(rgb(pos_colors::paleBorder));
  p.drawRoundedRect(bar, 2.5, 2.5);
  const double fill = stockFill(product.stockKg);
  if (fill > 0) {
    const double fw = bar.width() * fill;
    // The bar fills from the leading edge.
    const QRectF filled(rtl ? bar.right() - fw : bar.left(), bar.top(), fw, bar.height());
    p.setBrush(rgb(meaning_colors::good));
    p.drawRoundedRect(filled, 2.5, 2.5);
  }
  // The chip comes from priceChipRect, so what is drawn and what a press hits always agree. The
  // add button fills the space from 8 px inside the tile edge up to 6 px before the chip.
  const QRectF chip = priceChipRect(index);
  const QRectF add = rtl ? QRectF(chip.right() + 6, chip.top(), box.right() - 8 - chip.right() - 6, 26)
                         : QRectF(box.left() + 8, chip.top(), chip.left() - 6 - box.left() - 8, 26);
  if (canSell_) {
    p.setBrush(rgb(meaning_colors::good));
    p.drawRoundedRect(add, 8, 8);
    p.setPen(Qt::white);
  } else {
    // Without the right to sell, the add button is drawn as refused, matching the tooltip that
    // refresh set.
    paintRefusedOutline(p, add, 8);
    p.setPen(refusedInk());
  }
  p.setFont(appFont(12, 800));
  p.drawText(add, Qt::AlignCenter, pos_texts::add);
  // Saving the painter keeps the chip's dimming and colours from reaching the next tile.
  p.save();
  if (!priceDialogRegistered()) p.setOpacity(p.opacity() * 0.4);
  p.setPen(QPen(withAlpha(meaning_colors::good, 0.35), 1));
  p.setBrush(rgb(pos_colors::paleGreen));
  p.drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  p.setPen(rgb(meaning_colors::good).darker(120));
  p.setFont(appFont(11, 800));
  p.drawText(chip, Qt::AlignCenter, pos_texts::price);
  p.restore();
}

void ProductGrid::paintQuickTile(QPainter& p, const QRect& r, int index, bool hovered) {
  const Product& product = products_[index];
  const QRectF box = QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(hovered ? rgb(pos_colors::selectedBorder) : rgb(pos_colors::cardBorder), 1));
  p.setBrush(Qt::white);
  p.drawRoundedRect(box, 12, 12);
  // The quick tile has only a name line of 18 px and a sale-type line of 14 px under the picture,
  // with no stock bar or buttons; the picture keeps at least 16 px.
  const double fixed = 4 + 18 + 14 + 5;
  const QRectF picture(box.left() + 5, box.top() + 5, box.width() - 10,
                       std::max(16.0, box.height() - 5 - fixed));
  drawTilePicture(p, picture, product);
  drawPriceBadge(p, picture, product);
  double y = picture.bottom() + 3;
  p.setPen(rgb(meaning_colors::neutral));
  p.setFont(appFont(12, 700));
  drawElided(p, QRectF(box.left() + 6, y, box.width() - 12, 18), product.name, Qt::AlignCenter);
  y += 18;
  p.setPen(rgb(meaning_colors::secondaryText));
  p.setFont(appFont(10, 600));
  drawElided(p, QRectF(box.left() + 6, y, box.width() - 12, 14), labelOf(product.saleType),
             Qt::AlignCenter);
}

void ProductGrid::openPriceDialog(int index) {
  // The index comes from stored press state, so it is checked against the current list. The
  // product is copied before the dialog opens.
  if (index < 0 || index >= products_.size()) return;
  if (const auto& open = pos_hooks::hooks().showQuickProductPriceDialog) {
    const Product product = products_[index];
    open(window(), controller_, product);
  }
}

void ProductGrid::mousePressEvent(QMouseEvent* event) {
  // Each press starts from a clean state. The chip counts only in the studio, and the long-press
  // timer starts only on the quick board once the dialog is registered.
  pressed_ = -1;
  pressedChip_ = false;
  longPressed_ = false;
  if (event->button() == Qt::LeftButton) {
    const QPoint pos = event->position().toPoint();
    pressed_ = tileAt(pos);
    pressedChip_ = pressed_ >= 0 && mode_ == Mode::studio && priceChipRect(pressed_).contains(pos);
    if (pressed_ >= 0 && mode_ == Mode::quick && priceDialogRegistered()) longPress_.start();
  }
  QAbstractScrollArea::mousePressEvent(event);
}

void ProductGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  // A cashier taps twice for two of a product: the second press of a quick pair is a tap of
  // its own, not half of a double click.
  mousePressEvent(event);
}

void ProductGrid::mouseReleaseEvent(QMouseEvent* event) {
  // The press state is read and then cleared first, so the grid is idle after every release,
  // whichever branch returns.
  longPress_.stop();
  const int pressed = pressed_;
  const bool chip = pressedChip_;
  const bool wasLong = longPressed_;
  pressed_ = -1;
  pressedChip_ = false;
  longPressed_ = false;
  // After a long press the dialog has already opened, so the release adds nothing.
  if (event->button() != Qt::LeftButton || pressed < 0 || wasLong) {
    QAbstractScrollArea::mouseReleaseEvent(event);
    return;
  }
  const QPoint pos = event->position().toPoint();
  // A release over another tile or a gap cancels the tap, so dragging off a tile aborts it.
  if (tileAt(pos) != pressed) return;
  if (chip) {
    if (priceChipRect(pressed).contains(pos)) openPriceDialog(pressed);
    return;
  }
  // In the studio, a press on the body that is released on the chip does neither action.
  if (mode_ == Mode::studio && priceChipRect(pressed).contains(pos)) return;
  if (!canSell_) return;
  const Product product = products_[pressed];
  controller_.addProduct(product);
}

void ProductGrid::mouseMoveEvent(QMouseEvent* event) {
  const int over = tileAt(event->position().toPoint());
  // Moving off the pressed tile cancels a pending long press.
  if (over != pressed_) longPress_.stop();
  if (over != hovered_) {
    const int before = hovered_;
    hovered_ = over;
    // The tile is repainted one pixel beyond its rect so that its whole border is redrawn.
    if (before >= 0 && before < products_.size()) viewport()->update(tileRect(before).adjusted(-1, -1, 1, 1));
    if (over >= 0) viewport()->update(tileRect(over).adjusted(-1, -1, 1, 1));
    viewport()->setCursor(over >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }
  QAbstractScrollArea::mouseMoveEvent(event);
}

void ProductGrid::leaveEvent(QEvent* event) {
  // Leaving the view clears the hover border of the last tile.
  if (hovered_ >= 0 && hovered_ < products_.size()) {
    viewport()->update(tileRect(hovered_).adjusted(-1, -1, 1, 1));
  }
  hovered_ = -1;
  QAbstractScrollArea::leaveEvent(event);
}

// ---- Category pills ------------------------------------------------------------------------

CategoryPill::CategoryPill(const QString& label, qint64 categoryId, QWidget* parent)
    : QPushButton(label, parent), categoryId_(categoryId) {
  setObjectName(QStringLiteral("categoryPill"));
  // The checked state carries the green style; checking a pill is driven by the controller's
  // selection.
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setFixedHeight(30);
  setStyleSheet(QStringLiteral(
      "QPushButton { background: white; color: #17313B; border: 1px solid #E9EEF0;"
      " border-radius: 15px; padding: 0px 14px; font-size: 12px; font-weight: 700; }"
      "QPushButton:checked { background: #42D884; color: white; border: 1px solid #42D884; }"));
}

void CategoryPill::setSelectedPill(bool selected) {
  // The state is set only when it differs from the current one.
  if (isChecked() != selected) setChecked(selected);
}

// ---- Product studio ------------------------------------------------------------------------

ProductStudio::ProductStudio(AppController& controller, QWidget* parent)
    : PanelCard(18, 12, parent), controller_(controller) {
  setObjectName(QStringLiteral("productStudio"));
  auto* column = new QVBoxLayout(this);
  // The layout takes over the card's margins, and the card's own are then zeroed, so they are not
  // applied twice.
  column->setContentsMargins(contentsMargins());
  setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);

  auto* header = new QWidget(this);
  header->setObjectName(QStringLiteral("workspaceHeader"));
  header->setFixedHeight(86);
  auto* headerColumn = new QVBoxLayout(header);
  headerColumn->setContentsMargins(0, 0, 0, 0);
  headerColumn->setSpacing(8);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(8);
  auto* leaf = new QLabel(header);
  leaf->setPixmap(posIconPixmap(PosIcon::Leaf, rgb(meaning_colors::good), 26, devicePixelRatioF()));
  auto* title = new QLabel(pos_texts::quickProductsTitle, header);
  title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 800; color: #003B56;"));
  titleRow->addWidget(leaf);
  titleRow->addWidget(title);
  titleRow->addStretch(1);
  headerColumn->addLayout(titleRow);
  headerColumn->addStretch(1);
  // The pills sit in a strip that is fixed at 34 px high and scrolls sideways when they overflow.
  auto* scroll = new QScrollArea(header);
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFixedHeight(34);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }") + thinScrollBars());
  auto* pillBox = new QWidget(scroll);
  pillBox->setObjectName(QStringLiteral("categoryRow"));
  pillBox->setStyleSheet(QStringLiteral("#categoryRow { background: transparent; }"));
  pillRow_ = new QHBoxLayout(pillBox);
  pillRow_->setContentsMargins(0, 0, 0, 0);
  pillRow_->setSpacing(8);
  // The pills are inserted before this stretch at their own count, so they stay in order and
  // packed at the leading edge.
  pillRow_->addStretch(1);
  scroll->setWidget(pillBox);
  headerColumn->addWidget(scroll);
  column->addWidget(header);

  grid_ = new ProductGrid(controller, ProductGrid::Mode::studio, this);
  column->addWidget(grid_, 1);
  refresh();
}

void ProductStudio::rebuildPills() {
  // The old pills are taken out of the row and hidden at once, but deleted only later.
  for (CategoryPill* pill : pills_) {
    pillRow_->removeWidget(pill);
    pill->hide();
    // A pill may be the one whose click led here.
    pill->deleteLater();
  }
  pills_.clear();
  shownCategories_ = controller_.categories();
  const auto addPill = [this](const QString& label, qint64 id) {
    auto* pill = new CategoryPill(label, id, pillRow_->parentWidget());
    // A checkable pill toggles itself on click, so after the category is set every pill is
    // re-marked from the controller's selection.
    connect(pill, &QPushButton::clicked, this, [this, id] {
      controller_.setCategory(id);
      for (CategoryPill* p : pills_) p->setSelectedPill(p->categoryId() == controller_.selectedCategoryId());
    });
    pillRow_->insertWidget(static_cast<int>(pills_.size()), pill);
    pills_.append(pill);
  };
  // The "all" pill comes first and has id 0.
  addPill(pos_texts::allCategories, 0);
  for (const ProductCategory& c : shownCategories_) addPill(c.name, c.id);
}

void ProductStudio::refresh() {
  // The pills are rebuilt only the first time or when the category list differs from the one they
  // were built from.
  if (pills_.isEmpty() || shownCategories_ != controller_.categories()) rebuildPills();
  for (CategoryPill* pill : pills_) {
    pill->setSelectedPill(pill->categoryId() == controller_.selectedCategoryId());
  }
  grid_->refresh();
}

// ---- Quick product board -------------------------------------------------------------------

QuickProductBoard::QuickProductBoard(AppController& controller, QWidget* parent)
    : PanelCard(18, 10, parent), controller_(controller) {
  setObjectName(QStringLiteral("quickProductBoard"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(contentsMargins());
  setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* header = new QWidget(this);
  header->setFixedHeight(42);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(4, 0, 4, 0);
  row->setSpacing(8);
  auto* icon = new QLabel(header);
  icon->setPixmap(posIconPixmap(PosIcon::Grid, rgb(meaning_colors::good), 22, devicePixelRatioF()));
  auto* title = new QLabel(pos_texts::productsTitle, header);
  title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 800; color: #003B56;"));
  count_ = new QLabel(header);
  count_->setObjectName(QStringLiteral("productCount"));
  count_->setStyleSheet(QStringLiteral(
      "background: #E8FFF2; color: #1F9D5A; border-radius: 12px; padding: 3px 12px;"
      " font-size: 12px; font-weight: 800;"));
  row->addWidget(icon);
  row->addWidget(title);
  row->addStretch(1);
  row->addWidget(count_);
  column->addWidget(header);
  grid_ = new ProductGrid(controller, ProductGrid::Mode::quick, this);
  column->addWidget(grid_, 1);
  refresh();
}

void QuickProductBoard::refresh() {
  // The count uses the controller's whole product list, and the label is rewritten only when its
  // text changes.
  const QString count = QString::number(controller_.products().size()) + pos_texts::productsSuffix;
  if (count_->text() != count) count_->setText(count);
  grid_->refresh();
}

QString QuickProductBoard::countText() const { return count_->text(); }
