#include "screens/management_panels/purchases_panel.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QHelpEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>

#include "app_controller/app_controller.h"
#include "app_controller/controller_texts.h"
#include "models/row_reader.h"
#include "screens/management_panels/catalog_icons.h"
#include "screens/management_panels/catalog_texts.h"
#include "screens/management_panels/catalog_widgets.h"
#include "screens/management_panels/panel_texts.h"
#include "screens/management_panels/shortage_dialog.h"
#include "screens/management_panels/shortage_register.h"
#include "screens/pos_screen/pos_widgets.h"
#include "screens/number_fields.h"
#include "screens/rights_gate.h"
#include "screens/shared_controls.h"

namespace texts = catalog_texts;

namespace {

QColor rgb(QRgb v) { return QColor::fromRgba(v); }

QColor withOpacity(QRgb v, double opacity) {
  QColor c = rgb(v);
  c.setAlphaF(static_cast<float>(opacity));
  return c;
}

// A row is the status bar (78 high) with 3 points above and below it: on a 768-point screen
// four records then fit under the figures, the search and the chips.
constexpr int kRowHeight = 84;
constexpr int kRowPadding = 3;
constexpr int kFirstLine = 78;
// A stacked row's second line: the status menu and the action buttons, under a small gap.
constexpr int kSecondLine = 40;
constexpr int kLineGap = 6;
constexpr int kStackedRowHeight = kRowHeight + kLineGap + kSecondLine;
constexpr int kRowInset = 12;
// The least width of the record block: a name of some twenty letters, whole.
constexpr int kRecordMinimum = 140;
constexpr int kBar = 7;
constexpr int kStatusWidth = 150;
constexpr int kButton = 40;
constexpr int kButtonGap = 10;
// The four action buttons and nothing more: what a wider column would leave empty goes to the
// shopper's name.
constexpr int kActionsWidth = 4 * kButton + 3 * kButtonGap;
constexpr int kGap = 12;
constexpr int kNarrowGap = 6;
constexpr QRgb kAmber = 0xFFD79B2B;
// The fill of the program's fields and drop-downs (the light theme's).
constexpr QRgb kFieldFill = 0xFFFBFFFC;

// The strip over the list with the column captions, laid out on the list's own columns.
class ShortageHeader : public QWidget {
 public:
  ShortageHeader(ShortageList* list, QWidget* parent) : QWidget(parent), list_(list) {
    setObjectName(QStringLiteral("shortageHeader"));
    setFixedHeight(28);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(meaning_colors::neutral, 0.05));
    p.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -2), 10, 10);
    const bool rtl = isRightToLeft();
    // The rows' own width: the list's scroll bar, when shown, takes its side (the left, in
    // Arabic).
    const int rowWidth = list_->viewport()->width();
    const QRect row(rtl ? width() - rowWidth : 0, 0, rowWidth, height() - 2);
    const ShortageList::Columns c = ShortageList::columnsFor(row, rtl);
    const Qt::Alignment start = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    p.setPen(rgb(meaning_colors::secondaryText));
    p.setFont(panelFont(12, 800));
    // The first caption covers the bar and the record block.
    const QRect record = c.record.united(c.bar);
    drawElidedText(p, QRect(record.left(), 0, record.width(), row.height()), texts::columnRecord, start);
    drawElidedText(p, QRect(c.dates.left(), 0, c.dates.width(), row.height()), texts::columnItems, start);
    // A stacked row has its status menu and actions under the record: captions over them
    // would stand over the record's texts.
    if (c.stacked) return;
    drawElidedText(p, QRect(c.status.left(), 0, c.status.width(), row.height()), texts::columnStatus, start);
    drawElidedText(p, QRect(c.actions.left(), 0, c.actions.width(), row.height()), texts::columnActions, start);
  }

 private:
  ShortageList* list_;
};

// The status menu at its narrowest: its dot, its longest label and its chevron, whole.
int statusNeed() {
  static const int need = [] {
    const QFontMetricsF metrics(panelFont(13, 700));
    double widest = 0;
    for (ShortageStatus status : allShortageStatuses) {
      widest = std::max(widest, metrics.horizontalAdvance(labelOf(status)));
    }
    return static_cast<int>(std::ceil(widest)) + 58 + 4;
  }();
  return need;
}

// What the record block needs for a record number of the day's form and an 11-digit phone
// side by side, so that both read whole.
int numberLineNeed() {
  static const int need = static_cast<int>(std::ceil(
      QFontMetricsF(panelFont(12, 600))
          .horizontalAdvance(QStringLiteral("DNS-20260000-000") + texts::numberPhoneSeparator +
                             QStringLiteral("07700000000")))) + 6;
  return need;
}

// The width of the dates block: its widest pill.
int datesNeed() {
  static const int need = static_cast<int>(std::ceil(std::max(
      {miniPillWidth(texts::itemsPillPrefix + QStringLiteral("999")),
       miniPillWidth(texts::recordedPillPrefix + QStringLiteral("00/00")),
       miniPillWidth(texts::requiredPillPrefix + QStringLiteral("00/00"))}))) + 4;
  return need;
}

// The least row width that holds every column on one line, each whole: narrower, the row stacks.
int oneLineNeed() {
  return 2 * kRowInset + kBar + kRecordMinimum + datesNeed() + statusNeed() + kActionsWidth + 4 * kNarrowGap;
}

// The least width of a stacked row: the record and dates blocks on its first line, the status
// menu and the four actions on its second, each whole.
int stackedNeed() {
  return 2 * kRowInset + kBar + kNarrowGap +
         std::max(kRecordMinimum + kNarrowGap + datesNeed(), statusNeed() + kNarrowGap + kActionsWidth);
}

QString chipStyle() {
  return QStringLiteral(
             "QPushButton#filterChip { border-radius: 16px; padding: 2px 6px; font-weight: 800; "
             "min-height: 24px; background: transparent; border: 1px solid #DDE7E3; color: %1; }"
             "QPushButton#filterChip:checked { border: 1px solid %2; color: %3; background: %4; }")
      .arg(rgb(meaning_colors::secondaryText).name(), rgb(meaning_colors::good).name(),
           rgb(meaning_colors::neutral).name(),
           QStringLiteral("rgba(66, 216, 132, 41)"));  // the accent at 16 %
}

}  // namespace

// ---- Record list ---------------------------------------------------------------------------

ShortageList::ShortageList(AppController& controller, QWidget* parent)
    : PaintedRowList(kRowHeight, 8, parent), controller_(controller) {
  setObjectName(QStringLiteral("shortageList"));
  // Narrower than this even a stacked row would lay its columns over one another. The thin
  // scroll bar takes 6 points.
  setMinimumWidth(stackedNeed() + 6);
}

bool ShortageList::stackedAt(int rowWidth) { return rowWidth < oneLineNeed(); }

int ShortageList::rowHeightAt(int rowWidth) { return stackedAt(rowWidth) ? kStackedRowHeight : kRowHeight; }

void ShortageList::resizeEvent(QResizeEvent* event) {
  // The rows stack (and grow) or return to one line with the width they are given.
  setRowHeight(rowHeightAt(viewport()->width()));
  PaintedRowList::resizeEvent(event);
}

void ShortageList::setRecords(const QList<DailyShortage>& records) {
  records_ = records;
  today_ = models::nowLocal().date();
  // The register now shows what the last actions did: their records may be pressed again.
  busy_.clear();
  rowsChanged();
}

ShortageList::Columns ShortageList::columnsFor(const QRect& r, bool rtl) {
  const QRect inner = r.adjusted(kRowInset, kRowPadding, -kRowInset, -kRowPadding);
  if (stackedAt(r.width())) {
    Columns c;
    c.stacked = true;
    const int gap = kNarrowGap;
    // Lays a column of the given width at the given distance from the start edge.
    const auto at = [&](int fromStart, int top, int width, int height) {
      return QRect(rtl ? inner.right() + 1 - fromStart - width : inner.left() + fromStart, top, width, height);
    };
    const int beside = inner.width() - kBar - gap;
    c.bar = at(0, inner.top(), kBar, inner.height());
    const int datesWidth = std::min(datesNeed(), std::max(0, beside - kRecordMinimum - gap));
    const int recordWidth = std::max(0, beside - gap - datesWidth);
    c.record = at(kBar + gap, inner.top(), recordWidth, kFirstLine);
    c.dates = at(kBar + gap + recordWidth + gap, inner.top(), datesWidth, kFirstLine);
    const int second = inner.top() + kFirstLine + kLineGap;
    const int statusWidth = std::max(statusNeed(), std::min(kStatusWidth, beside - gap - kActionsWidth));
    c.status = at(kBar + gap, second, statusWidth, kSecondLine);
    // The actions gather at the far end, as the panel's own actions do.
    c.actions = at(inner.width() - kActionsWidth, second, kActionsWidth, kSecondLine);
    return c;
  }
  // The status menu gives up width (down to its longest label and chevron, whole) where the
  // record number and the phone would not read whole side by side; then the gaps between the
  // columns narrow too.
  const int need = numberLineNeed() + datesNeed();
  const int statusFloor = std::min(statusNeed(), kStatusWidth);
  const auto besideFor = [&](int gap) { return inner.width() - kBar - kActionsWidth - 4 * gap; };
  const int gap = besideFor(kGap) - statusFloor >= need ? kGap : kNarrowGap;
  const int beside = besideFor(gap);
  const int statusWidth = std::clamp(beside - need, statusFloor, kStatusWidth);
  const int flexible = std::max(0, beside - statusWidth);
  // The dates block holds three short pills; what it does not need goes to the names.
  const int datesWidth = std::min(flexible - flexible * 3 / 5, datesNeed());
  const int recordWidth = flexible - datesWidth;
  Columns c;
  int edge = rtl ? inner.right() + 1 : inner.left();
  // Lays the next column from the start edge on.
  const auto take = [&](int width) {
    const QRect column(rtl ? edge - width : edge, inner.top(), width, inner.height());
    edge = rtl ? edge - width - gap : edge + width + gap;
    return column;
  };
  c.bar = take(kBar);
  c.record = take(recordWidth);
  c.dates = take(datesWidth);
  c.status = take(statusWidth);
  c.actions = take(kActionsWidth);
  return c;
}

QString ShortageList::phoneText(const DailyShortage& record) {
  return record.phone.isEmpty() ? texts::noPhone : record.phone;
}

QString ShortageList::itemNames(const DailyShortage& record) {
  QStringList names;
  for (int i = 0; i < std::min<qsizetype>(4, record.items.size()); ++i) {
    names.append(record.items[i].productName);
  }
  return names.join(texts::namesSeparator);
}

QList<PaintedRowList::Control> ShortageList::controls(int row, const QRect& r) const {
  const DailyShortage& record = records_[row];
  const bool rtl = isRightToLeft();
  const Columns c = columnsFor(r, rtl);
  const bool idle = !busy_.contains(record.id);
  // A control the user may not use says in its tooltip which right it needs.
  const auto refusal = [this](const char* right) {
    return missingRightTip(controller_, {QString::fromLatin1(right)});
  };
  QList<Control> list;
  const QString statusRefusal = refusal("daily_shortages.change_status");
  list.append({Status, QRect(c.status.left(), c.status.center().y() - 19, c.status.width(), 38),
               statusRefusal.isEmpty() ? labelOf(record.status) : statusRefusal,
               idle && statusRefusal.isEmpty()});
  struct Action {
    ControlId id;
    QString tip;
    QString refusal;
    bool enabled;
  };
  const Action actions[] = {
      {Edit, texts::editTip, refusal("daily_shortages.update"), true},
      {Duplicate, texts::duplicateTip, refusal("daily_shortages.create"), true},
      {Pdf, texts::pdfTip, refusal("daily_shortages.print"), true},
      {Convert, texts::convertTip, refusal("daily_shortages.convert_to_purchase"),
       record.status != ShortageStatus::completed},
  };
  const int y = c.actions.center().y() - kButton / 2;
  for (int i = 0; i < 4; ++i) {
    const int offset = i * (kButton + kButtonGap);
    const int x = rtl ? c.actions.right() + 1 - offset - kButton : c.actions.left() + offset;
    const bool allowed = actions[i].refusal.isEmpty();
    list.append({actions[i].id, QRect(x, y, kButton, kButton), allowed ? actions[i].tip : actions[i].refusal,
                 idle && allowed && actions[i].enabled});
  }
  return list;
}

void ShortageList::paintRow(QPainter& p, const QRect& r, int row, int hovered) {
  const DailyShortage& record = records_[row];
  const bool rtl = isRightToLeft();
  const QRgb tone = shortageStatusColor(record.status);
  const Columns c = columnsFor(r, rtl);
  const qreal dpr = devicePixelRatioF();

  p.setPen(QPen(withOpacity(tone, 0.22), 1));
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  p.setPen(Qt::NoPen);
  p.setBrush(rgb(tone));
  p.drawRoundedRect(QRectF(c.bar), 3.5, 3.5);

  // The record block: name and pills, number and phone, the first item names.
  const Qt::Alignment start = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
  const bool overdue = record.isOverdueOn(today_);
  const TextBoxes boxes = textBoxesFor(record, r);
  p.setFont(panelFont(15, 800));
  p.setPen(rgb(meaning_colors::neutral));
  drawElidedText(p, boxes.name, record.shopperName, start);
  QPointF pill = boxes.pills;
  const QRectF status = drawMiniPill(p, pill, labelOf(record.status), tone, rtl);
  if (overdue) {
    pill.setX(rtl ? status.left() - 6 : status.right() + 6);
    drawMiniPill(p, pill, texts::overduePill, meaning_colors::bad, rtl);
  }
  p.setPen(rgb(meaning_colors::secondaryText));
  p.setFont(panelFont(12, 600));
  // A cut record number keeps its ending, the per-day serial that tells records apart.
  drawElidedText(p, boxes.number, record.recordNumber, start, Qt::ElideMiddle);
  drawElidedText(p, boxes.phone, texts::numberPhoneSeparator + phoneText(record), start);
  p.setPen(rgb(pos_colors::darkText));
  p.setFont(panelFont(12, 700));
  drawElidedText(p, boxes.items, itemNames(record), start);

  // The dates block: three pills, one under the other.
  const double startX = rtl ? c.dates.right() + 1 : c.dates.left();
  const QString pattern = QStringLiteral("MM/dd");
  drawMiniPill(p, QPointF(startX, c.dates.top() + 2),
               texts::itemsPillPrefix + QString::number(record.itemsCount), meaning_colors::neutral, rtl);
  drawMiniPill(p, QPointF(startX, c.dates.top() + 28),
               texts::recordedPillPrefix + record.recordDate.toString(pattern),
               meaning_colors::secondaryText, rtl);
  drawMiniPill(p, QPointF(startX, c.dates.top() + 54),
               texts::requiredPillPrefix + record.requiredDate.toString(pattern), kAmber, rtl);

  const QList<Control> list = controls(row, r);
  // The status menu looks like every drop-down of the program (the field, its border and its
  // chevron); the status keeps its colour on the dot at the start of its label, as in the
  // entries of the open menu and of the record dialog's status menu.
  const Control& menu = list[0];
  p.save();
  if (menu.enabled) {
    p.setPen(QPen(hovered == Status ? rgb(meaning_colors::good) : rgb(control_colors::fieldBorder), 1));
    p.setBrush(rgb(kFieldFill));
    p.drawRoundedRect(QRectF(menu.rect).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  } else {
    paintRefusedOutline(p, QRectF(menu.rect), 8);
  }
  const int dot = 10;
  const int dotX = rtl ? menu.rect.right() - 12 - dot : menu.rect.left() + 12;
  p.setPen(Qt::NoPen);
  p.setBrush(menu.enabled ? rgb(tone) : refusedInk());
  p.drawEllipse(QRectF(dotX, menu.rect.center().y() - dot / 2.0 + 0.5, dot, dot));
  p.setPen(menu.enabled ? rgb(control_colors::labelText) : refusedInk());
  p.setFont(panelFont(13, 700));
  const QRect label = menu.rect.adjusted(rtl ? 30 : 12 + dot + 6, 0, rtl ? -(12 + dot + 6) : -30, 0);
  drawElidedText(p, label, labelOf(record.status), start);
  paintDropDownChevron(p, QPointF(rtl ? menu.rect.left() + 16 : menu.rect.right() - 16, menu.rect.center().y() + 1),
                       menu.enabled ? rgb(control_colors::chevron) : refusedInk());
  p.restore();

  struct Face {
    CatalogIcon icon;
    QRgb tone;
  };
  const Face faces[] = {{CatalogIcon::Pencil, meaning_colors::neutral},
                        {CatalogIcon::Copy, meaning_colors::neutral},
                        {CatalogIcon::Pdf, meaning_colors::bad},
                        {CatalogIcon::Convert, meaning_colors::good}};
  for (int i = 0; i < 4; ++i) {
    const Control& b = list[i + 1];
    drawIconButton(p, b.rect, catalogIconPixmap(faces[i].icon, rgb(faces[i].tone), 20, dpr),
                   faces[i].tone, hovered == b.id, b.enabled);
  }
}

ShortageList::TextBoxes ShortageList::textBoxesFor(const DailyShortage& record, const QRect& r) const {
  const bool rtl = isRightToLeft();
  const Columns c = columnsFor(r, rtl);
  const bool overdue = record.isOverdueOn(today_);
  const double pills = miniPillWidth(labelOf(record.status)) + 8 +
                       (overdue ? miniPillWidth(texts::overduePill) + 6 : 0);
  TextBoxes boxes;
  const QFontMetricsF nameMetrics(panelFont(15, 800));
  const double nameNeed = nameMetrics.horizontalAdvance(record.shopperName) + 2;
  // A narrow row (a 1280-point screen) gives the name its line rather than cut it after a few
  // letters: the pills then open the items' line, whose names are whole in the tooltip.
  const bool pillsBesideName = nameNeed + pills <= c.record.width();
  const double nameWidth = std::min<double>(nameNeed, c.record.width());
  boxes.name = QRectF(rtl ? c.record.right() + 1 - nameWidth : c.record.left(), c.record.top(),
                      nameWidth, 26);
  // When the line is short both give way: the number keeps enough (its per-day ending and part
  // of its date, cut in the middle) to tell records apart, the phone the rest; both are whole in
  // the tooltip.
  const QFontMetricsF lineMetrics(panelFont(12, 600));
  const QString tail = texts::numberPhoneSeparator + phoneText(record);
  const double numberNeed = lineMetrics.horizontalAdvance(record.recordNumber) + 2;
  const double tailNeed = lineMetrics.horizontalAdvance(tail) + 2;
  const double numberWidth =
      std::max(std::min(numberNeed, c.record.width() * 0.6), c.record.width() - tailNeed);
  const double tailWidth = std::max(0.0, c.record.width() - numberWidth);
  const double top = c.record.top() + 28;
  boxes.number = QRectF(rtl ? c.record.right() + 1 - numberWidth : c.record.left(), top, numberWidth, 22);
  boxes.phone = QRectF(rtl ? c.record.left() : c.record.left() + numberWidth, top, tailWidth, 22);
  const double itemsTop = c.record.top() + 52;
  if (pillsBesideName) {
    boxes.pills = QPointF(rtl ? boxes.name.left() - 8 : boxes.name.right() + 8, boxes.name.top() + 2);
    boxes.items = QRectF(c.record.left(), itemsTop, c.record.width(), 24);
  } else {
    boxes.pills = QPointF(rtl ? c.record.right() + 1 : c.record.left(), itemsTop + 1);
    const double itemsWidth = std::max(0.0, c.record.width() - pills);
    boxes.items = QRectF(rtl ? c.record.left() : c.record.right() + 1 - itemsWidth, itemsTop, itemsWidth, 24);
  }
  return boxes;
}

QString ShortageList::fullTextAt(const QPoint& pos) const {
  const int row = rowAt(pos);
  if (row < 0 || row >= records_.size()) return {};
  const DailyShortage& record = records_[row];
  const TextBoxes boxes = textBoxesFor(record, rowRect(row));
  const auto cut = [](const QFont& font, const QString& text, const QRectF& box) {
    return QFontMetricsF(font).horizontalAdvance(text) > box.width();
  };
  if (boxes.name.contains(pos) && cut(panelFont(15, 800), record.shopperName, boxes.name)) {
    return record.shopperName;
  }
  if (boxes.number.contains(pos) && cut(panelFont(12, 600), record.recordNumber, boxes.number)) {
    return record.recordNumber;
  }
  if (boxes.phone.contains(pos) &&
      cut(panelFont(12, 600), texts::numberPhoneSeparator + phoneText(record), boxes.phone)) {
    return phoneText(record);
  }
  if (boxes.items.contains(pos) && cut(panelFont(12, 700), itemNames(record), boxes.items)) {
    return itemNames(record);
  }
  return {};
}

bool ShortageList::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString full = fullTextAt(help->pos());
    if (!full.isEmpty()) {
      QToolTip::showText(help->globalPos(), full, viewport());
      return true;
    }
  }
  return PaintedRowList::viewportEvent(event);
}

void ShortageList::runOnce(const DailyShortage& record,
                           const std::function<ActionResult()>& action) {
  if (busy_.contains(record.id)) return;
  busy_.insert(record.id);
  viewport()->update();
  QPointer<ShortageList> self(this);
  const ActionResult result = action();
  // A call that changed nothing leaves the record free at once; one that did keeps it guarded
  // until the register shows its outcome (setRecords).
  if (self && !result.ok) {
    busy_.remove(record.id);
    viewport()->update();
  }
}

void ShortageList::controlClicked(int row, const Control& control) {
  const DailyShortage record = records_[row];
  AppController& c = controller_;
  switch (control.id) {
    case Status:
      openStatusMenu(row);
      break;
    case Edit:
      _showShortageDialog(window(), controller_, record);
      break;
    case Duplicate:
      runOnce(record, [&] { return c.duplicateDailyShortage(record); });
      break;
    case Pdf: {
      std::optional<ActionResult> written;
      QPointer<ShortageList> self(this);
      runOnce(record, [&] {
        written = c.printDailyShortage(record);
        return *written;
      });
      if (self && written) Q_EMIT documentWritten(*written);
      break;
    }
    case Convert:
      runOnce(record, [&] {
        // The record as the controller holds it now: a record converted meanwhile is done.
        for (const DailyShortage& held : c.dailyShortages()) {
          if (held.id == record.id && held.status == ShortageStatus::completed) {
            return ActionResult{};
          }
        }
        return c.convertShortageToPurchase(record);
      });
      break;
    default:
      break;
  }
}

QMenu* ShortageList::openStatusMenu(int row) {
  if (row < 0 || row >= records_.size()) return nullptr;
  const qint64 id = records_[row].id;
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("statusMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  for (ShortageStatus status : allShortageStatuses) {
    QAction* entry = menu->addAction(shortageStatusDot(status), labelOf(status));
    entry->setCheckable(true);
    entry->setChecked(status == records_[row].status);
    if (status == ShortageStatus::cancelled) {
      entry->setEnabled(controller_.can(QStringLiteral("daily_shortages.delete")));
      if (!entry->isEnabled()) {
        entry->setToolTip(missingRightTip(controller_, {QStringLiteral("daily_shortages.delete")}));
        menu->setToolTipsVisible(true);
      }
    }
    connect(entry, &QAction::triggered, this, [this, id, status] {
      for (int i = 0; i < records_.size(); ++i) {
        if (records_[i].id == id) chooseStatus(i, status);
      }
    });
  }
  const Control at = control(row, Status);
  menu->popup(viewport()->mapToGlobal(at.rect.bottomLeft()));
  return menu;
}

void ShortageList::chooseStatus(int row, ShortageStatus status) {
  if (row < 0 || row >= records_.size()) return;
  const DailyShortage record = records_[row];
  runOnce(record, [&] { return controller_.changeDailyShortageStatus(record, status); });
}

// ---- Panel ---------------------------------------------------------------------------------

PurchasesPanel::PurchasesPanel(AppController& controller, QWidget* parent)
    : PanelShell(panel_texts::purchasesTitle, PanelIcon::Truck, parent), controller_(controller) {
  setObjectName(QStringLiteral("purchasesPanel"));
  addPurchase_ = outlinedButton(texts::addPurchase, CatalogIcon::CartPlus, this);
  addPurchase_->setObjectName(QStringLiteral("addPurchaseButton"));
  newRecord_ = filledButton(texts::shortageRegister, CatalogIcon::ListPlus, this);
  newRecord_->setObjectName(QStringLiteral("newRecordButton"));
  // The long title leaves the actions little room on a 1366-point screen: they keep their
  // texts whole with less padding.
  addPurchase_->setStyleSheet(QStringLiteral("padding-left: 10px; padding-right: 10px;"));
  newRecord_->setStyleSheet(QStringLiteral("padding-left: 14px; padding-right: 14px;"));
  for (QPushButton* action : {addPurchase_, newRecord_}) {
    action->setMinimumWidth(action->sizeHint().width());
    addHeaderAction(action);
  }
  connect(addPurchase_, &QPushButton::clicked, this,
          [this] { _showPurchaseDialog(window(), controller_); });
  connect(newRecord_, &QPushButton::clicked, this,
          [this] { _showShortageDialog(window(), controller_); });

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  // The figures share their line with "تحديث", and the search its line with the chips: the
  // list under them keeps room for four records on a 768-point screen.
  auto* figuresRow = new QHBoxLayout;
  figuresRow->setSpacing(8);
  cards_ = new MetricRow(body);
  today_ = cards_->addCard(texts::cardToday, PanelIcon::History, meaning_colors::neutral);
  tomorrow_ = cards_->addCard(texts::cardTomorrow, PanelIcon::Truck, meaning_colors::waiting);
  ready_ = cards_->addCard(texts::cardReady, PanelIcon::Box, meaning_colors::good);
  overdue_ = cards_->addCard(texts::cardOverdue, PanelIcon::History, meaning_colors::bad);
  refresh_ = outlinedButton(texts::refresh, CatalogIcon::Refresh, body);
  refresh_->setObjectName(QStringLiteral("refreshShortages"));
  connect(refresh_, &QPushButton::clicked, this,
          [this] { controller_.refreshSideData(false, true); });
  figuresRow->addWidget(cards_, 1);
  figuresRow->addWidget(refresh_, 0, Qt::AlignVCenter);
  column->addLayout(figuresRow);

  auto* filterBox = new QWidget(body);
  auto* filterRow = new ShareLineLayout(filterBox, 8);
  search_ = new QLineEdit(filterBox);
  search_->setObjectName(QStringLiteral("shortageSearch"));
  search_->setPlaceholderText(texts::searchHint);
  search_->setStyleSheet(QStringLiteral("QLineEdit { padding-top: 5px; padding-bottom: 5px; }"));
  search_->addAction(catalogIcon(CatalogIcon::Search, rgb(meaning_colors::secondaryText), 18),
                     QLineEdit::LeadingPosition);
  search_->setClearButtonEnabled(true);
  // Every change of the text asks the store again; the controller keeps the text.
  connect(search_, &QLineEdit::textChanged, this,
          [this](const QString& text) { controller_.setShortageSearch(text); });
  // The field and the chips share one line when the field keeps its whole hint, its search icon
  // and its padding beside them: one line keeps room for four records on a 768-point screen.
  filterRow->setLeadMinimum(search_->fontMetrics().horizontalAdvance(texts::searchHint) + 64);
  filterRow->addWidget(search_);

  // The chips wrap onto a second line on a narrow panel rather than widen it past the screen.
  auto* chipBox = new QWidget(filterBox);
  auto* chipRow = new FlowLayout(chipBox, 6);
  for (const ShortageFilter& f : shortageFilters()) {
    auto* chip = new QPushButton(chipBox);
    chip->setObjectName(QStringLiteral("filterChip"));
    chip->setProperty("filterKey", f.key);
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setStyleSheet(chipStyle());
    connect(chip, &QPushButton::clicked, this, [this, key = f.key] { setFilter(key); });
    chipRow->addWidget(chip);
    chips_.append(chip);
  }
  filterRow->addWidget(chipBox);
  column->addWidget(filterBox);

  auto* card = new QFrame(body);
  card->setProperty("orvaneCard", true);
  stack_ = new QStackedLayout(card);
  // On a screen too narrow for a row's columns on one line (1024 points) the rows stack onto
  // two lines, every control within the panel's width.
  auto* listPage = new QWidget(card);
  listPage->setAutoFillBackground(false);
  auto* listColumn = new QVBoxLayout(listPage);
  listColumn->setContentsMargins(6, 4, 6, 4);
  listColumn->setSpacing(4);
  list_ = new ShortageList(controller_, listPage);
  auto* header = new ShortageHeader(list_, listPage);
  listColumn->addWidget(header);
  listColumn->addWidget(list_, 1);
  stack_->addWidget(listPage);
  empty_ = new QLabel(card);
  empty_->setObjectName(QStringLiteral("shortagesEmpty"));
  empty_->setAlignment(Qt::AlignCenter);
  setTextRole(empty_, TextRole::TitleMedium);
  stack_->addWidget(empty_);
  pdfNote_ = savedFileNote(QStringLiteral("shortagePdfNote"), body);
  column->addWidget(pdfNote_);
  // The list keeps room for four records (three stacked ones on a narrow panel); on a screen
  // lower than 768 points the panel's body then scrolls as a whole, and the list, scrolled into
  // view, shows them at once.
  card->setMinimumHeight(4 * kRowHeight + 3 * 8 + header->height() + 4 + 2 * 4 + 2);
  column->addWidget(card, 1);
  scroller_ = verticalScroller(body, this);
  scroller_->setObjectName(QStringLiteral("registerScroller"));
  scroller_->viewport()->setAutoFillBackground(false);
  body->setAutoFillBackground(false);
  setBody(scroller_);
  connect(list_, &ShortageList::documentWritten, this, [this](const ActionResult& result) {
    showSavedFile(pdfNote_, controller_texts::kShortagePdfPrefix, result);
  });
  followController(controller_, [this] { refresh(); });
}

void PurchasesPanel::setFilter(const QString& key) {
  filter_ = key;
  refresh();
}

QString PurchasesPanel::emptyText() const {
  return stack_->currentWidget() == empty_ ? empty_->text() : QString();
}

void PurchasesPanel::refresh() {
  const QDateTime now = models::nowLocal();
  const QList<DailyShortage>& records = controller_.dailyShortages();
  const ShortageCounts counts = countShortages(records, now);
  today_->setValue(QString::number(counts.today));
  tomorrow_->setValue(QString::number(counts.tomorrow));
  ready_->setValue(QString::number(counts.ready));
  overdue_->setValue(QString::number(counts.overdue));
  const QList<ShortageFilter>& filters = shortageFilters();
  for (int i = 0; i < chips_.size(); ++i) {
    chips_[i]->setText(filters[i].label + QStringLiteral("  ") +
                       QString::number(counts.forFilter(filters[i].key)));
    chips_[i]->setChecked(filters[i].key == filter_);
  }
  gateByRights(addPurchase_, controller_, {QStringLiteral("manage_inventory")});
  gateByRights(newRecord_, controller_, {QStringLiteral("daily_shortages.create")});

  const QList<DailyShortage> shown = _filteredShortages(records, filter_, now);
  list_->setRecords(shown);
  if (shown.isEmpty()) {
    empty_->setText(records.isEmpty() ? texts::noRecords : texts::noneInFilter);
    stack_->setCurrentWidget(empty_);
  } else {
    stack_->setCurrentIndex(0);
  }
}

// ---- Add-purchase dialog -------------------------------------------------------------------

PurchaseDialog::PurchaseDialog(AppController& controller, const QList<Product>& products,
                               QWidget* parent)
    : PanelDialog(texts::purchaseDialogTitle, 440, texts::savePurchase, parent),
      controller_(controller),
      products_(products) {
  setObjectName(QStringLiteral("purchaseDialog"));
  productMenu_ = new PanelMenu;
  productMenu_->setObjectName(QStringLiteral("purchaseProduct"));
  for (const Product& p : products_) productMenu_->addItem(p.name);
  productMenu_->setCurrentIndex(0);
  addLabelled(texts::purchaseProduct, productMenu_);
  boxes_ = addField(panel_texts::boxes, QStringLiteral("1"), true, QStringLiteral("boxes"));
  // Stored figures show exactly (a box of 12.5 kg stays 12.5).
  boxWeight_ = addField(panel_texts::boxWeightKg,
                        numberFieldText(products_.first().boxWeightKg, NumberKind::quantity),
                        true, QStringLiteral("boxWeight"));
  purchasePrice_ = addField(panel_texts::purchasePrice,
                            numberFieldText(products_.first().purchasePrice, NumberKind::money),
                            true, QStringLiteral("purchasePrice"));
  supplier_ = addField(panel_texts::supplier, texts::defaultSupplier, false,
                       QStringLiteral("supplier"));
  connect(productMenu_, &QComboBox::activated, this, &PurchaseDialog::choose);
  setSaveAction([this] {
    TypedNumbers in;
    const double boxes = in.read(boxes_->text(), NumberKind::quantity, panel_texts::boxes);
    const double boxWeight =
        in.read(boxWeight_->text(), NumberKind::quantity, panel_texts::boxWeightKg);
    const double price =
        in.read(purchasePrice_->text(), NumberKind::money, panel_texts::purchasePrice);
    if (in.refusal()) return *in.refusal();
    return controller_.addIncoming(chosenProduct(), supplier_->text(), boxWeight, boxes, price);
  });
}

void PurchaseDialog::choose(int index) {
  if (index < 0 || index >= products_.size()) return;
  chosen_ = index;
  boxWeight_->setText(numberFieldText(products_[index].boxWeightKg, NumberKind::quantity));
  purchasePrice_->setText(numberFieldText(products_[index].purchasePrice, NumberKind::money));
}

QWidget* PurchaseDialog::refusalField(const QString&) const {
  return refusedDeliveryFigure(boxes_, boxWeight_, purchasePrice_);
}

PurchaseDialog* _showPurchaseDialog(QWidget* parent, AppController& controller) {
  const QList<Product> products = controller.products();
  if (products.isEmpty()) return nullptr;
  return openPanelDialog(new PurchaseDialog(controller, products, parent));
}
