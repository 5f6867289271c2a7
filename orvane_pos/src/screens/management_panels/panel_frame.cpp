#include "screens/management_panels/panel_frame.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

#include "app_controller/app_controller.h"
#include "screens/management_panels/panel_texts.h"
#include "screens/number_fields.h"
#include "screens/pos_screen/pos_widgets.h"

namespace {

QColor rgb(QRgb v) { return QColor::fromRgba(v); }

QFont panelFont(int pixelSize, int weight) {
  QFont f(QString::fromLatin1(kAppFontFamily));
  f.setPixelSize(pixelSize);
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

// The selling screen's picture for the icons the two areas share.
std::optional<PosIcon> sharedIcon(PanelIcon icon) {
  switch (icon) {
    case PanelIcon::Receipt: return PosIcon::Receipt;
    case PanelIcon::People: return PosIcon::People;
    case PanelIcon::Person: return PosIcon::Person;
    case PanelIcon::PersonPlus: return PosIcon::PersonPlus;
    case PanelIcon::Box: return PosIcon::Box;
    case PanelIcon::BarChart: return PosIcon::BarChart;
    case PanelIcon::Table: return PosIcon::Grid;
    case PanelIcon::CardPlus: return PosIcon::CardPlus;
    case PanelIcon::Invoice: return PosIcon::PriceQuote;
    case PanelIcon::Payment: return PosIcon::Banknotes;
    case PanelIcon::History: return PosIcon::Clock;
    case PanelIcon::Truck: return PosIcon::Truck;
    case PanelIcon::Leaf: return PosIcon::Leaf;
    case PanelIcon::Gear: return PosIcon::Gear;
    case PanelIcon::BoxPlus:
    case PanelIcon::Chat:
      return std::nullopt;
  }
  return std::nullopt;
}

void drawPlus(QPainter& p, const QColor& color, QPointF centre, double arm) {
  p.setPen(QPen(color, std::max(1.5, arm * 0.45), Qt::SolidLine, Qt::RoundCap));
  p.drawLine(centre - QPointF(arm, 0), centre + QPointF(arm, 0));
  p.drawLine(centre - QPointF(0, arm), centre + QPointF(0, arm));
}

}  // namespace

// ---- Icons and buttons ---------------------------------------------------------------------

QPixmap panelIconPixmap(PanelIcon icon, const QColor& color, int size, qreal dpr) {
  if (const auto shared = sharedIcon(icon)) return posIconPixmap(*shared, color, size, dpr);
  return cachedIconPixmap("panel-icon", static_cast<int>(icon), color, size, dpr,
                          [&](QPainter& p, double s) {
    if (icon == PanelIcon::BoxPlus) {
      const QPixmap box = posIconPixmap(PosIcon::Box, color, size, dpr);
      p.drawPixmap(QRectF(0, s * 0.2, s * 0.8, s * 0.8), box, QRectF(box.rect()));
      drawPlus(p, color, QPointF(s * 0.8, s * 0.2), s * 0.16);
    } else {  // Chat: a speech bubble with three dots
      QPainterPath bubble;
      bubble.addRoundedRect(QRectF(s * 0.08, s * 0.12, s * 0.84, s * 0.6), s * 0.2, s * 0.2);
      QPainterPath tail;
      tail.moveTo(s * 0.26, s * 0.66);
      tail.lineTo(s * 0.2, s * 0.92);
      tail.lineTo(s * 0.48, s * 0.7);
      tail.closeSubpath();
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawPath(bubble.united(tail));
      p.setBrush(Qt::white);
      for (int i = 0; i < 3; ++i) {
        p.drawEllipse(QPointF(s * (0.32 + 0.18 * i), s * 0.42), s * 0.06, s * 0.06);
      }
    }
  });
}

QIcon panelIcon(PanelIcon icon, const QColor& color, int size) {
  QIcon result;
  result.addPixmap(panelIconPixmap(icon, color, size, 1.0));
  result.addPixmap(panelIconPixmap(icon, color, size, 2.0));
  return result;
}

namespace {

// The button's picture in its colour, and in grey while it cannot be pressed (a white picture
// would vanish from a button that has lost its fill).
QIcon buttonIcon(PanelIcon icon, const QColor& color) {
  QIcon result = panelIcon(icon, color, 18);
  for (qreal dpr : {1.0, 2.0}) {
    result.addPixmap(panelIconPixmap(icon, rgb(control_colors::disabledTone), 18, dpr), QIcon::Disabled);
  }
  return result;
}

}  // namespace

QPushButton* filledButton(const QString& label, PanelIcon icon, QWidget* parent) {
  auto* b = new QPushButton(label, parent);
  b->setCursor(Qt::PointingHandCursor);
  b->setIcon(buttonIcon(icon, Qt::white));
  b->setIconSize(QSize(18, 18));
  b->setMinimumHeight(40);
  return b;
}

QPushButton* outlinedButton(const QString& label, PanelIcon icon, QWidget* parent) {
  auto* b = new QPushButton(label, parent);
  b->setProperty("variant", QStringLiteral("outlined"));
  b->setCursor(Qt::PointingHandCursor);
  b->setIcon(buttonIcon(icon, rgb(meaning_colors::neutral)));
  b->setIconSize(QSize(18, 18));
  b->setMinimumHeight(40);
  return b;
}

QLabel* savedFileNote(const QString& objectName, QWidget* parent) {
  auto* note = new QLabel(parent);
  note->setObjectName(objectName);
  note->setWordWrap(true);
  // A long path must wrap rather than widen the panel.
  note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  note->hide();
  return note;
}

void showSavedFile(QLabel* note, const QString& prefix, const ActionResult& result) {
  const QString rules = QStringLiteral("color: %1; font-size: 13px; font-weight: 700;");
  if (result.ok) {
    note->setStyleSheet(rules.arg(rgb(control_colors::doneNote).name()));
    // The path reads left to right inside the Arabic sentence, and may wrap after each "/".
    QString shown = result.path;
    shown.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    note->setText(prefix + QChar(0x2066) + shown + QChar(0x2069));
    note->setToolTip(result.path);
  } else {
    note->setStyleSheet(rules.arg(rgb(meaning_colors::bad).name()));
    note->setText(result.sentence());
    note->setToolTip(QString());
  }
  note->show();
}

// ---- Panel shell ---------------------------------------------------------------------------

PanelShell::PanelShell(const QString& title, PanelIcon icon, QWidget* parent) : QWidget(parent) {
  setLayoutDirection(Qt::RightToLeft);
  const QMargins shadow = softPanelDecoration(this).shadowMargins();
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(shadow + QMargins(16, 16, 16, 16));
  column_->setSpacing(16);
  // The title keeps its whole width: when the actions do not fit beside it they take a line of
  // their own under it, at the far end, rather than cut the title.
  header_ = new ShareLineLayout(nullptr, 8);
  auto* lead = new QWidget(this);
  lead->setObjectName(QStringLiteral("panelTitleLine"));
  auto* leadRow = new QHBoxLayout(lead);
  leadRow->setContentsMargins(0, 0, 0, 0);
  leadRow->setSpacing(8);
  auto* picture = new QLabel(lead);
  picture->setObjectName(QStringLiteral("panelIcon"));
  picture->setPixmap(panelIconPixmap(icon, rgb(meaning_colors::good), 28, devicePixelRatioF()));
  // Only a panel narrower than its title alone cuts it, with an ellipsis.
  title_ = new ElidedLabel(title, lead);
  title_->setToolTip(title);
  title_->setObjectName(QStringLiteral("panelTitle"));
  title_->setFont(panelFont(24, 900));
  title_->setStyleSheet(QStringLiteral("background: transparent;"));
  leadRow->addWidget(picture);
  leadRow->addWidget(title_);
  leadRow->addStretch(1);
  actionBox_ = new QWidget(this);
  actionBox_->setObjectName(QStringLiteral("panelActions"));
  actionRow_ = new QHBoxLayout(actionBox_);
  actionRow_->setContentsMargins(0, 0, 0, 0);
  actionRow_->setSpacing(8);
  actionRow_->addStretch(1);
  actionBox_->hide();  // until an action is added
  header_->addWidget(lead);
  header_->addWidget(actionBox_);
  column_->addLayout(header_);
  // Until a body is set (a module shown by its frame only) the header keeps to the top.
  column_->addStretch(1);
}

void PanelShell::addHeaderAction(QWidget* action) {
  action->setParent(actionBox_);
  actionRow_->addWidget(action);
  actionBox_->show();
  actions_.append(action);
}

bool PanelShell::actionsBesideTitle() const { return header_->sharesLine(); }

void PanelShell::setBody(QWidget* body) {
  if (body_ != nullptr) return;
  body_ = body;
  body->setParent(this);
  delete column_->takeAt(1);  // the stretch that held the header up
  column_->addWidget(body, 1);
}

void PanelShell::followController(AppController& controller, std::function<void()> refresh) {
  refresh();
  connect(&controller, &AppController::changed, this, [refresh = std::move(refresh)] { refresh(); });
}

void PanelShell::paintEvent(QPaintEvent*) {
  const PanelDecoration d = softPanelDecoration(this);
  QPainter painter(this);
  d.paint(painter, QRectF(rect()).marginsRemoved(QMarginsF(d.shadowMargins())));
}

// ---- One line or two ----------------------------------------------------------------------

namespace {
int itemHeight(const QLayoutItem* item, int width) {
  return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}
}  // namespace

ShareLineLayout::ShareLineLayout(QWidget* parent, int gap) : QLayout(parent), gap_(gap) {
  setContentsMargins(0, 0, 0, 0);
}

ShareLineLayout::~ShareLineLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

int ShareLineLayout::leadNeed() const {
  return leadMinimum_ >= 0 ? leadMinimum_ : items_[0]->sizeHint().width();
}

QSize ShareLineLayout::sizeHint() const {
  if (items_.size() < 2) return {};
  return {leadNeed() + gap_ + items_[1]->sizeHint().width(), heightForWidth(QWIDGETSIZE_MAX)};
}

QSize ShareLineLayout::minimumSize() const {
  if (items_.size() < 2) return {};
  // The height follows the width (heightForWidth); at least the lead's.
  const int width = std::max(items_[0]->minimumSize().width(), items_[1]->minimumSize().width());
  return {width, items_[0]->sizeHint().height()};
}

void ShareLineLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int ShareLineLayout::arrange(const QRect& rect, bool apply) const {
  if (items_.size() < 2) return 0;
  QLayoutItem* lead = items_[0];
  QLayoutItem* trail = items_[1];
  const int leadHeight = lead->sizeHint().height();
  const bool rtl = parentWidget() != nullptr && parentWidget()->isRightToLeft();
  if (trail->isEmpty()) {
    if (apply) {
      sharesLine_ = true;
      lead->setGeometry(QRect(rect.left(), rect.top(), rect.width(), leadHeight));
    }
    return leadHeight;
  }
  const int trailWidth = trail->sizeHint().width();
  if (rect.width() >= leadNeed() + gap_ + trailWidth) {
    const int trailHeight = itemHeight(trail, trailWidth);
    const int height = std::max(leadHeight, trailHeight);
    if (apply) {
      sharesLine_ = true;
      const int leadWidth = rect.width() - gap_ - trailWidth;
      lead->setGeometry(QRect(rtl ? rect.right() + 1 - leadWidth : rect.left(),
                              rect.top() + (height - leadHeight) / 2, leadWidth, leadHeight));
      trail->setGeometry(QRect(rtl ? rect.left() : rect.right() + 1 - trailWidth,
                               rect.top() + (height - trailHeight) / 2, trailWidth, trailHeight));
    }
    return height;
  }
  const int trailHeight = itemHeight(trail, rect.width());
  if (apply) {
    sharesLine_ = false;
    lead->setGeometry(QRect(rect.left(), rect.top(), rect.width(), leadHeight));
    trail->setGeometry(QRect(rect.left(), rect.top() + leadHeight + gap_, rect.width(), trailHeight));
  }
  return leadHeight + gap_ + trailHeight;
}

// ---- Metric card ---------------------------------------------------------------------------

namespace {
constexpr int kCardWidth = MetricCard::kWidth;
constexpr int kCardHeight = MetricCard::kHeight;
constexpr int kBadge = 40;
constexpr int kCardPadding = 12;
constexpr int kCompactBadge = 30;
constexpr int kCompactPadding = 9;
constexpr int kNarrowCard = 150;
constexpr int kNarrowBadge = 24;
constexpr int kNarrowPadding = 7;
}  // namespace

namespace {

// A negative amount in a right-to-left line would show its minus after the digits; the number
// is kept in a left-to-right isolate so that it reads "-39,850".
QString isolatedNumber(const QString& text) {
  if (!text.startsWith(QLatin1Char('-'))) return text;
  qsizetype end = text.indexOf(QLatin1Char(' '));
  if (end < 0) end = text.size();
  return QChar(0x2066) + text.left(end) + QChar(0x2069) + text.mid(end);
}

}  // namespace

MetricCard::MetricCard(const QString& title, const QString& value, PanelIcon icon, QRgb tone,
                       QWidget* parent)
    : QWidget(parent), title_(title), value_(value), icon_(icon), tone_(rgb(tone)) {
  setObjectName(QStringLiteral("metricCard"));
  setMinimumHeight(kLineHeight);
  setMaximumHeight(kCardHeight);
  setMinimumWidth(kMinWidth);
  setMaximumWidth(kCardWidth);
  resize(kCardWidth, kCardHeight);
  setAccessibleName(title);
}

void MetricCard::setValue(const QString& value) {
  if (value == value_) return;
  value_ = value;
  update();
}

QSize MetricCard::sizeHint() const { return {kCardWidth, kCardHeight}; }

bool MetricCard::compact() const { return width() < kCardWidth; }

int MetricCard::badgeSize() const {
  return width() < kNarrowCard ? kNarrowBadge : compact() ? kCompactBadge : kBadge;
}

int MetricCard::padding() const {
  return width() < kNarrowCard ? kNarrowPadding : compact() ? kCompactPadding : kCardPadding;
}

QRect MetricCard::textRect() const {
  // The badge stands at the start edge (the right, in Arabic); the texts after it. A card
  // narrower than usual gives its texts the room of a smaller badge and padding.
  const int padding = this->padding();
  const int gap = compact() ? 6 : 10;
  const int textWidth = width() - 2 * padding - badgeSize() - gap;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const int x = rtl ? padding : padding + badgeSize() + gap;
  // A card of a row of several lines is lower: its texts keep less room above and below.
  const int upright = height() < kCardHeight ? kCompactPadding : kCardPadding;
  return {x, upright, textWidth, height() - 2 * upright};
}

QString MetricCard::shownTitle() const {
  return QFontMetrics(panelFont(12, 600)).elidedText(title_, Qt::ElideRight, textRect().width());
}

QFont MetricCard::valueFont() const {
  // The figure goes down a size in the narrowest cards (seven of them on a 1280-point screen)
  // rather than lose its digits to an ellipsis.
  return panelFont(width() < kNarrowCard ? 14 : compact() ? 16 : 18, 900);
}

QString MetricCard::shownValue() const {
  return QFontMetrics(valueFont())
      .elidedText(isolatedNumber(value_), Qt::ElideRight, textRect().width());
}

void MetricCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor card = themeIsDark(this) ? QColor(0xFF003047) : QColor(Qt::white);
  const QColor border = themeIsDark(this) ? QColor(255, 255, 255, 26) : rgb(pos_colors::cardBorder);
  p.setPen(QPen(border, 1));
  p.setBrush(card);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);

  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const int side = badgeSize();
  const int padding = this->padding();
  const int badgeX = rtl ? width() - padding - side : padding;
  const QRectF badge(badgeX, (height() - side) / 2.0, side, side);
  QColor wash = tone_;
  wash.setAlphaF(0.12f);
  p.setPen(Qt::NoPen);
  p.setBrush(wash);
  p.drawEllipse(badge);
  const int iconSize = side == kBadge ? 22 : side == kCompactBadge ? 18 : 14;
  p.drawPixmap(QPointF(badge.center().x() - iconSize / 2.0, badge.center().y() - iconSize / 2.0),
               panelIconPixmap(icon_, tone_, iconSize, devicePixelRatioF()));

  const QRect text = textRect();
  const Qt::Alignment align = Qt::AlignLeading | Qt::AlignVCenter;
  const int half = text.height() / 2;
  p.setFont(panelFont(12, 600));
  p.setPen(themeIsDark(this) ? QColor(255, 255, 255, 179) : rgb(meaning_colors::secondaryText));
  p.drawText(QRect(text.x(), text.y(), text.width(), half), align, shownTitle());
  p.setFont(valueFont());
  p.setPen(themeIsDark(this) ? QColor(Qt::white) : QColor(0xFF102833));
  p.drawText(QRect(text.x(), text.y() + half - 2, text.width(), text.height() - half + 2), align,
             shownValue());
}

// ---- Flow layout and metric row ------------------------------------------------------------

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent), gap_(spacing) {
  setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowLayout::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
  return size;
}

QSize FlowLayout::sizeHint() const {
  int width = 0;
  int height = 0;
  for (const QLayoutItem* item : items_) {
    width += item->sizeHint().width() + (width > 0 ? gap_ : 0);
    height = std::max(height, item->sizeHint().height());
  }
  return {width, height};
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
  const bool rtl = parentWidget() != nullptr && parentWidget()->layoutDirection() == Qt::RightToLeft;
  int x = rect.x();
  int y = rect.y();
  int rowHeight = 0;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;  // a hidden widget takes no place and no gap
    const QSize size = item->sizeHint();
    if (x > rect.x() && x + size.width() > rect.right() + 1) {
      x = rect.x();
      y += rowHeight + gap_;
      rowHeight = 0;
    }
    if (apply) {
      const int left = rtl ? rect.right() + 1 - (x - rect.x()) - size.width() : x;
      item->setGeometry(QRect(QPoint(left, y), size));
    }
    x += size.width() + gap_;
    rowHeight = std::max(rowHeight, size.height());
  }
  return y + rowHeight - rect.y();
}

namespace {
constexpr int kCardGap = 12;
}  // namespace

MetricRow::MetricRow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("metricRow"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setFixedHeight(kCardHeight);
}

MetricCard* MetricRow::addCard(const QString& title, PanelIcon icon, QRgb tone) {
  auto* card = new MetricCard(title, QString(), icon, tone, this);
  card->show();
  cards_.append(card);
  arrange();
  return card;
}

QSize MetricRow::sizeHint() const {
  const int n = static_cast<int>(cards_.size());
  return {std::max(0, n * kCardWidth + (n - 1) * kCardGap), height()};
}

QSize MetricRow::minimumSizeHint() const { return {0, height()}; }

void MetricRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange();
}

bool MetricRow::event(QEvent* event) {
  if (event->type() == QEvent::LayoutDirectionChange) arrange();
  return QWidget::event(event);
}

void MetricRow::arrange() {
  const int n = static_cast<int>(cards_.size());
  if (n == 0) return;
  const int room = width();
  const auto fits = [room](int perLine) {
    return perLine * MetricCard::kMinWidth + (perLine - 1) * kCardGap <= room;
  };
  // The fewest lines on which every card keeps its least width; the cards of a line share it,
  // as many on each line as the first. A row not yet laid out (narrower than one card) keeps
  // one line, so that it never asks its window for the height of a card per line.
  int lines = 1;
  while (lines < n && !fits((n + lines - 1) / lines)) ++lines;
  if (!fits((n + lines - 1) / lines)) lines = 1;
  const int perLine = (n + lines - 1) / lines;
  const int cardWidth =
      std::clamp((room - (perLine - 1) * kCardGap) / perLine, MetricCard::kMinWidth, kCardWidth);
  lines_ = lines;
  const int cardHeight = lines > 1 ? MetricCard::kLineHeight : kCardHeight;
  const bool rtl = isRightToLeft();
  for (int i = 0; i < n; ++i) {
    const int offset = (i % perLine) * (cardWidth + kCardGap);
    const int top = (i / perLine) * (cardHeight + kCardGap);
    cards_[i]->setGeometry(rtl ? room - offset - cardWidth : offset, top, cardWidth, cardHeight);
  }
  setFixedHeight(lines * cardHeight + (lines - 1) * kCardGap);
}

// ---- Table ---------------------------------------------------------------------------------

PanelTableModel::PanelTableModel(const QStringList& headers, QObject* parent)
    : QAbstractTableModel(parent), headers_(headers) {}

void PanelTableModel::setRows(const QList<QStringList>& rows) {
  if (rows == rows_) return;
  beginResetModel();
  rows_ = rows;
  endResetModel();
}

int PanelTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int PanelTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant PanelTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::DisplayRole) {
    const QString text = rows_.value(index.row()).value(index.column());
    return leftToRight_.contains(index.column()) && !text.isEmpty() ? leftToRightRun(text) : text;
  }
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeading | Qt::AlignVCenter);
  if (role == kOneLineRole) return oneLine_.contains(index.column());
  return {};
}

QVariant PanelTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::DisplayRole) return headers_.value(section);
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeading | Qt::AlignVCenter);
  return {};
}

namespace {

// Room on each side of a cell's text; less in a table too narrow for its texts otherwise (the
// sales of a 1024-point screen), where every text whole matters more than air between columns.
constexpr int kCellPadding = 8;
constexpr int kTightCellPadding = 4;
const char* const kPaddingProperty = "orvaneCellPadding";

int cellPaddingOf(const QWidget* view) {
  const QVariant padding = view != nullptr ? view->property(kPaddingProperty) : QVariant();
  return padding.isValid() ? padding.toInt() : kCellPadding;
}
// A row of one line.
constexpr int kRowHeight = 38;

// A cell of two lines is placed by the ink of its letters, not by the font's line box: the
// Arabic face keeps much empty room above its letters, and two line boxes would not fit a row
// that still shows eight rows on a 768-point screen. The ink reaches from the top of the tallest
// letter to the bottom of the deepest of a name, a time or a code (the ل and ي of a name); the
// two lines stand 2 points apart, with 3 points of room above and below them in the row.
struct CellInk {
  int above = 0;  // over the baseline
  int below = 0;  // under it
  int height() const { return above + below + 1; }
};

const CellInk& cellInk() {
  static const CellInk ink = [] {
    const QRect r = QFontMetrics(panelFont(13, 400)).tightBoundingRect(QStringLiteral("علي حسن 0123456789-:ORV"));
    return CellInk{-r.top(), r.bottom()};
  }();
  return ink;
}

constexpr int kCellLineGap = 2;
constexpr int kCellInkRoom = 3;

int twoLineRowHeight() { return 2 * cellInk().height() + kCellLineGap + 2 * kCellInkRoom; }

constexpr QChar kIsolateStart(0x2066);
constexpr QChar kIsolateEnd(0x2069);

}  // namespace

namespace {

// The blank that splits a text into the two most even lines (a name of four words into two
// and two, not one and three), or -1. A date and time has one blank only.
qsizetype evenBlank(const QString& text) {
  static const QFontMetrics cell(panelFont(13, 400));
  qsizetype best = -1;
  int bestWidth = 0;
  for (qsizetype at = text.indexOf(QLatin1Char(' ')); at >= 0; at = text.indexOf(QLatin1Char(' '), at + 1)) {
    if (at == 0) continue;
    const int widest = std::max(cell.horizontalAdvance(text.left(at)), cell.horizontalAdvance(text.mid(at + 1)));
    if (best < 0 || widest < bestWidth) {
      best = at;
      bestWidth = widest;
    }
  }
  return best;
}

}  // namespace

QStringList PanelTable::twoParts(const QString& value) {
  // A text shown as a left-to-right run breaks inside the run; each part is a run of its own.
  const bool run = value.size() >= 2 && value.front() == kIsolateStart && value.back() == kIsolateEnd;
  const QString inner = run ? value.mid(1, value.size() - 2) : value;
  QString first;
  QString second;
  if (const qsizetype blank = evenBlank(inner); blank > 0) {
    first = inner.left(blank);
    second = inner.mid(blank + 1);
  } else if (const qsizetype dash = inner.lastIndexOf(QLatin1Char('-')); dash > 0 && dash < inner.size() - 1) {
    // A code (an invoice number) breaks after its last dash, which stays at the end of the
    // first line. Each part is a left-to-right run: in a right-to-left cell a dash that ends a
    // line would otherwise be drawn at its left, before the code ("-ORV-20261215").
    return {leftToRightRun(inner.left(dash + 1)), leftToRightRun(inner.mid(dash + 1))};
  } else {
    return {};
  }
  if (run) return {leftToRightRun(first), leftToRightRun(second)};
  return {first, second};
}

QStringList PanelTable::cellLines(const QFontMetrics& metrics, const QString& value, bool oneLine, int width) {
  if (metrics.horizontalAdvance(value) <= width) return {value};
  const QStringList parts = oneLine ? QStringList() : twoParts(value);
  if (parts.isEmpty()) return {metrics.elidedText(value, Qt::ElideRight, width)};
  return {metrics.elidedText(parts[0], Qt::ElideRight, width), metrics.elidedText(parts[1], Qt::ElideRight, width)};
}

bool PanelTable::cellCut(const QFontMetrics& metrics, const QString& value, bool oneLine, int width) {
  if (metrics.horizontalAdvance(value) <= width) return false;
  const QStringList parts = oneLine ? QStringList() : twoParts(value);
  return parts.isEmpty() || metrics.horizontalAdvance(parts[0]) > width || metrics.horizontalAdvance(parts[1]) > width;
}

QString PanelTable::cellToolTip(int row, int column) const {
  static const QFontMetrics cell(panelFont(13, 400));
  const QModelIndex index = model_->index(row, column);
  return cellCut(cell, index.data().toString(), index.data(kOneLineRole).toBool(),
                 view_->columnWidth(column) - 2 * cellPaddingOf(view_))
             ? cellText(row, column)
             : QString();
}

QStringList PanelTable::shownLines(int row, int column) const {
  static const QFontMetrics cell(panelFont(13, 400));
  const QModelIndex index = model_->index(row, column);
  return cellLines(cell, index.data().toString(), index.data(kOneLineRole).toBool(),
                   view_->columnWidth(column) - 2 * cellPaddingOf(view_));
}

namespace {

// A row's cell with a thin line under it; painted directly, so that a table costs no style
// sheet work per cell.
class PanelRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    static const QFont font = panelFont(13, 400);
    p->save();
    p->setFont(font);
    p->setPen(QColor::fromRgba(pos_colors::darkText));
    const int padding = cellPaddingOf(option.widget);
    const QRect text = option.rect.adjusted(padding, 0, -padding, 0);
    const QStringList lines = PanelTable::cellLines(p->fontMetrics(), index.data().toString(),
                                                    index.data(kOneLineRole).toBool(), text.width());
    if (lines.size() == 2) {
      // A narrow column shows a text of two parts (a date and a time, two names, a code at its
      // last dash) on two lines rather than cutting it, in the middle of its row, which the
      // table makes tall enough for both (fitColumns).
      const CellInk& ink = cellInk();
      const int ascent = p->fontMetrics().ascent();
      int baseline = text.top() + (text.height() - (2 * ink.height() + kCellLineGap)) / 2 + ink.above;
      for (const QString& line : lines) {
        p->drawText(QRect(text.left(), baseline - ascent, text.width(), p->fontMetrics().height()),
                    Qt::AlignLeading | Qt::AlignTop, line);
        baseline += ink.height() + kCellLineGap;
      }
    } else {
      p->drawText(text, Qt::AlignLeading | Qt::AlignVCenter, lines.first());
    }
    p->setPen(QColor(0xFFEEF4F1));
    p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    p->restore();
  }

  // A cell cut with an ellipsis (a long name in a narrow table) shows its whole text on hover.
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    if (event->type() != QEvent::ToolTip) {
      return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    static const QFontMetrics cell(panelFont(13, 400));
    const QString text = index.data().toString();
    if (PanelTable::cellCut(cell, text, index.data(kOneLineRole).toBool(),
                            option.rect.width() - 2 * cellPaddingOf(view))) {
      QToolTip::showText(event->globalPos(), text, view->viewport(), option.rect);
    } else {
      QToolTip::hideText();
    }
    return true;
  }
};

}  // namespace

namespace {

// The column titles: muted heavy text over a pale line, painted directly.
class PanelHeader : public QHeaderView {
 public:
  explicit PanelHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setDefaultAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    setHighlightSections(false);
    setSectionsClickable(false);
    setFixedHeight(40);
  }

 protected:
  void paintSection(QPainter* p, const QRect& rect, int logicalIndex) const override {
    static const QFont font = panelFont(13, 800);
    p->save();
    p->setFont(font);
    p->setPen(rgb(meaning_colors::secondaryText));
    const int padding = cellPaddingOf(parentWidget());
    p->drawText(rect.adjusted(padding, 0, -padding, 0), Qt::AlignLeading | Qt::AlignVCenter,
                model()->headerData(logicalIndex, Qt::Horizontal).toString());
    p->setPen(rgb(pos_colors::cardBorder));
    p->drawLine(rect.bottomLeft(), rect.bottomRight());
    p->restore();
  }
};

}  // namespace

void makeListSurfaceCheap(QAbstractScrollArea* view) {
  // No style sheet on the view itself: with one, every cell and the header go through the
  // style sheet machinery, which doubles the first paint of a panel. Transparency comes from
  // the palette; only the scroll bars take the thin look.
  QPalette palette = view->palette();
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::Window, Qt::transparent);
  view->setPalette(palette);
  view->viewport()->setAutoFillBackground(false);
  view->verticalScrollBar()->setStyleSheet(thinScrollBars());
  view->horizontalScrollBar()->setStyleSheet(thinScrollBars());
  // Where the two scroll bars meet stays empty rather than showing a grey square.
  auto* corner = new QWidget(view);
  corner->setAutoFillBackground(false);
  view->setCornerWidget(corner);
}

PanelTable::PanelTable(const QStringList& headers, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("panelTable"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(_panelDecoration(14).shadowMargins() + QMargins(8, 8, 8, 8));
  model_ = new PanelTableModel(headers, this);
  view_ = new QTableView(this);
  view_->setHorizontalHeader(new PanelHeader(view_));
  view_->setModel(model_);
  view_->setItemDelegate(new PanelRowDelegate(view_));
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setSelectionMode(QAbstractItemView::NoSelection);
  view_->setFocusPolicy(Qt::NoFocus);
  view_->setSortingEnabled(false);
  view_->setShowGrid(false);
  view_->setFrameShape(QFrame::NoFrame);
  view_->setWordWrap(false);
  view_->verticalHeader()->hide();
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view_->verticalHeader()->setDefaultSectionSize(kRowHeight);
  view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  makeListSurfaceCheap(view_);
  column->addWidget(view_);
}

void PanelTable::setRows(const QList<QStringList>& rows) {
  model_->setRows(rows);
  if (fitToContents_) fitColumns();
}

void PanelTable::keepOnOneLine(int column) {
  model_->keepOnOneLine(column);
  if (fitToContents_) fitColumns();
}

void PanelTable::showTimesAsStored(int column) {
  model_->showLeftToRight(column);
  if (fitToContents_) fitColumns();
}

void PanelTable::giveWayFirst(int column) {
  model_->giveWayFirst(column);
  if (fitToContents_) fitColumns();
}

void PanelTable::fitColumnsToContents() {
  fitToContents_ = true;
  view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  view_->horizontalHeader()->setStretchLastSection(true);
  view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  fitColumns();
}

PanelTable::ColumnWidths PanelTable::columnWidths(int padding) const {
  // Measured here from the texts: the view's own measuring asks every cell for its size
  // through the style, which costs more than the whole table's paint.
  static const QFontMetrics cell(panelFont(13, 400));
  static const QFontMetrics header(panelFont(13, 800));
  // A point of slack for rounding: a text measured to fit is never cut.
  const int kRoom = 2 * padding + 1;
  const int columns = columnCount();
  ColumnWidths w{QList<int>(columns), QList<int>(columns), QList<int>(columns)};
  for (int c = 0; c < columns; ++c) {
    w.oneLine[c] = w.twoLines[c] = header.horizontalAdvance(headerText(c));
    w.least[c] = w.oneLine[c] + kRoom;
    for (const QStringList& row : model_->rows()) {
      const QString text = row.value(c);
      const int whole = cell.horizontalAdvance(text);
      w.oneLine[c] = std::max(w.oneLine[c], whole);
      const QStringList parts = model_->onOneLine(c) ? QStringList() : twoParts(text);
      w.twoLines[c] = std::max(w.twoLines[c], parts.isEmpty() ? whole
                                                              : std::max(cell.horizontalAdvance(parts[0]),
                                                                         cell.horizontalAdvance(parts[1])));
    }
    w.oneLine[c] += kRoom;
    w.twoLines[c] += kRoom;
  }
  return w;
}

int PanelTable::neededWidth() const {
  const ColumnWidths w = columnWidths(kCellPadding);
  int sum = 0;
  for (int c = 0; c < columnCount(); ++c) {
    sum += model_->givesWay(c) ? w.least[c] : w.twoLines[c];
  }
  // The card's margins and the vertical scroll bar.
  const QMargins frame = layout()->contentsMargins();
  return sum + frame.left() + frame.right() + 8;
}

void PanelTable::fitColumns() {
  ColumnWidths w = columnWidths(kCellPadding);
  // Every column on one line when the table is wide enough; otherwise the columns of two-part
  // texts (times, names) take two lines, from the last one on, before the table scrolls
  // sideways. The room of the vertical scroll bar is kept.
  const int room = view_->width() - 8;
  const auto total = [&w] {
    int sum = 0;
    for (int v : w.oneLine) sum += v;
    return sum;
  };
  for (qsizetype c = w.oneLine.size() - 1; c >= 0 && total() > room; --c) w.oneLine[c] = w.twoLines[c];
  int padding = kCellPadding;
  if (total() > room) {
    padding = kTightCellPadding;
    w = columnWidths(padding);
    w.oneLine = w.twoLines;
  }
  // Still too wide: the columns of names give up width, down to their titles', and a name that
  // no longer fits ends in an ellipsis; only then would the table scroll sideways.
  for (int c = 0; c < columnCount() && total() > room; ++c) {
    if (model_->givesWay(c)) w.oneLine[c] = std::max(w.least[c], w.oneLine[c] - (total() - room));
  }
  if (cellPaddingOf(view_) != padding) {
    view_->setProperty(kPaddingProperty, padding);
    view_->viewport()->update();
    view_->horizontalHeader()->viewport()->update();
  }
  for (int c = 0; c < columnCount(); ++c) view_->horizontalHeader()->resizeSection(c, w.oneLine[c]);
  // Each row as tall as its cells: two lines where one of its texts takes two at its column's
  // width (the last column, stretched, is at least as wide as measured here).
  static const QFontMetrics cell(panelFont(13, 400));
  QHeaderView* rows = view_->verticalHeader();
  for (int r = 0; r < rowCount(); ++r) {
    bool twoLines = false;
    for (int c = 0; c < columnCount() && !twoLines; ++c) {
      const QModelIndex index = model_->index(r, c);
      twoLines = cellLines(cell, index.data().toString(), model_->onOneLine(c), w.oneLine[c] - 2 * padding)
                     .size() == 2;
    }
    const int height = twoLines ? twoLineRowHeight() : kRowHeight;
    if (rows->sectionSize(r) != height) rows->resizeSection(r, height);
  }
}

int PanelTable::heightForRows(int rows) const {
  const QMargins frame = layout()->contentsMargins();
  return view_->horizontalHeader()->height() + rows * twoLineRowHeight() + frame.top() + frame.bottom() +
         2 * view_->frameWidth();
}

int PanelTable::contentWidth() const {
  int sum = 0;
  for (int c = 0; c < columnCount(); ++c) sum += view_->horizontalHeader()->sectionSize(c);
  return sum;
}

void PanelTable::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (fitToContents_) fitColumns();
}

void PanelTable::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const PanelDecoration d = _panelDecoration(14);
  d.paint(p, QRectF(rect()).marginsRemoved(QMarginsF(d.shadowMargins())));
}

// ---- Dialog --------------------------------------------------------------------------------

PanelDialog::PanelDialog(const QString& title, int width, const QString& saveLabel, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(title);
  setLayoutDirection(Qt::RightToLeft);
  setFixedWidth(width + 48);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 18);
  column->setSpacing(14);
  auto* heading = new QLabel(title, this);
  heading->setObjectName(QStringLiteral("dialogTitle"));
  setTextRole(heading, TextRole::HeadlineSmall);
  column->addWidget(heading);
  fields_ = new QVBoxLayout;
  fields_->setSpacing(10);
  column->addLayout(fields_);
  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("dialogMessage"));
  message_->setWordWrap(true);
  message_->setStyleSheet(QStringLiteral("color: #B84A4A; font-size: 13px; font-weight: 700;"));
  message_->hide();
  column->addWidget(message_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  cancel_ = new QPushButton(panel_texts::cancel, this);
  cancel_->setObjectName(QStringLiteral("dialogCancel"));
  cancel_->setCursor(Qt::PointingHandCursor);
  cancel_->setFlat(true);
  cancel_->setStyleSheet(QStringLiteral(
      "QPushButton { background: transparent; color: #1F9D5A; border: none; padding: 8px 16px;"
      " font-weight: 700; } QPushButton:hover { background: #E8FFF2; }"));
  save_ = new QPushButton(saveLabel, this);
  save_->setObjectName(QStringLiteral("dialogSave"));
  save_->setCursor(Qt::PointingHandCursor);
  save_->setDefault(true);
  buttons->addWidget(cancel_);
  buttons->addSpacing(8);
  buttons->addWidget(save_);
  column->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(save_, &QPushButton::clicked, this, &PanelDialog::save);
}

QLineEdit* PanelDialog::addField(const QString& label, const QString& text, bool numeric,
                                 const QString& objectName) {
  auto* field = new QLineEdit(text, this);
  field->setObjectName(objectName);
  // A word field's cursor stands at the right edge while it is empty, where typing starts: the
  // dialog opens with the keyboard in its first field, cursor in sight.
  if (numeric) {
    showAsFigureField(field);
  } else {
    alignFieldWithRow(field);
  }
  addLabelled(label, field);
  return field;
}

void PanelDialog::addLabelled(const QString& label, QWidget* control) {
  auto* caption = new QLabel(label, this);
  setTextRole(caption, TextRole::LabelLarge);
  caption->setBuddy(control);
  control->setParent(this);
  auto* pair = new QVBoxLayout;
  pair->setSpacing(4);
  pair->addWidget(caption);
  pair->addWidget(control);
  fields_->addLayout(pair);
}

void PanelDialog::addContent(QWidget* content) {
  content->setParent(this);
  fields_->addWidget(content);
}

void PanelDialog::setSaveAction(std::function<ActionResult()> action) { action_ = std::move(action); }

void PanelDialog::save() {
  // One controller call per press: a press while the call runs (a nested event loop, a
  // double click queued behind it) records nothing more.
  if (saving_ || done_ || !action_) return;
  saving_ = true;
  // Where the keyboard was, before the disabled button hands it on to the next control.
  const QPointer<QWidget> pressedFrom(focusWidget());
  save_->setEnabled(false);
  QPointer<PanelDialog> self(this);
  const ActionResult result = action_();
  if (!self) return;
  saving_ = false;
  save_->setEnabled(true);
  if (result.ok) {
    done_ = true;
    accept();
    return;
  }
  // Refused: nothing was written; say why and keep what was typed. A failure went to the
  // error log; the dialog says so in our words and stays for another try. A result without
  // text was shown by the action itself.
  if (result.refused || !result.errorText.isEmpty()) {
    message_->setText(result.sentence());
    message_->show();
  }
  // What is typed next mends the refused field, never another one.
  const QString sentence = result.sentence();
  giveKeyboardAfterRefusal(this, sentence, refusalField(sentence), pressedFrom);
}

QWidget* PanelDialog::refusalField(const QString&) const { return nullptr; }

void PanelDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (keyboardPlaced_) return;
  keyboardPlaced_ = true;
  // The actions are made before the fields, so left to itself the dialog would hand the
  // keyboard to its saving button: typing would be lost and Enter would save what was offered.
  QWidget* field = focusWidget();
  if (field == nullptr) field = firstTypingField(this);
  giveKeyboardTo(field);
}
