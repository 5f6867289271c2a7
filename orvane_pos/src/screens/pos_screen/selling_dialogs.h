#pragma once
// The dialogs the selling screen opens for side business: the price dialogs (price_dialogs.h),
// the price list (price_list.h), the quick dialogs of the header (quick_dialogs.h) and the quick
// daily-shortage dialog (quick_shortage_dialog.h). This file holds the frame they share and the
// one function that hands them to the selling screen.
#include <QDialog>
#include <QPointer>
#include <QString>

#include "screens/shared_controls.h"

struct ActionResult;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// Fills the selling screen's hooks with these dialogs; called once at start-up, before the
// selling screen is built.
void registerSellingDialogs();

// A caption (object name "fieldCaption") above a field, as one block to place in a form or in a
// row of one.
QWidget* captioned(const QString& caption, QWidget* field, QWidget* parent);

// The keyboard a field asks for.
// Words start at the dialog's start edge; a phone number and figures read left to right.
enum class FieldKeys { text, number, phone };

// A modal dialog of the selling screen: a title, a column of fields with their captions, a red
// line for a refusal under the form, and the actions "إلغاء" and the save button at the end.
//
// One save at a time: a press that arrives while a save runs, or after one has stored and the
// dialog is closing, is turned away, so one press stores one record. A save that is refused
// or fails keeps everything typed and shows why under the form.
class SellingDialog : public QDialog {
  Q_OBJECT
 public:
  // The refusal shown under the form; empty when none is shown.
  QString errorText() const;
  QPushButton* saveButton() const { return save_; }
  QPushButton* cancelButton() const { return cancel_; }

 protected:
  SellingDialog(const QString& objectName, const QString& title, int width, QWidget* parent);

  QVBoxLayout* form() const { return form_; }
  QWidget* labelled(const QString& caption, QWidget* field) {
    return captioned(caption, field, this);
  }
  // A one-line field; number fields get the number keypad and read left to right, phone fields
  // the dial keypad; text and cursor of a word field stand at the start edge even while it is
  // empty or holds only Latin letters, digits or password dots.
  QLineEdit* lineField(const QString& objectName, const QString& text, FieldKeys keys);
  // The red line and the actions; called once, after the fields. The save button is the
  // dialog's default button, so Enter in a one-line field saves.
  void addActions(const QString& saveLabel, const QString& saveObjectName);

  // False when a save runs or has stored: the press is turned away.
  bool beginSave();
  // Stored: the dialog closes. Otherwise the refusal is shown and the next press may try again.
  void endSave(bool stored, const QString& refusal);
  void endSave(const ActionResult& result);
  void showError(const QString& text);
  // The field that a refusal with this sentence concerns, when the dialog knows it (a figure
  // the store or the controller checks); none when it concerns nothing typed. A field whose
  // caption the sentence names comes first. The refused field takes the keyboard, its text
  // selected; a refusal about nothing typed leaves the keyboard where it was, nothing selected.
  virtual QWidget* refusalField(const QString& sentence) const;

 private:
  // What the save button does; starts with beginSave().
  virtual void _save() = 0;

  QVBoxLayout* form_;
  QLabel* error_;
  QPushButton* save_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool saving_ = false;
  bool stored_ = false;
  QPointer<QWidget> pressedFrom_;
};

// Opens a dialog made by the caller: deleted when closed, window-modal, the keyboard in the given
// field with what it offers selected.
template <typename Dialog>
Dialog* openDialog(Dialog* dialog, QWidget* focus) {
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  giveKeyboardTo(focus);
  return dialog;
}
