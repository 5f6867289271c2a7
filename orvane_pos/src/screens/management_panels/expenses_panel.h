#pragma once
// The expenses panel (module "expenses"): today's expenses against sales and profit, the usual
// expense categories, and the expense dialog that the reports panel shares.
#include "screens/management_panels/panel_frame.h"

class AppController;
class QLineEdit;

// "إضافة مصروف": category (typed; a new name is a new category), amount and notes. The two
// panels' dialogs differ only in the wording of the saving button.
class ExpenseDialog : public PanelDialog {
  Q_OBJECT
 public:
  ExpenseDialog(AppController& controller, const QString& saveLabel, QWidget* parent = nullptr);
  QLineEdit* categoryField() const { return category_; }
  QLineEdit* amountField() const { return amount_; }
  QLineEdit* notesField() const { return notes_; }

 private:
  // The store checks the amount alone: a refusal is the amount's.
  QWidget* refusalField(const QString& sentence) const override;
  QLineEdit* category_;
  QLineEdit* amount_;
  QLineEdit* notes_;
};

// A label chip naming one usual category; it does nothing when tapped.
class _ExpenseCategoryChip : public QWidget {
  Q_OBJECT
 public:
  _ExpenseCategoryChip(const QString& name, QWidget* parent = nullptr);
  QString name() const { return name_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString name_;
};

class ExpensesPanel : public PanelShell {
  Q_OBJECT
 public:
  ExpensesPanel(AppController& controller, QWidget* parent = nullptr);

  void refresh();
  ExpenseDialog* _showExpenseDialog();

  QPushButton* addExpenseButton() const { return addExpense_; }
  MetricRow* metrics() const { return metrics_; }
  QList<_ExpenseCategoryChip*> chips() const { return chips_; }

 private:
  AppController& controller_;
  QPushButton* addExpense_;
  MetricRow* metrics_;
  MetricCard* expenses_;
  MetricCard* sales_;
  MetricCard* profit_;
  QList<_ExpenseCategoryChip*> chips_;
};
