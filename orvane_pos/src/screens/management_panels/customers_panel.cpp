/*
 * Shows the customers panel: three metric cards above a scrolling list of customer cards, with
 * dialogs to add a customer and to record a debt payment. refresh reads the controller's customers
 * and day report, counts customers over their limit and gives the list to CustomerList. The list
 * keeps a pool of cards no larger than the screenful in view and moves and refills them on every
 * scroll or resize. Each CustomerCard paints its badge, name, detail and balance itself, in the
 * width its pay and reminder buttons leave free. Both dialogs open only when the controller grants
 * the matching right.
 */
#include "screens/management_panels/customers_panel.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app_controller/app_controller.h"
#include "screens/management_panels/panel_texts.h"
#include "screens/pos_screen/pos_widgets.h"
#include "services/money_formatter.h"
#include "screens/number_fields.h"
#include "screens/rights_gate.h"

// A limit of 0 or less means no limit. A balance equal to the limit is not over it: with a limit
// of 500, a balance of 500 gives false and 501 gives true.
bool isOverLimit(const Customer& customer) {
  return customer.debtLimit > 0 && customer.currentBalance > customer.debtLimit;
}

// ---- Customer card -------------------------------------------------------------------------

namespace {

// The badge's diameter. Text starts kBadge + 12 points from the start padding.
constexpr int kBadge = 42;
constexpr int kPadding = 14;
// The name's line and each detail line.
constexpr int kNameHeight = 26;
constexpr int kLineHeight = 20;

// The size is set in pixels, so the widths measured with this font match the pixel widths the card
// works out.
QFont cardFont(int pixelSize, int weight) {
  QFont f(QString::fromLatin1(kAppFontFamily));
  f.setPixelSize(pixelSize);
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

// A round icon button, painted: a list of many cards stays cheap to build.
class ReminderButton : public QAbstractButton {
 public:
  // The fixed 40 by 40 size is the figure that CustomerCard::room subtracts for this button.
  explicit ReminderButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("reminderButton"));
    setToolTip(panel_texts::whatsappReminder);
    setAccessibleName(panel_texts::whatsappReminder);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(40, 40);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pale circle shows only on hover or press, and never while disabled.
    if (isEnabled() && (underMouse() || isDown())) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor::fromRgba(pos_colors::paleGreen));
      p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    // A disabled button draws its picture in the secondary text colour at 38 percent opacity.
    const QColor ink = isEnabled() ? QColor::fromRgba(meaning_colors::good)
                                   : withAlpha(meaning_colors::secondaryText, 0.38);
    // The 20-point picture is centred: (40 - 20) / 2 = 10 from each edge.
    p.drawPixmap((width() - 20) / 2, (height() - 20) / 2,
                 panelIconPixmap(PanelIcon::Chat, ink, 20, devicePixelRatioF()));
  }
};

}  // namespace

CustomerCard::CustomerCard(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("customerCard"));
  auto* row = new QHBoxLayout(this);
  // The badge, name and balance are painted in the room the layout leaves free at the start.
  row->setContentsMargins(kPadding, 10, kPadding, 10);
  row->setSpacing(8);
  pay_ = outlinedButton(panel_texts::pay, PanelIcon::Payment, this);
  pay_->setObjectName(QStringLiteral("payDebtButton"));
  reminder_ = new ReminderButton(this);
  // The stretch pushes both buttons to the far end and leaves the start free for the painted badge
  // and texts.
  row->addStretch(1);
  row->addWidget(pay_);
  // A click emits the customer the card holds at that moment, so a card refilled for another row
  // pays that row's customer.
  row->addWidget(reminder_);
  // A reminder would need a message and a channel that the shop has not settled; the button
  // only shows that the feature is on.
  connect(pay_, &QPushButton::clicked, this, [this] { Q_EMIT payRequested(customer_); });
}

// The card has no labels: it stores the customer, works out the over-limit colour once and
// repaints. The refusal text and whether the balance is above 0 go to showRightsRefusal for the
// pay button.
void CustomerCard::showCustomer(const Customer& customer, const QString& payRefusal, bool whatsapp) {
  customer_ = customer;
  overLimit_ = isOverLimit(customer);
  showRightsRefusal(pay_, payRefusal, customer.currentBalance > 0);
  reminder_->setEnabled(whatsapp);
  // The name, detail and balance are painted, so a repaint is the only way new data appears.
  update();
}

namespace {

// The phone and address are always joined by the separator, even when one of them is empty.
QString detailOf(const Customer& customer) {
  return customer.phone + panel_texts::phoneAddressSeparator + customer.address;
}

}  // namespace

QString CustomerCard::detailText() const { return detailOf(customer_); }

// For example, a card 400 wide whose pay button wants 90 leaves 400 - 28 - 90 - 8 - 40 = 234.
int CustomerCard::room() const {
  // The card's row: its padding, then "تسديد" and the 40-point reminder, 8 apart, at the far end.
  return width() - 2 * kPadding - pay_->sizeHint().width() - 8 - 40;
}

// The badge and its 12-point gap come off room, along with 8 more: 234 - 42 - 12 - 8 = 172.
int CustomerCard::besideBadge() const {
  // The buttons keep their own widths at the far end, whether laid out yet or not.
  return room() - kBadge - 12 - 8;
}

// The balance is measured in its painted font (16 px, weight 900) with 8 points to spare. The
// method is static, so the list can measure any customer without a card of its own.
int CustomerCard::balanceWidthOf(const Customer& customer) {
  return QFontMetrics(cardFont(16, 900)).horizontalAdvance(MoneyFormatter::money(customer.currentBalance)) + 8;
}

// The name and a one-line detail share the line with the balance, 12 apart. With a balance 60
// wide, 172 - 60 - 12 = 100. The result never drops below 20, so the name always gets some room.
int CustomerCard::textWidthFor(const Customer& customer) const {
  return std::max(20, besideBadge() - balanceWidthOf(customer) - 12);
}

// The list calls this on a card sized short, so it answers for the single line that a short card
// gives the detail.
bool CustomerCard::detailFitsOneLine(const Customer& customer) const {
  return QFontMetrics(cardFont(12, 400)).horizontalAdvance(detailOf(customer)) <= textWidthFor(customer);
}

// The list sets a card's height, so the height alone says whether the card was laid out tall.
bool CustomerCard::tall() const { return height() >= kTallHeight; }

int CustomerCard::detailWidth() const {
  // On a tall card the balance stands on the name's line, and the detail lines run under both.
  return tall() ? besideBadge() : textWidthFor(customer_);
}

QStringList CustomerCard::shownDetail() const {
  // A narrow card (a 1024-point screen) breaks the line after the phone or within the address
  // rather than drop the address.
  return wrappedLines(detailText(), QFontMetrics(cardFont(12, 400)), detailWidth(), tall() ? 2 : 1);
}

// The name is cut at the text width with an ellipsis at its end.
QString CustomerCard::shownName() const {
  return QFontMetrics(cardFont(15, 900)).elidedText(customer_.name, Qt::ElideRight, textWidthFor(customer_));
}

// The tooltip is empty unless the name was cut, so a name that fits shows no tooltip.
QString CustomerCard::nameToolTip() const { return shownName() == customer_.name ? QString() : customer_.name; }

// Tooltip events are handled entirely here. The full name shows only while the pointer is over the
// name's rectangle, and any other spot hides the tooltip. Returning true keeps QWidget from
// showing a tooltip of its own.
bool CustomerCard::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = nameRect().contains(help->pos()) ? nameToolTip() : QString();
    if (tip.isEmpty()) {
      QToolTip::hideText();
    } else {
      QToolTip::showText(help->globalPos(), tip, this, nameRect());
    }
    return true;
  }
  return QWidget::event(event);
}

// The same formatting as balanceWidthOf, so the painted text fits the width measured for it.
QString CustomerCard::balanceText() const { return MoneyFormatter::money(customer_.currentBalance); }

QColor CustomerCard::balanceColor() const {
  return QColor::fromRgba(overLimit_ ? meaning_colors::bad : meaning_colors::neutral);
}

// For a card 80 high with one detail line, top = (80 - 26 - 2 - 20) / 2 = 16.
QRect CustomerCard::nameRect() const {
  // The name over the detail lines, the whole block centred in the card; the name starts
  // beside the badge.
  const int lines = static_cast<int>(shownDetail().size());
  const int top = (height() - kNameHeight - 2 - kLineHeight * lines) / 2;
  const int textWidth = textWidthFor(customer_);
  const int from = kBadge + 12;
  // In right-to-left layout the start edge is the right one, so x counts back from the width.
  const int x = layoutDirection() == Qt::RightToLeft ? width() - kPadding - from - textWidth : kPadding + from;
  return {x, top, textWidth, kNameHeight};
}

void CustomerCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor::fromRgba(pos_colors::cardBorder), 1));
  p.setBrush(Qt::white);
  // The half-point inset keeps the 1-point border on whole pixels and sharp.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);

  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const int start = rtl ? width() - kPadding : kPadding;  // the start edge
  // All placement goes through span, so the same start offsets serve both layout directions.
  const auto span = [&](int fromStart, int length) {
    // A rectangle `length` wide that begins `fromStart` points from the start edge.
    return rtl ? QRect(start - fromStart - length, 0, length, height())
               : QRect(start + fromStart, 0, length, height());
  };
  // The badge is a kBadge square, centred top to bottom.
  const QRect badge = span(0, kBadge).adjusted(0, (height() - kBadge) / 2, 0, -(height() - kBadge) / 2);
  p.setPen(Qt::NoPen);
  // An over-limit customer gets a red badge with a white figure; the others get pale green with a
  // green figure.
  p.setBrush(overLimit_ ? QColor::fromRgba(meaning_colors::bad) : QColor::fromRgba(pos_colors::paleGreen));
  p.drawEllipse(QRectF(badge).adjusted(0, 0, -0.5, -0.5));
  const QColor ink = overLimit_ ? QColor(Qt::white) : QColor::fromRgba(meaning_colors::good);
  p.drawPixmap(badge.center().x() - 10, badge.center().y() - 10,
               panelIconPixmap(PanelIcon::Person, ink, 22, devicePixelRatioF()));

  const int balanceWidth = balanceWidthOf(customer_);
  const Qt::Alignment align = Qt::AlignLeading | Qt::AlignVCenter;
  // The detail lines start where the name starts, beside the badge, and are detailWidth wide.
  const QRect detailBox = span(kBadge + 12, detailWidth());
  const QStringList detail = shownDetail();
  const QRect name = nameRect();
  const int top = name.top();
  p.setFont(cardFont(15, 900));
  // The name's colour is given here as a literal ARGB value, while the other colours come from the
  // shared palettes.
  p.setPen(QColor(0xFF102833));
  p.drawText(name, align, shownName());
  p.setFont(cardFont(12, 400));
  p.setPen(QColor::fromRgba(meaning_colors::secondaryText));
  // Each detail line sits under the name, 2 points below it, kLineHeight apart.
  for (int i = 0; i < detail.size(); ++i) {
    p.drawText(QRect(detailBox.x(), top + kNameHeight + 2 + i * kLineHeight, detailBox.width(), kLineHeight),
               align, detail[i]);
  }
  p.setFont(cardFont(16, 900));
  p.setPen(balanceColor());
  // The balance ends 8 points before the buttons. With room 234 and a balance 60 wide, it starts
  // 166 from the start edge.
  const int balanceFrom = room() - 8 - balanceWidth;
  const QRect balance = span(balanceFrom, balanceWidth);
  // On a tall card the balance sits on the name's line; on a short one it is centred in the card's
  // full height.
  p.drawText(tall() ? QRect(balance.x(), top, balance.width(), kNameHeight) : balance,
             Qt::AlignTrailing | Qt::AlignVCenter, balanceText());
}

// ---- Dialogs -------------------------------------------------------------------------------

CustomerDialog::CustomerDialog(AppController& controller, QWidget* parent)
    : PanelDialog(panel_texts::addCustomerTitle, 420, panel_texts::save, parent) {
  setObjectName(QStringLiteral("customerDialog"));
  name_ = addField(panel_texts::name, QString(), false, QStringLiteral("customerNameField"));
  phone_ = addField(panel_texts::phone, QString(), false, QStringLiteral("customerPhoneField"));
  showAsPhoneField(phone_);
  address_ = addField(panel_texts::address, QString(), false, QStringLiteral("customerAddressField"));
  limit_ = addField(panel_texts::debtLimit, QStringLiteral("0"), true, QStringLiteral("debtLimitField"));
  // A limit that does not read as money returns TypedNumbers' refusal before the controller is
  // called. The texts are trimmed before the controller gets them.
  setSaveAction([this, &controller] {
    TypedNumbers in;
    const double limit = in.read(limit_->text(), NumberKind::money, panel_texts::debtLimit);
    if (in.refusal()) return *in.refusal();
    return controller.addCustomer(address_->text().trimmed(), name_->text().trimmed(),
                                  phone_->text().trimmed(), limit);
  });
}

// An empty name is pointed at first; every other refusal points at the limit field.
QWidget* CustomerDialog::refusalField(const QString&) const {
  return name_->text().trimmed().isEmpty() ? name_ : limit_;
}

DebtPaymentDialog::DebtPaymentDialog(AppController& controller, const Customer& customer,
                                     QWidget* parent)
    : PanelDialog(panel_texts::payDebtTitlePrefix + customer.name, 420, panel_texts::recordPayment,
                  parent) {
  setObjectName(QStringLiteral("debtPaymentDialog"));
  // The balance as the card shows it, to the whole dinar (halves away from zero): the store
  // takes that figure and brings the balance to 0. A balance below half a dinar shows as 0,
  // which is no payment: it is offered as it is.
  const double shown = std::round(customer.currentBalance);
  amount_ = addField(panel_texts::amount,
                     numberFieldText(shown > 0 ? shown : customer.currentBalance,
                                     NumberKind::money),
                     true, QStringLiteral("paymentAmountField"));
  // The lambda captures customer by value, so the payment goes to the customer as it was when the
  // dialog opened.
  setSaveAction([this, &controller, customer] {
    TypedNumbers in;
    const double amount = in.read(amount_->text(), NumberKind::money, panel_texts::amount);
    if (in.refusal()) return *in.refusal();
    return controller.payDebt(customer, amount);
  });
}

// The amount is the dialog's only field, so every refusal points there.
QWidget* DebtPaymentDialog::refusalField(const QString&) const { return amount_; }

// ---- List --------------------------------------------------------------------------------

namespace {
// The space between cards. The list's pitch is the card height plus this gap.
constexpr int kCardGap = 8;
}  // namespace

CustomerList::CustomerList(QWidget* parent) : QScrollArea(parent) {
  setObjectName(QStringLiteral("customerList"));
  setFrameShape(QFrame::NoFrame);
  // The list sizes rows_ itself in placeCards, so the scroll area must not resize it.
  setWidgetResizable(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }") + thinScrollBars());
  rows_ = new QWidget(this);
  rows_->setObjectName(QStringLiteral("customerListBody"));
  rows_->setAutoFillBackground(false);
  setWidget(rows_);
  viewport()->setAutoFillBackground(false);
  // Every scroll step moves the pooled cards to the newly visible rows.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeCards(); });
}

void CustomerList::setCustomers(const QList<Customer>& customers, const QString& payRefusal,
                                bool whatsapp) {
  customers_ = customers;
  payRefusal_ = payRefusal;
  whatsapp_ = whatsapp;
  // -1 never equals a real width, so the next placeCards measures again for the new customers.
  measuredWidth_ = -1;
  placeCards();
}

// Only the first inView_ cards of the pool are showing; the rest are hidden spares.
QList<CustomerCard*> CustomerList::cards() const { return pool_.mid(0, inView_); }

void CustomerList::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  placeCards();
}

// Measuring needs a card, so an empty pool gets one created hidden. placeCards then shows it and
// positions it like the others.
void CustomerList::measureCards(int width) {
  if (width == measuredWidth_) return;
  measuredWidth_ = width;
  if (pool_.isEmpty()) {
    auto* card = new CustomerCard(rows_);
    card->hide();
    connect(card, &CustomerCard::payRequested, this, &CustomerList::payRequested);
    pool_.append(card);
  }
  // Every card takes two detail lines when one customer's phone and address need them, so that
  // the list keeps one pitch.
  pool_.first()->resize(width, CustomerCard::kShortHeight);
  // One customer whose detail overflows one line makes tall true for the whole list.
  const bool tall = std::any_of(customers_.cbegin(), customers_.cend(), [this](const Customer& c) {
    return !pool_.first()->detailFitsOneLine(c);
  });
  cardHeight_ = tall ? CustomerCard::kTallHeight : CustomerCard::kShortHeight;
}

void CustomerList::placeCards() {
  const int count = static_cast<int>(customers_.size());
  // The card width is 4 points narrower than the viewport.
  const int width = viewport()->width() - 4;
  // Measured when the customers or the width change, not at every step of a scroll: the list
  // then costs a screenful of cards whatever its length.
  measureCards(width);
  const int cardHeight = cardHeight_;
  const int pitch = cardHeight + kCardGap;
  // For 3 cards of height 80 the pitch is 88, and the body is 3 × 88 - 8 = 256, with no gap after
  // the last card.
  rows_->resize(width, std::max(0, count * pitch - kCardGap));
  const int top = verticalScrollBar()->value();
  // With top 200 and pitch 88 the first visible row is 2. The clamp keeps it a valid index, and 0
  // when the list is empty.
  first_ = std::clamp(top / pitch, 0, std::max(0, count - 1));
  // With a viewport 300 high, (200 + 300) / 88 = 5, capped at the last customer's index.
  const int last = std::min(count - 1, (top + viewport()->height()) / pitch);
  // An empty list has last = -1, so inView_ is set to 0 outright rather than computed.
  inView_ = count == 0 ? 0 : last - first_ + 1;
  // The pool only grows. Cards beyond the screenful stay hidden in the loop below rather than
  // being deleted.
  while (pool_.size() < inView_) {
    auto* card = new CustomerCard(rows_);
    connect(card, &CustomerCard::payRequested, this, &CustomerList::payRequested);
    pool_.append(card);
  }
  for (int i = 0; i < pool_.size(); ++i) {
    CustomerCard* card = pool_[i];
    if (i >= inView_) {
      card->hide();
      continue;
    }
    const int index = first_ + i;
    // Each card takes its row's absolute place in rows_, so scrolling shows it where a full list
    // would have it.
    card->setGeometry(0, index * pitch, width, cardHeight);
    card->showCustomer(customers_[index], payRefusal_, whatsapp_);
    card->show();
  }
}

// ---- Panel ---------------------------------------------------------------------------------

CustomersPanel::CustomersPanel(AppController& controller, QWidget* parent)
    : PanelShell(panel_texts::customersTitle, PanelIcon::People, parent), controller_(controller) {
  setObjectName(QStringLiteral("customersPanel"));
  // addHeaderAction puts the new-customer button in the panel's header.
  newCustomer_ = filledButton(panel_texts::newCustomer, PanelIcon::PersonPlus, this);
  newCustomer_->setObjectName(QStringLiteral("newCustomerButton"));
  addHeaderAction(newCustomer_);

  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  metrics_ = new MetricRow(body);
  // The three metric cards: the day's total debts and the customer count in the good colour, limit
  // alerts in the bad colour.
  totalDebts_ = metrics_->addCard(panel_texts::totalDebts, PanelIcon::Payment, meaning_colors::good);
  count_ = metrics_->addCard(panel_texts::customerCount, PanelIcon::People, meaning_colors::good);
  alerts_ = metrics_->addCard(panel_texts::limitAlerts, PanelIcon::Person, meaning_colors::bad);
  column->addWidget(metrics_);
  list_ = new CustomerList(body);
  column->addWidget(list_, 1);
  connect(list_, &CustomerList::payRequested, this,
          [this](const Customer& c) { _showDebtPaymentDialog(c); });
  setBody(body);

  connect(newCustomer_, &QPushButton::clicked, this, [this] { _showCustomerDialog(); });
  // refresh runs through followController and fills the metrics and the list.
  followController(controller_, [this] { refresh(); });
}

void CustomersPanel::refresh() {
  const QList<Customer>& customers = controller_.customers();
  int over = 0;
  // Counted with the same rule as the cards' red badges, so the alert figure matches them.
  for (const Customer& c : customers) over += isOverLimit(c) ? 1 : 0;
  totalDebts_->setValue(MoneyFormatter::money(controller_.todayReport().totalDebts));
  count_->setValue(QString::number(customers.size()));
  alerts_->setValue(QString::number(over));
  // The new-customer button follows the manage_customers right.
  gateByRights(newCustomer_, controller_, {QStringLiteral("manage_customers")});

  // Cards are kept and refilled, so a button under the pointer or holding focus stays.
  list_->setCustomers(customers, missingRightTip(controller_, {QStringLiteral("manage_debts")}),
                      controller_.featureEnabled(QStringLiteral("whatsapp")));
}

CustomerDialog* CustomersPanel::_showCustomerDialog() {
  // The right is checked again on opening, whatever the button's state, and no dialog is created
  // without it.
  if (!controller_.can(QStringLiteral("manage_customers"))) return nullptr;
  // The dialog is parented to the top-level window, not to the panel.
  return openPanelDialog(new CustomerDialog(controller_, window()));
}

DebtPaymentDialog* CustomersPanel::_showDebtPaymentDialog(const Customer& customer) {
  // Paying needs manage_debts. Without it nothing opens and nullptr is returned.
  if (!controller_.can(QStringLiteral("manage_debts"))) return nullptr;
  return openPanelDialog(new DebtPaymentDialog(controller_, customer, window()));
}
