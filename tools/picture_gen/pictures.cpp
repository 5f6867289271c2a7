/*
 * Renders the program's product, catalog and brand pictures from emoji glyphs and hand-painted
 * shapes. Each recipe is a function that draws onto a Canvas in unit coordinates, either by
 * placing and recolouring cached emoji images or by painting paths with gradients. Canvas::finish
 * then puts a background tinted by the drawing's own dominant hue and a soft shadow behind the
 * drawing. allPictures pairs each output path and size with a recipe name and defers all rendering
 * until a job's render function is called. A recipe name with no entry in the table stops the
 * program while the job list is being built.
 */
#include "pictures.h"

#include "screens/pos_screen/pos_icon.h"

#include <QFont>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>

namespace {

// --- Emoji ---------------------------------------------------------------------------------

namespace e {
// Each constant is used both as the text to render and as the cache key in emoji(), so every use
// of the same constant reaches the same cached image.
const QString tomato = QStringLiteral(u"\U0001F345");
const QString cucumber = QStringLiteral(u"\U0001F952");
const QString potato = QStringLiteral(u"\U0001F954");
const QString onion = QStringLiteral(u"\U0001F9C5");
const QString garlic = QStringLiteral(u"\U0001F9C4");
const QString eggplant = QStringLiteral(u"\U0001F346");
const QString bellPepper = QStringLiteral(u"\U0001FAD1");
const QString hotPepper = QStringLiteral(u"\U0001F336\uFE0F");
const QString carrot = QStringLiteral(u"\U0001F955");
const QString leafyGreen = QStringLiteral(u"\U0001F96C");
const QString corn = QStringLiteral(u"\U0001F33D");
const QString broccoli = QStringLiteral(u"\U0001F966");
const QString mushroom = QStringLiteral(u"\U0001F344");
const QString ginger = QStringLiteral(u"\U0001FADA");
const QString sweetPotato = QStringLiteral(u"\U0001F360");
const QString lemon = QStringLiteral(u"\U0001F34B");
const QString avocado = QStringLiteral(u"\U0001F951");
const QString peaPod = QStringLiteral(u"\U0001FADB");
const QString apple = QStringLiteral(u"\U0001F34E");
const QString banana = QStringLiteral(u"\U0001F34C");
const QString tangerine = QStringLiteral(u"\U0001F34A");
const QString grapes = QStringLiteral(u"\U0001F347");
const QString watermelon = QStringLiteral(u"\U0001F349");
const QString melon = QStringLiteral(u"\U0001F348");
const QString kiwi = QStringLiteral(u"\U0001F95D");
const QString pineapple = QStringLiteral(u"\U0001F34D");
const QString strawberry = QStringLiteral(u"\U0001F353");
const QString peach = QStringLiteral(u"\U0001F351");
const QString cherries = QStringLiteral(u"\U0001F352");
const QString pear = QStringLiteral(u"\U0001F350");
const QString coconut = QStringLiteral(u"\U0001F965");
const QString mango = QStringLiteral(u"\U0001F96D");
const QString blueberries = QStringLiteral(u"\U0001FAD0");
const QString palm = QStringLiteral(u"\U0001F334");
const QString herb = QStringLiteral(u"\U0001F33F");
const QString leaf = QStringLiteral(u"\U0001F343");
const QString mapleLeaf = QStringLiteral(u"\U0001F341");
const QString shamrock = QStringLiteral(u"\u2618\uFE0F");
}  // namespace e

// One emoji at the font's own bitmap size, cropped to what it paints.
QImage emoji(const QString& text) {
  // Keyed by the emoji text, so each glyph is rendered and cropped once for the whole run however
  // many recipes place it; callers get copies of the cached image.
  static QHash<QString, QImage> cache;
  if (auto it = cache.constFind(text); it != cache.constEnd()) {
    return *it;
  }
  // The number is the pixel size handed to croppedEmoji; recipes never depend on it because
  // Canvas::put rescales every image to a requested extent in units.
  const QImage cropped = croppedEmoji(text, 240);
  cache.insert(text, cropped);
  return cropped;
}

// Recolours the pixels whose hue lies in [from, to] degrees (wrapping when from > to): the hue
// becomes newHue (when given), saturation is scaled and value scaled and lifted.
QImage recolor(const QImage& source, double from, double to, std::optional<double> newHue, double satMul,
               double valMul, double valAdd = 0.0) {
  // Works on non-premultiplied pixels so that the hue and saturation read from a half-transparent
  // pixel are those of its real colour, not of a colour darkened by its alpha.
  QImage image = source.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb px = line[x];
      // Fully transparent pixels carry no colour and are left exactly as they are.
      if (qAlpha(px) == 0) {
        continue;
      }
      QColor c = QColor::fromRgb(px);
      float h, s, v;
      c.getHsvF(&h, &s, &v);
      // QColor reports a hue of -1 for greys; they are mapped to -1 here so the next test can skip
      // them.
      const double hue = h < 0 ? -1.0 : h * 360.0;
      // Near-grey pixels are skipped too, so outlines, highlights and white shine in the emoji
      // keep their colour while only its coloured body changes.
      if (s < 0.12f || hue < 0) {
        continue;
      }
      // A wrapping range covers hues across zero: from 330 to 30 takes a red at 355 and an orange
      // at 20 but not a green at 120, which is how the mushroom and pomegranate recipes catch a
      // red that straddles 0 degrees.
      const bool inRange = from <= to ? (hue >= from && hue <= to) : (hue >= from || hue <= to);
      if (!inRange) {
        continue;
      }
      // Without a new hue the pixel keeps its own; subtracting the floor below wraps the value
      // into [0, 1), so a given 360 becomes 0.
      const double nh = newHue.value_or(hue) / 360.0;
      c = QColor::fromHsvF(float(nh - std::floor(nh)), float(std::clamp(s * satMul, 0.0, 1.0)),
                           float(std::clamp(v * valMul + valAdd, 0.0, 1.0)));
      // The original alpha is put back, because QColor::fromRgb dropped it and the edges of the
      // glyph must stay as soft as before.
      line[x] = qRgba(c.red(), c.green(), c.blue(), qAlpha(px));
    }
  }
  // Converted back to premultiplied, the format that QPainter draws from fastest and that Canvas
  // keeps its layer in.
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// --- Canvas --------------------------------------------------------------------------------
// Drawing happens in units of the shorter side, with (0.5, 0.5) at the centre of the picture.

class Canvas {
 public:
  // The foreground layer starts transparent and the painter stays open on it for the Canvas's
  // whole life, until finish() ends it; the painter member is constructed last, so it is begun
  // here in the body rather than in the initialiser list.
  explicit Canvas(QSize size) : _size(size), _fg(size, QImage::Format_ARGB32_Premultiplied) {
    _fg.fill(Qt::transparent);
    _p.begin(&_fg);
    _p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The unit is the shorter side, so a square of one unit fills the shorter side exactly and is
    // centred along the longer one.
    const double unit = std::min(size.width(), size.height());
    // For 1280 by 800 the unit is 800 and the shift is (240, 0), so x runs from -0.3 to 1.3 across
    // the width while y runs from 0 to 1; recipes for wide pictures can therefore place things at
    // negative x or beyond 1.
    _p.translate((size.width() - unit) / 2.0, (size.height() - unit) / 2.0);
    _p.scale(unit, unit);
  }

  QPainter& painter() { return _p; }

  // Places an image centred at (cx, cy) with its longer side `extent` units long.
  void put(const QImage& image, double cx, double cy, double extent, double angle = 0.0, bool mirror = false) {
    if (image.isNull()) {
      return;
    }
    // The scale turns image pixels into units: a 240-pixel-wide image given extent 0.74 is drawn
    // at about 0.0031 units per pixel, keeping its aspect ratio.
    const double scale = extent / std::max(image.width(), image.height());
    _p.save();
    _p.translate(cx, cy);
    _p.rotate(angle);
    // The transforms apply in reverse order to the image: scaled (and flipped left to right when
    // mirrored), then rotated about its own centre by `angle` degrees, clockwise on screen, then
    // moved to (cx, cy).
    _p.scale(mirror ? -scale : scale, scale);
    // Drawing from minus half the size puts the image's centre at the translated origin, which is
    // what makes rotation and mirroring turn about the centre.
    _p.drawImage(QPointF(-image.width() / 2.0, -image.height() / 2.0), image);
    _p.restore();
  }
  void put(const QString& emojiText, double cx, double cy, double extent, double angle = 0.0, bool mirror = false) {
    put(emoji(emojiText), cx, cy, extent, angle, mirror);
  }

  // The finished picture: a soft background in the hue of what was drawn, a shadow, the drawing.
  QImage finish() {
    // Ends painting on the foreground, so finish() may be called only once and nothing can be
    // drawn on this Canvas after it.
    _p.end();
    QImage out(_size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The background takes the hue of the drawing but a high lightness, so a tomato sits on pale
    // red and a lettuce on pale green.
    const double hue = dominantHue();
    // The gradient's centre sits a little above the middle, at 45 percent of the height, and its
    // radius is 0.6 of the diagonal, so the edge colour is reached only beyond the corners.
    const QPointF centre(_size.width() / 2.0, _size.height() * 0.45);
    QRadialGradient bg(centre, std::hypot(_size.width(), _size.height()) * 0.6);
    bg.setColorAt(0.0, QColor::fromHslF(float(hue), 0.55f, 0.95f));
    bg.setColorAt(1.0, QColor::fromHslF(float(hue), 0.40f, 0.82f));
    p.fillRect(out.rect(), bg);
    // Shadow: the drawing's own outline, darkened, blurred by scaling down and up, moved down.
    QImage shadow = _fg.scaled(_size / 10, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    {
      // SourceIn keeps the alpha of the shrunken drawing and replaces its colour with a
      // translucent dark green, giving a shape-only silhouette.
      QPainter sp(&shadow);
      sp.setCompositionMode(QPainter::CompositionMode_SourceIn);
      sp.fillRect(shadow.rect(), QColor(20, 40, 30, 70));
    }
    // Stretching the tenth-size silhouette back over the full picture smears its edges, which is
    // the blur; moving it down by 3 percent of the height drops it below the drawing.
    p.drawImage(QRectF(QPointF(0, _size.height() * 0.03), QSizeF(_size)), shadow);
    p.drawImage(0, 0, _fg);
    return out;
  }

 private:
  // The mean hue (0..1) of the saturated pixels drawn, weighted by their saturation and alpha.
  double dominantHue() const {
    // Hues are averaged as points on a circle, so hues just either side of red give red rather
    // than cyan: 0.95 and 0.05 of equal saturation sum to a vector pointing at 0.
    double sx = 0, sy = 0;
    // Only every second row and column is read, a quarter of the pixels, which is enough for an
    // average.
    for (int y = 0; y < _fg.height(); y += 2) {
      const auto* line = reinterpret_cast<const QRgb*>(_fg.constScanLine(y));
      for (int x = 0; x < _fg.width(); x += 2) {
        const QRgb px = line[x];
        // Pixels under half opacity are edges and the shadow's smear of antialiasing, and would
        // pull the average towards whatever colour bleeds at the rim.
        if (qAlpha(px) < 128) {
          continue;
        }
        float h, s, v;
        QColor::fromRgb(px).getHsvF(&h, &s, &v);
        // Greys, dull and dark pixels are left out so that white highlights and black outlines do
        // not drag the hue.
        if (h < 0 || s < 0.25f || v < 0.25f) {
          continue;
        }
        // Each pixel counts in proportion to its saturation, so vivid areas decide the hue more
        // than faded ones.
        sx += s * std::cos(h * 2 * std::numbers::pi);
        sy += s * std::sin(h * 2 * std::numbers::pi);
      }
    }
    // When nothing qualified, as for an all-white drawing, the background falls back to a fixed
    // green.
    if (sx == 0 && sy == 0) {
      return 0.40;  // green
    }
    // atan2 gives a turn between -0.5 and 0.5; negative results are shifted up by one so the hue
    // lands in [0, 1) as QColor::fromHslF expects.
    double h = std::atan2(sy, sx) / (2 * std::numbers::pi);
    return h < 0 ? h + 1 : h;
  }

  // Kept separately from the layer so finish() can build the output at the same size after the
  // painter has ended.
  QSize _size;
  QImage _fg;
  QPainter _p;
};

using Draw = std::function<void(Canvas&)>;

// --- Painted shapes ------------------------------------------------------------------------

// A round root (radish, turnip, beetroot): its leaves, a thin tail and a shaded body.
void rootVegetable(Canvas& c, QPointF centre, double r, QColor top, QColor bottom, bool leaves = true) {
  // Every painted shape draws straight onto the Canvas painter in units; later drawings cover
  // earlier ones, so the order of calls inside a recipe is the stacking order.
  QPainter& p = c.painter();
  if (leaves) {
    c.put(e::herb, centre.x() - r * 0.35, centre.y() - r * 1.35, r * 1.6, -20);
    c.put(e::herb, centre.x() + r * 0.35, centre.y() - r * 1.35, r * 1.6, 20, true);
  }
  // The tail is drawn before the body so that the body hides where the tail joins it; both
  // quadratic curves meet at the tip 1.75 radii below the centre.
  QPainterPath tail;
  tail.moveTo(centre.x() - r * 0.25, centre.y() + r * 0.7);
  tail.quadTo(centre.x() + r * 0.05, centre.y() + r * 1.5, centre.x() + r * 0.1, centre.y() + r * 1.75);
  tail.quadTo(centre.x() + r * 0.12, centre.y() + r * 1.3, centre.x() + r * 0.25, centre.y() + r * 0.7);
  p.setPen(Qt::NoPen);
  p.setBrush(bottom.darker(108));
  p.drawPath(tail);
  // The body's top colour holds over the upper 55 percent of its height and then fades to the
  // bottom colour, like the coloured shoulders and pale underside of a radish.
  QLinearGradient body(centre.x(), centre.y() - r, centre.x(), centre.y() + r);
  body.setColorAt(0.0, top);
  body.setColorAt(0.55, top);
  body.setColorAt(1.0, bottom);
  p.setBrush(body);
  QPainterPath shape;
  shape.moveTo(centre.x(), centre.y() - r * 0.85);
  shape.cubicTo(centre.x() + r * 1.15, centre.y() - r * 0.95, centre.x() + r * 1.1, centre.y() + r * 0.55,
                centre.x(), centre.y() + r * 0.95);
  shape.cubicTo(centre.x() - r * 1.1, centre.y() + r * 0.55, centre.x() - r * 1.15, centre.y() - r * 0.95,
                centre.x(), centre.y() - r * 0.85);
  p.drawPath(shape);
  // A translucent white spot, upper left, painted over the same path so that the shine never
  // spills outside the body.
  QRadialGradient shine(centre.x() - r * 0.35, centre.y() - r * 0.3, r * 0.45);
  shine.setColorAt(0, QColor(255, 255, 255, 110));
  shine.setColorAt(1, QColor(255, 255, 255, 0));
  p.setBrush(shine);
  p.drawPath(shape);
}

// A single date: an oval of half `length` by 0.24 `length` about its centre, turned by `angle`
// degrees, with a darker crease and a pale highlight on top.
void date(Canvas& c, QPointF centre, double length, double angle) {
  QPainter& p = c.painter();
  p.save();
  p.translate(centre);
  p.rotate(angle);
  QRadialGradient g(QPointF(-length * 0.12, -length * 0.12), length * 0.55);
  g.setColorAt(0.0, QColor(0xB8, 0x6A, 0x2C));
  g.setColorAt(0.6, QColor(0x7A, 0x3B, 0x10));
  g.setColorAt(1.0, QColor(0x45, 0x1E, 0x06));
  p.setPen(QPen(QColor(0x3A, 0x18, 0x05), length * 0.015));
  p.setBrush(g);
  p.drawEllipse(QPointF(0, 0), length / 2, length * 0.24);
  p.setPen(QPen(QColor(0x5A, 0x2A, 0x0A, 160), length * 0.012));
  p.setBrush(Qt::NoBrush);
  // QPainter arc angles are in sixteenths of a degree, so this crease starts at 20 degrees and
  // runs for 140.
  p.drawArc(QRectF(-length * 0.3, -length * 0.12, length * 0.6, length * 0.18), 20 * 16, 140 * 16);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 235, 200, 120));
  p.drawEllipse(QPointF(-length * 0.15, -length * 0.1), length * 0.14, length * 0.04);
  p.restore();
}

// A pumpkin of five overlapping lobes under a short stem; the stem is drawn first so the lobes
// cover its foot.
void pumpkin(Canvas& c, QPointF centre, double r) {
  QPainter& p = c.painter();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x4E, 0x6B, 0x2A));
  p.drawRoundedRect(QRectF(centre.x() - r * 0.09, centre.y() - r * 1.0, r * 0.18, r * 0.35), r * 0.05, r * 0.05);
  // The outer lobes come first and the middle last, so each inner lobe overlaps its neighbours and
  // the middle one sits in front; the widths pair with the offsets index by index.
  const double offsets[] = {-0.55, 0.55, -0.28, 0.28, 0.0};
  const double widths[] = {0.55, 0.55, 0.55, 0.55, 0.5};
  for (int i = 0; i < 5; ++i) {
    QRadialGradient g(centre.x() + offsets[i] * r - r * 0.1, centre.y() - r * 0.25, r * 0.9);
    g.setColorAt(0.0, QColor(0xFF, 0xB3, 0x47));
    g.setColorAt(0.7, QColor(0xF0, 0x7D, 0x10));
    g.setColorAt(1.0, QColor(0xB8, 0x55, 0x05));
    p.setPen(QPen(QColor(0xA8, 0x4A, 0x03, 140), r * 0.02));
    p.setBrush(g);
    p.drawEllipse(QPointF(centre.x() + offsets[i] * r, centre.y()), widths[i] * r, r * 0.72);
  }
}

// A cut citrus seen face on: rind, a pale pith ring from 0.82 to 0.9 radii, coloured flesh, ten
// segment lines and a pale centre.
void citrusHalf(Canvas& c, QPointF centre, double r, QColor rind, QColor flesh) {
  QPainter& p = c.painter();
  p.setPen(Qt::NoPen);
  p.setBrush(rind);
  p.drawEllipse(centre, r, r);
  p.setBrush(QColor(0xFF, 0xF6, 0xE0));
  p.drawEllipse(centre, r * 0.9, r * 0.9);
  p.setBrush(flesh);
  p.drawEllipse(centre, r * 0.82, r * 0.82);
  p.setPen(QPen(QColor(0xFF, 0xF3, 0xE6), r * 0.05, Qt::SolidLine, Qt::RoundCap));
  // Ten lines, one every 36 degrees, each stopping at 0.8 radii, just inside the flesh's edge at
  // 0.82.
  for (int i = 0; i < 10; ++i) {
    const double a = i * 2 * std::numbers::pi / 10;
    p.drawLine(centre, centre + QPointF(std::cos(a), std::sin(a)) * r * 0.8);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xFF, 0xF3, 0xE6));
  p.drawEllipse(centre, r * 0.1, r * 0.1);
}

// A pale stalk (celery, chard stems), from its foot upwards.
void stalk(Canvas& c, QPointF foot, double length, double width, double angle, QColor light, QColor dark) {
  // The stalk rises from `foot` along negative y after rotation, so an angle of 0 points straight
  // up and a positive angle leans it to the right.
  QPainter& p = c.painter();
  p.save();
  p.translate(foot);
  p.rotate(angle);
  QLinearGradient g(-width / 2, 0, width / 2, 0);
  g.setColorAt(0.0, dark);
  g.setColorAt(0.45, light);
  g.setColorAt(1.0, dark);
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  // The corner radius equals half the width, so both ends of the stalk are fully rounded.
  p.drawRoundedRect(QRectF(-width / 2, -length, width, length), width / 2, width / 2);
  p.setPen(QPen(dark.darker(110), width * 0.06));
  p.drawLine(QPointF(-width * 0.15, -length * 0.95), QPointF(-width * 0.15, -width * 0.4));
  p.drawLine(QPointF(width * 0.18, -length * 0.95), QPointF(width * 0.18, -width * 0.4));
  p.restore();
}

// A leek whose foot is its root end; it stands `length` tall, of which the white shaft takes the
// lower 70 percent and the leaves the rest.
void leek(Canvas& c, QPointF foot, double length, double width, double angle) {
  QPainter& p = c.painter();
  p.save();
  p.translate(foot);
  p.rotate(angle);
  p.setPen(Qt::NoPen);
  // Leaves fanning out of the top.
  const QColor leafColors[] = {QColor(0x2F, 0x7D, 0x32), QColor(0x3E, 0x93, 0x3F), QColor(0x27, 0x6B, 0x2B)};
  const double leafAngles[] = {-14, 12, -2};
  // The three blades are drawn before the shaft, rooted 62 percent of the length up, so the
  // shaft's rounded top covers where they join it.
  for (int i = 0; i < 3; ++i) {
    p.save();
    p.translate(0, -length * 0.62);
    p.rotate(leafAngles[i]);
    QPainterPath blade;
    blade.moveTo(-width * 0.45, 0);
    blade.quadTo(-width * 0.55, -length * 0.3, -width * 0.1, -length * 0.45);
    blade.lineTo(width * 0.3, -length * 0.42);
    blade.quadTo(width * 0.5, -length * 0.3, width * 0.45, 0);
    blade.closeSubpath();
    p.setBrush(leafColors[i]);
    p.drawPath(blade);
    p.restore();
  }
  // The gradient runs from white at the root to green at the top of the shaft, matching the leaves
  // above.
  QLinearGradient g(0, 0, 0, -length * 0.7);
  g.setColorAt(0.0, QColor(0xF4, 0xF1, 0xE4));
  g.setColorAt(0.55, QColor(0xEA, 0xF2, 0xD0));
  g.setColorAt(1.0, QColor(0x8C, 0xC0, 0x5A));
  p.setBrush(g);
  p.drawRoundedRect(QRectF(-width / 2, -length * 0.7, width, length * 0.7), width * 0.35, width * 0.35);
  p.setPen(QPen(QColor(0xD8, 0xCF, 0xB0), width * 0.04));
  // Five short lines below the foot, on positive y, are the roots; their spacing narrows slightly
  // towards the tips.
  for (int i = -2; i <= 2; ++i) {
    p.drawLine(QPointF(i * width * 0.12, 0), QPointF(i * width * 0.1, width * 0.25));
  }
  p.restore();
}

// Eight pomegranate seeds clustered around `centre`; the table positions are multiples of r,
// spread by a further 1.1.
void arils(Canvas& c, QPointF centre, double r) {
  QPainter& p = c.painter();
  // The first seed is drawn at the centre and first, so the seeds around it overlap it.
  const QPointF spots[] = {{0, 0}, {0.9, 0.1}, {-0.85, 0.2}, {0.4, 0.8}, {-0.4, 0.85}, {0.1, -0.8}, {-0.7, -0.6}, {0.75, -0.6}};
  for (const QPointF& s : spots) {
    const QPointF at = centre + s * r * 1.1;
    QRadialGradient g(at - QPointF(r * 0.15, r * 0.15), r * 0.6);
    g.setColorAt(0, QColor(0xFF, 0x6B, 0x8B));
    g.setColorAt(0.6, QColor(0xC8, 0x10, 0x3A));
    g.setColorAt(1, QColor(0x7A, 0x05, 0x1E));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(at, r * 0.48, r * 0.55);
  }
}

// A round head lit from the upper left, with two pale leaf-rib arcs and a central vein drawn over
// it.
void cabbageHead(Canvas& c, QPointF centre, double r, QColor light, QColor dark) {
  QPainter& p = c.painter();
  QRadialGradient g(centre - QPointF(r * 0.3, r * 0.35), r * 1.3);
  g.setColorAt(0, light);
  g.setColorAt(1, dark);
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawEllipse(centre, r, r * 0.95);
  p.setPen(QPen(light.lighter(110), r * 0.04, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  // The two arcs and the line sit on top of the filled head; the brush is cleared first so the
  // arcs are strokes only.
  p.drawArc(QRectF(centre.x() - r * 0.9, centre.y() - r * 0.8, r * 1.2, r * 1.7), 60 * 16, 120 * 16);
  p.drawArc(QRectF(centre.x() - r * 0.3, centre.y() - r * 0.85, r * 1.2, r * 1.7), 0, 120 * 16);
  p.drawLine(centre + QPointF(0, r * 0.9), centre + QPointF(-r * 0.05, -r * 0.2));
}

// A plain leaf, base at `base`, pointing at `angle` degrees from straight up.
void paintLeaf(Canvas& c, QPointF base, double length, double angle, QColor colour, double widthRatio = 0.42) {
  // The leaf's outline is two mirrored cubic curves from the base at the origin to the tip at
  // -length, and its greatest half-width is `widthRatio` times the length.
  QPainter& p = c.painter();
  p.save();
  p.translate(base);
  p.rotate(angle);
  const double w = length * widthRatio;
  QPainterPath shape;
  // Drawing about the base point makes `angle` turn the leaf about where it joins its stem, which
  // sprig and basil rely on.
  shape.moveTo(0, 0);
  shape.cubicTo(w, -length * 0.2, w * 0.8, -length * 0.75, 0, -length);
  shape.cubicTo(-w * 0.8, -length * 0.75, -w, -length * 0.2, 0, 0);
  QLinearGradient g(-w, 0, w, 0);
  g.setColorAt(0, colour.lighter(125));
  g.setColorAt(0.5, colour);
  g.setColorAt(1, colour.darker(125));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawPath(shape);
  p.setPen(QPen(colour.lighter(150), length * 0.025, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(0, 0), QPointF(0, -length * 0.88));
  p.setPen(QPen(colour.lighter(135), length * 0.015, Qt::SolidLine, Qt::RoundCap));
  // Three pairs of side veins leave the midrib at 30, 50 and 70 percent of its length and slant
  // towards the tip.
  for (double t : {0.3, 0.5, 0.7}) {
    p.drawLine(QPointF(0, -length * t), QPointF(w * 0.55, -length * (t + 0.12)));
    p.drawLine(QPointF(0, -length * t), QPointF(-w * 0.55, -length * (t + 0.12)));
  }
  p.restore();
}

// A sprig: a stem with pairs of leaves and one at its tip.
void sprig(Canvas& c, QPointF foot, double length, double angle, QColor colour, double leafRatio = 0.42) {
  // Only the stem is drawn in the rotated frame; the painter is restored at once so that paintLeaf
  // can be given positions in canvas units.
  QPainter& p = c.painter();
  p.save();
  p.translate(foot);
  p.rotate(angle);
  p.setPen(QPen(colour.darker(120), length * 0.03, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(0, 0), QPointF(0, -length * 0.8));
  p.restore();
  // The rotated frame's upward direction (0, -1) turned by `angle` is (sin, -cos); at 90 degrees
  // that is (1, 0), to the right, matching where the stem points.
  const double rad = angle * std::numbers::pi / 180.0;
  const QPointF dir(std::sin(rad), -std::cos(rad));
  for (double t : {0.35, 0.6}) {
    const QPointF at = foot + dir * length * t;
    // Leaves shrink along the stem: at 0.35 of the way up each is 0.445 of the sprig's length, at
    // 0.6 it is 0.37.
    const double leafLength = length * (0.55 - t * 0.3);
    // Each pair spreads 55 degrees either side of the stem's own direction, so the pattern turns
    // with the sprig.
    paintLeaf(c, at, leafLength, angle - 55, colour, leafRatio);
    paintLeaf(c, at, leafLength, angle + 55, colour, leafRatio);
  }
  // The tip leaf starts at 0.78, just below the stem's end at 0.8, so the stem's rounded end is
  // hidden beneath it.
  paintLeaf(c, foot + dir * length * 0.78, length * 0.3, angle, colour, leafRatio);
}

// An okra pod hangs from `top` along positive y after rotation, the reverse of stalk and leek,
// with its cap drawn last over the top.
void okraPod(Canvas& c, QPointF top, double length, double angle) {
  QPainter& p = c.painter();
  p.save();
  p.translate(top);
  p.rotate(angle);
  const double w = length * 0.16;
  QPainterPath pod;
  pod.moveTo(-w, 0);
  // The curves end at slightly right of centre, so the pod bends a little to one side at its tip.
  pod.quadTo(-w * 0.9, length * 0.65, w * 0.15, length);
  pod.quadTo(w * 0.75, length * 0.6, w, 0);
  pod.closeSubpath();
  QLinearGradient g(-w, 0, w, 0);
  g.setColorAt(0, QColor(0x4E, 0x8C, 0x2E));
  g.setColorAt(0.4, QColor(0x9C, 0xCC, 0x5E));
  g.setColorAt(1, QColor(0x3E, 0x74, 0x24));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawPath(pod);
  p.setPen(QPen(QColor(0x3A, 0x6A, 0x20, 170), length * 0.012));
  p.setBrush(Qt::NoBrush);
  for (double x : {-0.45, 0.0, 0.45}) {
    QPainterPath ridge;
    ridge.moveTo(w * x, length * 0.05);
    ridge.quadTo(w * x * 0.8, length * 0.6, w * 0.15, length * 0.97);
    p.drawPath(ridge);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x35, 0x5E, 0x1C));
  // Two rounded rectangles, the wide cap and the narrow stub above it, are drawn over the pod's
  // top edge.
  p.drawRoundedRect(QRectF(-w * 1.05, -length * 0.06, w * 2.1, length * 0.1), w * 0.3, w * 0.3);
  p.drawRoundedRect(QRectF(-w * 0.25, -length * 0.18, w * 0.5, length * 0.14), w * 0.2, w * 0.2);
  p.restore();
}

// A feathery frond (dill): a curved stem with fine needles on both sides.
void frond(Canvas& c, QPointF foot, double length, double angle, QColor colour) {
  // The stem runs up from `foot`; needles grow out of 17 points on it, from 15 to 95 percent of
  // its height.
  QPainter& p = c.painter();
  p.save();
  p.translate(foot);
  p.rotate(angle);
  p.setPen(QPen(colour.darker(115), length * 0.02, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(0, 0), QPointF(0, -length));
  for (int i = 3; i < 20; ++i) {
    const double y = -length * i / 20.0;
    // The reach of each needle pair shrinks towards the tip: at i = 3 it is about 0.19 of the
    // length, at i = 19 about 0.046.
    const double reach = length * 0.22 * (1.0 - i / 24.0);
    for (int side : {-1, 1}) {
      const QPointF start(0, y);
      const QPointF end(side * reach, y - reach * 0.6);
      p.setPen(QPen(colour, length * 0.012, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(start, end);
      // Each needle carries three pairs of tiny side strokes, one pointing up and out, one out and
      // slightly down, which gives the feathery look.
      for (double t : {0.35, 0.65, 0.9}) {
        const QPointF at = start + (end - start) * t;
        p.drawLine(at, at + QPointF(side * reach * 0.12, -reach * 0.3));
        p.drawLine(at, at + QPointF(side * reach * 0.3, reach * 0.05));
      }
    }
  }
  p.restore();
}

// --- Recipes -------------------------------------------------------------------------------

QImage tinted(const QString& emojiText, double from, double to, std::optional<double> hue, double sat, double val) {
  // The same as recolor on the cached emoji, with no value lift; the cached image itself stays
  // unchanged because recolor works on a converted copy.
  return recolor(emoji(emojiText), from, to, hue, sat, val);
}

// Built fresh on each call; keys are the recipe names that allPictures asks for, and a name may be
// drawn by the same function as another, as leafy_spinach is by spinach's.
std::map<QString, Draw> recipes() {
  std::map<QString, Draw> r;
  // Makes a recipe that draws one emoji centred, 0.74 units on its longer side, leaving room for
  // the shadow.
  const auto single = [](const QString& emojiText) {
    return [emojiText](Canvas& c) { c.put(emojiText, 0.5, 0.5, 0.74); };
  };
  // Vegetables.
  r["tomato"] = [](Canvas& c) {
    // In two-item recipes the smaller, tilted item is drawn first and the larger one second, so
    // the nearer, larger item overlaps the other.
    c.put(e::tomato, 0.36, 0.58, 0.5, -8);
    c.put(e::tomato, 0.6, 0.48, 0.66);
  };
  r["cucumber"] = [](Canvas& c) {
    c.put(e::cucumber, 0.42, 0.5, 0.72, -10);
    c.put(e::cucumber, 0.6, 0.55, 0.62, 8);
  };
  r["potato"] = [](Canvas& c) {
    c.put(e::potato, 0.38, 0.56, 0.5, 20);
    c.put(e::potato, 0.6, 0.46, 0.62);
  };
  r["onion"] = single(e::onion);
  r["red_onion"] = [](Canvas& c) {
    // Oranges and yellows of the onion, hues 10 to 60, are turned to a magenta-red and darkened to
    // 72 percent value, while its near-grey parts stay as they are.
    const QImage red = tinted(e::onion, 10, 60, 325, 1.0, 0.72);
    c.put(red, 0.37, 0.57, 0.5, -10);
    c.put(red, 0.6, 0.47, 0.66, 6);
  };
  r["garlic"] = [](Canvas& c) {
    c.put(e::garlic, 0.36, 0.58, 0.48, -12);
    c.put(e::garlic, 0.6, 0.47, 0.66);
  };
  r["eggplant"] = [](Canvas& c) {
    c.put(e::eggplant, 0.4, 0.52, 0.7, -10);
    c.put(e::eggplant, 0.62, 0.52, 0.62, 12);
  };
  r["green_pepper"] = [](Canvas& c) {
    c.put(e::bellPepper, 0.36, 0.56, 0.52, -12);
    c.put(e::bellPepper, 0.6, 0.47, 0.66, 6);
  };
  r["hot_pepper"] = [](Canvas& c) {
    c.put(e::hotPepper, 0.42, 0.48, 0.62, -15);
    c.put(e::hotPepper, 0.56, 0.58, 0.62, 20);
  };
  r["pepper"] = [](Canvas& c) {
    c.put(e::hotPepper, 0.32, 0.55, 0.5, -20);
    c.put(e::bellPepper, 0.6, 0.5, 0.66);
  };
  r["mixed_pepper"] = [](Canvas& c) {
    // Two recoloured copies, one turned towards red and one towards yellow, flank the untouched
    // green one in the middle, which is drawn last and sits in front.
    c.put(tinted(e::bellPepper, 60, 140, 2, 1.3, 1.0), 0.28, 0.55, 0.46, -12);
    c.put(tinted(e::bellPepper, 60, 140, 46, 1.2, 1.15), 0.72, 0.55, 0.46, 12);
    c.put(e::bellPepper, 0.5, 0.45, 0.52);
  };
  r["carrot"] = [](Canvas& c) {
    c.put(e::carrot, 0.42, 0.5, 0.7, -8);
    c.put(e::carrot, 0.6, 0.52, 0.62, 10);
  };
  r["lettuce"] = single(e::leafyGreen);
  r["spinach"] = [](Canvas& c) {
    const QImage dark = tinted(e::leafyGreen, 50, 170, 118, 1.15, 0.72);
    c.put(dark, 0.38, 0.48, 0.66, -14);
    c.put(dark, 0.62, 0.48, 0.66, 14, true);
    paintLeaf(c, {0.44, 0.9}, 0.34, -35, QColor(0x1F, 0x6E, 0x2A), 0.5);
    paintLeaf(c, {0.56, 0.9}, 0.34, 35, QColor(0x27, 0x7A, 0x30), 0.5);
  };
  r["radish"] = [](Canvas& c) { rootVegetable(c, {0.5, 0.56}, 0.2, QColor(0xE0, 0x2A, 0x5A), QColor(0xF8, 0xE8, 0xEE)); };
  r["turnip"] = [](Canvas& c) {
    rootVegetable(c, {0.5, 0.56}, 0.22, QColor(0x8E, 0x3A, 0x9A), QColor(0xF7, 0xF3, 0xEC));
  };
  r["beetroot"] = [](Canvas& c) { rootVegetable(c, {0.5, 0.56}, 0.22, QColor(0x8A, 0x10, 0x3E), QColor(0x5A, 0x06, 0x28)); };
  r["green_beans"] = [](Canvas& c) {
    c.put(e::peaPod, 0.42, 0.46, 0.66, -20);
    c.put(e::peaPod, 0.58, 0.58, 0.62, 15);
  };
  r["corn"] = single(e::corn);
  r["broccoli"] = single(e::broccoli);
  r["mushroom"] = [](Canvas& c) {
    // The emoji's red toadstool cap turned into a brown field mushroom.
    const QImage brown = tinted(e::mushroom, 330, 30, 28, 0.6, 0.78);
    c.put(brown, 0.36, 0.58, 0.46, -10);
    c.put(brown, 0.6, 0.47, 0.62, 5);
  };
  r["ginger"] = single(e::ginger);
  r["sweet_potato"] = [](Canvas& c) {
    c.put(e::sweetPotato, 0.42, 0.48, 0.62, -10);
    c.put(e::sweetPotato, 0.58, 0.58, 0.56, 160);
  };
  r["okra"] = [](Canvas& c) {
    okraPod(c, {0.34, 0.2}, 0.62, 18);
    okraPod(c, {0.66, 0.2}, 0.62, -18);
    okraPod(c, {0.5, 0.16}, 0.66, 0);
  };
  r["lemon"] = [](Canvas& c) {
    c.put(e::lemon, 0.36, 0.58, 0.5, -10);
    c.put(e::lemon, 0.6, 0.47, 0.64, 6);
  };
  r["avocado"] = single(e::avocado);
  r["cabbage"] = [](Canvas& c) {
    const QImage pale = tinted(e::leafyGreen, 50, 170, 95, 0.7, 1.08);
    c.put(pale, 0.3, 0.5, 0.56, -30);
    c.put(pale, 0.7, 0.5, 0.56, 30, true);
    cabbageHead(c, {0.5, 0.55}, 0.25, QColor(0xDD, 0xF0, 0xB8), QColor(0x86, 0xB8, 0x52));
  };
  r["cauliflower"] = [](Canvas& c) {
    c.put(e::leafyGreen, 0.3, 0.56, 0.54, -35);
    c.put(e::leafyGreen, 0.7, 0.56, 0.54, 35, true);
    // A value lift of 0.6 on top of a 0.4 scale and a saturation cut to a third turns the green
    // florets into pale cream, with the hue set towards yellow.
    c.put(recolor(emoji(e::broccoli), 60, 180, 46, 0.32, 0.4, 0.6), 0.5, 0.47, 0.6);
  };
  r["pumpkin"] = [](Canvas& c) { pumpkin(c, {0.5, 0.55}, 0.33); };
  r["celery"] = [](Canvas& c) {
    c.put(e::herb, 0.36, 0.22, 0.34, -25);
    c.put(e::herb, 0.64, 0.22, 0.34, 25, true);
    c.put(e::herb, 0.5, 0.18, 0.32);
    const QColor light(0xD9, 0xF0, 0xB0), dark(0x8F, 0xC4, 0x5C);
    stalk(c, {0.47, 0.88}, 0.6, 0.08, -12, light, dark);
    stalk(c, {0.53, 0.88}, 0.6, 0.08, 12, light, dark);
    stalk(c, {0.5, 0.9}, 0.64, 0.09, 0, light, dark);
  };
  // Fruits.
  r["apple"] = [](Canvas& c) {
    c.put(e::apple, 0.36, 0.57, 0.5, -10);
    c.put(e::apple, 0.6, 0.47, 0.64, 5);
  };
  r["banana"] = single(e::banana);
  r["orange"] = single(e::tangerine);
  r["mandarin"] = [](Canvas& c) {
    const QImage small = tinted(e::tangerine, 15, 45, 24, 1.1, 1.0);
    c.put(small, 0.34, 0.58, 0.44, -10);
    c.put(small, 0.64, 0.58, 0.44, 12);
    c.put(small, 0.5, 0.4, 0.46, 0);
  };
  r["bitter_orange"] = [](Canvas& c) {
    const QImage sour = tinted(e::tangerine, 15, 45, 40, 1.0, 0.88);
    paintLeaf(c, {0.6, 0.36}, 0.26, 50, QColor(0x3C, 0x7A, 0x2A));
    c.put(sour, 0.38, 0.56, 0.5, -8);
    c.put(sour, 0.6, 0.5, 0.6);
  };
  r["pomegranate"] = [](Canvas& c) {
    // A darkened, slightly purplish red apple stands in for the whole fruit; the seeds are drawn
    // after it at the lower right, in front.
    c.put(tinted(e::apple, 330, 30, 350, 1.0, 0.7), 0.44, 0.45, 0.64);
    arils(c, {0.7, 0.72}, 0.07);
  };
  r["grapes"] = single(e::grapes);
  r["watermelon"] = single(e::watermelon);
  r["melon"] = single(e::melon);
  r["kiwi"] = single(e::kiwi);
  r["pineapple"] = single(e::pineapple);
  r["strawberry"] = [](Canvas& c) {
    c.put(e::strawberry, 0.36, 0.57, 0.48, -15);
    c.put(e::strawberry, 0.6, 0.47, 0.62, 8);
  };
  r["peach"] = single(e::peach);
  r["apricot"] = [](Canvas& c) {
    const QImage apricot = tinted(e::peach, 300, 60, 33, 1.0, 1.05);
    c.put(apricot, 0.36, 0.58, 0.46, -10);
    c.put(apricot, 0.6, 0.46, 0.56, 8);
  };
  r["cherry"] = single(e::cherries);
  r["fig"] = [](Canvas& c) {
    const QImage fig = tinted(e::pear, 40, 120, 300, 0.55, 0.55);
    c.put(fig, 0.37, 0.56, 0.5, -14);
    c.put(fig, 0.6, 0.5, 0.58, 8);
  };
  r["dates"] = [](Canvas& c) {
    // The palm is drawn first, at the upper right, so the four dates placed after it lie over its
    // lower fronds.
    c.put(e::palm, 0.72, 0.3, 0.36);
    date(c, {0.34, 0.5}, 0.3, -30);
    date(c, {0.54, 0.46}, 0.3, 15);
    date(c, {0.42, 0.68}, 0.3, 5);
    date(c, {0.64, 0.66}, 0.3, -50);
  };
  r["coconut"] = single(e::coconut);
  r["mango"] = single(e::mango);
  r["persimmon"] = [](Canvas& c) {
    const QImage persimmon = tinted(e::tomato, 330, 25, 24, 1.0, 1.05);
    c.put(persimmon, 0.36, 0.58, 0.48, -8);
    c.put(persimmon, 0.6, 0.47, 0.62);
  };
  r["guava"] = [](Canvas& c) {
    c.put(tinted(e::pear, 40, 120, 85, 0.9, 1.0), 0.4, 0.46, 0.62, -10);
    citrusHalf(c, {0.66, 0.68}, 0.16, QColor(0x9C, 0xC8, 0x4A), QColor(0xF4, 0x8A, 0x8E));
  };
  r["blueberry"] = single(e::blueberries);
  r["blackberry"] = [](Canvas& c) {
    c.put(tinted(e::blueberries, 190, 300, 290, 0.7, 0.45), 0.5, 0.5, 0.72);
  };
  r["white_berries"] = [](Canvas& c) {
    c.put(tinted(e::blueberries, 190, 300, 44, 0.4, 1.55), 0.5, 0.5, 0.72);
  };
  r["grapefruit"] = [](Canvas& c) {
    c.put(tinted(e::tangerine, 15, 45, 30, 0.85, 1.05), 0.38, 0.45, 0.6);
    citrusHalf(c, {0.65, 0.65}, 0.2, QColor(0xF2, 0x9A, 0x3A), QColor(0xF2, 0x6D, 0x6A));
  };
  // Leafy greens.
  r["leafy_spinach"] = r["spinach"];
  r["parsley"] = [](Canvas& c) {
    c.put(e::herb, 0.36, 0.5, 0.6, -22);
    c.put(e::herb, 0.64, 0.5, 0.6, 22, true);
    c.put(e::herb, 0.5, 0.46, 0.66);
  };
  r["arugula"] = [](Canvas& c) {
    const QColor dark(0x2C, 0x6E, 0x28);
    // Five sprigs fan from one foot at 16 degrees apart, from -32 to 32; the even ones take the
    // darker green and the odd ones a lighter shade.
    for (int i = -2; i <= 2; ++i) {
      sprig(c, {0.5, 0.9}, 0.72, i * 16.0, i % 2 == 0 ? dark : dark.lighter(115), 0.34);
    }
  };
  r["chard"] = [](Canvas& c) {
    stalk(c, {0.44, 0.92}, 0.4, 0.06, -14, QColor(0xF0, 0x4A, 0x6A), QColor(0xA8, 0x10, 0x36));
    stalk(c, {0.56, 0.92}, 0.4, 0.06, 14, QColor(0xF0, 0x4A, 0x6A), QColor(0xA8, 0x10, 0x36));
    c.put(tinted(e::leafyGreen, 50, 170, 110, 1.1, 0.8), 0.5, 0.42, 0.64);
  };
  r["leek"] = [](Canvas& c) {
    leek(c, {0.42, 0.92}, 0.86, 0.12, -8);
    leek(c, {0.58, 0.92}, 0.86, 0.12, 8);
  };
  r["mint"] = [](Canvas& c) {
    const QColor bright(0x3F, 0xB0, 0x4E);
    sprig(c, {0.4, 0.92}, 0.7, -14, bright, 0.55);
    sprig(c, {0.6, 0.92}, 0.7, 14, bright.darker(108), 0.55);
    sprig(c, {0.5, 0.92}, 0.78, 0, bright.lighter(108), 0.55);
  };
  r["dill"] = [](Canvas& c) {
    const QColor feathery(0x5E, 0xA0, 0x4A);
    frond(c, {0.5, 0.92}, 0.74, -22, feathery);
    frond(c, {0.5, 0.92}, 0.74, 22, feathery.darker(110));
    frond(c, {0.5, 0.92}, 0.8, 0, feathery.lighter(110));
  };
  r["basil"] = [](Canvas& c) {
    const QColor glossy(0x2E, 0x8B, 0x3A);
    for (int i = 0; i < 6; ++i) {
      // Six leaves at 60-degree steps starting from 30, alternately plain and 12 percent darker,
      // and then four smaller, lighter ones at 0, 90, 180 and 270 drawn on top.
      paintLeaf(c, {0.5, 0.54}, 0.34, i * 60.0 + 30, glossy.darker(100 + (i % 2) * 12), 0.55);
    }
    for (int i = 0; i < 4; ++i) {
      paintLeaf(c, {0.5, 0.54}, 0.22, i * 90.0, glossy.lighter(112), 0.55);
    }
  };
  r["grape_leaves"] = [](Canvas& c) {
    const QImage leafImage = tinted(e::mapleLeaf, 330, 60, 100, 0.75, 0.75);
    c.put(leafImage, 0.4, 0.44, 0.54, -15);
    c.put(leafImage, 0.6, 0.5, 0.56, 18);
    c.put(e::grapes, 0.7, 0.74, 0.26);
  };
  r["molokhia"] = [](Canvas& c) {
    const QColor dark(0x24, 0x66, 0x2A);
    sprig(c, {0.42, 0.92}, 0.76, -16, dark, 0.4);
    sprig(c, {0.58, 0.92}, 0.76, 16, dark.lighter(112), 0.4);
  };
  r["beet_leaves"] = [](Canvas& c) {
    const QImage leaves = tinted(e::leafyGreen, 50, 170, 112, 1.1, 0.75);
    c.put(leaves, 0.38, 0.4, 0.58, -20);
    c.put(leaves, 0.62, 0.4, 0.58, 20, true);
    rootVegetable(c, {0.5, 0.72}, 0.12, QColor(0x8A, 0x10, 0x3E), QColor(0x5A, 0x06, 0x28), false);
  };
  r["radish_leaves"] = [](Canvas& c) {
    c.put(e::herb, 0.38, 0.4, 0.6, -20);
    c.put(e::herb, 0.62, 0.4, 0.6, 20, true);
    rootVegetable(c, {0.5, 0.7}, 0.11, QColor(0xE0, 0x2A, 0x5A), QColor(0xF8, 0xE8, 0xEE), false);
  };
  r["coriander"] = [](Canvas& c) {
    const QImage fresh = tinted(e::shamrock, 50, 170, 112, 0.9, 1.05);
    c.put(fresh, 0.36, 0.42, 0.38, -25);
    c.put(fresh, 0.64, 0.42, 0.38, 25);
    c.put(fresh, 0.5, 0.62, 0.4, 5);
    c.put(fresh, 0.5, 0.3, 0.32, 0);
  };
  r["vegetables"] = [](Canvas& c) {
    // A crate's worth: wide enough to cover the sign-in window, with a full basket at its centre.
    struct Item {
      QString glyph;
      double x, y, size, angle;
    };
    // Positions outside 0 to 1 only show on the 1280 by 800 picture, whose x range is -0.3 to 1.3;
    // on a square canvas those items would be cut off or lie outside the picture.
    const Item items[] = {
        {e::leafyGreen, 0.36, 0.4, 0.42, -20}, {e::broccoli, 0.62, 0.36, 0.4, 15}, {e::carrot, 0.3, 0.64, 0.4, -35},
        {e::tomato, 0.5, 0.58, 0.36, 0},       {e::bellPepper, 0.7, 0.62, 0.34, 10}, {e::cucumber, 0.52, 0.78, 0.38, 70},
        {e::eggplant, -0.1, 0.2, 0.3, -20},    {e::onion, 0.0, 0.72, 0.26, 0},      {e::corn, 1.08, 0.22, 0.32, 25},
        {e::potato, 1.02, 0.78, 0.26, 0},      {e::garlic, 0.18, 0.14, 0.2, 0},     {e::lemon, 0.86, 0.12, 0.2, 0},
        {e::hotPepper, -0.22, 0.5, 0.24, 30},  {e::avocado, 1.2, 0.52, 0.24, -10},  {e::herb, 0.14, 0.9, 0.22, 10},
        {e::mushroom, 0.86, 0.92, 0.18, 0},
    };
    // Items are drawn in table order, so the large centre group goes down first and the scattered
    // smaller items lie over it where they touch.
    for (const Item& i : items) {
      c.put(i.glyph, i.x, i.y, i.size, i.angle);
    }
  };
  // Returned by value; allPictures keeps it in one shared table so that every job reads the same
  // map.
  return r;
}

// The brand mark is drawn directly, not through Canvas, so it has a transparent surround and
// neither the tinted background nor the shadow.
QImage brandIcon(QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Design coordinates run 0 to 100 in both directions, scaled per axis, so a picture that is not
  // square would stretch the mark.
  p.scale(size.width() / 100.0, size.height() / 100.0);
  QLinearGradient bg(0, 0, 100, 100);
  bg.setColorAt(0, QColor(0x42, 0xD8, 0x84));
  bg.setColorAt(1, QColor(0x0E, 0x8A, 0x5F));
  p.setPen(Qt::NoPen);
  p.setBrush(bg);
  p.drawRoundedRect(QRectF(2, 2, 96, 96), 22, 22);
  // A gold sun behind a white leaf: fresh produce, a bright shop.
  p.setBrush(QColor(0xD7, 0x9B, 0x2B));
  // The sun is drawn before the leaf so that the leaf's tip covers part of it.
  p.drawEllipse(QPointF(70, 30), 12, 12);
  QPainterPath leafPath;
  leafPath.moveTo(24, 78);
  leafPath.cubicTo(18, 44, 44, 22, 80, 22);
  leafPath.cubicTo(82, 58, 58, 82, 24, 78);
  p.setBrush(Qt::white);
  p.drawPath(leafPath);
  p.setPen(QPen(QColor(0x0E, 0x8A, 0x5F), 3.2, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  QPainterPath vein;
  vein.moveTo(20, 84);
  vein.quadTo(44, 58, 72, 30);
  p.drawPath(vein);
  p.setPen(QPen(QColor(0x0E, 0x8A, 0x5F), 2.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(40, 64), QPointF(38, 50));
  p.drawLine(QPointF(40, 64), QPointF(54, 64));
  p.drawLine(QPointF(54, 48), QPointF(52, 36));
  p.drawLine(QPointF(54, 48), QPointF(66, 48));
  return image;
}

}  // namespace

// Each job holds only a render function; the caller decides when to render and where to write, and
// nothing is painted until then.
std::vector<PictureJob> allPictures() {
  // Shared by every render closure so the recipe map outlives this function, is built only once
  // and is not copied per job.
  const auto table = std::make_shared<std::map<QString, Draw>>(recipes());
  const auto job = [table](const QString& path, QSize size, const QString& recipe) {
    // The check runs while the list is built, so a misspelt recipe name ends the program through
    // qFatal before any picture is rendered.
    if (!table->count(recipe)) {
      qFatal("picture_gen: no recipe %s", qPrintable(recipe));
    }
    // Each call makes a new Canvas of the size asked for, so a job can be rendered again, or at
    // another size, without keeping any state between calls.
    return PictureJob{path, size, [table, recipe](QSize s) {
                        Canvas canvas(s);
                        table->at(recipe)(canvas);
                        return canvas.finish();
                      }};
  };
  std::vector<PictureJob> jobs;
  // The brand icon is drawn by its own function, not by a recipe, so it bypasses the table and its
  // check.
  jobs.push_back({QStringLiteral("brand/orvane_icon.png"), QSize(256, 256), brandIcon});

  // Pictures chosen by keywords in a product's name.
  const QSize keywordSize(256, 256);
  // These keyword pictures are written with the extension .jpg, which the writer uses to save them
  // as JPEG; most names also appear in the catalog lists below, rendered again from the same
  // recipe as PNG tiles.
  for (const char* name : {"tomato", "cucumber", "potato", "onion", "garlic", "eggplant", "pepper", "lemon",
                           "carrot", "lettuce", "parsley", "mint", "cabbage", "apple", "grapes", "banana", "peach",
                           "dates", "broccoli", "cauliflower", "ginger", "watermelon", "mango", "pineapple", "corn",
                           "mushroom", "pumpkin", "celery", "spinach"}) {
    const QString n = QString::fromLatin1(name);
    jobs.push_back(job(QStringLiteral("products/%1.jpg").arg(n), keywordSize, n));
  }
  // The one wide picture; at 1280 by 800 its canvas spans x from -0.3 to 1.3, which the vegetables
  // recipe fills.
  jobs.push_back(job(QStringLiteral("products/vegetables.jpg"), QSize(1280, 800), QStringLiteral("vegetables")));

  // The built-in catalog.
  const QSize tileSize(256, 256);
  // Catalog entries use the recipe name as the file name as well, so each name here must be a key
  // in the recipe table.
  for (const char* name : {"tomato", "cucumber", "potato", "onion", "red_onion", "garlic", "eggplant", "green_pepper",
                           "hot_pepper", "carrot", "lettuce", "spinach", "radish", "turnip", "beetroot", "green_beans",
                           "corn", "broccoli", "mushroom", "ginger", "sweet_potato", "okra", "lemon", "mixed_pepper",
                           "avocado"}) {
    const QString n = QString::fromLatin1(name);
    jobs.push_back(job(QStringLiteral("product_images/vegetables/%1.png").arg(n), tileSize, n));
  }
  for (const char* name : {"apple", "banana", "orange", "mandarin", "bitter_orange", "pomegranate", "grapes",
                           "watermelon", "melon", "kiwi", "pineapple", "strawberry", "peach", "apricot", "cherry",
                           "fig", "dates", "coconut", "mango", "persimmon", "guava", "blueberry", "blackberry",
                           "white_berries", "grapefruit"}) {
    const QString n = QString::fromLatin1(name);
    jobs.push_back(job(QStringLiteral("product_images/fruits/%1.png").arg(n), tileSize, n));
  }
  const std::pair<const char*, const char*> leafy[] = {
      {"leafy_01_spinach", "leafy_spinach"}, {"leafy_02_arugula", "arugula"},
      {"leafy_03_parsley", "parsley"},       {"leafy_04_celery", "celery"},
      {"leafy_05_chard", "chard"},           {"leafy_06_leek", "leek"},
      {"leafy_07_mint", "mint"},             {"leafy_08_dill", "dill"},
      {"leafy_09_basil", "basil"},           {"leafy_10_grape_leaves", "grape_leaves"},
      {"leafy_11_molokhia", "molokhia"},     {"leafy_12_beet_leaves", "beet_leaves"},
      {"leafy_13_radish_leaves", "radish_leaves"}, {"leafy_14_coriander", "coriander"},
  };
  // Leafy catalog files carry a numbered prefix that differs from the recipe name, so here the
  // file and the recipe are given in pairs.
  for (const auto& [file, recipe] : leafy) {
    jobs.push_back(job(QStringLiteral("product_images/leafy/%1.png").arg(QString::fromLatin1(file)), tileSize,
                       QString::fromLatin1(recipe)));
  }
  // The order of jobs is the order of the lists above, brand icon first.
  return jobs;
}
