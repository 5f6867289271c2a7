#pragma once
// The quick dialogs of the selling screen's header: cash entries, an expense, incoming goods and
// a customer. Each collects a few fields and stores one record through the controller, which
// reloads what changed. Amounts of money are read like prices (grouping commas, Arabic-Indic
// digits and currency words understood); other figures are plain decimal numbers.
#include <QList>

#include "models/models.h"
#include "screens/pos_screen/selling_dialogs.h"

class AppController;
class QComboBox;
class QPlainTextEdit;

// "الوارد والصرفيات": an income and an expense of the day, and notes.
class ManualCashEntryDialog : public SellingDialog {
  Q_OBJECT
 public:
  ManualCashEntryDialog(AppController& controller, QWidget* parent = nullptr);
  QLineEdit* incomeField() const { return income_; }
  QLineEdit* expenseField() const { return expense_; }
  QPlainTextEdit* notesField() const { return notes_; }

 private:
  void _save() override;
  // Neither amount above 0: the income, the first of the two, is asked for.
  QWidget* refusalField(const QString& sentence) const override;
  AppController& controller_;
  QLineEdit* income_;
  QLineEdit* expense_;
  QPlainTextEdit* notes_;
};

// "إضافة مصروف سريع": category, amount and notes.
class QuickExpenseDialog : public SellingDialog {
  Q_OBJECT
 public:
  QuickExpenseDialog(AppController& controller, QWidget* parent = nullptr);
  QLineEdit* categoryField() const { return category_; }
  QLineEdit* amountField() const { return amount_; }
  QLineEdit* notesField() const { return notes_; }

 private:
  void _save() override;
  // The store checks the amount alone: a refusal is the amount's.
  QWidget* refusalField(const QString& sentence) const override;
  AppController& controller_;
  QLineEdit* category_;
  QLineEdit* amount_;
  QLineEdit* notes_;
};

// "إضافة مشتريات سريعة": boxes of one product of the current list, at a purchase price. The
// product is offered (the first of the list) and the keyboard opens in the box count.
class QuickIncomingDialog : public SellingDialog {
  Q_OBJECT
 public:
  // products: not empty.
  QuickIncomingDialog(AppController& controller, QList<Product> products,
                      QWidget* parent = nullptr);
  QComboBox* productBox() const { return product_; }
  QLineEdit* boxCountField() const { return boxes_; }
  QLineEdit* boxWeightField() const { return boxWeight_; }
  QLineEdit* purchasePriceField() const { return purchasePrice_; }
  QLineEdit* supplierField() const { return supplier_; }
  const Product& chosenProduct() const { return products_[chosen_]; }

 private:
  void _save() override;
  // A delivery's refused figure.
  QWidget* refusalField(const QString& sentence) const override;
  void choose(int index);
  AppController& controller_;
  QList<Product> products_;
  int chosen_ = 0;
  QComboBox* product_;
  QLineEdit* boxes_;
  QLineEdit* boxWeight_;
  QLineEdit* purchasePrice_;
  QLineEdit* supplier_;
};

// "إضافة عميل سريع": name, phone, address and debt limit.
class QuickCustomerDialog : public SellingDialog {
  Q_OBJECT
 public:
  QuickCustomerDialog(AppController& controller, QWidget* parent = nullptr);
  QLineEdit* nameField() const { return name_; }
  QLineEdit* phoneField() const { return phone_; }
  QLineEdit* addressField() const { return address_; }
  QLineEdit* debtLimitField() const { return debtLimit_; }

 private:
  void _save() override;
  // The store checks the name, then the debt limit.
  QWidget* refusalField(const QString& sentence) const override;
  AppController& controller_;
  QLineEdit* name_;
  QLineEdit* phone_;
  QLineEdit* address_;
  QLineEdit* debtLimit_;
};

// Opened, not run; each deletes itself when closed. The incoming dialog opens nothing when the
// current product list is empty: the product area switches to the inventory panel instead, and
// null is returned.
ManualCashEntryDialog* _showManualCashEntryDialog(QWidget* parent, AppController& controller);
QuickExpenseDialog* _showQuickExpenseDialog(QWidget* parent, AppController& controller);
QuickIncomingDialog* _showQuickIncomingDialog(QWidget* parent, AppController& controller);
QuickCustomerDialog* _showQuickCustomerDialog(QWidget* parent, AppController& controller);
