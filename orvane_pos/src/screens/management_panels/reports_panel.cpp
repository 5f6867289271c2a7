#include "screens/management_panels/reports_panel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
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
// The detail line's two parts: the user's name, and the separator with the time as shown.
constexpr int kUserRole = Qt::UserRole + 2;
constexpr int kTimeRole = Qt::UserRole + 3;
constexpr int kIconSize = 18;

QFont auditFont(int pixelSize, int weight) {
  QFont f(QString::fromLatin1(kAppFontFamily));
  f.setPixelSize(pixelSize);
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

// Paints an audit row: the history icon at the start edge, the action over the detail line.
class AuditRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // As high as a row of the recent sales beside it: both keep eight rows on a counter screen.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {0, 38}; }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect.adjusted(4, 1, -4, -1);
    const bool rtl = option.direction == Qt::RightToLeft;
    const int icon = kIconSize;
    const int iconX = rtl ? r.right() - icon - 4 : r.left() + 4;
    p->drawPixmap(iconX, r.center().y() - icon / 2,
                  panelIconPixmap(PanelIcon::History, QColor::fromRgba(meaning_colors::good), icon,
                                  p->device()->devicePixelRatioF()));
    const QRect text = rtl ? QRect(r.left() + 4, r.top(), r.width() - icon - 16, r.height())
                           : QRect(r.left() + icon + 12, r.top(), r.width() - icon - 16, r.height());
    const int half = text.height() / 2;
    static const QFont actionFont = auditFont(13, 700);
    static const QFont detailFont = auditFont(11, 600);
    p->setFont(actionFont);
    p->setPen(QColor(0xFF102833));
    // Each line in the direction of its own first letter, so that a cut Latin action name or
    // user name shows its ellipsis where it was cut.
    const Qt::Alignment start = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    const QRect top(text.left(), text.top(), text.width(), half);
    drawElidedText(*p, top, index.data().toString(), start);
    p->setFont(detailFont);
    p->setPen(QColor::fromRgba(meaning_colors::secondaryText));
    const QRect bottom(text.left(), text.top() + half, text.width(), text.height() - half);
    // Where the line is short, the name gives way to the time, down to a few letters; on a line
    // too short for the time even so, the line is cut at its end.
    const QString time = index.data(kTimeRole).toString();
    const QString user = index.data(kUserRole).toString();
    const int room = bottom.width() - p->fontMetrics().horizontalAdvance(time);
    const bool nameGivesWay = p->fontMetrics().horizontalAdvance(user) > room &&
                              room >= p->fontMetrics().horizontalAdvance(QStringLiteral("Adm…"));
    drawElidedText(*p, bottom,
                   nameGivesWay ? p->fontMetrics().elidedText(user, Qt::ElideRight, room) + time
                                : index.data(kDetailRole).toString(),
                   start);
    p->setPen(QColor::fromRgba(0xFFEEF4F1));
    p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    p->restore();
  }
};

}  // namespace

// ---- Audit list ----------------------------------------------------------------------------

AuditList::AuditList(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("auditList"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(_panelDecoration(14).shadowMargins() + QMargins(12, 10, 12, 8));
  column->setSpacing(6);
  auto* heading = new QLabel(panel_texts::latestOperations, this);
  heading->setObjectName(QStringLiteral("auditHeading"));
  setTextRole(heading, TextRole::TitleLarge);
  column->addWidget(heading);
  list_ = new QListWidget(this);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setFocusPolicy(Qt::NoFocus);
  list_->setUniformItemSizes(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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

void AuditList::setRows(const QList<QVariantMap>& rows) {
  while (list_->count() > rows.size()) delete list_->takeItem(list_->count() - 1);
  for (int i = 0; i < rows.size(); ++i) {
    QListWidgetItem* item = list_->item(i);
    if (item == nullptr) item = new QListWidgetItem(list_);
    item->setText(actionLine(rows[i]));
    item->setData(kDetailRole, detailLine(rows[i]));
    const QString user = rows[i].value(QStringLiteral("user_name")).toString();
    item->setData(kUserRole, user);
    item->setData(kTimeRole, detailLine(rows[i]).mid(user.size()));
  }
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
  // Seven figures are too many for one line beside the sale column of a counter screen; a
  // second line keeps every figure in sight and still leaves the tables their rows.
  metrics_->setMostLines(2);
  const QRgb good = meaning_colors::good;
  cards_ = {metrics_->addCard(panel_texts::salesTotalReport, PanelIcon::BarChart, good),
            metrics_->addCard(panel_texts::manualIncome, PanelIcon::Payment, good),
            metrics_->addCard(panel_texts::discounts, PanelIcon::Receipt, meaning_colors::waiting),
            metrics_->addCard(panel_texts::expensesFigure, PanelIcon::Invoice, meaning_colors::bad),
            metrics_->addCard(panel_texts::netProfit, PanelIcon::BarChart, good),
            metrics_->addCard(panel_texts::dailyTotal, PanelIcon::Table, meaning_colors::neutral),
            metrics_->addCard(panel_texts::pendingSync, PanelIcon::History, good)};
  auto* halves = new QHBoxLayout;
  halves->setSpacing(12);
  sales_ = new RecentSalesTable(body);
  audit_ = new AuditList(body);
  halves->addWidget(sales_);
  halves->addWidget(audit_, 1);
  halvesBox_ = halves;
  column->addWidget(exportNote_);
  column->addWidget(metrics_);
  column->addLayout(halves, 1);
  setBody(body);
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
  if (watched == body() && event->type() == QEvent::Resize) placeHalves();
  return PanelShell::eventFilter(watched, event);
}

void ReportsPanel::placeHalves() {
  const int room = body()->width() - halvesBox_->spacing();
  if (room <= 0) return;
  const int half = room / 2;
  const int table = std::max(half, std::min(sales_->neededWidth(), room - kAuditMinWidth));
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
