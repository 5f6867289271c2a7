#pragma once
// Pieces shared by the sections of the settings panel: the section card, the heading with its
// icon box, a one-line label that ends in an ellipsis, and the section menu's tile.
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <optional>

#include "screens/management_panels/panel_frame.h"
#include "screens/pos_screen/pos_widgets.h"

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

// The pale box of notes and lists inside a section.
inline const QString kPaleBox =
    QStringLiteral("background: #F7FBF9; border: 1px solid #E3EEE9; border-radius: 14px;");

// Names the box and gives it a background of its own drawn by the style sheet rules (e.g.
// "background: white; border-radius: 14px;").
void styleBox(QWidget* box, const QString& objectName, const QString& rules);

// The room below the last control of a section, and under the last control of a scrolling
// column once scrolled to its end.
inline constexpr int kSectionBottomMargin = 16;
// Gives the content's layout at least that bottom margin.
void endWithSectionMargin(QWidget* content);
// A frameless, transparent scroll area holding body, which it widens to its own width; body
// ends with the section's bottom margin.
QScrollArea* scrollingColumn(QWidget* body, QWidget* parent);

// A caption over a text field (its icon at the start, when given); the field takes the parent.
QWidget* labelledField(const QString& label, QLineEdit* field, QWidget* parent,
                       std::optional<PosIcon> icon = std::nullopt);
// A caption over any other control (a drop-down); the control takes the parent.
QWidget* labelledControl(const QString& label, QWidget* control, QWidget* parent);

// A turning ring for busy states: while it runs, show() gets a new frame every 80 ms.
class BusyRing : public QObject {
  Q_OBJECT
 public:
  BusyRing(const QColor& color, int size, std::function<void(const QPixmap&)> show,
           QWidget* owner);
  void setRunning(bool running);
  bool running() const { return timer_.isActive(); }

 private:
  void showFrame();
  QColor color_;
  int size_;
  std::function<void(const QPixmap&)> show_;
  QWidget* owner_;
  QTimer timer_;
  int angle_ = 0;
};

// An icon in a small pale-green box followed by a heavy title.
QWidget* settingsHeading(PosIcon icon, const QString& title, QWidget* parent, int titleSize = 16);

// The frame of one section: title with its icon, a divider, and the body filling the rest.
class _SettingsCard : public PanelCard {
  Q_OBJECT
 public:
  _SettingsCard(PosIcon icon, const QString& title, QWidget* parent = nullptr);
  // Takes the body; it fills the card below the divider.
  void setBody(QWidget* body);
  QString title() const { return title_; }

 private:
  QString title_;
  QVBoxLayout* column_;
};

// A tile of the section menu: icon box, heavy title, one-line subtitle, chevron. The current
// tile is filled with the accent colour; the change of look is animated.
class SettingsMenuTile : public QPushButton {
  Q_OBJECT
 public:
  SettingsMenuTile(PosIcon icon, const QString& title, const QString& subtitle,
                   QWidget* parent = nullptr);
  void setCurrent(bool current, bool animated = true);
  bool current() const { return current_; }
  // Compact: the icon alone, the title in its tooltip, for a menu too narrow for the words.
  void setCompact(bool compact);
  bool compact() const { return compact_; }
  // The width of a compact tile: its icon box and the margins around it.
  static constexpr int kCompactWidth = 56;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void applyLook(double progress);
  PosIcon icon_;
  QLabel* iconBox_;
  QLabel* title_;
  ElidedLabel* subtitle_;
  QLabel* chevron_;
  QString titleText_;
  bool current_ = false;
  bool compact_ = false;
  double progress_ = 0;  // 0 pale, 1 filled
  QVariantAnimation animation_;
};


// A box whose children flow in wrapping rows (chips), as tall as its rows need.
QWidget* flowBox(QWidget* parent, FlowLayout** layout);
