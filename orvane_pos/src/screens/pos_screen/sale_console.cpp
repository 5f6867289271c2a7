/*
 * Builds the sale column: a scale card, a barcode field, a hand-painted cart table, a totals band
 * and the sale actions panel, stacked in SaleConsole. Every part holds a reference to the same
 * AppController and reads the cart, reading and rights from it in its own refresh().
 * SaleConsole::refresh() calls all five in turn, while refreshReading() touches only the scale
 * card. Input goes back to the controller: typed or scanned codes go to addBarcode, a click on a
 * row's cross goes to removeLine, and a manual weight goes to setManualWeight; the results come
 * back through the next refresh.
 */
#include "screens/pos_screen/sale_console.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app_controller/app_controller.h"
#include "screens/number_fields.h"
#include "screens/pos_screen/pos_hooks.h"
#include "screens/pos_screen/pos_texts.h"
#include "screens/pos_screen/sale_actions.h"
#include "services/money_formatter.h"
#include "screens/rights_gate.h"
#include "screens/shared_controls.h"

namespace {

// The dark colour shared by the scale card, the table header and the monochrome icons.
QColor neutral() { return QColor::fromRgba(meaning_colors::neutral); }

// The rectangle (x counted from the leading edge) in a widget of the given width and direction.
QRectF fromLeading(bool rtl, double width, double x, double y, double w, double h) {
  // In right-to-left, x is mirrored from the right edge: width 360, x 10, w 28 gives a box from
  // 322 to 350.
  return rtl ? QRectF(width - x - w, y, w, h) : QRectF(x, y, w, h);
}

// The largest pixel size, at most maxSize, at which the text fits the width.
QFont fittedFont(QFont font, const QString& text, double width, int maxSize, int minSize = 8) {
  // Tries every size from maxSize down to minSize + 1 and returns the first that fits; when none
  // fits, minSize is returned even if the text still overflows.
  for (int size = maxSize; size > minSize; --size) {
    font.setPixelSize(size);
    if (QFontMetricsF(font).horizontalAdvance(text) <= width) return font;
  }
  font.setPixelSize(minSize);
  return font;
}

// The weight argument is cast straight to QFont::Weight, so callers pass values on Qt's 100–900
// scale such as 600, 700 or 800.
QFont appFont(int pixelSize, int weight) {
  QFont f(QString::fromLatin1(kAppFontFamily));
  f.setPixelSize(pixelSize);
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

}  // namespace

// ---- Scale card ----------------------------------------------------------------------------

ScaleStateLook scaleStateLook(const ScaleReading& r) {
  // Checked in order: a stable connected scale, then a connected but unsteady one, then a link
  // that is up without a scale connection, and anything else reads as disconnected.
  if (r.connected && r.stable) {
    return {pos_texts::scaleStable, QColor::fromRgba(meaning_colors::good), Qt::white};
  }
  if (r.connected) {
    return {pos_texts::scaleWaiting, QColor::fromRgba(meaning_colors::waiting),
            QColor::fromRgba(pos_colors::lightAmber)};
  }
  if (r.linkUp) {
    return {pos_texts::scaleLinkUp, QColor::fromRgba(meaning_colors::good), Qt::white};
  }
  return {pos_texts::scaleDisconnected, QColor::fromRgba(meaning_colors::bad), Qt::white};
}

// A fixed 72-pixel strip. The pencil button is a real child widget placed in resizeEvent;
// everything else is painted. compute() fills the texts so the first paint already has them.
ScaleCard::ScaleCard(AppController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
  setObjectName(QStringLiteral("scaleCard"));
  setFixedHeight(72);
  pencil_ = new QPushButton(this);
  pencil_->setObjectName(QStringLiteral("manualWeightButton"));
  pencil_->setAccessibleName(pos_texts::manualWeightTitle);
  pencil_->setToolTip(pos_texts::manualWeightTitle);
  pencil_->setCursor(Qt::PointingHandCursor);
  // Scans must never go astray: only the barcode field takes the keyboard on this column.
  pencil_->setFocusPolicy(Qt::NoFocus);
  pencil_->setFixedSize(28, 28);
  pencil_->setIcon(posIcon(PosIcon::Pencil, neutral(), 16));
  pencil_->setIconSize(QSize(16, 16));
  pencil_->setStyleSheet(QStringLiteral(
      "QPushButton { background: white; border: none; border-radius: 14px; padding: 0px; }"
      "QPushButton:pressed { background: #E8FFF2; }"));
  connect(pencil_, &QPushButton::clicked, this,
          [this] { _showManualWeightDialog(window(), controller_); });
  compute();
}

// The value is the weight times the unit price of the last cart line; an empty cart prices at 0.
// For example, 1.25 kg after a line at 8.00 gives 10.0 before money formatting.
void ScaleCard::compute() {
  const ScaleReading& r = controller_.scaleReading();
  const ScaleStateLook look = scaleStateLook(r);
  word_ = look.word;
  wordColor_ = look.color;
  wordTextColor_ = look.textColor;
  weight_ = fixedDecimals(r.weight, 3);
  const QList<CartLine>& cart = controller_.cart();
  const double last = cart.isEmpty() ? 0.0 : cart.constLast().unitPrice;
  lastPrice_ = MoneyFormatter::money(last);
  value_ = MoneyFormatter::money(r.weight * last);
}

void ScaleCard::refreshReading() {
  // A reading can change only the word, weight and value, so only those are compared, and the card
  // repaints only when one of them reads differently.
  const QString before = word_ + weight_ + value_;
  compute();
  if (word_ + weight_ + value_ != before) update();
}

void ScaleCard::refresh() {
  // A cart change can also move the last price, so it joins the comparison here.
  const QString before = word_ + weight_ + value_ + lastPrice_;
  compute();
  if (word_ + weight_ + value_ + lastPrice_ != before) update();
}

void ScaleCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool rtl = isRightToLeft();
  // The pencil sits at the trailing edge: fromLeading gets the opposite direction, and the
  // 28-pixel button is centred vertically ((72 - 28) / 2 = 22).
  const QRectF r = fromLeading(!rtl, width(), 10, (height() - 28) / 2.0, 28, 28);
  pencil_->move(r.topLeft().toPoint());
}

void ScaleCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const bool rtl = isRightToLeft();
  const double w = width();
  const double h = height();
  p.setPen(Qt::NoPen);
  p.setBrush(neutral());
  p.drawRoundedRect(QRectF(rect()), 16, 16);

  // The scale picture at the start.
  const QRectF iconBox = fromLeading(rtl, w, 10, (h - 30) / 2, 30, 30);
  p.setBrush(QColor(255, 255, 255, 28));
  p.drawRoundedRect(iconBox, 10, 10);
  p.drawPixmap(iconBox.adjusted(5, 5, -5, -5).toRect(),
               posIconPixmap(PosIcon::Scale, QColor::fromRgba(meaning_colors::good), 20,
                             devicePixelRatioF()));

  // State pill and caption, weight under them.
  const double blockX = 46;
  const double pillW = 58;
  // The width left for the weight after the icon block (46), the pencil and its gaps (10 + 28 +
  // 8), both pills, their 4-pixel gap and 8 more pixels, never under 60. For example, w 324 gives
  // 104.
  const double blockW = std::max(60.0, w - blockX - 10 - 28 - 8 - 2 * pillW - 4 - 8);
  const QFont wordFont = appFont(10, 700);
  // The state pill hugs its word, with 5 pixels of padding on each side.
  const double wordW = QFontMetricsF(wordFont).horizontalAdvance(word_) + 10;
  const QRectF pill = fromLeading(rtl, w, blockX, 10, wordW, 18);
  // The state colour at alpha 46 of 255 tints the pill, and the word is drawn in the look's text
  // colour.
  p.setBrush(QColor(wordColor_.red(), wordColor_.green(), wordColor_.blue(), 46));
  p.drawRoundedRect(pill, 9, 9);
  p.setFont(wordFont);
  p.setPen(wordTextColor_);
  p.drawText(pill, Qt::AlignCenter, word_);
  p.setFont(appFont(10, 600));
  p.setPen(QColor(255, 255, 255, 190));
  // The caption takes whatever the block has left after the pill and a 5-pixel gap, clamped at
  // zero, and is elided to that width.
  const QRectF caption = fromLeading(rtl, w, blockX + wordW + 5, 10, std::max(0.0, blockW - wordW - 5), 18);
  p.drawText(caption, (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
             QFontMetrics(p.font()).elidedText(pos_texts::currentWeight, Qt::ElideRight,
                                               static_cast<int>(caption.width())));
  // The weight and its unit read left to right whatever the page direction, shrunk to fit.
  const QString weightLine = weight_ + QLatin1Char(' ') + pos_texts::kg;
  const QRectF weightBox = fromLeading(rtl, w, blockX, 30, blockW, 32);
  p.setFont(fittedFont(appFont(24, 800), weightLine, weightBox.width(), 24));
  p.setPen(Qt::white);
  QTextOption option((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  option.setTextDirection(Qt::LeftToRight);
  option.setWrapMode(QTextOption::NoWrap);
  p.drawText(weightBox, weightLine, option);

  // The two pills.
  const auto drawPill = [&](double x, const QString& label, const QString& value) {
    const QRectF box = fromLeading(rtl, w, x, 12, pillW, 48);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 24));
    p.drawRoundedRect(box, 10, 10);
    p.setPen(QColor(255, 255, 255, 180));
    p.setFont(appFont(10, 600));
    p.drawText(box.adjusted(4, 4, -4, -24), Qt::AlignCenter, label);
    p.setPen(Qt::white);
    p.setFont(fittedFont(appFont(12, 800), value, box.width() - 8, 12, 7));
    p.drawText(box.adjusted(4, 22, -4, -4), Qt::AlignCenter, value);
  };
  // The two pills follow the weight block after 8 pixels, with 4 pixels between them.
  const double pillsX = blockX + blockW + 8;
  drawPill(pillsX, pos_texts::lastPrice, lastPrice_);
  drawPill(pillsX + pillW + 4, pos_texts::value, value_);
}

// ---- Manual weight dialog ------------------------------------------------------------------

QDialog* _showManualWeightDialog(QWidget* parent, AppController& controller) {
  // Opened window-modal and deleted on close. The field starts with the current reading to three
  // decimals, and "approve" is the default button, so Enter in the field approves.
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(QStringLiteral("manualWeightDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(pos_texts::manualWeightTitle);
  dialog->setLayoutDirection(Qt::RightToLeft);
  dialog->setMinimumWidth(340);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(22, 20, 22, 16);
  layout->setSpacing(12);
  auto* title = new QLabel(pos_texts::manualWeightTitle);
  setTextRole(title, TextRole::TitleLarge);
  layout->addWidget(title);
  auto* label = new QLabel(pos_texts::manualWeightLabel);
  setTextRole(label, TextRole::LabelLarge);
  layout->addWidget(label);
  auto* field = new QLineEdit(fixedDecimals(controller.scaleReading().weight, 3));
  field->setObjectName(QStringLiteral("manualWeightField"));
  showAsFigureField(field);
  label->setBuddy(field);
  layout->addWidget(field);
  QLabel* error = dialogErrorLine(QStringLiteral("manualWeightError"), dialog);
  layout->addWidget(error);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(pos_texts::cancel);
  cancel->setObjectName(QStringLiteral("manualWeightCancel"));
  cancel->setProperty("variant", QStringLiteral("outlined"));
  auto* approve = new QPushButton(pos_texts::approve);
  approve->setObjectName(QStringLiteral("manualWeightApprove"));
  approve->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(approve);
  layout->addLayout(buttons);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  // The QPointer turns null if the dialog is destroyed while the controller handles the weight, so
  // the lambda stops before it touches the dialog.
  QPointer<QDialog> guard(dialog);
  QObject::connect(approve, &QPushButton::clicked, dialog, [&controller, field, error, guard] {
    // Text that does not read, a weight of 0 or less (an empty field reads as 0) and a weight
    // no scale shows keep the dialog open with what was typed and say why.
    TypedNumbers in;
    const double kg = in.read(field->text(), NumberKind::quantity, pos_texts::manualWeightLabel);
    // A refusal from reading the text is used as the result, and the controller is not asked at
    // all.
    const ActionResult set = in.refusal() ? *in.refusal() : controller.setManualWeight(kg);
    if (!guard) return;
    if (set.ok) {
      guard->accept();
      return;
    }
    error->setText(set.sentence());
    error->show();
    // Grows the dialog to make room for the error line that has just appeared.
    guard->adjustSize();
    giveKeyboardTo(field);
  });
  dialog->open();
  giveKeyboardTo(field);
  return dialog;
}

// ---- Barcode field -------------------------------------------------------------------------

CartBarcodeSearch::CartBarcodeSearch(AppController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
  // The field and its button share a row; the refusal line sits under them, hidden until the
  // controller reports a refused code.
  setObjectName(QStringLiteral("cartBarcodeSearch"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  column->addLayout(row);
  field_ = new QLineEdit(this);
  field_->setObjectName(QStringLiteral("barcodeField"));
  // Codes read left to right whatever the page direction.
  field_->setLayoutDirection(Qt::LeftToRight);
  field_->setPlaceholderText(pos_texts::barcodeHint);
  field_->setClearButtonEnabled(false);
  // The scanner icon is a decoration at the leading edge of the field; it has no handler.
  field_->addAction(posIcon(PosIcon::Scanner, neutral(), 18), QLineEdit::LeadingPosition);
  field_->setStyleSheet(QStringLiteral("QLineEdit { padding: 6px 8px; border-radius: 10px; }"));
  field_->setFixedHeight(40);
  row->addWidget(field_, 1);
  button_ = new QPushButton(pos_texts::addProduct, this);
  button_->setObjectName(QStringLiteral("addBarcodeButton"));
  button_->setIcon(posIcon(PosIcon::Plus, Qt::white, 16));
  button_->setIconSize(QSize(16, 16));
  button_->setFixedHeight(40);
  button_->setCursor(Qt::PointingHandCursor);
  button_->setFocusPolicy(Qt::NoFocus);
  button_->setStyleSheet(QStringLiteral(
      "QPushButton { padding: 0px 10px; border-radius: 10px; font-size: 12px; }"));
  row->addWidget(button_);

  // Why the last press at the counter added nothing; shown a few seconds, never focused, so
  // the scanner goes on typing into the field.
  refusal_ = new QLabel(this);
  refusal_->setObjectName(QStringLiteral("counterRefusal"));
  refusal_->setTextFormat(Qt::PlainText);
  refusal_->setWordWrap(true);
  refusal_->setFocusPolicy(Qt::NoFocus);
  refusal_->setLayoutDirection(Qt::RightToLeft);
  refusal_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  refusal_->setStyleSheet(
      QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3;"
                     " border-radius: 8px; padding: 4px 8px; font-size: 12px; font-weight: 700; }")
          .arg(cssColor(QColor::fromRgba(meaning_colors::bad)),
               cssColor(QColor::fromRgba(pos_colors::paleRed)),
               cssColor(withAlpha(meaning_colors::bad, 0.22))));
  refusal_->hide();
  column->addWidget(refusal_);
  // Single-shot, and restarted by each refusal, so the line hides kRefusalShownMs after the latest
  // refusal.
  refusalTimer_.setSingleShot(true);
  refusalTimer_.setInterval(kRefusalShownMs);
  connect(&refusalTimer_, &QTimer::timeout, refusal_, &QLabel::hide);
  connect(&controller_, &AppController::counterRefused, this, &CartBarcodeSearch::showRefusal);

  // A scanner ends each code with Enter, so returnPressed submits just as a click on the button
  // does.
  connect(field_, &QLineEdit::returnPressed, this, &CartBarcodeSearch::submit);
  connect(button_, &QPushButton::clicked, this, &CartBarcodeSearch::submit);
  refresh();
}

void CartBarcodeSearch::showRefusal(const QString& sentence) {
  refusal_->setText(sentence);
  refusal_->show();
  refusalTimer_.start();
}

QString CartBarcodeSearch::refusalText() const {
  // isVisibleTo(this) reports the text while the label is shown within this widget, even when the
  // panel itself is not on screen.
  return refusal_->isVisibleTo(this) ? refusal_->text() : QString();
}

void CartBarcodeSearch::showBusy() {
  // The button is gated by the scan_barcode right and also off while busy_; without the right the
  // field turns read-only and its tooltip names the missing right. The button shows an hourglass
  // while a code is being handled.
  const bool allowed = controller_.can(QStringLiteral("scan_barcode"));
  gateByRights(button_, controller_, {QStringLiteral("scan_barcode")}, !busy_);
  field_->setReadOnly(!allowed);
  field_->setToolTip(missingRightTip(controller_, {QStringLiteral("scan_barcode")}));
  button_->setIcon(busy_ ? posIcon(PosIcon::Hourglass, Qt::white, 16)
                         : posIcon(PosIcon::Plus, Qt::white, 16));
}

void CartBarcodeSearch::refresh() { showBusy(); }

void CartBarcodeSearch::submit() {
  const QString text = field_->text().trimmed();
  // Blank text, a submit that arrives while a code is still being handled, or a missing right each
  // do nothing and leave the text in the field.
  if (text.isEmpty() || busy_ || !controller_.can(QStringLiteral("scan_barcode"))) return;
  busy_ = true;
  showBusy();
  // If this widget is destroyed during addBarcode, the QPointer becomes null and the members are
  // not touched afterwards.
  QPointer<CartBarcodeSearch> self(this);
  // The controller reports its own errors; whatever happens, the field is usable again.
  try {
    // A code that adds nothing is said beside the field (counterRefused).
    controller_.addBarcode(text);
  } catch (...) {
  }
  if (!self) return;
  busy_ = false;
  field_->clear();
  showBusy();
  // Focus goes back to the field so the next scan types into it.
  field_->setFocus(Qt::OtherFocusReason);
}

// ---- Cart table ----------------------------------------------------------------------------

QString cartQuantityText(const CartLine& line) {
  // Weighed goods show three decimals (1.25 becomes "1.250"); counted goods show none (2 becomes
  // "2").
  if (isPricedPerKg(line.product.saleType)) return fixedDecimals(line.quantity, 3);
  return fixedDecimals(line.quantity, 0);
}

// A child of the table that fills the top viewport margin. Its top corners are rounded and its
// bottom is square, so it joins the rows below, and it uses the table's columns() so the titles
// line up with the cells.
class CartTableHeader : public QWidget {
 public:
  explicit CartTableHeader(QuickSaleTableCartCard* table) : QWidget(table), table_(table) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF r = rect();
    const double radius = 10;
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + radius);
    // A quadratic curve with its control point on the corner draws each 10-pixel rounded corner.
    path.quadTo(r.topLeft(), QPointF(r.left() + radius, r.top()));
    path.lineTo(r.right() - radius, r.top());
    path.quadTo(r.topRight(), QPointF(r.right(), r.top() + radius));
    path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    p.fillPath(path, neutral());
    p.setPen(Qt::white);
    p.setFont(appFont(12, 700));
    const QString titles[4] = {pos_texts::colName, pos_texts::colQuantity, pos_texts::colPrice,
                               pos_texts::colTotal};
    const auto cols = table_->columns(width());
    for (int i = 0; i < 4; ++i) {
      const QRect cell(cols[i].first + 6, 0, cols[i].second - 12, height());
      const Qt::Alignment align =
          i == 0 ? (Qt::AlignRight | Qt::AlignVCenter) : Qt::AlignCenter;
      p.drawText(cell, align,
                 p.fontMetrics().elidedText(titles[i], Qt::ElideRight, cell.width()));
    }
  }

 private:
  QuickSaleTableCartCard* table_;
};

// The top viewport margin of kHeaderHeight leaves room for the header, which resizeEvent places
// there. One scroll step moves one row.
QuickSaleTableCartCard::QuickSaleTableCartCard(AppController& controller, QWidget* parent)
    : QAbstractScrollArea(parent), controller_(controller) {
  setObjectName(QStringLiteral("cartTable"));
  setFocusPolicy(Qt::NoFocus);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setViewportMargins(0, kHeaderHeight, 0, 0);
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  setStyleSheet(QStringLiteral("QAbstractScrollArea { background: transparent; }") + thinScrollBars());
  header_ = new CartTableHeader(this);
  verticalScrollBar()->setSingleStep(kRowHeight);
  refresh();
}

// Integer division over the weights' sum of 94 truncates, so the total column takes the remainder.
// For example, width 300 with a 28-pixel delete column gives 272: name 98, quantity 49, price 60
// and total 65, then the cross at 272.
QList<QPair<int, int>> QuickSaleTableCartCard::columns(int width) const {
  // Name, quantity, price and total share the width 34 : 17 : 21 : 22; the delete column is
  // 28 pixels. The columns run from the leading edge (right, in Arabic).
  const int textWidth = std::max(0, width - kDeleteWidth);
  const int weights[4] = {34, 17, 21, 22};
  QList<QPair<int, int>> result;
  int at = 0;
  for (int i = 0; i < 4; ++i) {
    const int w = i == 3 ? textWidth - at : textWidth * weights[i] / 94;
    result.append({at, w});
    at += w;
  }
  result.append({at, kDeleteWidth});
  if (isRightToLeft()) {
    // Mirrors each column in right-to-left: at width 300 the name column moves from 0 to 202, so
    // the name sits at the right.
    for (auto& c : result) c.first = width - c.first - c.second;
  }
  return result;
}

// Rows are rebuilt from the cart each time. A line whose id was not in the old rows counts as
// added; on the first refresh every line is new, so the last one is followed.
void QuickSaleTableCartCard::refresh() {
  QSet<QString> before;
  for (const Row& row : rows_) before.insert(row.line.id);
  rows_.clear();
  int added = -1;
  for (const CartLine& line : controller_.cart()) {
    Row row{line, {}};
    row.cells[0] = line.product.name;
    row.cells[1] = cartQuantityText(line);
    row.cells[2] = MoneyFormatter::money(line.unitPrice);
    row.cells[3] = MoneyFormatter::money(line.total());
    // When several lines are new, the later one wins, because the loop runs in cart order.
    if (!before.contains(line.id)) added = static_cast<int>(rows_.size());
    rows_.append(row);
  }
  updateScrollRange();
  // The cashier sees the line just added, however long the cart has grown.
  if (added >= 0) {
    // Kept for resizeEvent, so a line added before the viewport had its height still comes into
    // view.
    followRow_ = added;
    ensureRowVisible(added);
  }
  viewport()->update();
}

// Scrolls as little as needed: a row above the view is aligned to the top, a row below it to the
// bottom, and a row already in view is left alone.
void QuickSaleTableCartCard::ensureRowVisible(int row) {
  if (row < 0 || row >= rows_.size()) return;
  QScrollBar* bar = verticalScrollBar();
  const int top = row * kRowHeight;
  const int bottom = top + kRowHeight;
  if (top < bar->value()) {
    bar->setValue(top);
  } else if (bottom > bar->value() + viewport()->height()) {
    bar->setValue(bottom - viewport()->height());
  }
}

bool QuickSaleTableCartCard::rowVisible(int row) const {
  const QRect r = rowRect(row);
  // True only when the whole row lies inside the viewport, not just part of it.
  return row >= 0 && row < rows_.size() && r.top() >= 0 && r.bottom() < viewport()->height();
}

QString QuickSaleTableCartCard::cellText(int row, int column) const {
  if (row < 0 || row >= rows_.size() || column < 0 || column > 3) return {};
  return rows_[row].cells[column];
}

QRect QuickSaleTableCartCard::rowRect(int row) const {
  // Viewport coordinates: row i starts at i × kRowHeight minus the scroll value.
  return QRect(0, row * kRowHeight - verticalScrollBar()->value(), viewport()->width(), kRowHeight);
}

QRect QuickSaleTableCartCard::deleteRect(int row) const {
  const auto cols = columns(viewport()->width());
  const QRect r = rowRect(row);
  // The cross is a 22 × 22 square centred in the delete column and in its row.
  return QRect(cols[4].first + (kDeleteWidth - 22) / 2, r.top() + (kRowHeight - 22) / 2, 22, 22);
}

int QuickSaleTableCartCard::rowAt(const QPoint& pos) const {
  // Adds the scroll value to get a content y, so a point between rows counts for the lower row;
  // points past the last row give -1.
  const int y = pos.y() + verticalScrollBar()->value();
  if (y < 0) return -1;
  const int row = y / kRowHeight;
  return row < rows_.size() ? row : -1;
}

void QuickSaleTableCartCard::updateScrollRange() {
  const int content = static_cast<int>(rows_.size()) * kRowHeight;
  verticalScrollBar()->setPageStep(viewport()->height());
  // The scroll maximum is the content height minus the viewport height, or 0 when every row fits.
  verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
}

void QuickSaleTableCartCard::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  const QRect vp = viewport()->geometry();
  // The header sits in the margin directly above the viewport, as wide as the viewport.
  header_->setGeometry(vp.left(), vp.top() - kHeaderHeight, vp.width(), kHeaderHeight);
  updateScrollRange();
  // A line added while the table had no room yet (a page still being laid out) comes into view.
  ensureRowVisible(followRow_);
}

// No child widgets scroll; rows are painted from the scroll value, so a repaint is all that is
// needed.
void QuickSaleTableCartCard::scrollContentsBy(int, int) { viewport()->update(); }

void QuickSaleTableCartCard::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  const int w = viewport()->width();
  if (rows_.isEmpty()) {
    p.setPen(QColor::fromRgba(meaning_colors::secondaryText));
    p.setFont(appFont(13, 600));
    p.drawText(viewport()->rect(), Qt::AlignCenter, pos_texts::emptyCart);
    return;
  }
  const auto cols = columns(w);
  const QColor text = neutral();
  const QFont nameFont = appFont(12, 700);
  const QFont cellFont = appFont(12, 600);
  // Taking a line out of the cart is part of selling.
  const bool canDelete = controller_.can(QStringLiteral("sell"));
  // Painting starts at the first row the scroll value reaches and stops at the first row below the
  // exposed area.
  const int first = std::max(0, verticalScrollBar()->value() / kRowHeight);
  for (int i = first; i < rows_.size(); ++i) {
    const QRect r = rowRect(i);
    if (r.top() > event->rect().bottom()) break;
    p.setPen(QPen(QColor::fromRgba(pos_colors::paleBorder), 1));
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    for (int c = 0; c < 4; ++c) {
      const QRect cell(cols[c].first + 6, r.top(), cols[c].second - 12, kRowHeight);
      p.setFont(c == 0 ? nameFont : cellFont);
      // The total column is drawn in a darker green than the other cells.
      p.setPen(c == 3 ? QColor::fromRgba(meaning_colors::good).darker(125) : text);
      const Qt::Alignment align = c == 0 ? (Qt::AlignRight | Qt::AlignVCenter) : Qt::AlignCenter;
      QTextOption option(align);
      option.setWrapMode(QTextOption::NoWrap);
      p.drawText(cell, p.fontMetrics().elidedText(rows_[i].cells[c], Qt::ElideRight, cell.width()),
                 option);
    }
    const QRect del = deleteRect(i);
    // Without the right to sell the cross stays, in the refused look (a press says why).
    p.save();
    if (canDelete) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor::fromRgba(pos_colors::paleRed));
      p.drawRoundedRect(del, 7, 7);
    } else {
      paintRefusedOutline(p, QRectF(del), 7);
    }
    p.drawPixmap(del.adjusted(4, 4, -4, -4),
                 posIconPixmap(PosIcon::Close,
                               canDelete ? QColor::fromRgba(meaning_colors::bad) : refusedInk(), 14,
                               devicePixelRatioF()));
    p.restore();
  }
}

void QuickSaleTableCartCard::mousePressEvent(QMouseEvent* event) {
  // A press records a row only when it lands on that row's cross; the release must then hit the
  // same row's cross for the line to be removed.
  pressedDelete_ = -1;
  const int row = rowAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && row >= 0 && deleteRect(row).contains(event->position().toPoint())) {
    pressedDelete_ = row;
  }
  QAbstractScrollArea::mousePressEvent(event);
}

void QuickSaleTableCartCard::mouseReleaseEvent(QMouseEvent* event) {
  const int row = rowAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && row >= 0 && row == pressedDelete_ &&
      deleteRect(row).contains(event->position().toPoint())) {
    pressedDelete_ = -1;
    // Taken by value, so the argument does not point into rows_, which refresh() rebuilds.
    const CartLine line = rows_[row].line;
    controller_.removeLine(line);
    return;
  }
  pressedDelete_ = -1;
  QAbstractScrollArea::mouseReleaseEvent(event);
}

void QuickSaleTableCartCard::mouseDoubleClickEvent(QMouseEvent* event) {
  const int row = rowAt(event->position().toPoint());
  // Double-clicking anywhere on a row except its cross opens the price dialog, but only when a
  // hook for it is set.
  if (event->button() != Qt::LeftButton || row < 0 || deleteRect(row).contains(event->position().toPoint())) {
    return;
  }
  if (const auto& open = pos_hooks::hooks().showPriceDialog) {
    const CartLine line = rows_[row].line;
    open(window(), controller_, line);
  }
}

bool QuickSaleTableCartCard::viewportEvent(QEvent* event) {
  // The tooltip over a cross names the missing sell right, or else offers deletion. Returning true
  // consumes the event so no default tooltip follows.
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int row = rowAt(help->pos());
    if (row >= 0 && deleteRect(row).contains(help->pos())) {
      // The right removeLine checks: taking a line out is part of selling.
      const QString refusal = missingRightTip(controller_, {QStringLiteral("sell")});
      QToolTip::showText(help->globalPos(), refusal.isEmpty() ? pos_texts::deleteLine : refusal,
                         viewport(), deleteRect(row));
    } else {
      QToolTip::hideText();
    }
    return true;
  }
  if (event->type() == QEvent::MouseMove) {
    // The hand cursor shows only over a cross; the move event still goes on to the base class.
    auto* move = static_cast<QMouseEvent*>(event);
    const int row = rowAt(move->position().toPoint());
    viewport()->setCursor(row >= 0 && deleteRect(row).contains(move->position().toPoint())
                              ? Qt::PointingHandCursor
                              : Qt::ArrowCursor);
  }
  return QAbstractScrollArea::viewportEvent(event);
}

// ---- Totals band ---------------------------------------------------------------------------

namespace {

QLabel* miniBox(QWidget* parent, QGridLayout* grid, int column, const QString& label,
                const QString& objectName) {
  // One of three equal grid cells in row 0: a grey name label and a right-hand value label. The
  // value label is returned so refresh() can update it.
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("totalMini"));
  box->setAttribute(Qt::WA_StyledBackground);
  box->setStyleSheet(QStringLiteral(
      "#totalMini { background: #F5FBF8; border: 1px solid #E9EEF0; border-radius: 8px; }"));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(6, 1, 6, 1);
  row->setSpacing(4);
  auto* name = new QLabel(label, box);
  name->setStyleSheet(QStringLiteral("font-size: 10px; color: #667A78; font-weight: 600;"));
  auto* value = new QLabel(box);
  value->setObjectName(objectName);
  value->setStyleSheet(QStringLiteral("font-size: 11px; color: #003B56; font-weight: 800;"));
  value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  row->addWidget(name);
  row->addStretch(1);
  row->addWidget(value);
  grid->addWidget(box, 0, column);
  return value;
}

}  // namespace

TotalBand::TotalBand(AppController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
  // A fixed 72-pixel card: the total due in the first row, and the subtotal, discount and item
  // count in three mini boxes below.
  setObjectName(QStringLiteral("totalBand"));
  setFixedHeight(72);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(10, 6, 10, 6);
  column->setSpacing(4);
  auto* first = new QHBoxLayout;
  auto* caption = new QLabel(pos_texts::totalDue, this);
  caption->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 700; color: #003B56;"));
  total_ = new QLabel(this);
  total_->setObjectName(QStringLiteral("totalValue"));
  total_->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 800; color: #42D884;"));
  first->addWidget(caption);
  first->addStretch(1);
  first->addWidget(total_);
  column->addLayout(first);
  auto* grid = new QGridLayout;
  grid->setSpacing(4);
  for (int i = 0; i < 3; ++i) grid->setColumnStretch(i, 1);
  subtotal_ = miniBox(this, grid, 0, pos_texts::beforeDiscount, QStringLiteral("subtotalValue"));
  discount_ = miniBox(this, grid, 1, pos_texts::discount, QStringLiteral("discountValue"));
  items_ = miniBox(this, grid, 2, pos_texts::items, QStringLiteral("itemsValue"));
  column->addLayout(grid);
  refresh();
}

void TotalBand::refresh() {
  // Sets text only when it differs, so an unchanged figure causes no relayout or repaint.
  const auto set = [](QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
  };
  set(total_, MoneyFormatter::money(controller_.total()));
  set(subtotal_, MoneyFormatter::money(controller_.subtotal()));
  set(discount_, MoneyFormatter::money(controller_.discountTotal()));
  set(items_, QString::number(controller_.cart().size()));
}

QString TotalBand::totalText() const { return total_->text(); }
QString TotalBand::subtotalText() const { return subtotal_->text(); }
QString TotalBand::discountText() const { return discount_->text(); }
QString TotalBand::itemsText() const { return items_->text(); }

void TotalBand::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor::fromRgba(pos_colors::cardBorder), 1));
  p.setBrush(Qt::white);
  // The half-pixel inset keeps the 1-pixel border on whole pixels, so it stays sharp.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

// ---- The column ----------------------------------------------------------------------------

SaleConsole::SaleConsole(AppController& controller, QWidget* parent) : PanelCard(18, 8, parent) {
  // The layout takes PanelCard's padding as its margins, and the widget's own margins are then
  // zeroed so the padding is not applied twice.
  setObjectName(QStringLiteral("saleConsole"));
  setFixedWidth(360);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(contentsMargins());
  setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  scale_ = new ScaleCard(controller, this);
  barcode_ = new CartBarcodeSearch(controller, this);
  cart_ = new QuickSaleTableCartCard(controller, this);
  totals_ = new TotalBand(controller, this);
  actions_ = new SaleActionsPanel(controller, this);
  column->addWidget(scale_);
  column->addWidget(barcode_);
  // The cart table is the only stretching part; it takes whatever height the fixed cards leave.
  column->addWidget(cart_, 1);
  column->addWidget(totals_);
  column->addWidget(actions_);
}

void SaleConsole::refresh() {
  // Refreshes every part of the column from the controller.
  scale_->refresh();
  barcode_->refresh();
  cart_->refresh();
  totals_->refresh();
  actions_->refresh();
}

// A new reading changes only the scale card, so the other parts are left alone.
void SaleConsole::refreshReading() { scale_->refreshReading(); }
