// The daily sales panel, the reports panel with its workbook and audit list, and the
// expenses panel.
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QTableView>
#include <QTextLayout>

#include "document_reading.h"
#include "panels_fixture.h"
#include "screens/management_panels/expenses_panel.h"
#include "screens/management_panels/panel_texts.h"
#include "screens/management_panels/painted_rows.h"
#include "screens/management_panels/reports_panel.h"
#include "screens/management_panels/sales_panel.h"
#include "screens/pos_screen/pos_widgets.h"
#include "services/money_formatter.h"

namespace {

QStringList rowTexts(const PanelTable* table, int row) {
  // What the view shows, through its model.
  QStringList cells;
  const QAbstractItemModel* model = table->view()->model();
  for (int c = 0; c < model->columnCount(); ++c) cells.append(model->index(row, c).data().toString());
  return cells;
}

// Whether `run`, inside `shown` laid out as a right-to-left line, stands in reading order from
// left to right: each of its characters further right than the one before.
bool readsAsStored(const QString& shown, const QString& run) {
  const qsizetype at = shown.indexOf(run);
  if (at < 0) return false;
  QTextLayout layout(shown, QFont(QStringLiteral("Cairo"), 12));
  QTextOption option;
  option.setTextDirection(Qt::RightToLeft);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLineWidth(2000);
  layout.endLayout();
  // Between its characters only: at its ends a cursor is also at the edge of the line around it.
  qreal previous = line.cursorToX(int(at + 1));
  for (qsizetype i = at + 2; i < at + run.size(); ++i) {
    const qreal x = line.cursorToX(int(i));
    if (!(x > previous)) return false;
    previous = x;
  }
  return true;
}

}  // namespace

TEST(StoredTimesAsShown, ReadExactlyAsStoredInARightToLeftLine) {
  // An audit row of an Arabic user name: the time reads from its first digit to its last, left
  // to right, whatever the line around it.
  const QString stored = QStringLiteral("2026-12-15T11:33:30.123");
  const QString shown =
      AuditList::detailLine({{"user_name", QStringLiteral(u"سارة")}, {"created_at", stored}});
  EXPECT_TRUE(readsAsStored(shown, stored));
  // The sales table's time cell, in the right-to-left table.
  RecentSalesTable table;
  table.setSales({{{"invoice_number", "ORV-1"}, {"cashier", QStringLiteral(u"سارة")},
                   {"created_at", QStringLiteral("2026-12-15T11:33:30.123")}}});
  const QString cell = table.view()->model()->index(0, 4).data().toString();
  EXPECT_TRUE(readsAsStored(cell, QStringLiteral("2026-12-15 11:33:30.123")));
  EXPECT_EQ(table.cellText(0, 4), QStringLiteral("2026-12-15 11:33:30.123"));  // kept as given
}

TEST(RecentSalesTableCells, CreditLabelTotalsAndTimes) {
  struct Case {
    QVariantMap row;
    QStringList cells;
  };
  const QString zero = MoneyFormatter::money(0);
  const Case cases[] = {
      {{{"invoice_number", "ORV-1"}, {"grand_total", 6500.0}, {"sale_type", "credit"},
        {"created_at", "2025-03-01T14:05:09.123456"}, {"cashier", "Admin"}},
       {"ORV-1", MoneyFormatter::money(6500), panel_texts::debt, "Admin",
        "2025-03-01 14:05:09.123456"}},
      {{{"invoice_number", "ORV-2"}, {"grand_total", 10.0}, {"sale_type", "cash"},
        {"created_at", "2025-03-01T14:05:09.123"}, {"cashier", "Sara"}},
       {"ORV-2", MoneyFormatter::money(10), panel_texts::cash, "Sara", "2025-03-01 14:05:09.123"}},
      // Anything but exactly "credit" is cash; a missing total is 0; only the first "T" goes;
      // a time without "T" stays as stored.
      {{{"invoice_number", 7}, {"sale_type", "Credit"}, {"created_at", "2025-03-01TT"}},
       {"7", zero, panel_texts::cash, "", "2025-03-01 T"}},
      {{{"sale_type", ""}, {"created_at", "yesterday"}}, {"", zero, panel_texts::cash, "", "yesterday"}},
      {{}, {"", zero, panel_texts::cash, "", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(RecentSalesTable::cells(c.row), c.cells);
}

TEST_F(PanelsTest, SalesPanelOfAnEmptyDayThenFollowsEachSaleInPlace) {
  makeController();
  showScreen();
  SalesPanel* panel = openModule<SalesPanel>(QStringLiteral("sales"));
  ASSERT_NE(panel, nullptr);
  const QString zero = MoneyFormatter::money(0);
  EXPECT_EQ(cardTitles(panel->metrics()),
            (QStringList{panel_texts::invoiceCount, panel_texts::salesTotal,
                         panel_texts::cashSales, panel_texts::creditSales}));
  EXPECT_EQ(cardValues(panel->metrics()), (QStringList{"0", zero, zero, zero}));
  EXPECT_EQ(panel->metrics()->cards()[3]->tone(), QColor::fromRgba(meaning_colors::waiting));
  const PanelTable* table = panel->salesTable();
  EXPECT_EQ(table->rowCount(), 0);
  EXPECT_EQ(table->columnCount(), 5);
  EXPECT_EQ(table->view()->model()->headerData(0, Qt::Horizontal).toString(), panel_texts::colInvoice);
  EXPECT_EQ(table->headerText(4), panel_texts::colTime);

  const Product piece = insertProduct(QStringLiteral("بطيخ قطعة"), SaleType::piece, 2500);
  const qint64 customer = insertCustomer(QStringLiteral("أبو علي"));
  sell(piece, 2);
  sell(piece, 1, customer);
  EXPECT_EQ(openModule<SalesPanel>(QStringLiteral("sales")), panel);  // the same widgets
  EXPECT_EQ(cardValues(panel->metrics()),
            (QStringList{"2", MoneyFormatter::money(7500), MoneyFormatter::money(5000),
                         MoneyFormatter::money(2500)}));
  ASSERT_EQ(table->rowCount(), 2);
  const QStringList newest = rowTexts(table, 0);
  EXPECT_EQ(newest[1], MoneyFormatter::money(2500));
  EXPECT_EQ(newest[2], panel_texts::debt);
  EXPECT_EQ(newest[3], controller().session()->name);
  const QString stored = db()._scalar("SELECT created_at FROM sales ORDER BY id DESC LIMIT 1").toString();
  // Shown as one left-to-right run, on one line where the table has room (the sales panel).
  EXPECT_EQ(newest[4], leftToRightRun(QString(stored).replace(QLatin1Char('T'), QLatin1Char(' '))));
  EXPECT_EQ(table->shownLines(0, 4), QStringList{newest[4]});
  EXPECT_EQ(rowTexts(table, 1)[2], panel_texts::cash);
}

TEST_F(PanelsTest, ReportsAndExpensesPanelsOfAnEmptyDay) {
  makeController();
  showScreen();
  db()._execute("DELETE FROM audit_logs");
  db()._execute("DELETE FROM sync_queue");
  ReportsPanel* reports = openModule<ReportsPanel>(QStringLiteral("reports"));
  ASSERT_NE(reports, nullptr);
  const QString zero = MoneyFormatter::money(0);
  EXPECT_EQ(cardTitles(reports->metrics()),
            (QStringList{panel_texts::salesTotalReport, panel_texts::manualIncome,
                         panel_texts::discounts, panel_texts::expensesFigure,
                         panel_texts::netProfit, panel_texts::dailyTotal,
                         panel_texts::pendingSync}));
  EXPECT_EQ(cardValues(reports->metrics()), (QStringList{zero, zero, zero, zero, zero, zero, "0"}));
  const QList<MetricCard*> cards = reports->metrics()->cards();
  EXPECT_EQ(cards[2]->tone(), QColor::fromRgba(meaning_colors::waiting));
  EXPECT_EQ(cards[3]->tone(), QColor::fromRgba(meaning_colors::bad));
  EXPECT_EQ(cards[5]->tone(), QColor::fromRgba(meaning_colors::neutral));
  EXPECT_EQ(reports->salesTable()->rowCount(), 0);
  EXPECT_EQ(reports->auditList()->list()->count(), 0);
  EXPECT_EQ(reports->headerActions(), (QList<QWidget*>{reports->excelButton(), reports->expenseButton()}));

  ExpensesPanel* expenses = openModule<ExpensesPanel>(QStringLiteral("expenses"));
  ASSERT_NE(expenses, nullptr);
  EXPECT_EQ(cardValues(expenses->metrics()), (QStringList{zero, zero, zero}));
  QStringList chips;
  for (const auto* chip : expenses->chips()) chips.append(chip->name());
  EXPECT_EQ(chips, (QStringList{panel_texts::catRent, panel_texts::catElectricity,
                                panel_texts::catWorkers, panel_texts::catTransport,
                                panel_texts::catFuel, panel_texts::catMaintenance,
                                panel_texts::catOther}));
}

TEST_F(PanelsTest, AuditRowsShowTheStoredActionUserAndTime) {
  const QVariantMap withUser{{"action", "daily_shortage_created"}, {"user_name", "Admin"},
                             {"created_at", "2025-03-01T14:05:09.123"}};
  EXPECT_EQ(AuditList::actionLine(withUser), QStringLiteral("daily_shortage_created"));
  EXPECT_EQ(AuditList::detailLine(withUser),
            QStringLiteral("Admin • ") + leftToRightRun(QStringLiteral("2025-03-01T14:05:09.123")));
  EXPECT_EQ(AuditList::detailLine({{"created_at", "2025-03-01T14:05:09.123"}}),
            QStringLiteral(" • ") + leftToRightRun(QStringLiteral("2025-03-01T14:05:09.123")));

  makeController();
  showScreen();
  ReportsPanel* reports = openModule<ReportsPanel>(QStringLiteral("reports"));
  ASSERT_NE(reports, nullptr);
  ASSERT_TRUE(controller().addExpense(QStringLiteral("نقل"), QString(), 1000).ok);
  controller().refreshSideData(true);
  settle();
  const QListWidget* list = reports->auditList()->list();
  ASSERT_EQ(list->count(), controller().auditRows().size());
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("expense_created"));
}

TEST_F(PanelsTest, ExcelWritesTodaysSalesOnceAPressAndSaysWhereTheFileWent) {
  makeController();
  showScreen();
  const Product piece = insertProduct(QStringLiteral("رقي"), SaleType::piece, 4250);
  sell(piece, 2);
  ReportsPanel* reports = openModule<ReportsPanel>(QStringLiteral("reports"));
  ASSERT_NE(reports, nullptr);
  ASSERT_TRUE(reports->excelButton()->isEnabled());
  reports->excelButton()->click();
  settle();
  const QString path = reports->lastExportPath();
  ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
  EXPECT_TRUE(reports->exportNote()->isVisible());
  EXPECT_EQ(reports->exportNote()->toolTip(), path);
  QString shown = reports->exportNote()->text();
  shown.remove(QChar(0x200B));
  EXPECT_TRUE(shown.contains(path));
  EXPECT_TRUE(reports->excelButton()->isEnabled());
  const QMap<QString, QString> cells = xlsxCells(path);
  const QString invoice = db()._scalar("SELECT invoice_number FROM sales").toString();
  EXPECT_TRUE(cells.values().contains(invoice));
  EXPECT_TRUE(cells.values().contains(controller().session()->name));
}

// Where a cell's text breaks when its column is too narrow for it on one line: a date and a
// time at the blank (each still a left-to-right run), a name of several words at the blank that
// makes the two lines most even, a code at its last dash; a text without either is cut with an
// ellipsis.
TEST(PanelTableCells, BreakIntoTwoPartsAtTheBlankOrACodesLastDash) {
  const QString run = leftToRightRun(QStringLiteral("2026-12-15 18:08:25.167895"));
  struct Case {
    QString text;
    QStringList parts;
  };
  const Case cases[] = {
      {QStringLiteral("2026-12-15 18:08:25.167895"), {QStringLiteral("2026-12-15"), QStringLiteral("18:08:25.167895")}},
      {run, {leftToRightRun(QStringLiteral("2026-12-15")), leftToRightRun(QStringLiteral("18:08:25.167895"))}},
      // The dash ends the first line on the right, as it is typed, not at its left.
      {QStringLiteral("ORV-20261215-05167895"),
       {leftToRightRun(QStringLiteral("ORV-20261215-")), leftToRightRun(QStringLiteral("05167895"))}},
      {run.left(5) + QStringLiteral("-1") + QChar(0x2069),
       {leftToRightRun(QStringLiteral("2026-")), leftToRightRun(QStringLiteral("1"))}},
      {QStringLiteral("عبد الرحمن محمد الجبوري"), {QStringLiteral("عبد الرحمن"), QStringLiteral("محمد الجبوري")}},
      {QStringLiteral("ORV1"), {}},
      {QStringLiteral("ORV-"), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(PanelTable::twoParts(c.text), c.parts) << c.text.toStdString();
  const QFontMetrics metrics(panelFont(13, 400));
  const int dateWidth = metrics.horizontalAdvance(QStringLiteral("18:08:25.167895"));
  EXPECT_EQ(PanelTable::cellLines(metrics, run, false, 1000), QStringList{run});
  EXPECT_EQ(PanelTable::cellLines(metrics, run, false, dateWidth).size(), 2);
  // A total keeps to one line: cut, never broken.
  const QStringList total = PanelTable::cellLines(metrics, QStringLiteral("12,750 د.ع"), true, 30);
  ASSERT_EQ(total.size(), 1);
  EXPECT_TRUE(total.first().endsWith(QChar(0x2026)));
}
