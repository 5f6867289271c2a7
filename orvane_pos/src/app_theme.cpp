/*
 * Builds the program's single theme in a light or a dark variant and installs it on the
 * application. It converts the brand green and gold to CIE LCh and generates tonal palettes from
 * them. Those tones fill a Material-style ColorScheme, which is combined with fixed page, card and
 * field colours. From the finished Theme it derives a QPalette and an application style sheet
 * whose rules match widget properties. buildTheme only computes; applyTheme installs the result.
 * themeIsDark reads the variant back from the palette's window lightness, and softPanelDecoration
 * and SoftPanel use that on every paint to draw a rounded box whose shadow is stitched from nine
 * pieces of one cached blurred image.
 */
#include "app_theme.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyle>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

// --- Tonal colours -------------------------------------------------------------------------
// The scheme is generated the way Material 3 does it: every role is a tone (CIE L*, 0 black to
// 100 white) of a palette that keeps the hue of a key colour. Hue and chroma are taken in CIE
// LCh here, which is close enough to Material's CAM16 for a handful of UI colours.

struct Lch {
  double l, c, h;
};

// The sRGB transfer curve, taking a gamma-encoded channel in 0..1 to linear light; below the
// threshold the curve is a straight line, not the power law.
double toLinear(double c) {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
// The inverse of toLinear, with the threshold moved into linear light.
double fromLinear(double c) {
  return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

// The reference white that XYZ is divided by; with Y normalised to 1, white gets L* 100.
constexpr double kXn = 0.95047, kYn = 1.0, kZn = 1.08883;

// The Lab companding function: a cube root above (6/29)^3 = 216/24389, and a linear segment below
// it so that near-black values avoid the vertical slope of cbrt at 0. For example, t = 1 gives 1,
// so white's L = 116 - 16 = 100.
double labF(double t) {
  return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
}
// Inverts labF by testing f cubed against the same threshold, so values on either side of the
// switch round-trip.
double labFInv(double f) {
  const double f3 = f * f * f;
  return f3 > 216.0 / 24389.0 ? f3 : (116.0 * f - 16.0) / (24389.0 / 27.0);
}

// Goes sRGB, then linear light, then XYZ, then Lab, then polar form. Chroma is hypot(a, b) and hue
// is atan2 in radians within (-pi, pi]. The colour's alpha is ignored.
Lch toLch(QColor color) {
  const double r = toLinear(color.redF()), g = toLinear(color.greenF()), b = toLinear(color.blueF());
  const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
  const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
  const double fx = labF(x / kXn), fy = labF(y / kYn), fz = labF(z / kZn);
  const double l = 116.0 * fy - 16.0, a = 500.0 * (fx - fy), bb = 200.0 * (fy - fz);
  return {l, std::hypot(a, bb), std::atan2(bb, a)};
}

// The sRGB colour of an LCh value, or false when it lies outside sRGB.
bool fromLch(const Lch& lch, QColor* out) {
  // Turns the polar form back into a and b; the hue must be in radians, as toLch gives it.
  const double a = lch.c * std::cos(lch.h), b = lch.c * std::sin(lch.h);
  const double fy = (lch.l + 16.0) / 116.0;
  const double x = kXn * labFInv(fy + a / 500.0), y = kYn * labFInv(fy), z = kZn * labFInv(fy - b / 200.0);
  // The XYZ to linear-sRGB matrix, the inverse of the one in toLch.
  const std::array<double, 3> rgb = {3.2404542 * x - 1.5371385 * y - 0.4985314 * z,
                                     -0.9692660 * x + 1.8760108 * y + 0.0415560 * z,
                                     0.0556434 * x - 0.2040259 * y + 1.0572252 * z};
  // A small tolerance so that in-gamut colours pushed just past 0 or 1 by rounding (white, for
  // example) are not rejected; they are clamped below.
  constexpr double kSlack = 1e-4;
  for (double v : rgb) {
    if (v < -kSlack || v > 1.0 + kSlack) {
      return false;
    }
  }
  *out = QColor::fromRgbF(static_cast<float>(std::clamp(fromLinear(std::clamp(rgb[0], 0.0, 1.0)), 0.0, 1.0)),
                          static_cast<float>(std::clamp(fromLinear(std::clamp(rgb[1], 0.0, 1.0)), 0.0, 1.0)),
                          static_cast<float>(std::clamp(fromLinear(std::clamp(rgb[2], 0.0, 1.0)), 0.0, 1.0)));
  return true;
}

// One tone of a palette with the given hue and (at most) the given chroma: the chroma is
// lowered until the colour fits in sRGB.
QColor tone(double hue, double chroma, double toneValue) {
  // Tones 0 and 100 are black and white for every hue, so the chroma search is skipped.
  if (toneValue <= 0.0) {
    return QColor(Qt::black);
  }
  if (toneValue >= 100.0) {
    return QColor(Qt::white);
  }
  QColor result;
  // Most tones fit at the requested chroma, and the bisection below runs only when they do not.
  if (fromLch({toneValue, chroma, hue}, &result)) {
    return result;
  }
  // Bisection on chroma. lo always fits, and hi is the chroma known or assumed not to fit.
  double lo = 0.0, hi = chroma;
  // The grey of this tone is the starting result, so a colour is returned even if no tried chroma
  // fits.
  fromLch({toneValue, 0.0, hue}, &result);
  // 24 halvings narrow the interval to chroma / 2^24; for chroma 48 that is about 3e-6. result
  // keeps the largest chroma that was found to fit.
  for (int i = 0; i < 24; ++i) {
    const double mid = (lo + hi) / 2.0;
    QColor candidate;
    if (fromLch({toneValue, mid, hue}, &candidate)) {
      lo = mid;
      result = candidate;
    } else {
      hi = mid;
    }
  }
  return result;
}

// A tonal palette: a fixed hue and a chroma ceiling, called with a tone in 0..100.
struct Palette {
  double hue, chroma;
  QColor operator()(double t) const { return tone(hue, chroma, t); }
};

// The palettes take their hue from the brand colours. The chroma values are floors or fixed
// amounts, and tone() lowers them per tone wherever sRGB cannot hold them.
ColorScheme generateScheme(bool dark) {
  const Lch seed = toLch(QColor::fromRgba(brand_colors::green));
  const Lch gold = toLch(QColor::fromRgba(brand_colors::gold));
  // A chroma floor of 48 keeps the primary tones colourful. A seed with more chroma than that
  // keeps its own.
  const Palette primary{seed.h, std::max(seed.c, 48.0)};
  const Palette secondary{gold.h, std::max(gold.c, 16.0)};
  // The tertiary hue is the seed's hue turned by pi/3, that is 60 degrees, at a moderate chroma of
  // 24.
  const Palette tertiary{seed.h + std::numbers::pi / 3.0, 24.0};
  // The neutral palettes take the seed's hue at very low chroma, so surfaces and outlines are
  // greys tinted slightly toward it.
  const Palette neutral{seed.h, 4.0};
  const Palette neutralVariant{seed.h, 8.0};
  // Only the hue of this red is used; chroma 84 is then limited per tone by the sRGB gamut.
  const Palette errorPalette{toLch(QColor(0xB3, 0x26, 0x1E)).h, 84.0};

  ColorScheme s;
  // The screens rely on the brand colours themselves, not on their tones: green is the
  // primary colour and gold the secondary one in both brightnesses.
  s.primary = QColor::fromRgba(brand_colors::green);
  s.secondary = QColor::fromRgba(brand_colors::gold);
  // Light variant: containers sit at tone 90 with their text at 10, and accents sit at 40 with
  // their text at 100. The dark variant reverses this: accents at 80, containers at 30, surface at
  // 6.
  if (!dark) {
    // White is used rather than a tone because the primary is the brand colour itself, not
    // primary(40).
    s.onPrimary = Qt::white;
    s.primaryContainer = primary(90);
    s.onPrimaryContainer = primary(10);
    s.onSecondary = Qt::white;
    s.secondaryContainer = secondary(90);
    s.onSecondaryContainer = secondary(10);
    s.tertiary = tertiary(40);
    s.onTertiary = tertiary(100);
    s.tertiaryContainer = tertiary(90);
    s.onTertiaryContainer = tertiary(10);
    s.error = errorPalette(40);
    s.onError = errorPalette(100);
    s.errorContainer = errorPalette(90);
    s.onErrorContainer = errorPalette(10);
    s.surface = neutral(98);
    s.onSurface = neutral(10);
    s.surfaceVariant = neutralVariant(90);
    s.onSurfaceVariant = neutralVariant(30);
    s.outline = neutralVariant(50);
    s.outlineVariant = neutralVariant(80);
    s.inverseSurface = neutral(20);
    s.onInverseSurface = neutral(95);
  } else {
    // In the dark variant, text on the brand green is a dark tone of its own hue.
    s.onPrimary = primary(20);
    s.primaryContainer = primary(30);
    s.onPrimaryContainer = primary(90);
    s.onSecondary = secondary(20);
    s.secondaryContainer = secondary(30);
    s.onSecondaryContainer = secondary(90);
    s.tertiary = tertiary(80);
    s.onTertiary = tertiary(20);
    s.tertiaryContainer = tertiary(30);
    s.onTertiaryContainer = tertiary(90);
    s.error = errorPalette(80);
    s.onError = errorPalette(20);
    s.errorContainer = errorPalette(30);
    s.onErrorContainer = errorPalette(90);
    s.surface = neutral(6);
    s.onSurface = neutral(90);
    s.surfaceVariant = neutralVariant(30);
    s.onSurfaceVariant = neutralVariant(80);
    s.outline = neutralVariant(60);
    s.outlineVariant = neutralVariant(30);
    s.inverseSurface = neutral(90);
    s.onInverseSurface = neutral(20);
  }
  return s;
}

// Opacity runs from 0 to 1 and becomes the colour's alpha.
QColor whiteAt(double opacity) {
  QColor c(Qt::white);
  c.setAlphaF(static_cast<float>(opacity));
  return c;
}

QColor blackAt(double opacity) {
  QColor c(Qt::black);
  c.setAlphaF(static_cast<float>(opacity));
  return c;
}

// rgba() text for the style sheet, keeping the alpha.
QString css(const QColor& c) {
  // Alpha is written as QColor::alpha(), an integer from 0 to 255, not a fraction.
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(c.red())
      .arg(c.green())
      .arg(c.blue())
      .arg(c.alpha());
}

// One entry per TextRole. Both textRoleName (and so setTextRole) and the style-sheet role rules
// read this table, so a role missing from it gets an empty name and no rule.
constexpr std::array<std::pair<TextRole, const char*>, 15> kRoleNames = {{
    {TextRole::DisplayLarge, "displayLarge"},
    {TextRole::DisplayMedium, "displayMedium"},
    {TextRole::DisplaySmall, "displaySmall"},
    {TextRole::HeadlineLarge, "headlineLarge"},
    {TextRole::HeadlineMedium, "headlineMedium"},
    {TextRole::HeadlineSmall, "headlineSmall"},
    {TextRole::TitleLarge, "titleLarge"},
    {TextRole::TitleMedium, "titleMedium"},
    {TextRole::TitleSmall, "titleSmall"},
    {TextRole::LabelLarge, "labelLarge"},
    {TextRole::LabelMedium, "labelMedium"},
    {TextRole::LabelSmall, "labelSmall"},
    {TextRole::BodyLarge, "bodyLarge"},
    {TextRole::BodyMedium, "bodyMedium"},
    {TextRole::BodySmall, "bodySmall"},
}};

// Each colour goes into all three colour groups so that inactive windows look the same as active
// ones; only disabled text is changed afterwards.
QPalette buildPalette(const Theme& t) {
  QPalette p;
  // Reads the text theme, so t.text must be filled before this is called; buildTheme does that
  // first.
  const QColor main = t.text.at(TextRole::BodyLarge).color;
  const QColor faint = t.text.at(TextRole::BodySmall).color;
  const auto setAll = [&p](QPalette::ColorRole role, const QColor& c) {
    p.setColor(QPalette::Active, role, c);
    p.setColor(QPalette::Inactive, role, c);
    p.setColor(QPalette::Disabled, role, c);
  };
  setAll(QPalette::Window, t.pageBackground);
  setAll(QPalette::WindowText, main);
  setAll(QPalette::Base, t.fieldFill);
  setAll(QPalette::AlternateBase, t.dark ? QColor(0xFF00283B) : QColor(0xFFEEF8F3));
  setAll(QPalette::Text, main);
  setAll(QPalette::PlaceholderText, faint);
  setAll(QPalette::Button, t.cardColor);
  setAll(QPalette::ButtonText, t.outlinedButtonText);
  setAll(QPalette::BrightText, QColor::fromRgba(meaning_colors::bad));
  setAll(QPalette::Highlight, t.scheme.primary);
  setAll(QPalette::HighlightedText, Qt::white);
  setAll(QPalette::Link, t.dark ? t.scheme.primary : QColor::fromRgba(meaning_colors::neutral));
  setAll(QPalette::LinkVisited, t.dark ? t.scheme.primary : QColor::fromRgba(meaning_colors::neutral));
  setAll(QPalette::ToolTipBase, t.scheme.inverseSurface);
  setAll(QPalette::ToolTipText, t.scheme.onInverseSurface);
  setAll(QPalette::Light, t.dark ? whiteAt(0.24) : Qt::white);
  setAll(QPalette::Midlight, t.cardBorder);
  setAll(QPalette::Mid, t.scheme.outlineVariant);
  setAll(QPalette::Dark, t.scheme.outline);
  // The same shadow opacities as softPanelDecoration uses for each variant.
  setAll(QPalette::Shadow, blackAt(t.dark ? 0.18 : 0.05));
  // Disabled text keeps its colour at 38 % (the usual Material rule).
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    QColor c = p.color(QPalette::Active, role);
    c.setAlphaF(0.38f);
    p.setColor(QPalette::Disabled, role, c);
  }
  return p;
}

// Rules are appended in order, and among selectors of equal specificity the later one wins, so the
// refused-control rule must stay after the variant rules.
QString buildStyleSheet(const Theme& t) {
  QString s;
  const QString family = QString::fromLatin1(kAppFontFamily);
  // Every widget asks for "Cairo"; the glyphs that face lacks come from the substitutes that
  // loadAppFonts installs.
  s += QStringLiteral("QWidget { font-family: \"%1\"; }\n").arg(family);
  s += QStringLiteral("QMainWindow, QDialog { background: %1; }\n").arg(css(t.pageBackground));

  // Cards: no elevation, no tint.
  s += QStringLiteral("*[orvaneCard=\"true\"] { background: %1; border: 1px solid %2; border-radius: %3px; }\n")
           .arg(css(t.cardColor), css(t.cardBorder))
           .arg(t.cardRadius);

  // Text fields: filled, rounded, with a green border when focused.
  const QString fields = QStringLiteral(
      "QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox, QComboBox, QDateEdit");
  // %6 is the vertical padding and %7 the horizontal one, as CSS padding is written.
  s += QStringLiteral("%1 { background: %2; color: %3; border: 1px solid %4; border-radius: %5px; "
                      "padding: %6px %7px; selection-background-color: %8; }\n")
           .arg(fields, css(t.fieldFill), css(t.text.at(TextRole::BodyLarge).color),
                css(t.fieldBorder))
           .arg(t.fieldRadius)
           .arg(t.fieldPaddingY)
           .arg(t.fieldPaddingX)
           .arg(css(t.scheme.primary));
  // A pseudo-state applies only to the selector it follows, so ":focus" is added to each type:
  // "QLineEdit:focus, QPlainTextEdit:focus, ...". The split depends on fields being separated by
  // exactly ", ".
  QString focused;
  for (const QString& f : fields.split(QStringLiteral(", "))) {
    focused += (focused.isEmpty() ? QString() : QStringLiteral(", ")) + f + QStringLiteral(":focus");
  }
  // The width is a double, so it is written as 1.4px.
  s += QStringLiteral("%1 { border: %2px solid %3; }\n")
           .arg(focused)
           .arg(t.fieldFocusBorderWidth)
           .arg(css(t.fieldFocusBorder));

  // Filled buttons (the default) and outlined buttons.
  QColor pressed = t.scheme.primary.darker(112);
  // Disabled buttons use onSurface at 12 % for the fill and 38 % for the text.
  QColor disabledFill = t.scheme.onSurface;
  disabledFill.setAlphaF(0.12f);
  QColor disabledText = t.scheme.onSurface;
  disabledText.setAlphaF(0.38f);
  s += QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: %3px; "
                      "padding: 10px 24px; font-weight: 700; text-align: center; }\n")
           .arg(css(t.scheme.primary), css(t.scheme.onPrimary))
           .arg(t.filledButtonRadius);
  s += QStringLiteral("QPushButton:pressed { background: %1; }\n").arg(css(pressed));
  s += QStringLiteral("QPushButton:disabled { background: %1; color: %2; }\n")
           .arg(css(disabledFill), css(disabledText));
  // In Qt style sheets min-width and min-height size the content rectangle. Subtracting 32 (16 px
  // of padding on each side) and 2 (the 1 px border at top and bottom) makes the whole button 96
  // by 46: 96 - 32 = 64 px of content, 46 - 2 = 44 px.
  s += QStringLiteral("QPushButton[variant=\"outlined\"] { background: transparent; color: %1; "
                      "border: 1px solid %2; border-radius: %3px; min-width: %4px; min-height: %5px; "
                      "padding: 0px 16px; }\n")
           .arg(css(t.outlinedButtonText), css(t.outlinedButtonBorder))
           .arg(t.outlinedButtonRadius)
           .arg(t.outlinedButtonMinWidth - 32)
           .arg(t.outlinedButtonMinHeight - 2);
  QColor outlinedPressed = t.scheme.primary;
  outlinedPressed.setAlphaF(0.12f);
  s += QStringLiteral("QPushButton[variant=\"outlined\"]:pressed { background: %1; }\n").arg(css(outlinedPressed));
  s += QStringLiteral("QPushButton[variant=\"outlined\"]:disabled { background: transparent; color: %1; "
                      "border-color: %2; }\n")
           .arg(css(disabledText), css(disabledFill));

  // The danger button: the choice that loses or deletes something (leaving with a cart still
  // open), in the pale red of the sale column's bin button, never in the green of the saving acts.
  const QColor danger = QColor::fromRgba(meaning_colors::bad);
  QColor dangerBorder = danger;
  dangerBorder.setAlphaF(0.22f);
  // The danger colours are the same in both variants; there is no dark branch.
  const QColor dangerFill(0xFFFFF1F1);
  s += QStringLiteral("QPushButton[variant=\"danger\"] { background: %1; color: %2; "
                      "border: 1px solid %3; border-radius: %4px; padding: 10px 24px; }\n")
           .arg(css(dangerFill), css(danger), css(dangerBorder))
           .arg(t.filledButtonRadius);
  // When pressed, the fill is darkened by a factor of 1.08.
  s += QStringLiteral("QPushButton[variant=\"danger\"]:pressed { background: %1; }\n")
           .arg(css(dangerFill.darker(108)));

  // A control refused for want of a right (rights_gate.h): no colour at all, a grey dashed
  // outline, whatever its variant; the same look the painted lists give their refused buttons.
  // Last, so that it wins over the variants' own disabled looks.
  QColor refusedOutline = QColor::fromRgba(control_colors::disabledTone);
  refusedOutline.setAlphaF(0.45f);
  s += QStringLiteral("QPushButton[lacksRight=\"true\"]:disabled, QToolButton[lacksRight=\"true\"]:disabled "
                      "{ background: transparent; color: %1; border: 1px dashed %2; }\n")
           .arg(css(QColor::fromRgba(control_colors::disabledTone)), css(refusedOutline));

  // Title bars: flat, with the title centred.
  s += QStringLiteral("*[orvaneRole=\"titleBar\"] { background: transparent; border: none; }\n");
  s += QStringLiteral("QLabel[orvaneRole=\"titleBarTitle\"] { qproperty-alignment: AlignCenter; }\n");

  s += QStringLiteral("QToolTip { background: %1; color: %2; border: none; padding: 4px 8px; }\n")
           .arg(css(t.scheme.inverseSurface), css(t.scheme.onInverseSurface));

  // Text roles.
  for (const auto& [role, name] : kRoleNames) {
    const TextStyle& style = t.text.at(role);
    s += QStringLiteral("*[textRole=\"%1\"] { font-size: %2px; font-weight: %3; color: %4; }\n")
             .arg(QString::fromLatin1(name))
             .arg(style.pixelSize)
             .arg(style.weight)
             .arg(css(style.color));
  }
  return s;
}

// A soft shadow of a rounded box, drawn from nine pieces of one small blurred image so that
// boxes of any size share the cached image.
QImage blurredCorner(const QColor& color, double radius, double blur) {
  const int r = static_cast<int>(std::ceil(radius));
  const int m = static_cast<int>(std::ceil(blur));
  const int side = 2 * (m + r) + 1;
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(m, m, 2 * r + 1, 2 * r + 1), radius, radius);
  }
  // Three box blurs approximate a Gaussian whose extent is the blur radius.
  const int box = std::max(1, m / 3);
  auto pass = [&](bool horizontal) {
    // Reads from a copy so that each output pixel averages the unblurred pixels of this pass, not
    // pixels already written in it.
    QImage src = image.copy();
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        int acc[4] = {0, 0, 0, 0};
        int n = 0;
        for (int k = -box; k <= box; ++k) {
          const int sx = horizontal ? x + k : x, sy = horizontal ? y : y + k;
          if (sx >= 0 && sx < side && sy >= 0 && sy < side) {
            const QRgb px = reinterpret_cast<const QRgb*>(src.constScanLine(sy))[sx];
            acc[0] += qRed(px);
            acc[1] += qGreen(px);
            acc[2] += qBlue(px);
            acc[3] += qAlpha(px);
          }
          // n also counts positions outside the image, so those count as transparent and edges
          // fade out; n is always 2*box+1.
          ++n;
        }
        // The image is premultiplied, so averaging every channel, alpha included, keeps each
        // colour channel at or below alpha.
        reinterpret_cast<QRgb*>(image.scanLine(y))[x] =
            qRgba(acc[0] / n, acc[1] / n, acc[2] / n, acc[3] / n);
      }
    }
  };
  // The horizontal and vertical passes alternate, three of each.
  for (int i = 0; i < 3; ++i) {
    pass(true);
    pass(false);
  }
  return image;
}

}  // namespace

// A linear search of kRoleNames. A role not in the table gets an empty name, which matches no
// style-sheet rule.
QString textRoleName(TextRole role) {
  for (const auto& [r, name] : kRoleNames) {
    if (r == role) {
      return QString::fromLatin1(name);
    }
  }
  return {};
}

// A pixel size rather than a point size, matching the px sizes the style sheet gives the same
// role.
QFont TextStyle::font() const {
  QFont f(QString::fromLatin1(kAppFontFamily));
  f.setPixelSize(pixelSize);
  // The weight is cast unchanged; it is the same number the style sheet writes as font-weight.
  f.setWeight(static_cast<QFont::Weight>(weight));
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.0);
  return f;
}

// Each entry holds pixel size, weight, line-height multiple and colour. muted and faint are the
// same colour in light and differ only in the dark variant (70 % and 60 % white).
TextTheme _buildPosLikeTextTheme(bool dark) {
  const QColor main = dark ? QColor(Qt::white) : QColor(0xFF102833);
  const QColor muted = dark ? whiteAt(0.70) : QColor(0xFF667A78);
  const QColor faint = dark ? whiteAt(0.60) : QColor(0xFF667A78);
  return {
      {TextRole::DisplayLarge, {30, 800, 1.2, main}},
      {TextRole::DisplayMedium, {24, 800, 1.25, main}},
      // The two roles the table leaves alone keep the usual Material sizes.
      {TextRole::DisplaySmall, {36, 400, 44.0 / 36.0, main}},
      {TextRole::HeadlineLarge, {20, 700, 1.3, main}},
      {TextRole::HeadlineMedium, {28, 400, 36.0 / 28.0, main}},
      {TextRole::HeadlineSmall, {18, 700, 1.3, main}},
      {TextRole::TitleLarge, {16, 700, 1.35, main}},
      {TextRole::TitleMedium, {14, 700, 1.4, main}},
      {TextRole::TitleSmall, {13, 600, 1.4, muted}},
      {TextRole::LabelLarge, {13, 700, 1.3, main}},
      {TextRole::LabelMedium, {12, 600, 1.3, muted}},
      {TextRole::LabelSmall, {11, 600, 1.3, faint}},
      {TextRole::BodyLarge, {14, 400, 1.5, main}},
      {TextRole::BodyMedium, {13, 400, 1.5, muted}},
      {TextRole::BodySmall, {12, 400, 1.5, faint}},
  };
}

// The scheme and text theme come first, then the fixed colours. The palette and the style sheet
// are built last because they read all the others.
Theme buildTheme(bool dark) {
  Theme t;
  t.dark = dark;
  t.scheme = generateScheme(dark);
  t.text = _buildPosLikeTextTheme(dark);
  if (!dark) {
    t.pageBackground = QColor(0xFFF5FBF8);
    t.iconColor = QColor(0xFF003B56);
    t.cardColor = Qt::white;
    t.cardBorder = QColor(0xFFD7EDE3);
    t.fieldFill = QColor(0xFFFBFFFC);
    t.fieldBorder = QColor(0xFFD7EDE3);
    t.outlinedButtonText = QColor(0xFF003B56);
    t.outlinedButtonBorder = QColor(0xFF42D884);
  } else {
    t.pageBackground = QColor(0xFF001F2D);
    t.iconColor = whiteAt(0.70);
    t.cardColor = QColor(0xFF003047);
    t.cardBorder = whiteAt(0.10);
    t.fieldFill = QColor(0xFF001F2D);
    t.fieldBorder = whiteAt(0.12);
    t.outlinedButtonText = Qt::white;
    t.outlinedButtonBorder = whiteAt(0.24);
  }
  // The focus border is the same green in both variants.
  t.fieldFocusBorder = QColor(0xFF42D884);
  t.palette = buildPalette(t);
  t.styleSheet = buildStyleSheet(t);
  return t;
}

// Installs the palette, then the style sheet, then the default font, and records the variant as a
// dynamic property of the application object.
void applyTheme(QApplication& app, bool dark) {
  const Theme theme = buildTheme(dark);
  app.setPalette(theme.palette);
  app.setStyleSheet(theme.styleSheet);
  // The default font is the BodyLarge style: 14 px at weight 400.
  QFont font = theme.text.at(TextRole::BodyLarge).font();
  app.setFont(font);
  app.setProperty("orvaneDarkTheme", dark);
}

// A widget whose palette sets its own Window colour is judged by that colour; without a widget,
// the application palette decides.
bool themeIsDark(const QWidget* context) {
  // The palette in force for the widget tells which variant it is drawn with; the page
  // backgrounds of the two variants are far apart in lightness.
  const QPalette palette = context != nullptr ? context->palette() : QApplication::palette();
  return palette.color(QPalette::Window).lightnessF() < 0.5;
}

// Qt style sheets do not re-match property selectors when a dynamic property changes. unpolish and
// polish force that, or the old role's look would stay. widget must not be null.
void setTextRole(QWidget* widget, TextRole role) {
  widget->setProperty("textRole", textRoleName(role));
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
  widget->update();
}

// The blur is added on every side, and the offset is added only on the side it points to. With the
// default offset (0, 8) and blur 20 the margins are left 20, top 20, right 20, bottom 28.
QMargins PanelDecoration::shadowMargins() const {
  const int m = static_cast<int>(std::ceil(shadowBlur));
  const int dx = static_cast<int>(std::ceil(std::abs(shadowOffset.x())));
  const int dy = static_cast<int>(std::ceil(std::abs(shadowOffset.y())));
  return QMargins(m + (shadowOffset.x() < 0 ? dx : 0), m + (shadowOffset.y() < 0 ? dy : 0),
                  m + (shadowOffset.x() > 0 ? dx : 0), m + (shadowOffset.y() > 0 ? dy : 0));
}

void PanelDecoration::paint(QPainter& painter, const QRectF& box) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // No shadow is drawn when its colour is fully transparent or the blur is zero.
  if (shadowColor.alpha() > 0 && shadowBlur > 0.0) {
    // The key holds colour, radius and blur but not the offset, which only moves the pieces.
    const QString key = QStringLiteral("orvane-shadow-%1-%2-%3")
                            .arg(shadowColor.rgba())
                            .arg(radius)
                            .arg(shadowBlur);
    QPixmap corner;
    // QPixmapCache is shared and may evict entries, so the image is rebuilt whenever it is
    // missing.
    if (!QPixmapCache::find(key, &corner)) {
      corner = QPixmap::fromImage(blurredCorner(shadowColor, radius, shadowBlur));
      QPixmapCache::insert(key, corner);
    }
    const int r = static_cast<int>(std::ceil(radius));
    const int m = static_cast<int>(std::ceil(shadowBlur));
    // The image's side is 2c+1, and index c is the one-pixel row and column that get stretched.
    const int c = m + r;  // side of a corner piece
    // The shadow's rectangle is the box moved by the offset and grown by the blur on every side.
    const QRectF outer = box.translated(shadowOffset).adjusted(-m, -m, m, m);
    // Clamped at 0 so a box narrower than two corners gets no negative stretch; the edge pieces
    // are then skipped.
    const double midW = std::max(0.0, outer.width() - 2 * c);
    const double midH = std::max(0.0, outer.height() - 2 * c);
    const double x0 = outer.left(), y0 = outer.top();
    const double x1 = x0 + c + midW, y1 = y0 + c + midH;
    const auto piece = [&](const QRectF& target, const QRectF& source) {
      painter.drawPixmap(target, corner, source);
    };
    piece({x0, y0, double(c), double(c)}, {0, 0, double(c), double(c)});
    // The source starts at c+1 to skip the centre column, which is left for stretching.
    piece({x1, y0, double(c), double(c)}, {double(c + 1), 0, double(c), double(c)});
    piece({x0, y1, double(c), double(c)}, {0, double(c + 1), double(c), double(c)});
    piece({x1, y1, double(c), double(c)}, {double(c + 1), double(c + 1), double(c), double(c)});
    if (midW > 0) {
      // The top and bottom edges stretch the single centre column across midW.
      piece({x0 + c, y0, midW, double(c)}, {double(c), 0, 1, double(c)});
      piece({x0 + c, y1, midW, double(c)}, {double(c), double(c + 1), 1, double(c)});
    }
    if (midH > 0) {
      // The left and right edges stretch the single centre row down midH.
      piece({x0, y0 + c, double(c), midH}, {0, double(c), double(c), 1});
      piece({x1, y0 + c, double(c), midH}, {double(c + 1), double(c), double(c), 1});
    }
    if (midW > 0 && midH > 0) {
      // The single centre pixel fills the middle, the area fully under the box.
      piece({x0 + c, y0 + c, midW, midH}, {double(c), double(c), 1, 1});
    }
  }
  // A pen strokes centred on the path, so insetting by half its width keeps the whole border
  // inside box.
  const double half = borderWidth / 2.0;
  const QRectF inner = box.adjusted(half, half, -half, -half);
  painter.setPen(borderWidth > 0.0 ? QPen(border, borderWidth) : QPen(Qt::NoPen));
  painter.setBrush(background);
  painter.drawRoundedRect(inner, radius, radius);
  painter.restore();
}

// The colours follow themeIsDark. The border matches buildTheme's card border in both variants,
// and the dark background matches its card colour.
PanelDecoration softPanelDecoration(const QWidget* context) {
  const bool dark = themeIsDark(context);
  PanelDecoration d;
  d.background = dark ? QColor(0xFF003047) : QColor(0xFFFEFFFD);
  d.border = dark ? whiteAt(0.10) : QColor(0xFFD7EDE3);
  d.borderWidth = 1.0;
  d.radius = 8.0;
  d.shadowColor = blackAt(dark ? 0.18 : 0.05);
  d.shadowOffset = QPointF(0, 8);
  d.shadowBlur = 20.0;
  return d;
}

// The margins depend only on the offset and blur, which are the same in both variants, so they are
// set once here.
SoftPanel::SoftPanel(QWidget* parent) : QWidget(parent) {
  setContentsMargins(softPanelDecoration(this).shadowMargins());
}

// The decoration is rebuilt on every paint so it follows the variant in force. The box is the
// widget minus the shadow margins: a 300 by 200 panel paints a 260 by 152 box.
void SoftPanel::paintEvent(QPaintEvent*) {
  const PanelDecoration d = softPanelDecoration(this);
  QPainter painter(this);
  painter.setClipRegion(QRegion(rect()));
  d.paint(painter, QRectF(rect()).marginsRemoved(QMarginsF(d.shadowMargins())));
}

// A palette change can switch the variant themeIsDark reports, so the panel repaints with the
// other colours.
void SoftPanel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) {
    update();
  }
  QWidget::changeEvent(event);
}
