#pragma once
// Geometry checks on laid-out widgets: whether a widget is shown whole inside an area (a panel,
// a window), counting every clip on the way (a scroll area's viewport, a parent narrower than
// its child).
#include <gtest/gtest.h>

#include <QWidget>

class QAbstractScrollArea;
class QTableView;

// The widget is visible and no part of it is cut by its ancestors up to area, nor lies outside
// area itself.
::testing::AssertionResult shownWhole(const QWidget* widget, const QWidget* area);
// Every column of the table is inside its viewport, with no sideways scrolling to reach it.
::testing::AssertionResult allColumnsInView(const QTableView* table);
// How many rows of the given height (and gap) the scrolling view shows at once.
int rowsInView(const QAbstractScrollArea* view, int rowHeight, int gap = 0);
