/*
 * Turns icons into emoji shapes: posIconEmoji maps each icon to the emoji string it is drawn from,
 * croppedEmoji paints that emoji in a colour-emoji font on a transparent square and cuts it down
 * to the pixels it covers, and drawEmojiShape converts the result to unpremultiplied ARGB.
 * emojiShapeAssetPath names the file a drawn shape is stored under, built from the emoji's code
 * points.
 */
#include "screens/pos_screen/pos_icon.h"

#include <QFont>
#include <QPainter>

#include <algorithm>

// EyeOff, PersonPlus, PersonOff and LinkOff return the same emoji as Eye, Person and Link, so
// their shapes from this function are the same too.
QString posIconEmoji(PosIcon icon) {
  switch (icon) {
    case PosIcon::House: return QStringLiteral(u"\U0001F3E0");
    case PosIcon::Leaf: return QStringLiteral(u"\U0001F33F");
    case PosIcon::Receipt: return QStringLiteral(u"\U0001F9FE");
    case PosIcon::Truck: return QStringLiteral(u"\U0001F69A");
    case PosIcon::PriceQuote: return QStringLiteral(u"\U0001F4B8");
    case PosIcon::Box: return QStringLiteral(u"\U0001F4E6");
    case PosIcon::People: return QStringLiteral(u"\U0001F465");
    case PosIcon::Chart: return QStringLiteral(u"\U0001F4CA");
    case PosIcon::Gear: return QStringLiteral(u"\u2699\uFE0F");
    case PosIcon::GradCap: return QStringLiteral(u"\U0001F393");
    case PosIcon::PointOfSale: return QStringLiteral(u"\U0001F6D2");
    case PosIcon::Scale: return QStringLiteral(u"\u2696\uFE0F");
    case PosIcon::Person: return QStringLiteral(u"\U0001F464");
    case PosIcon::Lock: return QStringLiteral(u"\U0001F512");
    case PosIcon::Eye: return QStringLiteral(u"\U0001F441\uFE0F");
    case PosIcon::EyeOff: return QStringLiteral(u"\U0001F441\uFE0F");
    case PosIcon::ShopFront: return QStringLiteral(u"\U0001F3EA");
    case PosIcon::BarChart: return QStringLiteral(u"\U0001F4C8");
    case PosIcon::Lightning: return QStringLiteral(u"\u26A1");
    case PosIcon::PriceTag: return QStringLiteral(u"\U0001F3F7\uFE0F");
    case PosIcon::PersonPlus: return QStringLiteral(u"\U0001F464");
    case PosIcon::CartArrow: return QStringLiteral(u"\U0001F6D2");
    case PosIcon::CardPlus: return QStringLiteral(u"\U0001F4B3");
    case PosIcon::ListPlus: return QStringLiteral(u"\U0001F4CB");
    case PosIcon::TickedSheet: return QStringLiteral(u"\U0001F4DD");
    case PosIcon::Pencil: return QStringLiteral(u"\u270F\uFE0F");
    case PosIcon::Hourglass: return QStringLiteral(u"\u23F3");
    case PosIcon::Bin: return QStringLiteral(u"\U0001F5D1\uFE0F");
    case PosIcon::Banknotes: return QStringLiteral(u"\U0001F4B5");
    case PosIcon::Clock: return QStringLiteral(u"\U0001F552");
    case PosIcon::Magnifier: return QStringLiteral(u"\U0001F50D");
    case PosIcon::Floppy: return QStringLiteral(u"\U0001F4BE");
    case PosIcon::Calendar: return QStringLiteral(u"\U0001F4C5");
    case PosIcon::Globe: return QStringLiteral(u"\U0001F310");
    case PosIcon::Phone: return QStringLiteral(u"\U0001F4DE");
    case PosIcon::MapPin: return QStringLiteral(u"\U0001F4CD");
    case PosIcon::Printer: return QStringLiteral(u"\U0001F5A8\uFE0F");
    case PosIcon::Sliders: return QStringLiteral(u"\U0001F39B\uFE0F");
    case PosIcon::Download: return QStringLiteral(u"\U0001F4E5");
    case PosIcon::PersonOff: return QStringLiteral(u"\U0001F464");
    case PosIcon::Link: return QStringLiteral(u"\U0001F517");
    case PosIcon::Cable: return QStringLiteral(u"\U0001F50C");
    case PosIcon::LinkOff: return QStringLiteral(u"\U0001F517");
    case PosIcon::Install: return QStringLiteral(u"\U0001F6E0\uFE0F");
    // Logout, Close, Check, Login, Collapse, Scanner, Plus, Grid, ArrowLeft, ArrowRight, Refresh,
    // Info and Chevron fall here and get an empty string.
    default: return {};
  }
}

QImage croppedEmoji(const QString& emoji, int canvas) {
  QImage image(canvas, canvas, QImage::Format_ARGB32_Premultiplied);
  // Starting fully transparent is what lets the alpha scan below find the painted area.
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    QFont font(QStringLiteral("Noto Color Emoji"));
    font.setPixelSize(109);
    p.setFont(font);
    p.drawText(image.rect(), Qt::AlignCenter, emoji);
  }
  // The box starts inverted (left and top at the far edge, right and bottom at -1), so any painted
  // pixel narrows it; if none is found right stays -1.
  int left = image.width(), top = image.height(), right = -1, bottom = -1;
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // Alpha above 8 of 255 skips the faint fringe left by antialiasing, so it does not widen the
      // crop. qAlpha reads the same value in premultiplied pixels.
      if (qAlpha(line[x]) > 8) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  // Inclusive bounds: a shape painted from x 20 to 139 gives a copy 120 pixels wide.
  return right < 0 ? QImage() : image.copy(left, top, right - left + 1, bottom - top + 1);
}

QImage drawEmojiShape(const QString& emoji) {
  // Not premultiplied: the tint reads each pixel's own colour, and a PNG keeps it to the bit.
  const QImage cropped = croppedEmoji(emoji, 160);
  return cropped.isNull() ? cropped : cropped.convertToFormat(QImage::Format_ARGB32);
}

QString emojiShapeAssetPath(const QString& emoji) {
  QStringList codes;
  for (const char32_t c : emoji.toUcs4()) codes << QString::number(c, 16);
  return QStringLiteral("assets/icon_shapes/") + codes.join(QLatin1Char('-')) +
         QStringLiteral(".png");
}
