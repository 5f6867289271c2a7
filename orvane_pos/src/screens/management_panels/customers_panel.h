#pragma once
// The customers panel (module "customers"): the customers who buy on credit, their balances
// against their debt limits, new customers and debt payments.
#include <QList>
#include <QScrollArea>

#include "models/models.h"
#include "screens/management_panels/panel_frame.h"

class AppController;
class QAbstractButton;
class QLineEdit;
class QVBoxLayout;

// A debt limit of 0 means no limit; a balance equal to the limit is still within it.
bool isOverLimit(const Customer& customer);

// One customer of the list: badge, name, phone and address, balance, "تسديد" and the reminder.
class CustomerCard : public QWidget {
  Q_OBJECT
 public:
  explicit CustomerCard(QWidget* parent = nullptr);
  // payRefusal: why the user may not record a payment (missingRightTip), empty when allowed.
  void showCustomer(const Customer& customer, const QString& payRefusal, bool whatsapp);
  const Customer& customer() const { return customer_; }
  bool overLimit() const { return overLimit_; }

  // A card is kShortHeight high, or kTallHeight where the phone and address take two lines;
  // the balance then stands on the name's line, and the phone and address run under both.
  static constexpr int kShortHeight = 66;
  static constexpr int kTallHeight = 84;

  // The texts as the card paints them.
  QString detailText() const;
  QString balanceText() const;
  // The phone and address as drawn at the card's size: one line, or two on a tall card when one
  // is too short (the second cut with an ellipsis only when even two are too short).
  QStringList shownDetail() const;
  // Whether this customer's phone and address fit one line of a card of the present width.
  bool detailFitsOneLine(const Customer& customer) const;
  // The name as drawn: whole, or cut with an ellipsis on a narrow card, where hovering the name
  // shows it whole (nameToolTip; empty when the name is whole).
  QString shownName() const;
  QString nameToolTip() const;
  // Red over the limit, dark blue otherwise.
  QColor balanceColor() const;
  QPushButton* payButton() const { return pay_; }
  QAbstractButton* reminderButton() const { return reminder_; }

 Q_SIGNALS:
  void payRequested(const Customer& customer);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // Where the name is drawn.
  QRect nameRect() const;
  // The width from the start padding to the buttons; in it, the width beside the badge, the
  // balance's width, and the width of the name and detail lines beside the badge, before the
  // balance.
  int room() const;
  int besideBadge() const;
  static int balanceWidthOf(const Customer& customer);
  int textWidthFor(const Customer& customer) const;
  bool tall() const;
  int detailWidth() const;
  Customer customer_;
  bool overLimit_ = false;
  QPushButton* pay_;
  QAbstractButton* reminder_;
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
  // The store checks the name, then the limit.
  QWidget* refusalField(const QString& sentence) const override;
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
  // The amount is all there is to refuse.
  QWidget* refusalField(const QString& sentence) const override;
  QLineEdit* amount_;
};

// The customers as a scrolling column of cards 8 points apart. Only the cards in view exist:
// they are reused as the list scrolls, so a long list costs no more than a screenful.
class CustomerList : public QScrollArea {
  Q_OBJECT
 public:
  explicit CustomerList(QWidget* parent = nullptr);
  void setCustomers(const QList<Customer>& customers, const QString& payRefusal, bool whatsapp);
  // The cards in view, in list order.
  QList<CustomerCard*> cards() const;

 Q_SIGNALS:
  void payRequested(const Customer& customer);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeCards();
  // The height every card takes at this width (short, or tall when a customer's phone and
  // address need two lines), measured once per width and list of customers.
  void measureCards(int width);
  QWidget* rows_;
  QList<Customer> customers_;
  QString payRefusal_;  // why payments cannot be recorded; empty when they can
  bool whatsapp_ = false;
  QList<CustomerCard*> pool_;
  int first_ = 0;
  int inView_ = 0;
  int measuredWidth_ = -1;  // the width cardHeight_ was measured at; -1 when to be measured
  int cardHeight_ = CustomerCard::kShortHeight;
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
  CustomerList* customerList() const { return list_; }
  // The cards in view, in list order.
  QList<CustomerCard*> cards() const { return list_->cards(); }

 private:
  AppController& controller_;
  QPushButton* newCustomer_;
  MetricRow* metrics_;
  MetricCard* totalDebts_;
  MetricCard* count_;
  MetricCard* alerts_;
  CustomerList* list_;
};
