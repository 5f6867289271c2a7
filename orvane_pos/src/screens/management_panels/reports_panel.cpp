#include "screens/management_panels/reports_panel.h"

#include <QEvent>
#include <QBoxLayout>
#include <QScrollArea>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

#include "app_controller/app_controller.h"
#include "app_controller/controller_texts.h"
#include "screens/management_panels/expenses_panel.h"
#include "screens/management_panels/painted_rows.h"
#include "screens/management_panels/panel_texts.h"
#include "screens/management_panels/sales_panel.h"
#include "screens/pos_screen/pos_widgets.h"
#include "services/money_formatter.h"
#include "screens/rights_gate.h"

namespace {

constexpr int kDetailRole = Qt::UserRole + 1;
// The detail line's two parts: the user's name, and the time as shown.
constexpr int kUserRole = Qt::UserRole + 2;
constexpr int kTimeRole = Qt::UserRole + 3;
constexpr int kIconSize = 18;
// Each line of a row, and the room above and below the row's lines.
constexpr int kLinePitch = 18;
constexpr int kRowPadding = 1;
// Around a row's text: the row's inset on both sides, the icon with its gaps.
constexpr int kRowInset = 4;
constexpr int kTextInset = 2;
constexpr int kIconRoom = kIconSize + 10;

QFont auditFont(int pixelSize, int weight) {
  QFont f(QString::fromLatin1(kAppFontFamily));
  f.setPixelSize(pixelSize);
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

const QFont& actionFont() {
  static const QFont f = auditFont(13, 700);
  return f;
}

const QFont& detailFont() {
  static const QFont f = auditFont(11, 600);
  return f;
}

// Breaks the text into lines of at most `width`, after any of `breaks` (kept at the end of its
// line); a piece longer than a line on its own is cut with an ellipsis.
QStringList wrapAfter(const QString& text, const QString& breaks, const QFontMetrics& metrics, int width) {
  QStringList pieces;
  QString piece;
  for (const QChar c : text) {
    piece += c;
    if (breaks.contains(c)) {
      pieces << piece;
      piece.clear();
    }
  }
  if (!piece.isEmpty()) pieces << piece;
  QStringList lines;
  QString line;
  for (const QString& p : pieces) {
    if (!line.isEmpty() && metrics.horizontalAdvance(line + p) > width) {
      lines << line;
      line.clear();
    }
    line += p;
  }
  if (!line.isEmpty() || lines.isEmpty()) lines << line;
  for (QString& l : lines) {
    // A blank a line was broken after is not drawn.
    if (l.size() > 1 && l.endsWith(QLatin1Char(' '))) l.chop(1);
    if (metrics.horizontalAdvance(l) > width) l = metrics.elidedText(l, Qt::ElideRight, width);
  }
  return lines;
}

// Paints an audit row: the history icon at the start edge, the action over the detail line.
class AuditRowDelegate : public QStyledItemDelegate {
 public:
  explicit AuditRowDelegate(QListWidget* list) : QStyledItemDelegate(list), list_(list) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    const AuditList::RowLines lines = AuditList::rowLines(index.data().toString(), index.data(kUserRole).toString(),
                                                          index.data(kTimeRole).toString(),
                                                          AuditList::textWidth(list_->viewport()->width()));
    return {0, AuditList::rowHeight(lines)};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect.adjusted(kRowInset, 1, -kRowInset, -1);
    const bool rtl = option.direction == Qt::RightToLeft;
    const int icon = kIconSize;
    const int iconX = rtl ? r.right() - icon - 4 : r.left() + 4;
    const int textWidth = AuditList::textWidth(option.rect.width());
    const AuditList::RowLines lines = AuditList::rowLines(index.data().toString(), index.data(kUserRole).toString(),
                                                          index.data(kTimeRole).toString(), textWidth);
    // The icon beside the action, the first line.
    const int top = option.rect.top() + kRowPadding;
    p->drawPixmap(iconX, top + (kLinePitch * 2 - icon) / 2,
                  panelIconPixmap(PanelIcon::History, QColor::fromRgba(meaning_colors::good), icon,
                                  p->device()->devicePixelRatioF()));
    const int left = rtl ? r.left() + kTextInset : r.left() + kIconRoom;
    // Each line in the direction of its own first letter, so that a Latin action name or user
    // name reads as written; every line starts at the row's start edge.
    const Qt::Alignment start = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    int y = top;
    const auto draw = [&](const QStringList& texts, const QFont& font, const QColor& ink) {
      p->setFont(font);
      p->setPen(ink);
      for (const QString& text : texts) {
        drawElidedText(*p, QRect(left, y, textWidth, kLinePitch), text, start);
        y += kLinePitch;
      }
    };
    draw(lines.action, actionFont(), QColor(0xFF102833));
    draw(lines.detail, detailFont(), QColor::fromRgba(meaning_colors::secondaryText));
    p->setPen(QColor::fromRgba(0xFFEEF4F1));
    p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    p->restore();
  }

 private:
  QListWidget* list_;
};

// The list of audit rows. A row is as tall as its lines at the list's width, so every change
// of width lays the rows out again at once: a list view of one column only does so when its
// height changes, and rows measured at another width would be drawn over each other.
class AuditRowsView : public QListWidget {
 public:
  using QListWidget::QListWidget;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QListWidget::resizeEvent(event);
    if (event->size().width() == event->oldSize().width()) return;
    if (relaying_) {
      // The layout just made showed or hid the scroll bar: measured again once it is done.
      scheduleDelayedItemsLayout();
      return;
    }
    relaying_ = true;
    doItemsLayout();
    relaying_ = false;
  }

 private:
  bool relaying_ = false;
};

}  // namespace

// ---- Audit list ----------------------------------------------------------------------------

AuditList::AuditList(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("auditList"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(_panelDecoration(14).shadowMargins() + QMargins(8, 10, 8, 8));
  column->setSpacing(6);
  auto* heading = new QLabel(panel_texts::latestOperations, this);
  heading->setObjectName(QStringLiteral("auditHeading"));
  setTextRole(heading, TextRole::TitleLarge);
  column->addWidget(heading);
  list_ = new AuditRowsView(this);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setFocusPolicy(Qt::NoFocus);
  // A row takes as many lines as its texts need at the list's width: laid out again on resize.
  list_->setResizeMode(QListView::Adjust);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setItemDelegate(new AuditRowDelegate(list_));
  makeListSurfaceCheap(list_);
  column->addWidget(list_, 1);
}

QString AuditList::actionLine(const QVariantMap& row) {
  return row.value(QStringLiteral("action")).toString();
}

QString AuditList::detailLine(const QVariantMap& row) {
  // The stored time as it is, read left to right: in a line that starts with an Arabic name
  // its dashes and colons would otherwise be laid out around its digits right to left.
  const QString time = row.value(QStringLiteral("created_at")).toString();
  return row.value(QStringLiteral("user_name")).toString() + panel_texts::userTimeSeparator +
         (time.isEmpty() ? time : leftToRightRun(time));
}

int AuditList::textWidth(int rowWidth) { return rowWidth - 2 * kRowInset - kTextInset - kIconRoom; }

AuditList::RowLines AuditList::rowLines(const QString& action, const QString& user, const QString& time,
                                        int width) {
  const QFontMetrics actionMetrics(actionFont());
  const QFontMetrics detailMetrics(detailFont());
  RowLines lines;
  // An action key breaks after its underscores.
  lines.action = wrapAfter(action, QStringLiteral("_"), actionMetrics, width);
  const QString shownTime = time.isEmpty() ? time : leftToRightRun(time);
  const QString whole = user + panel_texts::userTimeSeparator + shownTime;
  if (detailMetrics.horizontalAdvance(whole) <= width) {
    lines.detail = {whole};
  } else {
    // The name (broken between its words) with the separator, then the time on a line of its
    // own; on a row too narrow even for that, the date and the time of day take a line each.
    lines.detail = wrapAfter(user + panel_texts::userTimeSeparator.chopped(1), QStringLiteral(" "), detailMetrics,
                             width);
    if (detailMetrics.horizontalAdvance(shownTime) <= width) {
      lines.detail << shownTime;
    } else {
      for (const QString& part : wrapAfter(time, QStringLiteral("T"), detailMetrics, width)) {
        lines.detail << leftToRightRun(part);
      }
    }
  }
  return lines;
}

int AuditList::rowHeight(const RowLines& lines) {
  return 2 * kRowPadding + kLinePitch * static_cast<int>(lines.action.size() + lines.detail.size());
}

AuditList::RowLines AuditList::shownLines(int row) const {
  const QListWidgetItem* item = list_->item(row);
  if (item == nullptr) return {};
  return rowLines(item->text(), item->data(kUserRole).toString(), item->data(kTimeRole).toString(),
                  textWidth(list_->viewport()->width()));
}

int AuditList::neededWidth() const {
  // The width at which every row reads on two lines: its action, then its name and time.
  const QFontMetrics actionMetrics(actionFont());
  const QFontMetrics detailMetrics(detailFont());
  int text = 0;
  for (int i = 0; i < list_->count(); ++i) {
    const QListWidgetItem* item = list_->item(i);
    text = std::max({text, actionMetrics.horizontalAdvance(item->text()),
                     detailMetrics.horizontalAdvance(item->data(kDetailRole).toString())});
  }
  const QMargins frame = layout()->contentsMargins();
  // The list's thin scroll bar, and a point of slack for rounding.
  return text + 2 * kRowInset + kTextInset + kIconRoom + frame.left() + frame.right() + 8 + 1;
}

int AuditList::heightForRows(int rows) const {
  const QMargins frame = layout()->contentsMargins();
  const QWidget* heading = findChild<QLabel*>(QStringLiteral("auditHeading"));
  return frame.top() + heading->sizeHint().height() + layout()->spacing() +
         rows * AuditList::rowHeight({{QString()}, {QString()}}) + frame.bottom();
}

void AuditList::setRows(const QList<QVariantMap>& rows) {
  while (list_->count() > rows.size()) delete list_->takeItem(list_->count() - 1);
  for (int i = 0; i < rows.size(); ++i) {
    QListWidgetItem* item = list_->item(i);
    if (item == nullptr) item = new QListWidgetItem(list_);
    item->setText(actionLine(rows[i]));
    item->setData(kDetailRole, detailLine(rows[i]));
    item->setData(kUserRole, rows[i].value(QStringLiteral("user_name")).toString());
    item->setData(kTimeRole, rows[i].value(QStringLiteral("created_at")).toString());
  }
  list_->doItemsLayout();
}

void AuditList::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const PanelDecoration d = _panelDecoration(14);
  d.paint(p, QRectF(rect()).marginsRemoved(QMarginsF(d.shadowMargins())));
}

// ---- Panel ---------------------------------------------------------------------------------

ReportsPanel::ReportsPanel(AppController& controller, QWidget* parent)
    : PanelShell(panel_texts::reportsTitle, PanelIcon::BarChart, parent), controller_(controller) {
  setObjectName(QStringLiteral("reportsPanel"));
  excel_ = outlinedButton(panel_texts::excel, PanelIcon::Table, this);
  excel_->setObjectName(QStringLiteral("excelButton"));
  expense_ = filledButton(panel_texts::expenseAction, PanelIcon::CardPlus, this);
  expense_->setObjectName(QStringLiteral("reportsExpenseButton"));
  addHeaderAction(excel_);
  addHeaderAction(expense_);

  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  exportNote_ = savedFileNote(QStringLiteral("exportNote"), body);
  metrics_ = new MetricRow(body);
  const QRgb good = meaning_colors::good;
  cards_ = {metrics_->addCard(panel_texts::salesTotalReport, PanelIcon::BarChart, good),
            metrics_->addCard(panel_texts::manualIncome, PanelIcon::Payment, good),
            metrics_->addCard(panel_texts::discounts, PanelIcon::Receipt, meaning_colors::waiting),
            metrics_->addCard(panel_texts::expensesFigure, PanelIcon::Invoice, meaning_colors::bad),
            metrics_->addCard(panel_texts::netProfit, PanelIcon::BarChart, good),
            metrics_->addCard(panel_texts::dailyTotal, PanelIcon::Table, meaning_colors::neutral),
            metrics_->addCard(panel_texts::pendingSync, PanelIcon::History, good)};
  auto* halves = new QBoxLayout(QBoxLayout::LeftToRight);
  halves->setSpacing(12);
  sales_ = new RecentSalesTable(body);
  audit_ = new AuditList(body);
  // Each list keeps room for four rows; on a screen too low for that under the figures the
  // body scrolls as a whole.
  sales_->setMinimumHeight(sales_->heightForRows(4));
  audit_->setMinimumHeight(audit_->heightForRows(4));
  halves->addWidget(sales_);
  halves->addWidget(audit_, 1);
  halvesBox_ = halves;
  column->addWidget(exportNote_);
  column->addWidget(metrics_);
  column->addLayout(halves, 1);
  content_ = body;
  auto* scroller = new QScrollArea(this);
  scroller->setObjectName(QStringLiteral("reportsScroller"));
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setWidgetResizable(true);
  scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  useThinScrollBars(scroller);
  scroller->setWidget(body);
  scroller->viewport()->setAutoFillBackground(false);
  body->setAutoFillBackground(false);
  setBody(scroller);
  body->installEventFilter(this);

  connect(excel_, &QPushButton::clicked, this, &ReportsPanel::exportWorkbook);
  connect(expense_, &QPushButton::clicked, this, [this] { _showExpenseDialog(); });
  followController(controller_, [this] { refresh(); });
}

void ReportsPanel::refresh() {
  const DashboardReport& r = controller_.todayReport();
  const double amounts[] = {r.salesTotal, r.manualIncome, r.discounts, r.expenses, r.netProfit,
                            r.dailyTotal};
  for (int i = 0; i < 6; ++i) cards_[i]->setValue(MoneyFormatter::money(amounts[i]));
  cards_[6]->setValue(QString::number(r.pendingSync));
  sales_->setSales(controller_.recentSales());
  audit_->setRows(controller_.auditRows());
  placeHalves();
  gateByRights(excel_, controller_,
               {QStringLiteral("view_basic_reports"), QStringLiteral("export_reports")}, !exporting_);
  gateByRights(expense_, controller_, {QStringLiteral("manage_expenses")});
}

bool ReportsPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == content_ && event->type() == QEvent::Resize) placeHalves();
  return PanelShell::eventFilter(watched, event);
}

bool ReportsPanel::listsSideBySide() const { return halvesBox_->direction() == QBoxLayout::LeftToRight; }

void ReportsPanel::placeHalves() {
  const int room = content_->width() - halvesBox_->spacing();
  if (room <= 0) return;
  // Side by side when the table's texts read whole (on two lines where need be) beside an audit
  // list wide enough for its rows to read; otherwise (a 1024 screen) the table over the list,
  // each the whole width, so that neither scrolls sideways nor breaks its texts into pieces.
  const bool beside = sales_->neededWidth() + kAuditMinWidth <= room;
  const QBoxLayout::Direction direction = beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
  if (halvesBox_->direction() != direction) halvesBox_->setDirection(direction);
  if (!beside) {
    if (sales_->minimumWidth() != 0 || sales_->maximumWidth() != QWIDGETSIZE_MAX) {
      sales_->setMinimumWidth(0);
      sales_->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    return;
  }
  // The audit list first gets the width at which each of its rows reads on two lines; the
  // table the rest, never less than half nor than the width at which its texts read whole.
  const int half = room / 2;
  const int audit = std::max(kAuditMinWidth, audit_->neededWidth());
  const int table = std::max({half, sales_->neededWidth(), room - audit});
  if (sales_->minimumWidth() != table || sales_->maximumWidth() != table) sales_->setFixedWidth(table);
}

void ReportsPanel::exportWorkbook() {
  if (exporting_ || !controller_.can(QStringLiteral("export_reports"))) return;
  exporting_ = true;
  excel_->setEnabled(false);
  QPointer<ReportsPanel> self(this);
  const ActionResult result = controller_.exportExcel();
  if (!self) return;
  exporting_ = false;
  lastExport_ = result.ok ? result.path : QString();
  showSavedFile(exportNote_, controller_texts::kExportedPrefix, result);
  refresh();
}

ExpenseDialog* ReportsPanel::_showExpenseDialog() {
  if (!controller_.can(QStringLiteral("manage_expenses"))) return nullptr;
  return openPanelDialog(new ExpenseDialog(controller_, panel_texts::save, window()));
}
