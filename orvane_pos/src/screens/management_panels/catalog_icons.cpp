/*
 * Supplies the catalog pictures as pixmaps, as icons, and on the back office's buttons.
 * catalogIconPixmap first asks sellingScreenIcon for a matching selling-screen picture and hands
 * it to posIconPixmap. Only the kinds without one are drawn by drawLines, through cachedIconPixmap
 * with the tag "catalog-icon" and the enum's number. catalogIcon gathers pixmaps at ratios 1 and
 * 2. The button helpers add grey disabled copies at both ratios, then put the result on a filled
 * or outlined panel button.
 */
#include "screens/management_panels/catalog_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPushButton>

#include <cmath>
#include <numbers>
#include <optional>

#include "screens/management_panels/panel_frame.h"
#include "screens/pos_screen/pos_widgets.h"

namespace {

// Copy, Pdf, Refresh, Search, Image and Calendar fall to the default and get nullopt, so drawLines
// draws those six; every other kind is the selling screen's own picture.
std::optional<PosIcon> sellingScreenIcon(CatalogIcon icon) {
  switch (icon) {
    case CatalogIcon::Pencil: return PosIcon::Pencil;
    case CatalogIcon::Bin: return PosIcon::Bin;
    case CatalogIcon::Plus: return PosIcon::Plus;
    case CatalogIcon::ListPlus: return PosIcon::ListPlus;
    case CatalogIcon::CartPlus: return PosIcon::CartArrow;
    case CatalogIcon::Convert: return PosIcon::Receipt;
    case CatalogIcon::Category: return PosIcon::Grid;
    default: return std::nullopt;
  }
}

// Every coordinate is a fraction of s, the side of the square, so each drawing scales with the
// requested size.
void drawLines(QPainter& p, CatalogIcon icon, const QColor& color, double s) {
  // The stroke is 9 percent of the side but never under 1.5: at s = 18 it is 1.62, and at s = 12
  // the floor of 1.5 holds.
  QPen pen(color, std::max(1.5, s * 0.09), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  switch (icon) {
    case CatalogIcon::Copy:  // two overlapping sheets
      // The front sheet, whole. The back sheet that follows is only its visible edge, an L shape
      // from its top left corner down and across to just under the front sheet.
      p.drawRoundedRect(QRectF(s * 0.32, s * 0.12, s * 0.5, s * 0.58), s * 0.08, s * 0.08);
      p.drawPolyline(QPolygonF({QPointF(s * 0.2, s * 0.3), QPointF(s * 0.18, s * 0.3),
                                QPointF(s * 0.18, s * 0.88), QPointF(s * 0.64, s * 0.88),
                                QPointF(s * 0.64, s * 0.82)}));
      break;
    case CatalogIcon::Pdf: {  // a sheet with a folded corner and a band
      QPainterPath sheet;
      sheet.moveTo(s * 0.22, s * 0.08);
      sheet.lineTo(s * 0.6, s * 0.08);
      sheet.lineTo(s * 0.8, s * 0.28);
      sheet.lineTo(s * 0.8, s * 0.92);
      sheet.lineTo(s * 0.22, s * 0.92);
      sheet.closeSubpath();
      p.drawPath(sheet);
      p.drawPolyline(QPolygonF({QPointF(s * 0.6, s * 0.08), QPointF(s * 0.6, s * 0.28),
                                QPointF(s * 0.8, s * 0.28)}));
      // The band is filled in the stroke colour, so the pen is switched off first to keep its edge
      // from thickening it.
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawRoundedRect(QRectF(s * 0.1, s * 0.48, s * 0.62, s * 0.26), s * 0.05, s * 0.05);
      break;
    }
    case CatalogIcon::Refresh: {  // a circular arrow
      const QRectF ring(s * 0.18, s * 0.18, s * 0.64, s * 0.64);
      // Qt arc angles are in sixteenths of a degree: the arc starts at 40° and sweeps 280°
      // counter-clockwise, leaving an 80° gap.
      p.drawArc(ring, 40 * 16, 280 * 16);
      // The arrowhead sits on the arc's starting point. That point is on the circle of radius 0.32
      // s about the centre, and y is subtracted because screen y grows downward.
      const double a = 40 * std::numbers::pi / 180;
      const QPointF tip(s * 0.5 + s * 0.32 * std::cos(a), s * 0.5 - s * 0.32 * std::sin(a));
      // Two short strokes meet at the tip, one going left and one going up, and form the
      // arrowhead.
      p.drawPolyline(QPolygonF({tip + QPointF(-s * 0.2, -s * 0.02), tip,
                                tip + QPointF(s * 0.02, -s * 0.2)}));
      break;
    }
    case CatalogIcon::Search:  // a magnifier
      p.drawEllipse(QRectF(s * 0.14, s * 0.14, s * 0.5, s * 0.5));
      p.drawLine(QPointF(s * 0.56, s * 0.56), QPointF(s * 0.86, s * 0.86));
      break;
    case CatalogIcon::Image:  // a frame with a hill and a sun
      p.drawRoundedRect(QRectF(s * 0.1, s * 0.18, s * 0.8, s * 0.64), s * 0.08, s * 0.08);
      p.drawPolyline(QPolygonF({QPointF(s * 0.16, s * 0.74), QPointF(s * 0.4, s * 0.48),
                                QPointF(s * 0.58, s * 0.66), QPointF(s * 0.68, s * 0.56),
                                QPointF(s * 0.84, s * 0.72)}));
      p.drawEllipse(QPointF(s * 0.66, s * 0.36), s * 0.06, s * 0.06);
      break;
    case CatalogIcon::Calendar:  // a page with two rings and a header band
      p.drawRoundedRect(QRectF(s * 0.12, s * 0.18, s * 0.76, s * 0.7), s * 0.08, s * 0.08);
      p.drawLine(QPointF(s * 0.12, s * 0.38), QPointF(s * 0.88, s * 0.38));
      p.drawLine(QPointF(s * 0.32, s * 0.1), QPointF(s * 0.32, s * 0.26));
      p.drawLine(QPointF(s * 0.68, s * 0.1), QPointF(s * 0.68, s * 0.26));
      // The three date dots are solid, so they are drawn with the brush and without the pen.
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      for (int i = 0; i < 3; ++i) {
        // The dots are centred at 0.3, 0.5 and 0.7 of the side, 0.6 down.
        p.drawEllipse(QPointF(s * (0.3 + 0.2 * i), s * 0.6), s * 0.05, s * 0.05);
      }
      break;
    // Kinds that sellingScreenIcon maps never reach this switch through catalogIconPixmap, so they
    // draw nothing here.
    default:
      break;
  }
}

}  // namespace

QPixmap catalogIconPixmap(CatalogIcon icon, const QColor& color, int size, qreal dpr) {
  if (const auto shared = sellingScreenIcon(icon)) return posIconPixmap(*shared, color, size, dpr);
  // The enum's number, together with the tag, tells this set apart from the other pictures handed
  // to cachedIconPixmap.
  return cachedIconPixmap("catalog-icon", static_cast<int>(icon), color, size, dpr,
                          [&](QPainter& p, double s) { drawLines(p, icon, color, s); });
}

QIcon catalogIcon(CatalogIcon icon, const QColor& color, int size) {
  QIcon result;
  // The 1x and 2x pixmaps let QIcon pick the sharper one on a high-density screen.
  result.addPixmap(catalogIconPixmap(icon, color, size, 1.0));
  result.addPixmap(catalogIconPixmap(icon, color, size, 2.0));
  return result;
}

namespace {

// The button's picture in its colour, and in grey while it cannot be pressed.
QIcon catalogButtonIcon(CatalogIcon icon, const QColor& color) {
  // Button pictures are 18 points square. The normal state is in the button's own colour, and
  // Disabled entries follow at both ratios.
  QIcon result = catalogIcon(icon, color, 18);
  for (qreal dpr : {1.0, 2.0}) {
    result.addPixmap(catalogIconPixmap(icon, QColor::fromRgba(control_colors::disabledTone), 18, dpr),
                     QIcon::Disabled);
  }
  return result;
}

}  // namespace

QPushButton* filledButton(const QString& label, CatalogIcon icon, QWidget* parent) {
  // The panel button is built with PanelIcon::Leaf, and setIcon then replaces that picture with
  // this set's, drawn in white for the filled look.
  QPushButton* b = filledButton(label, PanelIcon::Leaf, parent);
  b->setIcon(catalogButtonIcon(icon, Qt::white));
  return b;
}

QPushButton* outlinedButton(const QString& label, CatalogIcon icon, QWidget* parent) {
  QPushButton* b = outlinedButton(label, PanelIcon::Leaf, parent);
  // Outlined buttons draw their picture in the neutral colour instead of white.
  b->setIcon(catalogButtonIcon(icon, QColor::fromRgba(meaning_colors::neutral)));
  return b;
}
