// The one visual theme of the program, in a light and a dark variant: a palette, an application
// style sheet, the text styles every screen uses by role, the panel decoration of the back office
// and the colours that carry meaning on the screens.
//
// Screens pick their looks by role rather than by colour:
//   - a label: setTextRole(label, TextRole::TitleLarge) (the style sheet matches the role);
//   - a card frame: widget->setProperty("orvaneCard", true);
//   - an outlined button: button->setProperty("variant", "outlined") (plain buttons are filled);
//   - a danger button, the choice that loses or deletes something: variant "danger";
//   - a control refused for want of a right: rights_gate.h (property "lacksRight");
//   - a title bar: a widget with property orvaneRole = "titleBar" holding a label with
//     orvaneRole = "titleBarTitle".
#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPalette>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <map>

class QApplication;
class QPainter;

namespace meaning_colors {
// Colours that carry meaning on the selling screen and the back-office panels.
inline constexpr QRgb good = 0xFF42D884;       // good, connected, selected, ordinary figures
inline constexpr QRgb waiting = 0xFFD79B2B;    // waiting for a stable weight, debts, discounts
inline constexpr QRgb bad = 0xFFB84A4A;        // disconnected, error, expenses, overdue, deletion
inline constexpr QRgb neutral = 0xFF003B56;    // the scale card, neutral counts and totals
inline constexpr QRgb secondaryText = 0xFF667A78;
inline constexpr QRgb pageBackground = 0xFFF5FBF8;
}  // namespace meaning_colors

namespace control_colors {
// The shared controls (drop-down, switch, disabled icon buttons).
inline constexpr QRgb fieldBorder = 0xFFD7EDE3;   // a field's border, the open list's frame
inline constexpr QRgb chosenEntry = 0xFFE8FFF2;   // the entry under the mouse in an open list
inline constexpr QRgb chevron = 0xFF003B56;       // the arrow inside a drop-down
inline constexpr QRgb switchOff = 0xFFC9D6D3;     // the track of a switch that is off
inline constexpr QRgb labelText = 0xFF17313B;     // a control's own label
inline constexpr QRgb disabledTone = 0xFF9AA8A6;  // what cannot be pressed: its icon and wash
inline constexpr QRgb doneNote = 0xFF1F9D5A;      // the line that says where a file was saved
}  // namespace control_colors

namespace brand_colors {
inline constexpr QRgb green = 0xFF42D884;
inline constexpr QRgb gold = 0xFFD79B2B;
}  // namespace brand_colors

// The family every screen asks for; see app_fonts.h for how it is provided.
inline constexpr const char* kAppFontFamily = "Cairo";

enum class TextRole {
  DisplayLarge,
  DisplayMedium,
  DisplaySmall,
  HeadlineLarge,
  HeadlineMedium,
  HeadlineSmall,
  TitleLarge,
  TitleMedium,
  TitleSmall,
  LabelLarge,
  LabelMedium,
  LabelSmall,
  BodyLarge,
  BodyMedium,
  BodySmall,
};

// The name a role carries in the style sheet, e.g. "titleLarge".
QString textRoleName(TextRole role);

struct TextStyle {
  int pixelSize = 14;
  int weight = 400;          // CSS weight, 100..900
  double lineHeight = 1.5;   // multiple of the font size, for painted text
  QColor color;

  QFont font() const;  // the Cairo family at this size and weight, letter spacing 0
};

using TextTheme = std::map<TextRole, TextStyle>;

// The Material-3 style roles generated from the brand colours (green as seed and primary, gold
// as secondary).
struct ColorScheme {
  QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
  QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
  QColor error, onError, errorContainer, onErrorContainer;
  QColor surface, onSurface, surfaceVariant, onSurfaceVariant;
  QColor outline, outlineVariant, inverseSurface, onInverseSurface;
};

struct Theme {
  bool dark = false;
  ColorScheme scheme;
  QColor pageBackground;
  QColor iconColor;
  QColor cardColor, cardBorder;
  int cardRadius = 8;
  QColor fieldFill, fieldBorder, fieldFocusBorder;
  int fieldRadius = 8;
  double fieldFocusBorderWidth = 1.4;
  int fieldPaddingX = 14, fieldPaddingY = 12;
  int filledButtonRadius = 10;
  QColor outlinedButtonText, outlinedButtonBorder;
  int outlinedButtonMinWidth = 96, outlinedButtonMinHeight = 46, outlinedButtonRadius = 10;
  TextTheme text;
  QPalette palette;
  QString styleSheet;
};

// Building is pure: nothing is installed until applyTheme.
Theme buildTheme(bool dark);
TextTheme _buildPosLikeTextTheme(bool dark);

// Installs the palette, the style sheet and the default font on the application. The window
// calls it again when the setting theme_mode changes.
void applyTheme(QApplication& app, bool dark);

// Whether the theme in force for this widget (or for the application, with no widget) is dark.
bool themeIsDark(const QWidget* context = nullptr);

// Gives a label (or any widget the style sheet styles) the look of a text role.
void setTextRole(QWidget* widget, TextRole role);

// A box decoration: rounded fill, border and one soft shadow, painted without a graphics effect
// so that a panel holding many widgets repaints cheaply.
struct PanelDecoration {
  QColor background;
  QColor border;
  double borderWidth = 1.0;
  double radius = 8.0;
  QColor shadowColor;
  QPointF shadowOffset{0, 8};
  double shadowBlur = 20.0;

  // The room the shadow needs around the box.
  QMargins shadowMargins() const;
  // Paints the shadow and the box; box is the rectangle of the box itself.
  void paint(QPainter& painter, const QRectF& box) const;
};

// The look of the back-office panels' frames and of the setup card, after the theme in force.
PanelDecoration softPanelDecoration(const QWidget* context);

// A container that paints softPanelDecoration behind its children; its contents margins leave
// room for the shadow.
class SoftPanel : public QWidget {
  Q_OBJECT
 public:
  explicit SoftPanel(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
};
