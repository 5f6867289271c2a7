/*
 * Filters every application event so that the second press of a double click that closed a dialog
 * does not reach the widget that was under it. A press on a dialog window starts
 * pressedInDialogAt_ and notes that window. If the same dialog then hides within the double-click
 * interval of that press, closedAt_ and closedArea_ are recorded. A later press outside any
 * dialog, still within the interval and inside that area, is consumed, and so is its release.
 */
#include "screens/pos_screen/press_guard.h"

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QPointer>
#include <QTouchEvent>
#include <optional>

void DialogPressGuard::install() {
  // Parented to qApp, so the pointer goes null when the application deletes the guard, and a later
  // application can install its own.
  static QPointer<DialogPressGuard> installed;
  if (installed || qApp == nullptr) return;
  installed = new DialogPressGuard(qApp);
  qApp->installEventFilter(installed);
}

namespace {

bool insideDialog(const QWidget* widget) { return qobject_cast<QDialog*>(widget->window()); }

std::optional<QPoint> pressPoint(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      return static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
    case QEvent::TouchBegin: {
      const auto* touch = static_cast<QTouchEvent*>(event);
      if (touch->points().isEmpty()) return std::nullopt;
      return touch->points().first().globalPosition().toPoint();
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

bool DialogPressGuard::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Read on every event, so a change to the system setting takes effect at once.
  const int interval = QApplication::doubleClickInterval();
  if (type == QEvent::Hide) {
    auto* dialog = qobject_cast<QDialog*>(watched);
    // Closed by a press on it just now: the next press may be the second of a double click.
    if (dialog != nullptr && dialog->isWindow() && dialog == pressedDialog_ &&
        pressedInDialogAt_.isValid() && pressedInDialogAt_.elapsed() < interval) {
      closedAt_.start();
      closedArea_ = dialog->frameGeometry();
    }
    return false;
  }
  // Checked before pressPoint, which ignores releases and would otherwise let this release
  // through.
  if (swallowRelease_ && (type == QEvent::MouseButtonRelease || type == QEvent::TouchEnd)) {
    // The release of a press that was kept from the screen goes the same way.
    swallowRelease_ = false;
    return true;
  }
  const std::optional<QPoint> at = pressPoint(event);
  if (!at) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr) return false;
  if (insideDialog(widget)) {
    pressedDialog_ = widget->window();
    pressedInDialogAt_.start();
    return false;
  }
  if (!closedAt_.isValid()) return false;
  // An expired window is invalidated so that later presses return at the isValid check.
  if (closedAt_.elapsed() >= interval) {
    closedAt_.invalidate();
    return false;
  }
  // A press outside the closed dialog's frame passes even within the interval.
  if (!closedArea_.contains(*at)) return false;
  swallowRelease_ = true;
  return true;
}
