#pragma once
// The controls every screen shares, so that a drop-down or a switch looks and behaves the same
// in the selling screen, the back office and the setup wizard:
//   - DropDown: a field with a chevron inside its own rounded border; it keeps the width its
//     layout gives it (a long entry is cut with an ellipsis, the full text is the tooltip, and
//     the open list is no wider than the field), and a mouse wheel over it while it does not
//     have the focus scrolls what surrounds it instead of changing the choice;
//   - DropDownButton: a button that opens a menu, drawn as a drop-down field;
//   - SwitchButton: an on/off switch with its knob, and its label;
//   - the thin scroll bar: thinScrollBars() (pos_widgets.h) on any scrolling view.
#include <QAbstractButton>
#include <QColor>
#include <QComboBox>
#include <QPointF>
#include <QRectF>
#include <QToolButton>

class QAbstractScrollArea;
class QCalendarWidget;
class QLineEdit;
class QPainter;

// The chevron of a drop-down, centred on centre.
void paintDropDownChevron(QPainter& p, const QPointF& centre, const QColor& color);

// The track and knob of a switch in track; the knob stands toward the end of the reading
// order when on.
void paintSwitch(QPainter& p, const QRectF& track, bool on, bool rightToLeft, bool enabled = true);

// Text and cursor of a one-line field at the start edge of its row (the right in Arabic), also
// while it is empty or holds only Latin letters, digits or password dots.
void alignFieldWithRow(QLineEdit* field);

// Days of the calendar's pages that lie outside its date range are drawn as disabled (they
// cannot be picked). Call after setting the range.
void markUnpickableDays(QCalendarWidget* calendar);

// The thin, arrow-less scroll bars on both bars of a scrolling view.
void useThinScrollBars(QAbstractScrollArea* view);

// Where the keyboard stands in a dialog whose first job is typing. Such a dialog opens with the
// keyboard in the first field the user must type, and after a refusal the keyboard goes to the
// field refused; a cashier types at once and presses Enter, so a figure typed while the keyboard
// was elsewhere would be lost and Enter would save what the dialog offered instead.
//
// The field takes the focus with its text selected, so that what is typed replaces what the
// field offered (a balance, a default category, a refused figure) rather than running on
// after it.
void giveKeyboardTo(QWidget* field);
// The first field of the dialog that takes typing or a choice still to be made, in the order Tab
// visits them; none for a dialog of buttons only. A drop-down that already shows the dialog's
// choice (the product offered, a role) is passed over: the figures after it are what is typed,
// and keys meant for them would change the choice. Tab or a click still reaches it.
QWidget* firstTypingField(QWidget* dialog);
// After a refusal: the field the refusal concerns takes the keyboard with its text selected, so
// that the correction replaces what was refused. That field is the one whose caption the
// sentence names («caption», as a figure that does not read is refused), else `known`, when the
// dialog knows it. A refusal about nothing typed (a missing right, a failure of the store, a
// choice) leaves the keyboard in `pressedFrom`, the field that had it when the save was asked
// for (else the first field), with nothing selected: a figure or name that was right is never
// offered for replacement by a refusal about something else.
void giveKeyboardAfterRefusal(QWidget* dialog, const QString& sentence, QWidget* known,
                              QWidget* pressedFrom);

class DropDown : public QComboBox {
  Q_OBJECT
 public:
  explicit DropDown(QWidget* parent = nullptr);

  // The current entry as drawn at the present width (cut with an ellipsis when too long).
  QString shownText() const;
  // Where the chevron is drawn, and where the entry's text may go (never over the chevron).
  QRectF chevronRect() const;
  QRect textRect() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  void showPopup() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;

 private:
  mutable int hintWidth_ = -1;  // the width asked of the layout; -1 until measured
};

// A tool button whose menu opens from a field: its text at the start, the chevron inside the
// field at the end (no separate arrow under the button).
class DropDownButton : public QToolButton {
  Q_OBJECT
 public:
  explicit DropDownButton(QWidget* parent = nullptr);
  // Where the chevron is drawn.
  QRectF chevronRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// An on/off switch followed by its label; the whole control is clickable.
class SwitchButton : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kTrackWidth = 44;
  static constexpr int kTrackHeight = 24;

  explicit SwitchButton(const QString& label, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // Where the track is drawn.
  QRect trackRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
