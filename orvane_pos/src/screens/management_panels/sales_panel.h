#pragma once
// The daily sales panel (module "sales"): today's invoice count, sales, cash and credit, over
// the newest sales. The recent-sales table is shared with the reports panel.
#include <QList>
#include <QStringList>
#include <QVariantMap>

#include "screens/management_panels/panel_frame.h"

class AppController;

// The newest sales as rows of "الفاتورة", "الإجمالي", "النوع", "الكاشير", "الوقت".
class RecentSalesTable : public PanelTable {
  Q_OBJECT
 public:
  explicit RecentSalesTable(QWidget* parent = nullptr);
  // Rows as AppDatabase::recentSales gives them, in their order.
  void setSales(const QList<QVariantMap>& rows);

  // One row's cells: the total as money (missing: 0), "دين" for a credit sale and "نقد"
  // otherwise, the stored time with its first "T" shown as a blank.
  static QStringList cells(const QVariantMap& row);
};

class SalesPanel : public PanelShell {
  Q_OBJECT
 public:
  SalesPanel(AppController& controller, QWidget* parent = nullptr);

  void refresh();
  MetricRow* metrics() const { return metrics_; }
  RecentSalesTable* salesTable() const { return table_; }

 private:
  AppController& controller_;
  MetricRow* metrics_;
  MetricCard* count_;
  MetricCard* total_;
  MetricCard* cash_;
  MetricCard* credit_;
  RecentSalesTable* table_;
};
