/*
 * Builds four small dialogs for the selling screen header and the functions that open them. Each
 * constructor makes its fields with lineField, wraps each one in labelled(), adds it to form(),
 * and then adds the save action. Each _save follows the same order. beginSave() comes first; every
 * typed figure is then read through one TypedNumbers, and a refusal from those reads ends the save
 * before the controller is called. After that the controller stores one record, and the result
 * goes to endSave(). When a save is refused, refusalField() tells the base dialog which field to
 * point at.
 */
#include "screens/pos_screen/quick_dialogs.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "app_controller/app_controller.h"
#include "screens/number_fields.h"
#include "screens/pos_screen/dialog_texts.h"
#include "screens/pos_screen/pos_widgets.h"
#include "screens/shared_controls.h"

// ---- Cash entries --------------------------------------------------------------------------

ManualCashEntryDialog::ManualCashEntryDialog(AppController& controller, QWidget* parent)
    : SellingDialog(QStringLiteral("manualCashEntryDialog"), dialog_texts::cashEntriesTitle, 420,
                    parent),
      controller_(controller) {
  income_ = lineField(QStringLiteral("cashIncomeField"), QString(), FieldKeys::number);
  expense_ = lineField(QStringLiteral("cashExpenseField"), QString(), FieldKeys::number);
  notes_ = new QPlainTextEdit(this);
  notes_->setObjectName(QStringLiteral("cashNotesField"));
  notes_->setTabChangesFocus(true);
  // Two lines of text.
  notes_->setFixedHeight(2 * QFontMetrics(notes_->font()).lineSpacing() + 34);
  form()->addWidget(labelled(dialog_texts::income, income_));
  form()->addWidget(labelled(dialog_texts::expenses, expense_));
  form()->addWidget(labelled(dialog_texts::cashNotes, notes_));
  addActions(dialog_texts::save, QStringLiteral("cashEntriesSave"));
}

void ManualCashEntryDialog::_save() {
  // When beginSave() declines, nothing is read or stored, so a second press during a running save
  // does nothing.
  if (!beginSave()) return;
  TypedNumbers in;
  // Both amounts are read before the refusal is checked; TypedNumbers keeps the refusal, so typing
  // "abc" as the income ends the save with that refusal and records nothing.
  const double income = in.read(income_->text(), NumberKind::money, dialog_texts::income);
  const double expense = in.read(expense_->text(), NumberKind::money, dialog_texts::expenses);
  // The controller takes its arguments in the order notes, expense, income, which is not the order
  // the form shows them.
  if (in.refusal()) return endSave(*in.refusal());
  // Nothing to record: the controller refuses and the dialog says so.
  QPointer<ManualCashEntryDialog> self(this);
  const ActionResult result =
      controller_.addManualCashTotals(notes_->toPlainText(), expense, income);
  // The dialog may be destroyed while the controller call runs; calling endSave() on it then would
  // touch a deleted object, so the guard returns first.
  if (!self) return;
  endSave(result);
}

// The refusal sentence is ignored, and the income field is pointed at for every refusal.
QWidget* ManualCashEntryDialog::refusalField(const QString&) const { return income_; }

// ---- Expense -------------------------------------------------------------------------------

QuickExpenseDialog::QuickExpenseDialog(AppController& controller, QWidget* parent)
    : SellingDialog(QStringLiteral("quickExpenseDialog"), dialog_texts::quickExpenseTitle, 420,
                    parent),
      controller_(controller) {
  category_ = lineField(QStringLiteral("expenseCategoryField"),
                        dialog_texts::defaultExpenseCategory, FieldKeys::text);
  amount_ = lineField(QStringLiteral("expenseAmountField"), QString(), FieldKeys::number);
  notes_ = lineField(QStringLiteral("expenseNotesField"), QString(), FieldKeys::text);
  form()->addWidget(labelled(dialog_texts::expenseCategory, category_));
  form()->addWidget(labelled(dialog_texts::amount, amount_));
  form()->addWidget(labelled(dialog_texts::notes, notes_));
  addActions(dialog_texts::saveExpense, QStringLiteral("expenseSave"));
}

void QuickExpenseDialog::_save() {
  if (!beginSave()) return;
  TypedNumbers in;
  const double amount = in.read(amount_->text(), NumberKind::money, dialog_texts::amount);
  // An unreadable amount is refused here, before the store sees any text.
  if (in.refusal()) return endSave(*in.refusal());
  QPointer<QuickExpenseDialog> self(this);
  // Category and notes as typed: a category that does not exist yet is created by the store.
  const ActionResult result = controller_.addExpense(category_->text(), notes_->text(), amount);
  if (!self) return;
  endSave(result);
}

// The sentence is ignored and every refusal points at the amount field.
QWidget* QuickExpenseDialog::refusalField(const QString&) const { return amount_; }

// ---- Incoming goods ------------------------------------------------------------------------

QuickIncomingDialog::QuickIncomingDialog(AppController& controller, QList<Product> products,
                                         QWidget* parent)
    : SellingDialog(QStringLiteral("quickIncomingDialog"), dialog_texts::quickIncomingTitle, 460,
                    parent),
      controller_(controller),
      products_(std::move(products)) {
  product_ = new DropDown(this);
  product_->setObjectName(QStringLiteral("incomingProductBox"));
  // Combo index i matches products_[i], which is what choose() and chosenProduct() rely on; the
  // product id is kept as item data.
  for (const Product& p : products_) product_->addItem(p.name, p.id);
  boxes_ = lineField(QStringLiteral("incomingBoxesField"), QStringLiteral("1"), FieldKeys::number);
  boxWeight_ = lineField(QStringLiteral("incomingBoxWeightField"), QString(), FieldKeys::number);
  purchasePrice_ =
      lineField(QStringLiteral("incomingPurchasePriceField"), QString(), FieldKeys::number);
  supplier_ = lineField(QStringLiteral("incomingSupplierField"), dialog_texts::defaultSupplier,
                        FieldKeys::text);
  form()->addWidget(labelled(dialog_texts::product, product_));
  form()->addWidget(labelled(dialog_texts::boxCount, boxes_));
  form()->addWidget(labelled(dialog_texts::boxWeight, boxWeight_));
  form()->addWidget(labelled(dialog_texts::purchasePrice, purchasePrice_));
  form()->addWidget(labelled(dialog_texts::supplierOrNote, supplier_));
  addActions(dialog_texts::saveIncoming, QStringLiteral("incomingSave"));
  // The first product's figures are filled by hand before the signal is connected, so the index
  // change from the first addItem reaches no slot.
  choose(0);
  connect(product_, &QComboBox::currentIndexChanged, this, &QuickIncomingDialog::choose);
}

void QuickIncomingDialog::choose(int index) {
  // An index of -1, as sent when the combo is cleared, or an index past the list is ignored, and
  // chosen_ keeps the last valid product.
  if (index < 0 || index >= products_.size()) return;
  chosen_ = index;
  // The box count and the supplier stay as typed.
  // The stored figures as they are: saving untouched must not rewrite the product.
  boxWeight_->setText(numberFieldText(products_[index].boxWeightKg, NumberKind::quantity));
  purchasePrice_->setText(numberFieldText(products_[index].purchasePrice, NumberKind::money));
}

void QuickIncomingDialog::_save() {
  if (!beginSave()) return;
  TypedNumbers in;
  const double boxes = in.read(boxes_->text(), NumberKind::quantity, dialog_texts::boxCount);
  const double boxWeight =
      in.read(boxWeight_->text(), NumberKind::quantity, dialog_texts::boxWeight);
  const double price =
      in.read(purchasePrice_->text(), NumberKind::money, dialog_texts::purchasePrice);
  // Box count, box weight and price are all read; any unreadable one stops the save before the
  // controller call.
  if (in.refusal()) return endSave(*in.refusal());
  QPointer<QuickIncomingDialog> self(this);
  // The arguments go in the order product, supplier, box weight, box count, price; the box count
  // comes fourth, after the weight.
  const ActionResult result =
      controller_.addIncoming(chosenProduct(), supplier_->text(), boxWeight, boxes, price);
  if (!self) return;
  endSave(result);
}

QWidget* QuickIncomingDialog::refusalField(const QString&) const {
  // The sentence is passed over, and the choice among the three figure fields is left to
  // refusedDeliveryFigure.
  return refusedDeliveryFigure(boxes_, boxWeight_, purchasePrice_);
}

// ---- Customer ------------------------------------------------------------------------------

QuickCustomerDialog::QuickCustomerDialog(AppController& controller, QWidget* parent)
    : SellingDialog(QStringLiteral("quickCustomerDialog"), dialog_texts::quickCustomerTitle, 420,
                    parent),
      controller_(controller) {
  name_ = lineField(QStringLiteral("customerNameField"), QString(), FieldKeys::text);
  phone_ = lineField(QStringLiteral("customerPhoneField"), QString(), FieldKeys::phone);
  address_ = lineField(QStringLiteral("customerAddressField"), QString(), FieldKeys::text);
  debtLimit_ =
      lineField(QStringLiteral("customerDebtLimitField"), QStringLiteral("0"), FieldKeys::number);
  form()->addWidget(labelled(dialog_texts::name, name_));
  form()->addWidget(labelled(dialog_texts::phone, phone_));
  form()->addWidget(labelled(dialog_texts::address, address_));
  form()->addWidget(labelled(dialog_texts::debtLimit, debtLimit_));
  addActions(dialog_texts::saveCustomer, QStringLiteral("customerSave"));
}

void QuickCustomerDialog::_save() {
  if (!beginSave()) return;
  TypedNumbers in;
  const double limit = in.read(debtLimit_->text(), NumberKind::money, dialog_texts::debtLimit);
  if (in.refusal()) return endSave(*in.refusal());
  QPointer<QuickCustomerDialog> self(this);
  const ActionResult result = controller_.addCustomer(
      address_->text().trimmed(), name_->text().trimmed(), phone_->text().trimmed(), limit);
  if (!self) return;
  endSave(result);
}

QWidget* QuickCustomerDialog::refusalField(const QString&) const {
  // A name that is empty after trimming, such as "  ", points at the name field; any other refusal
  // points at the debt limit.
  return name_->text().trimmed().isEmpty() ? name_ : debtLimit_;
}

// ---- Openers -------------------------------------------------------------------------------

ManualCashEntryDialog* _showManualCashEntryDialog(QWidget* parent, AppController& controller) {
  auto* dialog = new ManualCashEntryDialog(controller, parent);
  // openDialog receives the field that should hold the focus when the dialog opens.
  return openDialog(dialog, dialog->incomeField());
}

QuickExpenseDialog* _showQuickExpenseDialog(QWidget* parent, AppController& controller) {
  auto* dialog = new QuickExpenseDialog(controller, parent);
  return openDialog(dialog, dialog->categoryField());
}

QuickIncomingDialog* _showQuickIncomingDialog(QWidget* parent, AppController& controller) {
  // QuickIncomingDialog needs a non-empty product list, because chosenProduct() indexes
  // products_[chosen_]; with no products the inventory module is selected instead.
  if (controller.products().isEmpty()) {
    controller.selectModule(QStringLiteral("inventory"));
    return nullptr;
  }
  // The dialog keeps its own list value taken when it opens, so products added to the controller
  // afterwards are not offered until the dialog is opened again.
  auto* dialog = new QuickIncomingDialog(controller, controller.products(), parent);
  // The product is offered; what the cashier types is the box count.
  return openDialog(dialog, dialog->boxCountField());
}

QuickCustomerDialog* _showQuickCustomerDialog(QWidget* parent, AppController& controller) {
  // The customer dialog opens with the focus on the name field.
  auto* dialog = new QuickCustomerDialog(controller, parent);
  return openDialog(dialog, dialog->nameField());
}
