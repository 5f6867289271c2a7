#pragma once
// The last block of the sale column: complete the sale, empty the cart, hold it, and the list
// of held invoices; with the complete dialog and the held-invoices dialog.
#include <QDialog>
#include <QWidget>
#include <optional>

#include "models/models.h"

class AppController;
class CommandButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

class SaleActionsPanel : public QWidget {
  Q_OBJECT
 public:
  SaleActionsPanel(AppController& controller, QWidget* parent = nullptr);

  // Enables what the cart, the held invoices and the session's rights allow.
  void refresh();

  CommandButton* completeButton() const { return complete_; }
  CommandButton* cancelButton() const { return cancel_; }
  CommandButton* holdButton() const { return hold_; }
  CommandButton* heldButton() const { return held_; }

 private:
  AppController& controller_;
  CommandButton* complete_;
  CommandButton* cancel_;
  CommandButton* hold_;
  CommandButton* held_;
};

// "إتمام البيع": the total, cash or debt, the customer for a debt, and "تأكيد".
//
// "تأكيد" completes the sale when pressed, or from the keyboard as in any dialog: Enter presses
// the focused "إلغاء", else "تأكيد"; Space presses the focused button. A scanner sends a code's
// characters and then Enter: characters followed by Enter are a code, never a confirmation;
// the code closes the dialog without completing and then goes into the cart like any scan. So
// only Enter with nothing typed since the dialog opened confirms.
class CompleteSaleDialog : public QDialog {
  Q_OBJECT
 public:
  CompleteSaleDialog(AppController& controller, QWidget* parent = nullptr);

  QString paymentType() const { return paymentType_; }
  std::optional<qint64> chosenCustomerId() const;
  void choosePayment(const QString& type);
  void confirm();
  // Codes scanned while the dialog was open, added to the cart once it has closed.
  QStringList keptScans() const { return keptScans_; }

  void done(int result) override;

  QPushButton* cashButton() const { return cash_; }
  QPushButton* debtButton() const { return debt_; }
  QComboBox* customerBox() const { return customers_; }
  QPushButton* confirmButton() const { return confirm_; }
  QPushButton* cancelButton() const { return cancel_; }
  // Why the last "تأكيد" sold nothing; empty when none is shown.
  QString errorText() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The refusal's sentence goes once its cause may be gone: another payment or customer.
  void clearError();

  AppController& controller_;
  QString paymentType_ = QStringLiteral("cash");
  QList<Customer> customerList_;
  QPushButton* cash_;
  QPushButton* debt_;
  QWidget* customerRow_;
  QComboBox* customers_;
  QPushButton* confirm_;
  QPushButton* cancel_;
  QLabel* error_;
  bool confirming_ = false;
  bool completed_ = false;
  QString typed_;  // keys of a code still arriving
  QStringList keptScans_;
};

// "الفواتير المعلقة": the held invoices, newest first, following the controller while open.
class HeldInvoicesDialog : public QDialog {
  Q_OBJECT
 public:
  HeldInvoicesDialog(AppController& controller, QWidget* parent = nullptr);

  void refresh();
  int tileCount() const { return tileCount_; }
  // The tiles in list order; each has a restore action (the tile) and a delete cross.
  QList<QWidget*> tiles() const;
  void restoreAt(int index);
  void removeAt(int index);
  // Why the last delete was refused; empty when none was.
  QString errorText() const;

 private:
  AppController& controller_;
  QVBoxLayout* list_;
  QLabel* empty_;
  QLabel* error_;
  QList<HeldInvoice> shown_;
  int tileCount_ = 0;
  bool built_ = false;
};

// Opened, not run; each deletes itself when closed.
CompleteSaleDialog* _showCompleteDialog(QWidget* parent, AppController& controller);
HeldInvoicesDialog* _showHeldInvoicesDialog(QWidget* parent, AppController& controller);
