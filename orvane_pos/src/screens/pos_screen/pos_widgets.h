#pragma once
// Small pieces shared by every area of the selling screen: the one card style, the pictures
// behind the icons, the command buttons of the sale column and the reading of typed numbers.
#include <QColor>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "app_theme.h"
#include "screens/pos_screen/ahead_images.h"
#include "screens/pos_screen/pos_icon.h"

class QPainter;

namespace pos_colors {
inline constexpr QRgb cardBorder = 0xFFD7EDE3;
inline constexpr QRgb paleGreen = 0xFFE8FFF2;
inline constexpr QRgb selectedBorder = 0xFFA8F0C6;
inline constexpr QRgb paleBorder = 0xFFE9EEF0;
inline constexpr QRgb lightAmber = 0xFFFFD58A;
inline constexpr QRgb paleRed = 0xFFFFF1F1;
inline constexpr QRgb dotGreen = 0xFF41C66E;
inline constexpr QRgb darkText = 0xFF17313B;
inline constexpr QRgb titleGreen = 0xFF1F9D5A;  // words on a pale green label
}  // namespace pos_colors

// The card style of the selling screen: white, a thin pale-green border, a soft shadow.
PanelDecoration _panelDecoration(double radius);

// A container that paints _panelDecoration behind its children. Its contents margins are the
// shadow's room plus the inner padding.
class PanelCard : public QWidget {
  Q_OBJECT
 public:
  explicit PanelCard(double radius = 18, int padding = 10, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  PanelDecoration decoration_;
};

// A text broken between words onto at most maxLines lines of width: whole words fill each line
// but the last, which takes the rest, cut with an ellipsis when too long. A run inside a
// directional isolate (U+2066..U+2069) is one word.
QStringList wrappedLines(const QString& text, const QFontMetrics& metrics, int width, int maxLines);

// A label of one line that ends in an ellipsis when its text is wider than the label, rather
// than being cut, and that keeps the alignment of its row (right in Arabic) even when its own
// text is Latin letters or digits only. text() keeps the whole text.
class ElidedLabel : public QLabel {
  Q_OBJECT

 private:
  int maxLines_ = 1;
  QStringList shownLines() const;

 public:
  explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);
  // The text as it is drawn at the label's present width (its lines joined by a line feed).
  QString shownText() const;
  // Lets a long text break between words onto up to `lines` lines before the last one is cut
  // (1, the default: one line). A run inside a directional isolate (U+2066..U+2069) is one word.
  void setMaxLines(int lines);
  // Whether the text ends in an ellipsis at the present width. A cut text shows whole as the
  // label's tooltip, unless the label has a tooltip of its own.
  bool isCut() const;
  // What hovering the label shows: its own tooltip, else the whole text when it is cut.
  QString shownToolTip() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

// Aligns a label to the start of its row. A label aligns by its own text's direction, so one
// holding only Latin letters or digits (a time, a brand name) would otherwise stand at the other
// end of an Arabic row.
void alignWithRow(QLabel* label, Qt::Alignment vertical = Qt::AlignVCenter);


// A square icon of size x size device-independent pixels, drawn once by draw (given the painter
// and the side in device pixels) and then kept in the pixmap cache under the family's name, the
// icon's number, the colour, the size and the pixel ratio. Every icon set of the screens draws
// through it.
QPixmap cachedIconPixmap(const char* family, int icon, const QColor& color, int size,
                         qreal devicePixelRatio,
                         const std::function<void(QPainter& p, double side)>& draw);

// The icon in the colour at size x size device-independent pixels; cached.
QPixmap posIconPixmap(PosIcon icon, const QColor& color, int size, qreal devicePixelRatio = 1.0);
QIcon posIcon(PosIcon icon, const QColor& color, int size = 24);
// posIconPixmap(icon, color, size, devicePixelRatio), to be drawn ahead (see ahead_images.h).
ImageAhead posIconAhead(PosIcon icon, const QColor& color, int size, qreal devicePixelRatio);
// Both pixmaps of posIcon(icon, color, size).
std::vector<ImageAhead> posIconAhead(PosIcon icon, const QColor& color, int size);

// A small spinning arc (busy buttons); angle in degrees.
QPixmap spinnerPixmap(const QColor& color, int size, int angle, qreal devicePixelRatio = 1.0);

// The tones of the sale column's command buttons.
enum class CommandTone { primary, soft, danger };

// A command button in its tone; a button without an action is dimmed and does nothing.
class CommandButton : public QPushButton {
  Q_OBJECT
 public:
  CommandButton(const QString& label, CommandTone tone, QWidget* parent = nullptr);
  // An icon-only square button (the bin).
  CommandButton(PosIcon icon, CommandTone tone, const QString& tooltip, QWidget* parent = nullptr);

  // Whether the action is available; dims the fill to 62 % when it is not.
  void setActionEnabled(bool enabled);
  bool actionEnabled() const { return isEnabled(); }

 private:
  void applyTone();
  CommandTone tone_;
  std::optional<PosIcon> icon_;
};

// The red line under a dialog's form that says why a save did nothing; hidden until set.
QLabel* dialogErrorLine(const QString& objectName, QWidget* parent);

// Text with exactly `decimals` decimals, halves rounded away from zero, ASCII digits.
QString fixedDecimals(double value, int decimals);

// The text as one left-to-right run wherever it stands (inside a left-to-right isolate, U+2066
// ... U+2069): a stored time, a code or a path then reads exactly as stored in an Arabic line,
// its digits, dashes and colons in their places. Only what is shown changes.
QString leftToRightRun(const QString& text);

// A colour with an opacity (0..1).
QColor withAlpha(QRgb rgb, double opacity);
QString cssColor(const QColor& color);

// Style sheet rules for thin, arrow-less scroll bars (scrolling lists of the selling screen).
QString thinScrollBars();
