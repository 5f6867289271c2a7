/*
 * Builds the expenses panel with its two helpers: a dialog that records one expense through the
 * controller, and a painted chip that names a usual category and does nothing when tapped. The
 * panel stacks three metric cards (today's expenses, sales total, net profit) above a card holding
 * the category chips in a wrapping flow row, a divider and a note. refresh copies the controller's
 * today report into the metrics and re-gates the add button by the "manage_expenses" right. The
 * constructor hands refresh to followController, and the add button opens the dialog through
 * _showExpenseDialog, which checks the same right again.
 */
#include "screens/management_panels/expenses_panel.h"

#include <QFrame>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "app_controller/app_controller.h"
#include "screens/management_panels/panel_texts.h"
#include "screens/pos_screen/pos_widgets.h"
#include "services/money_formatter.h"
#include "screens/number_fields.h"
#include "screens/rights_gate.h"

namespace {

// sizeHint and paintEvent both use this font, so the width a chip is measured at matches the text
// it paints.
QFont chipFont() {
  QFont f(QString::fromLatin1(kAppFontFamily));
  f.setPixelSize(13);
  f.setWeight(QFont::Bold);
  return f;
}

// Side of the chip's icon in pixels, counted both in the chip's width and in where its text
// starts.
constexpr int kChipIcon = 16;

}  // namespace

// ---- Expense dialog ------------------------------------------------------------------------

ExpenseDialog::ExpenseDialog(AppController& controller, const QString& saveLabel, QWidget* parent)
    : PanelDialog(panel_texts::addExpense, 420, saveLabel, parent) {
  setObjectName(QStringLiteral("expenseDialog"));
  category_ = addField(panel_texts::category, panel_texts::catWorkers, false,
                       QStringLiteral("expenseCategoryField"));
  amount_ = addField(panel_texts::amount, QString(), true, QStringLiteral("expenseAmountField"));
  notes_ = addField(panel_texts::notes, QString(), false, QStringLiteral("expenseNotesField"));
  // The category as typed: the store finds it by its exact name or adds it.
  setSaveAction([this, &controller] {
    // TypedNumbers collects a refusal while reading. When the amount is refused, the save action
    // returns that sentence instead of the controller's answer, so nothing reaches the store.
    TypedNumbers in;
    const double amount = in.read(amount_->text(), NumberKind::money, panel_texts::amount);
    if (in.refusal()) return *in.refusal();
    return controller.addExpense(category_->text(), notes_->text(), amount);
  });
}

// Whatever sentence the store refuses with, the amount field is the one pointed at, so the
// sentence is not inspected.
QWidget* ExpenseDialog::refusalField(const QString&) const { return amount_; }

// ---- Category chip -------------------------------------------------------------------------

_ExpenseCategoryChip::_ExpenseCategoryChip(const QString& name, QWidget* parent)
    : QWidget(parent), name_(name) {
  setObjectName(QStringLiteral("expenseCategoryChip"));
  setAccessibleName(name);
  // The chip is fixed to its hint, so the flow layout cannot stretch it. The name is set only
  // here, so the size never needs updating.
  setFixedSize(sizeHint());
}

QSize _ExpenseCategoryChip::sizeHint() const {
  // Text width plus the icon plus 30 px of padding. For example, a 40 px name gives 40 + 16 + 30 =
  // 86 px wide, always 34 px high.
  return {QFontMetrics(chipFont()).horizontalAdvance(name_) + kChipIcon + 30, 34};
}

void _ExpenseCategoryChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor::fromRgba(pos_colors::selectedBorder), 1));
  p.setBrush(QColor::fromRgba(pos_colors::paleGreen));
  // The half-pixel inset keeps the 1 px border inside the widget, so no edge of it is clipped.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // The icon sits 10 px in from the start side. In right-to-left layouts that is the right edge,
  // so an 86 px chip puts it at x = 86 - 10 - 16 = 60.
  const int iconX = rtl ? width() - 10 - kChipIcon : 10;
  p.drawPixmap(iconX, (height() - kChipIcon) / 2,
               panelIconPixmap(PanelIcon::Payment, QColor::fromRgba(meaning_colors::good), kChipIcon,
                               devicePixelRatioF()));
  p.setFont(chipFont());
  p.setPen(QColor::fromRgba(meaning_colors::neutral));
  // The text box is the mirror of the icon. It is width - 42 px wide (44 for an 86 px chip): x
  // 10..54 in right-to-left, or 32..76 left-to-right, leaving a 6 px gap to the icon and 10 px at
  // the far edge.
  const QRect text = rtl ? QRect(10, 0, width() - 26 - kChipIcon, height())
                         : QRect(16 + kChipIcon, 0, width() - 26 - kChipIcon, height());
  p.drawText(text, Qt::AlignCenter, name_);
}

// ---- Panel ---------------------------------------------------------------------------------

ExpensesPanel::ExpensesPanel(AppController& controller, QWidget* parent)
    : PanelShell(panel_texts::expensesTitle, PanelIcon::Invoice, parent), controller_(controller) {
  setObjectName(QStringLiteral("expensesPanel"));
  addExpense_ = filledButton(panel_texts::addExpense, PanelIcon::CardPlus, this);
  addExpense_->setObjectName(QStringLiteral("addExpenseButton"));
  addHeaderAction(addExpense_);

  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  metrics_ = new MetricRow(body);
  expenses_ = metrics_->addCard(panel_texts::expensesToday, PanelIcon::Invoice, meaning_colors::bad);
  sales_ = metrics_->addCard(panel_texts::salesTotalReport, PanelIcon::BarChart, meaning_colors::good);
  profit_ = metrics_->addCard(panel_texts::netProfit, PanelIcon::Payment, meaning_colors::good);
  column->addWidget(metrics_);

  auto* card = new PanelCard(14, 14, body);
  card->setObjectName(QStringLiteral("expenseCategoriesCard"));
  auto* inside = new QVBoxLayout(card);
  // The card's own margins are moved onto the inner layout and then cleared on the card, so the
  // padding is applied once and not twice.
  inside->setContentsMargins(card->contentsMargins());
  card->setContentsMargins(0, 0, 0, 0);
  inside->setSpacing(12);
  auto* heading = new QLabel(panel_texts::readyCategories, card);
  setTextRole(heading, TextRole::TitleLarge);
  inside->addWidget(heading);
  auto* chipRow = new QWidget(card);
  auto* flow = new FlowLayout(chipRow, 8);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Height-for-width lets the chip row grow taller when a narrow card makes the chips wrap onto
  // more lines.
  policy.setHeightForWidth(true);
  chipRow->setSizePolicy(policy);
  for (const QString& name : {panel_texts::catRent, panel_texts::catElectricity,
                              panel_texts::catWorkers, panel_texts::catTransport,
                              panel_texts::catFuel, panel_texts::catMaintenance,
                              panel_texts::catOther}) {
    auto* chip = new _ExpenseCategoryChip(name, chipRow);
    flow->addWidget(chip);
    // chips_ keeps the chips in the fixed order above, which is the order chips() returns.
    chips_.append(chip);
  }
  inside->addWidget(chipRow);
  auto* divider = new QFrame(card);
  divider->setFrameShape(QFrame::HLine);
  divider->setStyleSheet(QStringLiteral("color: #E9EEF0;"));
  inside->addWidget(divider);
  auto* note = new QLabel(panel_texts::expensesNote, card);
  note->setObjectName(QStringLiteral("expensesNote"));
  note->setWordWrap(true);
  setTextRole(note, TextRole::BodyMedium);
  inside->addWidget(note);
  column->addWidget(card);
  column->addStretch(1);
  setBody(body);

  connect(addExpense_, &QPushButton::clicked, this, [this] { _showExpenseDialog(); });
  // The panel's metrics and gating are filled by refresh through followController; the constructor
  // does not call refresh itself.
  followController(controller_, [this] { refresh(); });
}

void ExpensesPanel::refresh() {
  const DashboardReport& report = controller_.todayReport();
  expenses_->setValue(MoneyFormatter::money(report.expenses));
  sales_->setValue(MoneyFormatter::money(report.salesTotal));
  profit_->setValue(MoneyFormatter::money(report.netProfit));
  // Rights are re-evaluated on each refresh, so the button follows the session's current rights.
  gateByRights(addExpense_, controller_, {QStringLiteral("manage_expenses")});
}

ExpenseDialog* ExpensesPanel::_showExpenseDialog() {
  // The right is checked here too, so a direct call returns nullptr even when the gated button is
  // bypassed. The dialog is parented to the top-level window.
  if (!controller_.can(QStringLiteral("manage_expenses"))) return nullptr;
  return openPanelDialog(new ExpenseDialog(controller_, panel_texts::saveExpense, window()));
}
