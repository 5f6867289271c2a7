/*
 * Checks and moves laid-out widgets as a user would see and handle them, always in mapped
 * coordinates: shownWhole clips by each ancestor up to an area, allColumnsInView compares columns
 * with the viewport, and scrollIntoView and turnWheel drive scroll bars and wheel turns. The last
 * two checks share the recursive lowestControl walk.
 */
#include "on_screen.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QWheelEvent>

::testing::AssertionResult shownWhole(const QWidget* owner, const QRect& rect, const QWidget* area) {
  if (owner == nullptr || area == nullptr) return ::testing::AssertionFailure() << "no widget";
  const QString name = owner->objectName().isEmpty() ? QString::fromLatin1(owner->metaObject()->className())
                                                     : owner->objectName();
  if (!owner->isVisible()) return ::testing::AssertionFailure() << name.toStdString() << " is hidden";
  // The rectangle in the window's coordinates, cut by the owner and by each ancestor's own
  // rectangle up to the area.
  const QRect whole(owner->mapTo(area->window(), rect.topLeft()), rect.size());
  QRect seen = whole;
  // If area is not an ancestor, clipping goes on up to the top-level window. Example: an owner
  // 100x30 at (10,10) in a viewport whose right edge is at x=80 shows only 70x30.
  for (const QWidget* w = owner; w != nullptr; w = w->parentWidget()) {
    seen &= QRect(w->mapTo(area->window(), QPoint(0, 0)), w->size());
    if (w == area) break;
  }
  if (seen != whole) {
    return ::testing::AssertionFailure()
           << name.toStdString() << (rect == owner->rect() ? "" : " (a part of it)") << " at ("
           << whole.x() << "," << whole.y() << ") " << whole.width() << "x" << whole.height()
           << " shows only " << seen.width() << "x" << seen.height();
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult shownWhole(const QWidget* widget, const QWidget* area) {
  return shownWhole(widget, widget == nullptr ? QRect() : widget->rect(), area);
}

::testing::AssertionResult allColumnsInView(const QTableView* table) {
  // Needs a table with a model; each column must span within 0..viewport width.
  const int width = table->viewport()->width();
  for (int c = 0; c < table->model()->columnCount(); ++c) {
    const int left = table->columnViewportPosition(c);
    const int right = left + table->columnWidth(c);
    if (left < 0 || right > width) {
      return ::testing::AssertionFailure() << "column " << c << " spans " << left << ".." << right
                                           << " of a viewport " << width << " wide";
    }
  }
  // A shown bar with a positive maximum means something lies beyond the viewport even when the
  // columns fit.
  if (table->horizontalScrollBar()->isVisible() && table->horizontalScrollBar()->maximum() > 0) {
    return ::testing::AssertionFailure() << "the table scrolls sideways";
  }
  return ::testing::AssertionSuccess();
}

// Rows are separated by gaps, so one gap is added to the height; a row cut at the bottom is not
// counted. Example: height 200, rows 40, gap 10 give 210 / 50 = 4. rowHeight + gap must be above
// zero.
int rowsInView(const QAbstractScrollArea* view, int rowHeight, int gap) {
  return (view->viewport()->height() + gap) / (rowHeight + gap);
}

// ensureVisible() misplaces sideways targets in a right-to-left scroll area, so the bars are
// moved by hand, each way the bar may run, until the widget is in the viewport.
void scrollIntoView(QWidget* w) {
  QWidget* target = w;
  for (QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget()) {
    auto* scroll = qobject_cast<QScrollArea*>(p);
    if (scroll == nullptr || scroll->widget() == nullptr) continue;
    const auto inView = [&] { return QRect(target->mapTo(scroll->viewport(), QPoint(0, 0)), target->size()); };
    for (QScrollBar* bar : {scroll->horizontalScrollBar(), scroll->verticalScrollBar()}) {
      if (!bar->isVisible()) continue;  // a bar the user cannot see is no way there
      const bool across = bar->orientation() == Qt::Horizontal;
      // Pixels the target sticks out before the viewport's start, else past its end, else 0.
      const auto off = [&] {
        const QRect r = inView();
        const int size = across ? scroll->viewport()->width() : scroll->viewport()->height();
        const int from = across ? r.left() : r.top();
        const int to = across ? r.right() + 1 : r.bottom() + 1;
        return from < 0 ? -from : std::max(0, to - size);
      };
      const int before = bar->value();
      // Tries the bar toward its maximum first; if the target is still out, the bar goes back
      // where it was and then toward its minimum, so either running direction works.
      for (int step : {1, -1}) {
        while (off() > 0 && bar->value() != (step > 0 ? bar->maximum() : bar->minimum())) {
          const int was = off();
          // Steps of at most 20 pixels, with the layout updated before the overshoot is measured
          // again.
          bar->setValue(bar->value() + step * std::min(was, 20));
          QCoreApplication::processEvents();
          if (off() > was) break;
        }
        if (off() == 0) break;
        if (step > 0) bar->setValue(before);
      }
    }
    // Outer scroll areas then bring this inner area into view.
    target = scroll;
  }
}

void turnWheel(QWidget* over, int angle) {
  const QPointF global = over->mapToGlobal(QRectF(over->rect()).center());
  for (QWidget* to = over; to != nullptr; to = to->isWindow() ? nullptr : to->parentWidget()) {
    QWheelEvent wheel(to->mapFromGlobal(global), global, QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Marked ignored first, so isAccepted() is true only if a handler took the turn.
    wheel.ignore();
    QApplication::sendEvent(to, &wheel);
    if (wheel.isAccepted()) return;
  }
}

namespace {

// These count as leaves: what lies inside them is not searched.
bool isControl(const QWidget* w) {
  return qobject_cast<const QAbstractButton*>(w) != nullptr || qobject_cast<const QLineEdit*>(w) != nullptr ||
         qobject_cast<const QComboBox*>(w) != nullptr || qobject_cast<const QLabel*>(w) != nullptr ||
         qobject_cast<const QAbstractSpinBox*>(w) != nullptr ||
         qobject_cast<const QAbstractScrollArea*>(w) != nullptr;
}

// Raises *bottom to the lowest bottom edge found, in content's coordinates, and *which to its
// widget. Windows and widgets hidden within content are skipped; containers are searched through,
// their own edges not counted.
void lowestControl(const QWidget* w, const QWidget* content, int* bottom, const QWidget** which) {
  bool inner = false;
  for (const QObject* o : w->children()) {
    const auto* child = qobject_cast<const QWidget*>(o);
    if (child == nullptr || child->isWindow() || !child->isVisibleTo(content)) continue;
    inner = true;
    if (isControl(child)) {
      const int b = child->mapTo(content, QPoint(0, child->height())).y();
      if (b > *bottom) {
        *bottom = b;
        *which = child;
      }
    } else {
      lowestControl(child, content, bottom, which);
    }
  }
  // A widget with no shown child widgets is a leaf; content itself is not.
  if (!inner && w != content) {
    const int b = w->mapTo(content, QPoint(0, w->height())).y();
    if (b > *bottom) {
      *bottom = b;
      *which = w;
    }
  }
}

}  // namespace

int lastControlBottom(const QScrollArea* area) {
  int bottom = 0;
  const QWidget* which = nullptr;
  if (area->widget() != nullptr) lowestControl(area->widget(), area->widget(), &bottom, &which);
  return bottom;
}

::testing::AssertionResult endsBelowItsLastControl(const QScrollArea* area, int margin) {
  const QWidget* content = area->widget();
  if (content == nullptr) return ::testing::AssertionFailure() << "no content";
  int bottom = 0;
  const QWidget* which = nullptr;
  lowestControl(content, content, &bottom, &which);
  // Example: a last button ending at 540 with margin 16 needs content at least 556 high.
  if (content->height() >= bottom + margin) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << area->objectName().toStdString() << " in " << (area->parentWidget() ? area->parentWidget()->metaObject()->className() : "")
         << ": content ends at " << content->height() << ", its last control ("
         << (which ? which->metaObject()->className() : "") << " "
         << (which ? which->objectName().toStdString() : "") << ") at " << bottom << ", margin wanted " << margin;
}
