#include "screens/pos_screen/price_dialogs.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>

#include "app_controller/app_controller.h"
#include "models/value_limits.h"
#include "screens/pos_screen/dialog_texts.h"
#include "screens/pos_screen/pos_texts.h"
#include "screens/number_fields.h"
#include "screens/pos_screen/pos_widgets.h"

// ---- Access check --------------------------------------------------------------------------

PriceAccessDialog::PriceAccessDialog(AppController& controller,
                                     std::optional<PriceApprovalTarget> target, QWidget* parent)
    : SellingDialog(QStringLiteral("priceAccessDialog"), dialog_texts::priceAccessTitle, 360,
                    parent),
      controller_(controller),
      target_(std::move(target)) {
  password_ = lineField(QStringLiteral("priceAccessPassword"), QString(), FieldKeys::text);
  password_->setEchoMode(QLineEdit::Password);
  form()->addWidget(labelled(pos_texts::passwordLabel, password_));
  addActions(dialog_texts::open, QStringLiteral("priceAccessOpen"));
}

void PriceAccessDialog::_save() {
  if (!beginSave()) return;
  QPointer<PriceAccessDialog> self(this);
  const ActionResult checked = controller_.checkManagerPassword(password_->text(), target_);
  if (!self) return;
  // A wrong password keeps what was typed, for a correction (saying so when the store could
  // not record it); after too many, the wait; a store that cannot be read is said as such,
  // never as a wrong password.
  const QString refusal = checked.errorText.isEmpty()
                              ? checked.refusalSentence(dialog_texts::wrongPassword)
                              : checked.errorText;
  endSave(checked.ok, checked.refused ? refusal : checked.sentence());
}

QWidget* PriceAccessDialog::refusalField(const QString&) const { return password_; }

PriceAccessDialog* _ensurePriceEditAccess(QWidget* parent, AppController& controller,
                                          std::function<void()> granted,
                                          std::optional<PriceApprovalTarget> target) {
  if (controller.canEditPrices()) {
    granted();
    return nullptr;
  }
  auto* dialog = new PriceAccessDialog(controller, std::move(target), parent);
  QObject::connect(dialog, &QDialog::accepted, dialog,
                   [granted = std::move(granted)] { granted(); });
  return openDialog(dialog, dialog->passwordField());
}

// ---- Price editors -------------------------------------------------------------------------

PriceEditorDialog::PriceEditorDialog(AppController& controller, bool approved,
                                     const PriceApprovalTarget& target, double price,
                                     const Texts& texts, QWidget* parent)
    : SellingDialog(texts.objectName, texts.title, 420, parent),
      controller_(controller),
      approved_(approved),
      target_(target),
      priceCaption_(texts.priceCaption),
      approvalHolder_(&controller) {
  price_ = lineField(QStringLiteral("priceField"), numberFieldText(price, NumberKind::money),
                     FieldKeys::number);
  reason_ = lineField(QStringLiteral("priceReasonField"), texts.reason, FieldKeys::text);
  form()->addWidget(labelled(texts.priceCaption, price_));
  form()->addWidget(labelled(texts.reasonCaption, reason_));
  addActions(texts.saveLabel, QStringLiteral("priceSave"));
  // Closing the dialog (saved, cancelled or dismissed) ends what is left of the manager's
  // approval, so that it never serves a later dialog.
  connect(this, &QDialog::finished, this, &PriceEditorDialog::releaseApproval);
}

PriceEditorDialog::~PriceEditorDialog() { releaseApproval(); }

void PriceEditorDialog::releaseApproval() {
  if (released_ || !approved_) return;
  released_ = true;
  if (approvalHolder_) approvalHolder_->releasePriceApproval(target_);
}

QWidget* PriceEditorDialog::refusedPrice() const {
  const std::optional<double> typed = readNumberField(price_->text(), NumberKind::money);
  if (!typed) return nullptr;
  const double price = typed.value_or(0);
  return value_limits::withinMoney(price) && price > 0 ? nullptr : price_;
}

LinePriceDialog::LinePriceDialog(AppController& controller, const CartLine& line, bool approved,
                                 QWidget* parent)
    : PriceEditorDialog(
          controller, approved, PriceApprovalTarget::forLine(line), line.unitPrice,
          {QStringLiteral("linePriceDialog"),
           dialog_texts::linePriceTitlePrefix + line.product.name, dialog_texts::newPrice,
           dialog_texts::priceReason, QString(), dialog_texts::save},
          parent),
      line_(line) {}

void LinePriceDialog::_save() {
  if (!beginSave()) return;
  TypedNumbers in;
  const double price = in.read(price_->text(), NumberKind::money, priceCaption_);
  if (in.refusal()) return endSave(*in.refusal());
  QPointer<LinePriceDialog> self(this);
  const ActionResult result = controller_.updateLinePrice(line_, reason_->text(), approved_, price);
  if (!self) return;
  endSave(result);
}

QWidget* LinePriceDialog::refusalField(const QString&) const {
  if (QWidget* price = refusedPrice()) return price;
  return reason_->text().trimmed().isEmpty() ? reason_ : nullptr;
}

QuickProductPriceDialog::QuickProductPriceDialog(AppController& controller, const Product& product,
                                                 bool approved, QWidget* parent)
    : PriceEditorDialog(controller, approved, PriceApprovalTarget::forProduct(product),
                        product.salePrice(),
                        {QStringLiteral("quickProductPriceDialog"),
                         dialog_texts::quickPriceTitlePrefix + product.name,
                         dialog_texts::priceForThisSale, dialog_texts::quickPriceReason,
                         AppController::defaultPriceReason(), dialog_texts::savePriceAndAdd},
                        parent),
      product_(product) {}

void QuickProductPriceDialog::_save() {
  if (!beginSave()) return;
  QPointer<QuickProductPriceDialog> self(this);
  AppController& controller = controller_;
  TypedNumbers in;
  const double price = in.read(price_->text(), NumberKind::money, priceCaption_);
  if (in.refusal()) return endSave(*in.refusal());
  // The price is the product's from now on, not only this sale's: it is stored first, and the
  // line follows at that price.
  const bool stored = controller.updateProductPrices(approved_, product_, product_.purchasePrice,
                                                     price, reason_->text());
  if (!self) return;
  if (!stored) {
    endSave(false, controller.statusMessage());
    return;
  }
  // Stored: the dialog has done what it says and closes. A line that cannot be added (a weighed
  // product with no weight on the scale yet) is refused by the counter, which says why beside
  // the barcode field; staying open here would read as if the price had not changed.
  controller.addProduct(product_, std::nullopt, price);
  if (!self) return;
  endSave(true, QString());
}

QWidget* QuickProductPriceDialog::refusalField(const QString&) const { return refusedPrice(); }

// ---- Openers -------------------------------------------------------------------------------

namespace {

// Runs the access check for a change of `target`, then `make(page)` for the editor unless the
// page has gone meanwhile (the approval then ends unused). Returns the password dialog, else the
// editor.
template <typename Make>
QDialog* afterAccess(QWidget* parent, AppController& controller,
                     const PriceApprovalTarget& target, Make make) {
  QPointer<QWidget> page(parent);
  QPointer<AppController> c(&controller);
  auto editor = std::make_shared<QPointer<QDialog>>();
  QDialog* check = _ensurePriceEditAccess(
      parent, controller,
      [page, c, target, make, editor] {
        if (page) {
          *editor = make(page.data());
        } else if (c) {
          c->releasePriceApproval(target);
        }
      },
      target);
  return check != nullptr ? check : editor->data();
}

}  // namespace

QDialog* _showPriceDialog(QWidget* parent, AppController& controller, const CartLine& line) {
  // Approved exactly when only a manager's password can have let the user in.
  const bool approved = !controller.canEditPrices();
  AppController* c = &controller;
  return afterAccess(parent, controller, PriceApprovalTarget::forLine(line),
                     [c, line, approved](QWidget* page) {
                       auto* dialog = new LinePriceDialog(*c, line, approved, page);
                       return openDialog(dialog, dialog->priceField());
                     });
}

QDialog* _showQuickProductPriceDialog(QWidget* parent, AppController& controller,
                                      const Product& product) {
  const bool approved = !controller.canEditPrices();
  AppController* c = &controller;
  return afterAccess(parent, controller, PriceApprovalTarget::forProduct(product),
                     [c, product, approved](QWidget* page) {
                       auto* dialog = new QuickProductPriceDialog(*c, product, approved, page);
                       return openDialog(dialog, dialog->priceField());
                     });
}
