#pragma once
// The customers panel (module "customers"): the customers who buy on credit, their balances
// against their debt limits, new customers and debt payments.
#include <QList>

#include "models/models.h"
#include "screens/management_panels/panel_frame.h"

class AppController;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

// A debt limit of 0 means no limit; a balance equal to the limit is still within it.
bool isOverLimit(const Customer& customer);

// One customer of the list: badge, name, phone and address, balance, "تسديد" and the reminder.
class CustomerCard : public QWidget {
  Q_OBJECT
 public:
  explicit CustomerCard(QWidget* parent = nullptr);
  void showCustomer(const Customer& customer, bool canPay, bool whatsapp);
  const Customer& customer() const { return customer_; }
  bool overLimit() const { return overLimit_; }

  QLabel* nameLabel() const { return name_; }
  QLabel* detailLabel() const { return detail_; }
  QLabel* balanceLabel() const { return balance_; }
  QPushButton* payButton() const { return pay_; }
  QPushButton* reminderButton() const { return reminder_; }

 Q_SIGNALS:
  void payRequested(const Customer& customer);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Customer customer_;
  bool overLimit_ = false;
  bool styled_ = false;
  QLabel* badge_;
  QLabel* name_;
  QLabel* detail_;
  QLabel* balance_;
  QPushButton* pay_;
  QPushButton* reminder_;
};

// "إضافة عميل": name, phone, address and debt limit.
class CustomerDialog : public PanelDialog {
  Q_OBJECT
 public:
  CustomerDialog(AppController& controller, QWidget* parent = nullptr);
  QLineEdit* nameField() const { return name_; }
  QLineEdit* phoneField() const { return phone_; }
  QLineEdit* addressField() const { return address_; }
  QLineEdit* debtLimitField() const { return limit_; }

 private:
  QLineEdit* name_;
  QLineEdit* phone_;
  QLineEdit* address_;
  QLineEdit* limit_;
};

// "تسديد دين <name>": the amount paid in cash, offered as the whole balance.
class DebtPaymentDialog : public PanelDialog {
  Q_OBJECT
 public:
  DebtPaymentDialog(AppController& controller, const Customer& customer, QWidget* parent = nullptr);
  QLineEdit* amountField() const { return amount_; }

 private:
  QLineEdit* amount_;
};

class CustomersPanel : public PanelShell {
  Q_OBJECT
 public:
  CustomersPanel(AppController& controller, QWidget* parent = nullptr);

  void refresh();
  CustomerDialog* _showCustomerDialog();
  DebtPaymentDialog* _showDebtPaymentDialog(const Customer& customer);

  QPushButton* newCustomerButton() const { return newCustomer_; }
  MetricRow* metrics() const { return metrics_; }
  // The cards shown, in list order.
  QList<CustomerCard*> cards() const { return cards_.mid(0, shown_); }

 private:
  AppController& controller_;
  QPushButton* newCustomer_;
  MetricRow* metrics_;
  MetricCard* totalDebts_;
  MetricCard* count_;
  MetricCard* alerts_;
  QVBoxLayout* list_;
  QList<CustomerCard*> cards_;
  int shown_ = 0;
};
