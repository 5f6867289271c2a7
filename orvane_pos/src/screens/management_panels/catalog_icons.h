#pragma once
// The pictures of the catalog and daily-shortage panels. Those the selling screen already has
// are its own; the rest are drawn here with lines in one colour.
#include <QColor>
#include <QIcon>
#include <QPixmap>

enum class CatalogIcon {
  Pencil, Bin, Plus, ListPlus, CartPlus, Convert, Copy, Pdf, Refresh, Search, Image, Calendar,
  Category,
};

// The icon in the colour at size x size device-independent pixels; cached.
QPixmap catalogIconPixmap(CatalogIcon icon, const QColor& color, int size,
                          qreal devicePixelRatio = 1.0);
QIcon catalogIcon(CatalogIcon icon, const QColor& color, int size = 20);

class QPushButton;
class QString;
class QWidget;

// The back office's filled and outlined buttons (panel_frame.h) with a picture of this set.
QPushButton* filledButton(const QString& label, CatalogIcon icon, QWidget* parent);
QPushButton* outlinedButton(const QString& label, CatalogIcon icon, QWidget* parent);
