#include "screens/pos_screen/sale_actions.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

#include "app_controller/app_controller.h"
#include "screens/counted_texts.h"
#include "screens/pos_screen/pos_texts.h"
#include "screens/pos_screen/pos_widgets.h"
#include "services/money_formatter.h"
#include "screens/rights_gate.h"
#include "screens/shared_controls.h"

// ---- Panel ---------------------------------------------------------------------------------

SaleActionsPanel::SaleActionsPanel(AppController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
  setObjectName(QStringLiteral("saleActions"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* first = new QHBoxLayout;
  first->setSpacing(6);
  complete_ = new CommandButton(pos_texts::completeSale, CommandTone::primary, this);
  complete_->setObjectName(QStringLiteral("completeSaleButton"));
  cancel_ = new CommandButton(PosIcon::Bin, CommandTone::danger, pos_texts::cancelCart, this);
  cancel_->setObjectName(QStringLiteral("cancelCartButton"));
  first->addWidget(complete_, 1);
  first->addWidget(cancel_);
  column->addLayout(first);
  auto* second = new QHBoxLayout;
  second->setSpacing(6);
  hold_ = new CommandButton(pos_texts::holdInvoice, CommandTone::soft, this);
  hold_->setObjectName(QStringLiteral("holdInvoiceButton"));
  held_ = new CommandButton(pos_texts::heldInvoices, CommandTone::soft, this);
  held_->setObjectName(QStringLiteral("heldInvoicesButton"));
  second->addWidget(hold_, 1);
  second->addWidget(held_, 1);
  column->addLayout(second);

  connect(complete_, &QPushButton::clicked, this,
          [this] { _showCompleteDialog(window(), controller_); });
  connect(cancel_, &QPushButton::clicked, this, [this] { controller_.cancelInvoice(); });
  connect(hold_, &QPushButton::clicked, this, [this] { controller_.suspendInvoice(); });
  connect(held_, &QPushButton::clicked, this,
          [this] { _showHeldInvoicesDialog(window(), controller_); });
  refresh();
}

void SaleActionsPanel::refresh() {
  const bool hasLines = !controller_.cart().isEmpty();
  gateByRights(complete_, controller_, {QStringLiteral("sell")},
               hasLines && !controller_.completingSale());
  gateByRights(cancel_, controller_, {QStringLiteral("cancel_invoice")}, hasLines);
  gateByRights(hold_, controller_, {QStringLiteral("hold_invoice")}, hasLines);
  held_->setActionEnabled(!controller_.heldInvoices().isEmpty());
}

// ---- Complete dialog -----------------------------------------------------------------------

namespace {

QPushButton* segment(const QString& label, PosIcon icon, QWidget* parent) {
  auto* b = new QPushButton(label, parent);
  b->setCheckable(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setIcon(posIcon(icon, QColor::fromRgba(meaning_colors::neutral), 18));
  b->setIconSize(QSize(18, 18));
  b->setMinimumHeight(42);
  b->setStyleSheet(QStringLiteral(
      "QPushButton { background: white; color: #003B56; border: 1px solid #D7EDE3;"
      " border-radius: 10px; font-size: 14px; font-weight: 700; }"
      "QPushButton:checked { background: #E8FFF2; color: #1F9D5A; border: 2px solid #42D884; }"));
  return b;
}

}  // namespace

CompleteSaleDialog::CompleteSaleDialog(AppController& controller, QWidget* parent)
    : QDialog(parent), controller_(controller), customerList_(controller.customers()) {
  setObjectName(QStringLiteral("completeSaleDialog"));
  setWindowTitle(pos_texts::completeSale);
  setLayoutDirection(Qt::RightToLeft);
  setFixedWidth(450);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 18);
  column->setSpacing(14);
  auto* title = new QLabel(pos_texts::completeSale, this);
  setTextRole(title, TextRole::TitleLarge);
  column->addWidget(title);
  auto* total = new QLabel(MoneyFormatter::money(controller.total()), this);
  total->setObjectName(QStringLiteral("completeTotal"));
  total->setAlignment(Qt::AlignCenter);
  total->setStyleSheet(QStringLiteral("font-size: 30px; font-weight: 800; color: #42D884;"));
  column->addWidget(total);

  auto* segments = new QHBoxLayout;
  segments->setSpacing(0);
  cash_ = segment(pos_texts::cash, PosIcon::Banknotes, this);
  cash_->setObjectName(QStringLiteral("paymentCash"));
  debt_ = segment(pos_texts::debt, PosIcon::Clock, this);
  debt_->setObjectName(QStringLiteral("paymentDebt"));
  auto* group = new QButtonGroup(this);
  group->setExclusive(true);
  group->addButton(cash_);
  group->addButton(debt_);
  segments->addWidget(cash_, 1);
  segments->addWidget(debt_, 1);
  column->addLayout(segments);

  customerRow_ = new QWidget(this);
  auto* customerColumn = new QVBoxLayout(customerRow_);
  customerColumn->setContentsMargins(0, 0, 0, 0);
  customerColumn->setSpacing(4);
  auto* customerLabel = new QLabel(pos_texts::customer, customerRow_);
  setTextRole(customerLabel, TextRole::LabelLarge);
  customers_ = new DropDown(customerRow_);
  customers_->setObjectName(QStringLiteral("customerBox"));
  for (const Customer& c : customerList_) {
    customers_->addItem(c.name + QStringLiteral(" - ") + MoneyFormatter::money(c.currentBalance),
                        c.id);
  }
  customerLabel->setBuddy(customers_);
  customerColumn->addWidget(customerLabel);
  customerColumn->addWidget(customers_);
  column->addWidget(customerRow_);

  error_ = dialogErrorLine(QStringLiteral("completeError"), this);
  column->addWidget(error_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  cancel_ = new QPushButton(pos_texts::cancel, this);
  cancel_->setObjectName(QStringLiteral("completeCancel"));
  cancel_->setProperty("variant", QStringLiteral("outlined"));
  confirm_ = new QPushButton(pos_texts::confirm, this);
  confirm_->setObjectName(QStringLiteral("completeConfirm"));
  buttons->addWidget(cancel_);
  buttons->addWidget(confirm_);
  column->addLayout(buttons);

  connect(cash_, &QPushButton::clicked, this, [this] { choosePayment(QStringLiteral("cash")); });
  connect(debt_, &QPushButton::clicked, this, [this] { choosePayment(QStringLiteral("debt")); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(confirm_, &QPushButton::clicked, this, &CompleteSaleDialog::confirm);
  // Another customer is another sale: a refusal of the last one no longer applies.
  connect(customers_, &QComboBox::currentIndexChanged, this, [this] { clearError(); });
  choosePayment(QStringLiteral("cash"));

  // Enter confirms, as in any dialog, unless the focus is on "إلغاء" (which Enter then
  // presses); on a payment segment it confirms too, the segments being a choice, not actions.
  cash_->setAutoDefault(false);
  debt_->setAutoDefault(false);
  cancel_->setAutoDefault(true);
  confirm_->setAutoDefault(true);
  confirm_->setDefault(true);
  installEventFilter(this);
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

bool CompleteSaleDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) {
    return QDialog::eventFilter(watched, event);
  }
  const auto* key = static_cast<QKeyEvent*>(event);
  switch (key->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
      // Closing without completing, and moving about, stay with the keyboard.
      return QDialog::eventFilter(watched, event);
    default:
      break;
  }
  if (event->type() == QEvent::ShortcutOverride) {
    // Claim the key so that no shortcut of the window behind acts on it.
    event->accept();
    return true;
  }
  if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
    const QString code = typed_.trimmed();
    typed_.clear();
    // Enter alone is the dialog's own: the focused button, else "تأكيد".
    if (code.isEmpty()) return QDialog::eventFilter(watched, event);
    // Characters followed by Enter are a scanned code.
    if (!confirming_) {
      keptScans_.append(code);
      reject();
    }
    return true;
  }
  // Space between codes presses the focused button; within a code it is part of the code.
  if (key->key() == Qt::Key_Space && typed_.isEmpty()) {
    return QDialog::eventFilter(watched, event);
  }
  const QString text = key->text();
  if (!text.isEmpty() && !text.at(0).isNull() && text.at(0).isPrint()) typed_ += text;
  return true;
}

void CompleteSaleDialog::done(int result) {
  QDialog::done(result);
  if (completed_ || keptScans_.isEmpty()) return;
  // Closed without completing: the codes scanned meanwhile join the cart, as the barcode
  // field would have added them.
  const QStringList scans = std::exchange(keptScans_, {});
  for (const QString& code : scans) controller_.addBarcode(code);
}

void CompleteSaleDialog::choosePayment(const QString& type) {
  const QString chosen = type == QStringLiteral("debt") ? type : QStringLiteral("cash");
  // Another way of payment is another sale: a refusal of the last one ("choose a customer
  // for a debt") no longer applies.
  if (chosen != paymentType_) clearError();
  paymentType_ = chosen;
  const bool debt = paymentType_ == QStringLiteral("debt");
  cash_->setChecked(!debt);
  debt_->setChecked(debt);
  customerRow_->setVisible(debt);
  adjustSize();
}

std::optional<qint64> CompleteSaleDialog::chosenCustomerId() const {
  const int index = customers_->currentIndex();
  if (index < 0 || index >= customerList_.size()) return std::nullopt;
  return customerList_[index].id;
}

void CompleteSaleDialog::confirm() {
  // One completion per dialog at a time: a second press while the sale is being stored, or
  // after it was stored, records nothing.
  if (confirming_ || controller_.completingSale()) return;
  confirming_ = true;
  confirm_->setEnabled(false);
  QPointer<CompleteSaleDialog> self(this);
  const bool debt = paymentType_ == QStringLiteral("debt");
  const ActionResult result =
      controller_.completeSale(debt ? chosenCustomerId() : std::nullopt, paymentType_);
  if (!self) return;
  if (result.ok) {
    completed_ = true;
    accept();
    return;
  }
  confirming_ = false;
  confirm_->setEnabled(true);
  // Refused (no customer for a debt, an empty cart) or failed: nothing was sold and the cart is
  // as it was. The dialog stays, saying why, so a refusal never reads as a sale.
  if (result.errorText.isEmpty()) return;  // a second press while the first one stored
  error_->setText(result.sentence());
  error_->show();
  adjustSize();
}

void CompleteSaleDialog::clearError() {
  if (error_->isHidden()) return;
  error_->clear();
  error_->hide();
  adjustSize();
}

QString CompleteSaleDialog::errorText() const {
  return error_->isVisibleTo(this) ? error_->text() : QString();
}

CompleteSaleDialog* _showCompleteDialog(QWidget* parent, AppController& controller) {
  auto* dialog = new CompleteSaleDialog(controller, parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  return dialog;
}

// ---- Held invoices dialog ------------------------------------------------------------------

namespace {

class HeldTile : public QWidget {
 public:
  // removeRefusal: why the cross cannot delete (missingRightTip), empty when it can.
  HeldTile(const HeldInvoice& invoice, bool canRestore, const QString& removeRefusal,
           std::function<void()> restore, std::function<void()> remove, QWidget* parent)
      : QWidget(parent), restore_(std::move(restore)), canRestore_(canRestore) {
    setObjectName(QStringLiteral("heldInvoiceTile"));
    setAttribute(Qt::WA_StyledBackground);
    setCursor(canRestore ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setStyleSheet(QStringLiteral(
        "#heldInvoiceTile { background: white; border: 1px solid #D7EDE3; border-radius: 12px; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 8, 8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* label = new QLabel(invoice.label, this);
    label->setObjectName(QStringLiteral("heldLabel"));
    label->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 800; color: #003B56;"));
    auto* summary = new QLabel(countedText(invoice.lines.size(), counted_nouns::items) +
                                   pos_texts::heldSummarySeparator + MoneyFormatter::money(invoice.total()),
                               this);
    summary->setObjectName(QStringLiteral("heldSummary"));
    summary->setStyleSheet(QStringLiteral("font-size: 12px; color: #667A78;"));
    auto* time = new QLabel(invoice.heldAt.toString(QStringLiteral("HH:mm")), this);
    time->setObjectName(QStringLiteral("heldTime"));
    time->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 700; color: #42D884;"));
    alignWithRow(time);
    texts->addWidget(label);
    texts->addWidget(summary);
    texts->addWidget(time);
    row->addLayout(texts, 1);
    auto* cross = new QPushButton(this);
    cross->setObjectName(QStringLiteral("heldRemove"));
    cross->setToolTip(pos_texts::deleteHeld);
    cross->setAccessibleName(pos_texts::deleteHeld);
    cross->setFixedSize(30, 30);
    cross->setStyleSheet(
        QStringLiteral(
            "QPushButton { background: #FFF1F1; border: none; border-radius: 15px; padding: 0px; }"
            // Refused for want of a right (rights_gate.h): the one refused look.
            "QPushButton[lacksRight=\"true\"]:disabled { background: transparent;"
            " border: 1px dashed %1; }")
            .arg(cssColor(withAlpha(control_colors::disabledTone, 0.45))));
    // Deleting a held invoice needs its own right: without it the cross looks refused and
    // says which right it needs.
    const bool canRemove = showRightsRefusal(cross, removeRefusal);
    cross->setIcon(posIcon(PosIcon::Close,
                           canRemove ? QColor::fromRgba(meaning_colors::bad) : refusedInk(), 16));
    cross->setCursor(canRemove ? Qt::PointingHandCursor : Qt::ArrowCursor);
    connect(cross, &QPushButton::clicked, this, [remove = std::move(remove)] { remove(); });
    row->addWidget(cross, 0, Qt::AlignVCenter);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        canRestore_) {
      restore_();
      return;
    }
    QWidget::mouseReleaseEvent(event);
  }

 private:
  std::function<void()> restore_;
  bool canRestore_;
};

}  // namespace

HeldInvoicesDialog::HeldInvoicesDialog(AppController& controller, QWidget* parent)
    : QDialog(parent), controller_(controller) {
  setObjectName(QStringLiteral("heldInvoicesDialog"));
  setWindowTitle(pos_texts::heldInvoices);
  setLayoutDirection(Qt::RightToLeft);
  setFixedWidth(380);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 18, 20, 14);
  column->setSpacing(12);
  auto* title = new QLabel(pos_texts::heldInvoices, this);
  setTextRole(title, TextRole::TitleLarge);
  column->addWidget(title);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setMinimumHeight(120);
  scroll->setMaximumHeight(420);
  auto* body = new QWidget(scroll);
  body->setObjectName(QStringLiteral("heldList"));
  list_ = new QVBoxLayout(body);
  list_->setContentsMargins(0, 0, 0, 0);
  list_->setSpacing(8);
  empty_ = new QLabel(pos_texts::noHeldInvoices, body);
  empty_->setObjectName(QStringLiteral("noHeldInvoices"));
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setStyleSheet(QStringLiteral("font-size: 13px; color: #667A78;"));
  list_->addWidget(empty_);
  list_->addStretch(1);
  scroll->setWidget(body);
  column->addWidget(scroll, 1);
  // A refusal met in this dialog is said here, not behind it.
  error_ = dialogErrorLine(QStringLiteral("heldError"), this);
  column->addWidget(error_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* close = new QPushButton(pos_texts::close, this);
  close->setObjectName(QStringLiteral("heldClose"));
  close->setProperty("variant", QStringLiteral("outlined"));
  buttons->addWidget(close);
  column->addLayout(buttons);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(&controller_, &AppController::changed, this, &HeldInvoicesDialog::refresh);
  refresh();
}

QList<QWidget*> HeldInvoicesDialog::tiles() const {
  QList<QWidget*> result;
  for (int i = 0; i < list_->count(); ++i) {
    QWidget* w = list_->itemAt(i)->widget();
    if (w != nullptr && w != empty_) result.append(w);
  }
  return result;
}

void HeldInvoicesDialog::refresh() {
  const QList<HeldInvoice>& held = controller_.heldInvoices();
  if (built_ && held == shown_) return;
  built_ = true;
  for (QWidget* tile : tiles()) {
    // A tile's own cross may be what asked for this refresh: delete it once its click is done.
    list_->removeWidget(tile);
    tile->hide();
    tile->deleteLater();
  }
  shown_ = held;
  const bool canRestore = controller_.can(QStringLiteral("sell"));
  const QString removeRefusal = missingRightTip(controller_, {QStringLiteral("delete_invoice")});
  int index = 0;
  for (const HeldInvoice& invoice : shown_) {
    const int at = index++;
    auto* tile = new HeldTile(
        invoice, canRestore, removeRefusal, [this, at] { restoreAt(at); },
        [this, at] { removeAt(at); }, list_->parentWidget());
    // A tile that cannot be brought back says which right that needs.
    if (!canRestore) tile->setToolTip(missingRightTip(controller_, {QStringLiteral("sell")}));
    list_->insertWidget(at, tile);
  }
  tileCount_ = static_cast<int>(shown_.size());
  empty_->setVisible(shown_.isEmpty());
}

void HeldInvoicesDialog::restoreAt(int index) {
  if (index < 0 || index >= shown_.size()) return;
  const HeldInvoice invoice = shown_[index];
  AppController& controller = controller_;
  // The dialog closes first, then the invoice comes back into the cart.
  accept();
  controller.restoreHeldInvoice(invoice);
}

void HeldInvoicesDialog::removeAt(int index) {
  if (index < 0 || index >= shown_.size()) return;
  const HeldInvoice invoice = shown_[index];
  const ActionResult removed = controller_.removeHeldInvoice(invoice);
  error_->setText(removed.ok ? QString() : removed.sentence());
  if (error_->isVisibleTo(this) == removed.ok) {
    error_->setVisible(!removed.ok);
    // The line takes its own room; the list keeps its height.
    adjustSize();
  }
  // Follow at once rather than on the next turn, so the tile under the pointer is gone.
  refresh();
}

QString HeldInvoicesDialog::errorText() const {
  return error_->isVisibleTo(this) ? error_->text() : QString();
}

HeldInvoicesDialog* _showHeldInvoicesDialog(QWidget* parent, AppController& controller) {
  auto* dialog = new HeldInvoicesDialog(controller, parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  return dialog;
}
