#pragma once
// The reports panel (module "reports"): today's report with net profit, the newest sales, the
// latest entries of the audit trail, the daily sales workbook and an expense.
#include <QList>
#include <QVariantMap>

#include "screens/management_panels/panel_frame.h"

class AppController;
class ExpenseDialog;
class QBoxLayout;
class QListWidget;
class RecentSalesTable;

// "آخر العمليات": one compact row per audit row (the stored action key, then the user's name,
// " • " and the stored time as it is).
class AuditList : public QWidget {
  Q_OBJECT
 public:
  explicit AuditList(QWidget* parent = nullptr);
  void setRows(const QList<QVariantMap>& rows);
  QListWidget* list() const { return list_; }
  // The two lines of one row as shown (the time inside a left-to-right run).
  static QString actionLine(const QVariantMap& row);
  static QString detailLine(const QVariantMap& row);

  // A row as it is drawn: the action key (broken after its underscores where the row is
  // narrow), then the name with the time, or the name and, on a line of its own, the time.
  struct RowLines {
    QStringList action;
    QStringList detail;
  };
  static RowLines rowLines(const QString& action, const QString& user, const QString& time, int width);
  static int rowHeight(const RowLines& lines);
  // The room the text of a row of the given width has.
  static int textWidth(int rowWidth);
  // The lines of a row at the list's present width.
  RowLines shownLines(int row) const;
  // The width at which every row shows on two lines.
  int neededWidth() const;
  // The height that shows the heading and `rows` rows of two lines.
  int heightForRows(int rows) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QListWidget* list_;
};

class ReportsPanel : public PanelShell {
  Q_OBJECT
 public:
  ReportsPanel(AppController& controller, QWidget* parent = nullptr);

  void refresh();
  // Writes the daily sales workbook, one at a time, and says where it went.
  void exportWorkbook();
  ExpenseDialog* _showExpenseDialog();

  QPushButton* excelButton() const { return excel_; }
  QPushButton* expenseButton() const { return expense_; }
  // Where the last workbook went, or why it was not written.
  QLabel* exportNote() const { return exportNote_; }
  MetricRow* metrics() const { return metrics_; }
  RecentSalesTable* salesTable() const { return sales_; }
  AuditList* auditList() const { return audit_; }
  bool exporting() const { return exporting_; }
  // Whether the two lists stand side by side (otherwise the table over the audit list).
  bool listsSideBySide() const;
  // The workbook written by the last press, if it was written.
  const QString& lastExportPath() const { return lastExport_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Two equal halves when the sales table's texts read whole in one beside the audit list;
  // otherwise the table takes the width its texts need and the audit list the rest, at least
  // kAuditMinWidth; where even that does not fit, one over the other.
  void placeHalves();
  // Wide enough for an audit row's longest action key on two lines and its name with the time.
  static constexpr int kAuditMinWidth = 220;

  AppController& controller_;
  QPushButton* excel_;
  QPushButton* expense_;
  QLabel* exportNote_;
  MetricRow* metrics_;
  QList<MetricCard*> cards_;
  RecentSalesTable* sales_;
  AuditList* audit_;
  QBoxLayout* halvesBox_;
  QWidget* content_;
  bool exporting_ = false;
  QString lastExport_;
};
