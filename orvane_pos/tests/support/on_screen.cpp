#include "on_screen.h"

#include <QAbstractScrollArea>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

::testing::AssertionResult shownWhole(const QWidget* widget, const QWidget* area) {
  if (widget == nullptr || area == nullptr) return ::testing::AssertionFailure() << "no widget";
  const QString name = widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                      : widget->objectName();
  if (!widget->isVisible()) return ::testing::AssertionFailure() << name.toStdString() << " is hidden";
  // The widget's rectangle in the area's coordinates, cut by each ancestor's own rectangle.
  const QRect whole(widget->mapTo(area->window(), QPoint(0, 0)), widget->size());
  QRect seen = whole;
  for (const QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget()) {
    seen &= QRect(w->mapTo(area->window(), QPoint(0, 0)), w->size());
    if (w == area) break;
  }
  if (seen != whole) {
    return ::testing::AssertionFailure()
           << name.toStdString() << " at (" << whole.x() << "," << whole.y() << ") "
           << whole.width() << "x" << whole.height() << " shows only " << seen.width() << "x"
           << seen.height();
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult allColumnsInView(const QTableView* table) {
  const int width = table->viewport()->width();
  for (int c = 0; c < table->model()->columnCount(); ++c) {
    const int left = table->columnViewportPosition(c);
    const int right = left + table->columnWidth(c);
    if (left < 0 || right > width) {
      return ::testing::AssertionFailure() << "column " << c << " spans " << left << ".." << right
                                           << " of a viewport " << width << " wide";
    }
  }
  if (table->horizontalScrollBar()->isVisible() && table->horizontalScrollBar()->maximum() > 0) {
    return ::testing::AssertionFailure() << "the table scrolls sideways";
  }
  return ::testing::AssertionSuccess();
}

int rowsInView(const QAbstractScrollArea* view, int rowHeight, int gap) {
  return (view->viewport()->height() + gap) / (rowHeight + gap);
}
