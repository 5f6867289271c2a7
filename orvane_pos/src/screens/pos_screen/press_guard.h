#pragma once
// A double click on a dialog's button must not go on to the screen under it: the second press
// of a double click on "تأكيد" would otherwise land on the product tile under the closed
// dialog and add that product to the next cart.
//
// Once installed, when a press on a dialog closes it, presses that arrive within the system's
// double-click interval after it closed, at a point the dialog covered, reach no widget outside
// a dialog (a dialog opened meanwhile still takes them). Ordinary double taps, with no dialog
// closing between them, pass untouched: two quick taps on a tile add two lines.
#include <QElapsedTimer>
#include <QObject>
#include <QRect>

class DialogPressGuard : public QObject {
  Q_OBJECT
 public:
  // Filters the application's events from now on; once per application, later calls do
  // nothing.
  static void install();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit DialogPressGuard(QObject* parent) : QObject(parent) {}
  QElapsedTimer pressedInDialogAt_;  // the last press on a dialog
  QObject* pressedDialog_ = nullptr;  // compared only, never used
  QElapsedTimer closedAt_;            // valid while presses may be the rest of that click
  QRect closedArea_;                  // where the closed dialog stood, in global coordinates
  bool swallowRelease_ = false;
};
