#pragma once
// Price editing from the selling screen: the manager-password check that stands before every
// price editor, the price of one cart line, and the price of one product while adding it.
//
// A user who holds the price-editing right passes the check at once; anybody else must type a
// manager's password. Each editor notes before the check whether its edit counts as approved by
// a password: exactly when the user does not hold the right.
#include <QPointer>
#include <functional>
#include <optional>

#include "app_controller/app_controller.h"
#include "models/models.h"
#include "screens/pos_screen/selling_dialogs.h"

// "كلمة مرور تعديل الأسعار": one hidden password field, "إلغاء" and "فتح". The approval a
// manager's password gives is for `target` (the price list asks for none: it holds its own).
class PriceAccessDialog : public SellingDialog {
  Q_OBJECT
 public:
  PriceAccessDialog(AppController& controller, std::optional<PriceApprovalTarget> target,
                    QWidget* parent = nullptr);
  QLineEdit* passwordField() const { return password_; }

 private:
  void _save() override;
  // Every refusal here is about the password.
  QWidget* refusalField(const QString& sentence) const override;
  AppController& controller_;
  std::optional<PriceApprovalTarget> target_;
  QLineEdit* password_;
};

// Runs `granted` at once when the session may edit prices. Otherwise opens the password dialog
// and runs `granted` after it has accepted a manager's password, approving a change of
// `target`; a cancelled or dismissed dialog runs nothing. Returns the password dialog, or null
// when none was needed.
PriceAccessDialog* _ensurePriceEditAccess(QWidget* parent, AppController& controller,
                                          std::function<void()> granted,
                                          std::optional<PriceApprovalTarget> target = std::nullopt);

// The two editors of one price: a price field (the number keypad, focused, prefilled without
// decimals) above a reason field.
class PriceEditorDialog : public SellingDialog {
  Q_OBJECT
 public:
  QLineEdit* priceField() const { return price_; }
  QLineEdit* reasonField() const { return reason_; }

 protected:
  struct Texts {
    QString objectName, title, priceCaption, reasonCaption, reason, saveLabel;
  };
  // A manager's approval for `target`, when the edit is approved, belongs to this dialog: it
  // ends when the dialog closes.
  PriceEditorDialog(AppController& controller, bool approved, const PriceApprovalTarget& target,
                    double price, const Texts& texts, QWidget* parent);
  ~PriceEditorDialog() override;

  // The price field when its figure is one no product may have (not above 0, or beyond any
  // price); none when it does not read (its refusal names it) or is a price.
  QWidget* refusedPrice() const;

  AppController& controller_;
  // The edit counts as approved by a manager's password.
  const bool approved_;
  const PriceApprovalTarget target_;
  const QString priceCaption_;
  QLineEdit* price_;
  QLineEdit* reason_;

 private:
  void releaseApproval();
  // The controller may go before a dialog left open at the end.
  QPointer<AppController> approvalHolder_;
  bool released_ = false;
};

// "تعديل سعر " and the product's name: the line's new price and the reason.
class LinePriceDialog : public PriceEditorDialog {
  Q_OBJECT
 public:
  LinePriceDialog(AppController& controller, const CartLine& line, bool approved,
                  QWidget* parent = nullptr);

 private:
  void _save() override;
  // The price when it is refused, else the reason when it is blank.
  QWidget* refusalField(const QString& sentence) const override;
  CartLine line_;
};

// "سعر سريع - " and the product's name: a new sale price, stored for the product, and one line
// of the product at that price. Once the price is stored the dialog closes, whether or not the
// line could be added: the price is the product's from then on, and a refused line (no weight
// on the scale yet) is said where every refusal of the counter is, beside the barcode field.
class QuickProductPriceDialog : public PriceEditorDialog {
  Q_OBJECT
 public:
  QuickProductPriceDialog(AppController& controller, const Product& product, bool approved,
                          QWidget* parent = nullptr);

 private:
  void _save() override;
  // The store checks the price alone.
  QWidget* refusalField(const QString& sentence) const override;
  Product product_;
};

// Open the password check first when it is needed; the editor follows when it passes, unless
// the page has gone meanwhile. Each returns the first dialog opened (the password dialog or the
// editor).
QDialog* _showPriceDialog(QWidget* parent, AppController& controller, const CartLine& line);
QDialog* _showQuickProductPriceDialog(QWidget* parent, AppController& controller,
                                      const Product& product);
