#pragma once
// The dialog that creates and edits a daily shortage record: the shopper, phone, status, the
// record and preparation dates, general notes, and one item row per item. Saving hands the
// whole record to the controller in one call; a refusal stays in the dialog, in red, with what
// was typed.
//
// Each item row is a widget of its own that owns its item for the life of the dialog: adding or
// removing a row never moves typed text from one row to another, and a controller notification
// never touches an open dialog.
#include <QDateTime>
#include <QDialog>
#include <QList>
#include <optional>

#include "models/models.h"
#include "screens/management_panels/panel_frame.h"

class AppController;
class QCalendarWidget;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// One item row: product menu, name, unit, quantity, quality, note and a remove button.
class ShortageItemEditor : public QWidget {
  Q_OBJECT
 public:
  // products: the menu's products (shared by every row of one dialog; must outlive the row).
  ShortageItemEditor(const DailyShortageItem& item, const QList<Product>& products,
                     QWidget* parent = nullptr);

  // The item as the row holds it now (built after every change of the row).
  const DailyShortageItem& item() const { return item_; }
  // Whether the remove button may be used (the record keeps at least one item).
  void setRemovable(bool removable);

  QComboBox* productMenu() const { return productMenu_; }
  QLineEdit* nameField() const { return name_; }
  QComboBox* unitMenu() const { return unitMenu_; }
  QLineEdit* quantityField() const { return quantity_; }
  QComboBox* qualityMenu() const { return qualityMenu_; }
  QLineEdit* noteField() const { return note_; }
  QToolButton* removeButton() const { return remove_; }

  // The quantity as its field first shows it: for kg the shortest decimal form with at least
  // one decimal (1.0, 2.5), for boxes and cartons the whole number.
  static QString quantityText(ShortageUnit unit, double quantity);
  // The quality grades of the menu, in order.
  static QStringList qualityGrades();

 Q_SIGNALS:
  void itemChanged();
  void removeRequested(ShortageItemEditor* row);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void chooseProduct(int index);
  void showProductOfId();
  // Reads the row into its item; a box or carton quantity is held to a whole number, also in
  // its field.
  // typing: called for a key typed into the quantity, which may still be on its way.
  void _emit(bool typing = false);

  const QList<Product>& products_;
  DailyShortageItem item_;
  QComboBox* productMenu_;
  QLineEdit* name_;
  QComboBox* unitMenu_;
  QLineEdit* quantity_;
  QComboBox* qualityMenu_;
  QLineEdit* note_;
  QToolButton* remove_;
};

// A calendar over the window: one day within a range; picking a day closes it.
class ShortageDatePicker : public QDialog {
  Q_OBJECT
 public:
  ShortageDatePicker(const QDate& initial, const QDate& first, const QDate& last,
                     QWidget* parent = nullptr);
  QCalendarWidget* calendar() const { return calendar_; }

 Q_SIGNALS:
  void picked(const QDate& day);

 private:
  QCalendarWidget* calendar_;
};

class ShortageRecordDialog : public PanelDialog {
  Q_OBJECT
 public:
  // record: the record to edit, none for a new one.
  ShortageRecordDialog(AppController& controller, const std::optional<DailyShortage>& record,
                       QWidget* parent = nullptr);

  QLineEdit* shopperField() const { return shopper_; }
  QLineEdit* phoneField() const { return phone_; }
  QComboBox* statusMenu() const { return statusMenu_; }
  QLineEdit* notesField() const { return notes_; }
  QPushButton* recordDateButton() const { return recordDateButton_; }
  QPushButton* requiredDateButton() const { return requiredDateButton_; }
  QPushButton* addItemButton() const { return addItem_; }
  QList<ShortageItemEditor*> rows() const { return rows_; }
  // The items in display order, as the rows hold them.
  QList<DailyShortageItem> items() const;
  QDateTime recordDate() const { return recordDate_; }
  QDateTime requiredDate() const { return requiredDate_; }
  ShortageStatus status() const { return status_; }

  // Opens the calendar of a date button (its range: a year back to two years ahead of today,
  // widened to take in the date the record holds).
  ShortageDatePicker* openRecordDatePicker();
  ShortageDatePicker* openRequiredDatePicker();
  // The first and last day a picker offers.
  static std::pair<QDate, QDate> pickerRange(const QDate& today, const QDate& held);

  // A new item: the first product of the list when there is one, 1 kg, good quality.
  static DailyShortageItem _emptyShortageItem(const QList<Product>& products);

 private:
  void addItemRow(const DailyShortageItem& item);
  void removeRow(ShortageItemEditor* row);
  void updateRemovable();
  void showDates();
  ShortageDatePicker* openPicker(QDateTime* date, const QDate& held);
  ActionResult saveRecord();

  AppController& controller_;
  std::optional<qint64> recordId_;
  const QList<Product> products_;
  QDateTime recordDate_;
  QDateTime requiredDate_;
  QDate heldRecordDay_;
  QDate heldRequiredDay_;
  ShortageStatus status_ = ShortageStatus::fresh;
  QLineEdit* shopper_;
  QLineEdit* phone_;
  QComboBox* statusMenu_;
  QPushButton* recordDateButton_;
  QPushButton* requiredDateButton_;
  QLineEdit* notes_;
  QPushButton* addItem_;
  QVBoxLayout* rowsColumn_;
  QList<ShortageItemEditor*> rows_;
};

// Opened, not run; deletes itself when closed.
ShortageRecordDialog* _showShortageDialog(QWidget* parent, AppController& controller,
                                          const std::optional<DailyShortage>& record = {});
