#pragma once
// Where a widget's drawing lands, for tests of alignment: the first and last column (in
// device-independent pixels) where the widget, painted as it paints itself, differs clearly
// from its background.
#include <QPair>
#include <QPoint>

class QWidget;

// The background is the colour at `backgroundAt` (a corner by default; the middle of the left
// edge for a rounded button). (width, -1) when nothing is drawn.
QPair<int, int> inkColumns(QWidget* widget, QPoint backgroundAt = QPoint(0, 0));
