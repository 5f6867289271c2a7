#pragma once
// The icons of the screens and the emoji whose outline gives each its picture. Plain Qt Gui, so
// that the build's picture tool draws the same shapes the program would.
#include <QImage>
#include <QString>

// The pictures behind the icons of the selling screen, each drawn in one colour.
enum class PosIcon {
  House, Leaf, Receipt, Truck, PriceQuote, Box, People, Chart, Gear, Logout,
  GradCap, PointOfSale, Scale, Close, Check,
  Person, Lock, Eye, EyeOff, ShopFront, Login, BarChart,
  Lightning, PriceTag, PersonPlus, CartArrow, CardPlus, ListPlus, TickedSheet, Collapse,
  Pencil, Scanner, Plus, Hourglass, Bin, Banknotes, Clock, Grid,
  Magnifier, Floppy, Calendar,
  Globe, Phone, MapPin, Printer, ArrowLeft, ArrowRight,
  // The settings panel.
  Sliders, Refresh, Download, Info, PersonOff, Link, Cable, LinkOff, Install, Chevron,
};

inline constexpr int kPosIconCount = static_cast<int>(PosIcon::Chevron) + 1;

// The emoji whose outline gives the picture; empty for pictures drawn with lines.
QString posIconEmoji(PosIcon icon);

// The emoji at the font's own bitmap size (109 pixels) in the middle of a canvas x canvas
// picture, cropped to what it paints (premultiplied); null when it paints nothing.
QImage croppedEmoji(const QString& emoji, int canvas);

// The shape behind an icon: the emoji cropped from a 160-pixel canvas, not premultiplied.
QImage drawEmojiShape(const QString& emoji);

// Where the build leaves the drawn shape of an emoji, below the program's folder, so that a
// start does not load the emoji font and draw it again: "assets/icon_shapes/1f3e0.png".
QString emojiShapeAssetPath(const QString& emoji);
