#pragma once
// Geometry checks on laid-out widgets: whether a widget is shown whole inside an area (a panel,
// a window), counting every clip on the way (a scroll area's viewport, a parent narrower than
// its child).
#include <gtest/gtest.h>

#include <QRect>
#include <QWidget>

class QAbstractScrollArea;
class QScrollArea;
class QTableView;

// The widget is visible and no part of it is cut by its ancestors up to area, nor lies outside
// area itself.
::testing::AssertionResult shownWhole(const QWidget* widget, const QWidget* area);
// The same for a rectangle drawn by owner (in owner's coordinates, e.g. a painted row): owner
// itself may cut it too.
::testing::AssertionResult shownWhole(const QWidget* owner, const QRect& rect, const QWidget* area);
// Every column of the table is inside its viewport, with no sideways scrolling to reach it.
::testing::AssertionResult allColumnsInView(const QTableView* table);
// Scrolls every scroll area around the widget, the innermost first, so that the whole of it is
// in sight, as a user would with the scroll bars.
void scrollIntoView(QWidget* widget);
// How many rows of the given height (and gap) the scrolling view shows at once.
int rowsInView(const QAbstractScrollArea* view, int rowHeight, int gap = 0);
// Turns the mouse wheel over the middle of the widget by the angle (in eighths of a degree; 120
// is one notch, negative is down): the widget and then its parents get the turn, until one takes
// it, as a real wheel's turn is delivered.
void turnWheel(QWidget* over, int angle);
// The content of the scrolling column reaches at least `margin` below the bottom of its lowest
// shown control, so that scrolled to its end the last control is whole and clear of the edge.
// A control is a button, field, menu, label or list, or a widget with no shown widgets inside.
::testing::AssertionResult endsBelowItsLastControl(const QScrollArea* area, int margin);
// The lowest bottom of a shown control inside the area's content, in the content's coordinates.
int lastControlBottom(const QScrollArea* area);
