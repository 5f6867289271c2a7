/*
 * Fills the selling screen's dialog hooks with the concrete openers, builds the caption-over-field
 * block, and implements the SellingDialog frame that the selling dialogs share. The constructor
 * lays out the heading and an empty form column. A subclass adds its fields to form() and then
 * calls addActions, which places the error line and the buttons below them. A save press runs the
 * subclass's _save, which opens with beginSave and finishes with endSave; the saving_ and stored_
 * flags between those two calls turn away repeated presses. A refused save enables the button
 * again, shows the sentence and moves the keyboard through refusalField.
 */
#include "screens/pos_screen/selling_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app_controller/app_controller.h"
#include "app_theme.h"
#include "screens/pos_screen/pos_hooks.h"
#include "screens/pos_screen/pos_texts.h"
#include "screens/pos_screen/pos_widgets.h"
#include "screens/pos_screen/price_dialogs.h"
#include "screens/pos_screen/price_list.h"
#include "screens/pos_screen/quick_dialogs.h"
#include "screens/pos_screen/quick_shortage_dialog.h"
#include "screens/number_fields.h"
#include "screens/shared_controls.h"

// Each hook is a lambda that only forwards its arguments to the matching opener, so calling a hook
// opens the dialog and returns nothing to the caller.
void registerSellingDialogs() {
  pos_hooks::Hooks& h = pos_hooks::hooks();
  h.showPriceDialog = [](QWidget* parent, AppController& c, const CartLine& line) {
    _showPriceDialog(parent, c, line);
  };
  h.showQuickProductPriceDialog = [](QWidget* parent, AppController& c, const Product& p) {
    _showQuickProductPriceDialog(parent, c, p);
  };
  h.showQuickPriceListDialog = [](QWidget* parent, AppController& c) {
    _showQuickPriceListDialog(parent, c);
  };
  h.showManualCashEntryDialog = [](QWidget* parent, AppController& c) {
    _showManualCashEntryDialog(parent, c);
  };
  h.showQuickExpenseDialog = [](QWidget* parent, AppController& c) {
    _showQuickExpenseDialog(parent, c);
  };
  h.showQuickIncomingDialog = [](QWidget* parent, AppController& c) {
    _showQuickIncomingDialog(parent, c);
  };
  h.showQuickCustomerDialog = [](QWidget* parent, AppController& c) {
    _showQuickCustomerDialog(parent, c);
  };
  h.showQuickShortageDialog = [](QWidget* parent, AppController& c) {
    _showQuickShortageDialog(parent, c);
  };
}

// The block has no margins and 4 pixels between caption and field. setBuddy ties the caption's
// shortcut to the field, and plain text makes markup characters in a caption show literally.
QWidget* captioned(const QString& caption, QWidget* field, QWidget* parent) {
  auto* block = new QWidget(parent);
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* label = new QLabel(caption, block);
  label->setObjectName(QStringLiteral("fieldCaption"));
  label->setTextFormat(Qt::PlainText);
  setTextRole(label, TextRole::LabelLarge);
  label->setBuddy(field);
  column->addWidget(label);
  column->addWidget(field);
  return block;
}

// ---- Frame ---------------------------------------------------------------------------------

SellingDialog::SellingDialog(const QString& objectName, const QString& title, int width,
                             QWidget* parent)
    : QDialog(parent) {
  setObjectName(objectName);
  setWindowTitle(title);
  // Mirrors the whole dialog: the heading, the fields and the button row all start at the right
  // edge.
  setLayoutDirection(Qt::RightToLeft);
  // Only the width is fixed; the height follows the content, and showError resizes it when the red
  // line appears or goes.
  setFixedWidth(width);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 18);
  column->setSpacing(14);
  auto* heading = new QLabel(title, this);
  heading->setObjectName(QStringLiteral("dialogTitle"));
  heading->setTextFormat(Qt::PlainText);
  heading->setWordWrap(true);
  setTextRole(heading, TextRole::TitleLarge);
  column->addWidget(heading);
  // A nested layout, so fields added later still sit between the heading and the error line that
  // addActions appends after them.
  form_ = new QVBoxLayout;
  form_->setSpacing(10);
  column->addLayout(form_);
  // The error line is created here but enters the layout only in addActions. That is why
  // addActions must come after the fields.
  error_ = dialogErrorLine(QStringLiteral("dialogError"), this);
}

QString SellingDialog::errorText() const {
  // Visibility is judged relative to the dialog, not the screen, so the answer holds even before
  // the dialog is shown.
  return error_->isVisibleTo(this) ? error_->text() : QString();
}

QLineEdit* SellingDialog::lineField(const QString& objectName, const QString& text,
                                    FieldKeys keys) {
  auto* field = new QLineEdit(text, this);
  field->setObjectName(objectName);
  // Any value other than number or phone takes the word-field branch.
  if (keys == FieldKeys::number) {
    showAsFigureField(field);
  } else if (keys == FieldKeys::phone) {
    showAsPhoneField(field);
  } else {
    alignFieldWithRow(field);
  }
  return field;
}

void SellingDialog::addActions(const QString& saveLabel, const QString& saveObjectName) {
  // The cast holds because the constructor installed a QVBoxLayout as this dialog's layout. A
  // second call would add the error line and the buttons a second time.
  auto* column = static_cast<QVBoxLayout*>(layout());
  column->addWidget(error_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  cancel_ = new QPushButton(pos_texts::cancel, this);
  cancel_->setObjectName(QStringLiteral("dialogCancel"));
  cancel_->setProperty("variant", QStringLiteral("outlined"));
  // Cancel never becomes the default, so Enter in a field reaches the save button and not this
  // one.
  cancel_->setAutoDefault(false);
  save_ = new QPushButton(saveLabel, this);
  save_->setObjectName(saveObjectName);
  save_->setDefault(true);
  buttons->addWidget(cancel_);
  buttons->addWidget(save_);
  column->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  // The call goes through the virtual _save, so each subclass's own save runs.
  connect(save_, &QPushButton::clicked, this, [this] { _save(); });
}

bool SellingDialog::beginSave() {
  // stored_ is never cleared, so once a save has stored, every later press is turned away until
  // the dialog is gone.
  if (saving_ || stored_) return false;
  saving_ = true;
  // Where the keyboard was, before the disabled button hands it on to the next control.
  pressedFrom_ = focusWidget();
  // save_ is null until addActions has run.
  if (save_ != nullptr) save_->setEnabled(false);
  return true;
}

void SellingDialog::endSave(bool stored, const QString& refusal) {
  // Cleared first, so that after a refusal the next press may start a new save.
  saving_ = false;
  if (stored) {
    stored_ = true;
    accept();
    return;
  }
  if (save_ != nullptr) save_->setEnabled(true);
  showError(refusal);
  // What is typed next mends the refused field, never another one.
  giveKeyboardAfterRefusal(this, refusal, refusalField(refusal), pressedFrom_);
}

// By default no field is named, so after a refusal the keyboard stays where it was.
QWidget* SellingDialog::refusalField(const QString&) const { return nullptr; }

void SellingDialog::endSave(const ActionResult& result) { endSave(result.ok, result.sentence()); }

void SellingDialog::showError(const QString& text) {
  error_->setText(text);
  // Empty text hides the line. adjustSize lets the fixed-width dialog grow or shrink in height
  // with it.
  error_->setVisible(!text.isEmpty());
  adjustSize();
}
