/*
 * Builds the daily sales panel: four metric cards filled from the controller's today report, over
 * a RecentSalesTable of the controller's recent sales. RecentSalesTable turns each stored sale map
 * into five text cells and hands them to PanelTable. The cells come in the same order as the
 * column headings given to the PanelTable constructor. The panel builds its cards and table once
 * in its constructor. Each refresh, which is passed to followController as its callback, rewrites
 * all four card values and every table row.
 */
#include "screens/management_panels/sales_panel.h"

#include <QVBoxLayout>

#include "app_controller/app_controller.h"
#include "screens/management_panels/panel_texts.h"
#include "services/money_formatter.h"

RecentSalesTable::RecentSalesTable(QWidget* parent)
    : PanelTable({panel_texts::colInvoice, panel_texts::colTotal, panel_texts::colType,
                  panel_texts::colCashier, panel_texts::colTime},
                 parent) {
  setObjectName(QStringLiteral("recentSalesTable"));
  fitColumnsToContents();
  keepOnOneLine(1);  // the total
  giveWayFirst(3);   // the cashier's name
  showTimesAsStored(4);
}

// The row's fields are read by key, and missing keys give empty text. Only the first "T" is
// replaced, so a stored time such as "<date>T<time>" reads as the date, a blank and the time.
QStringList RecentSalesTable::cells(const QVariantMap& row) {
  QString time = row.value(QStringLiteral("created_at")).toString();
  if (const qsizetype t = time.indexOf(QLatin1Char('T')); t >= 0) time[t] = QLatin1Char(' ');
  // Only the exact text "credit" counts as a debt. Any other value, or no sale_type at all, shows
  // as cash.
  const bool credit = row.value(QStringLiteral("sale_type")).toString() == QStringLiteral("credit");
  return {row.value(QStringLiteral("invoice_number")).toString(),
          MoneyFormatter::money(row.value(QStringLiteral("grand_total")).toDouble()),
          credit ? panel_texts::debt : panel_texts::cash,
          row.value(QStringLiteral("cashier")).toString(), time};
}

// Converts every sale to cells up front, keeping the input order, and replaces the table's rows in
// one setRows call.
void RecentSalesTable::setSales(const QList<QVariantMap>& rows) {
  QList<QStringList> cellRows;
  cellRows.reserve(rows.size());
  for (const QVariantMap& row : rows) cellRows.append(cells(row));
  setRows(cellRows);
}

SalesPanel::SalesPanel(AppController& controller, QWidget* parent)
    : PanelShell(panel_texts::salesTitle, PanelIcon::Receipt, parent), controller_(controller) {
  setObjectName(QStringLiteral("salesPanel"));
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  metrics_ = new MetricRow(body);
  count_ = metrics_->addCard(panel_texts::invoiceCount, PanelIcon::Receipt, meaning_colors::good);
  total_ = metrics_->addCard(panel_texts::salesTotal, PanelIcon::BarChart, meaning_colors::good);
  cash_ = metrics_->addCard(panel_texts::cashSales, PanelIcon::Payment, meaning_colors::good);
  credit_ = metrics_->addCard(panel_texts::creditSales, PanelIcon::People, meaning_colors::waiting);
  table_ = new RecentSalesTable(body);
  column->addWidget(metrics_);
  // The stretch factor of 1 gives the table all spare height, so the metric row keeps its own
  // height.
  column->addWidget(table_, 1);
  setBody(body);
  followController(controller_, [this] { refresh(); });
}

// The four cards read one report object; the table reads recentSales separately.
void SalesPanel::refresh() {
  const DashboardReport& report = controller_.todayReport();
  count_->setValue(QString::number(report.invoiceCount));
  total_->setValue(MoneyFormatter::money(report.salesTotal));
  cash_->setValue(MoneyFormatter::money(report.cashSales));
  credit_->setValue(MoneyFormatter::money(report.creditSales));
  table_->setSales(controller_.recentSales());
}
