#include "screens/management_panels/customers_panel.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app_controller/app_controller.h"
#include "screens/management_panels/panel_texts.h"
#include "screens/pos_screen/pos_widgets.h"
#include "services/money_formatter.h"

bool isOverLimit(const Customer& customer) {
  return customer.debtLimit > 0 && customer.currentBalance > customer.debtLimit;
}

// ---- Customer card -------------------------------------------------------------------------

CustomerCard::CustomerCard(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("customerCard"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 10, 14, 10);
  row->setSpacing(12);
  badge_ = new QLabel(this);
  badge_->setFixedSize(42, 42);
  badge_->setAlignment(Qt::AlignCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  name_ = new QLabel(this);
  name_->setObjectName(QStringLiteral("customerName"));
  name_->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 900; color: #102833;"));
  detail_ = new QLabel(this);
  detail_->setObjectName(QStringLiteral("customerDetail"));
  detail_->setStyleSheet(QStringLiteral("font-size: 12px; color: #667A78;"));
  texts->addWidget(name_);
  texts->addWidget(detail_);
  balance_ = new QLabel(this);
  balance_->setObjectName(QStringLiteral("customerBalance"));
  pay_ = outlinedButton(panel_texts::pay, PanelIcon::Payment, this);
  pay_->setObjectName(QStringLiteral("payDebtButton"));
  reminder_ = new QPushButton(this);
  reminder_->setObjectName(QStringLiteral("reminderButton"));
  reminder_->setToolTip(panel_texts::whatsappReminder);
  reminder_->setAccessibleName(panel_texts::whatsappReminder);
  reminder_->setFixedSize(40, 40);
  reminder_->setIcon(panelIcon(PanelIcon::Chat, QColor::fromRgba(meaning_colors::good), 20));
  reminder_->setStyleSheet(QStringLiteral(
      "QPushButton { background: transparent; border: none; border-radius: 20px; padding: 0px; }"
      "QPushButton:hover { background: #E8FFF2; }"));
  row->addWidget(badge_);
  row->addLayout(texts, 1);
  row->addWidget(balance_);
  row->addWidget(pay_);
  row->addWidget(reminder_);
  // A reminder would need a message and a channel that the shop has not settled; the button
  // only shows that the feature is on.
  connect(pay_, &QPushButton::clicked, this, [this] { Q_EMIT payRequested(customer_); });
}

void CustomerCard::showCustomer(const Customer& customer, bool canPay, bool whatsapp) {
  const bool over = isOverLimit(customer);
  customer_ = customer;
  name_->setText(customer.name);
  detail_->setText(customer.phone + panel_texts::phoneAddressSeparator + customer.address);
  balance_->setText(MoneyFormatter::money(customer.currentBalance));
  if (!styled_ || over != overLimit_) {
    styled_ = true;
    overLimit_ = over;
    const QColor ink = over ? QColor(Qt::white) : QColor::fromRgba(meaning_colors::good);
    badge_->setPixmap(panelIconPixmap(PanelIcon::Person, ink, 22, devicePixelRatioF()));
    badge_->setStyleSheet(over ? QStringLiteral("background: #B84A4A; border-radius: 21px;")
                               : QStringLiteral("background: #E8FFF2; border-radius: 21px;"));
    balance_->setStyleSheet(
        QStringLiteral("font-size: 16px; font-weight: 900; color: %1;")
            .arg(over ? QStringLiteral("#B84A4A") : QStringLiteral("#003B56")));
  }
  pay_->setEnabled(customer.currentBalance > 0 && canPay);
  reminder_->setEnabled(whatsapp);
}

void CustomerCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor::fromRgba(pos_colors::cardBorder), 1));
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

// ---- Dialogs -------------------------------------------------------------------------------

CustomerDialog::CustomerDialog(AppController& controller, QWidget* parent)
    : PanelDialog(panel_texts::addCustomerTitle, 420, panel_texts::save, parent) {
  setObjectName(QStringLiteral("customerDialog"));
  name_ = addField(panel_texts::name, QString(), false, QStringLiteral("customerNameField"));
  phone_ = addField(panel_texts::phone, QString(), false, QStringLiteral("customerPhoneField"));
  address_ = addField(panel_texts::address, QString(), false, QStringLiteral("customerAddressField"));
  limit_ = addField(panel_texts::debtLimit, QStringLiteral("0"), true, QStringLiteral("debtLimitField"));
  setSaveAction([this, &controller] {
    return controller.addCustomer(address_->text().trimmed(), name_->text().trimmed(),
                                  phone_->text().trimmed(), readTypedNumber(limit_->text()));
  });
}

DebtPaymentDialog::DebtPaymentDialog(AppController& controller, const Customer& customer,
                                     QWidget* parent)
    : PanelDialog(panel_texts::payDebtTitlePrefix + customer.name, 420, panel_texts::recordPayment,
                  parent) {
  setObjectName(QStringLiteral("debtPaymentDialog"));
  // The balance exactly as stored: a whole-number offer could exceed the debt by a rounding.
  amount_ = addField(panel_texts::amount, storedNumberText(customer.currentBalance), true,
                     QStringLiteral("paymentAmountField"));
  setSaveAction([this, &controller, customer] {
    return controller.payDebt(customer, readTypedNumber(amount_->text()));
  });
}

// ---- Panel ---------------------------------------------------------------------------------

CustomersPanel::CustomersPanel(AppController& controller, QWidget* parent)
    : PanelShell(panel_texts::customersTitle, PanelIcon::People, parent), controller_(controller) {
  setObjectName(QStringLiteral("customersPanel"));
  newCustomer_ = filledButton(panel_texts::newCustomer, PanelIcon::PersonPlus, this);
  newCustomer_->setObjectName(QStringLiteral("newCustomerButton"));
  addHeaderAction(newCustomer_);

  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  metrics_ = new MetricRow(body);
  totalDebts_ = metrics_->addCard(panel_texts::totalDebts, PanelIcon::Payment, meaning_colors::good);
  count_ = metrics_->addCard(panel_texts::customerCount, PanelIcon::People, meaning_colors::good);
  alerts_ = metrics_->addCard(panel_texts::limitAlerts, PanelIcon::Person, meaning_colors::bad);
  column->addWidget(metrics_);
  auto* scroll = new QScrollArea(body);
  scroll->setObjectName(QStringLiteral("customerList"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }") + thinScrollBars());
  auto* listWidget = new QWidget(scroll);
  listWidget->setObjectName(QStringLiteral("customerListBody"));
  listWidget->setStyleSheet(QStringLiteral("#customerListBody { background: transparent; }"));
  list_ = new QVBoxLayout(listWidget);
  list_->setContentsMargins(0, 0, 4, 0);
  list_->setSpacing(8);
  list_->addStretch(1);
  scroll->setWidget(listWidget);
  column->addWidget(scroll, 1);
  setBody(body);

  connect(newCustomer_, &QPushButton::clicked, this, [this] { _showCustomerDialog(); });
  followController(controller_, [this] { refresh(); });
}

void CustomersPanel::refresh() {
  const QList<Customer>& customers = controller_.customers();
  int over = 0;
  for (const Customer& c : customers) over += isOverLimit(c) ? 1 : 0;
  totalDebts_->setValue(MoneyFormatter::money(controller_.todayReport().totalDebts));
  count_->setValue(QString::number(customers.size()));
  alerts_->setValue(QString::number(over));
  newCustomer_->setEnabled(controller_.can(QStringLiteral("manage_customers")));

  // Cards are kept and refilled, so a button under the pointer or holding focus stays.
  const bool canPay = controller_.can(QStringLiteral("manage_debts"));
  const bool whatsapp = controller_.featureEnabled(QStringLiteral("whatsapp"));
  while (cards_.size() < customers.size()) {
    auto* card = new CustomerCard(list_->parentWidget());
    connect(card, &CustomerCard::payRequested, this,
            [this](const Customer& c) { _showDebtPaymentDialog(c); });
    list_->insertWidget(static_cast<int>(cards_.size()), card);
    cards_.append(card);
  }
  shown_ = static_cast<int>(customers.size());
  for (int i = 0; i < cards_.size(); ++i) {
    if (i < shown_) {
      cards_[i]->showCustomer(customers[i], canPay, whatsapp);
      cards_[i]->setVisible(true);
    } else {
      cards_[i]->setVisible(false);
    }
  }
}

CustomerDialog* CustomersPanel::_showCustomerDialog() {
  if (!controller_.can(QStringLiteral("manage_customers"))) return nullptr;
  return openPanelDialog(new CustomerDialog(controller_, window()));
}

DebtPaymentDialog* CustomersPanel::_showDebtPaymentDialog(const Customer& customer) {
  if (!controller_.can(QStringLiteral("manage_debts"))) return nullptr;
  return openPanelDialog(new DebtPaymentDialog(controller_, customer, window()));
}
