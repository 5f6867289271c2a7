#pragma once
// "نواقص يومية سريعة": a shopper's need for the next day noted in one step from the selling
// screen — one shopper, one item, a preparation date — stored as a new daily shortage record.
// Records with several items, editing and the statuses belong to the back office.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <optional>

#include "models/models.h"
#include "screens/pos_screen/selling_dialogs.h"

class AppController;
class QCalendarWidget;
class QComboBox;

class QuickShortageDialog : public SellingDialog {
  Q_OBJECT
 public:
  // products: the current product list, offered after "كتابة يدوية".
  QuickShortageDialog(AppController& controller, QList<Product> products,
                      QWidget* parent = nullptr);

  QLineEdit* shopperField() const { return shopper_; }
  QLineEdit* phoneField() const { return phone_; }
  QComboBox* productBox() const { return product_; }
  QLineEdit* itemNameField() const { return itemName_; }
  QComboBox* unitBox() const { return unit_; }
  QLineEdit* quantityField() const { return quantity_; }
  QComboBox* qualityBox() const { return quality_; }
  QPushButton* dateButton() const { return date_; }
  QLineEdit* itemNoteField() const { return itemNote_; }
  QLineEdit* notesField() const { return notes_; }

  std::optional<qint64> chosenProductId() const;
  ShortageUnit unit() const;
  const QDateTime& preparationDate() const { return preparation_; }
  // A day picked in the date picker (between today and 365 days ahead).
  void setPreparationDay(const QDate& day);
  // The picker, starting at the preparation date; opened, not run.
  QDialog* openDatePicker();

 private:
  void _save() override;
  void chooseProduct(int index);
  void chooseUnit(int index);
  void showDate();

  AppController& controller_;
  QList<Product> products_;
  QDateTime preparation_;
  QLineEdit* shopper_;
  QLineEdit* phone_;
  QComboBox* product_;
  QLineEdit* itemName_;
  QComboBox* unit_;
  QLineEdit* quantity_;
  QComboBox* quality_;
  QPushButton* date_;
  QLineEdit* itemNote_;
  QLineEdit* notes_;
};

// Opened, not run; deletes itself when closed.
QuickShortageDialog* _showQuickShortageDialog(QWidget* parent, AppController& controller);
