#pragma once
// A scrolling list whose rows are painted rather than built from widgets. Only the rows in view
// cost anything, so a register of 300 records or a catalog of 500 products opens as fast as a
// screenful of them. A row may carry controls (icon buttons, a menu button) that are hit-tested,
// highlighted under the mouse, show their tooltips and act on a click.
//
// Rows run from the top; within a row, geometry is given in viewport coordinates by the derived
// list, which lays its columns out from the start edge (the right edge in Arabic).
#include <QAbstractScrollArea>
#include <QFont>
#include <QList>
#include <QRect>
#include <QString>
#include <utility>

class QPainter;

class PaintedRowList : public QAbstractScrollArea {
  Q_OBJECT
 public:
  struct Control {
    int id = 0;  // what the list does with it (its own enumeration)
    QRect rect;  // viewport coordinates
    QString tooltip;
    bool enabled = true;
  };

  PaintedRowList(int rowHeight, int spacing, QWidget* parent = nullptr);

  virtual int rowCount() const = 0;
  int rowHeight() const { return rowHeight_; }
  // A row's rectangle in viewport coordinates (scrolled).
  QRect rowRect(int row) const;
  int rowAt(const QPoint& viewportPos) const;
  // The control of a row, or none (id -1) when the row has no such control.
  Control control(int row, int id) const;
  // How many rows the last paint drew (tests and benchmarks).
  int lastPaintedRows() const { return lastPainted_; }

 protected:
  // The controls of a row whose rectangle is rowRect.
  virtual QList<Control> controls(int row, const QRect& rowRect) const = 0;
  // Paints one row; hoveredControl is the id under the mouse, or -1.
  virtual void paintRow(QPainter& p, const QRect& rowRect, int row, int hoveredControl) = 0;
  // A click released on an enabled control of a row.
  virtual void controlClicked(int row, const Control& control) = 0;

  // The rows changed: updates the scroll range and repaints.
  void rowsChanged();
  // Every row takes this height from now on (a list whose rows take a second line when narrow).
  void setRowHeight(int height);

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  // The row and control under a point; control id -1 when no enabled control is there.
  std::pair<int, Control> hit(const QPoint& viewportPos) const;
  void setHovered(int row, int control);

  int rowHeight_;
  int spacing_;
  int pressedRow_ = -1;
  int pressedControl_ = -1;
  int hoveredRow_ = -1;
  int hoveredControl_ = -1;
  int lastPainted_ = 0;
};

// ---- Painting helpers shared by the painted lists of the back office ----------------------

// The application's family at a pixel size and CSS weight.
QFont panelFont(int pixelSize, int weight);
// The direction of the text's first strong letter outside directional isolates; `otherwise` for
// a text without one (digits, signs).
Qt::LayoutDirection textDirectionOf(const QString& text, Qt::LayoutDirection otherwise);
// Text on one line in the box, cut with an ellipsis (at its end, or in the middle so that its
// ending stays) when it does not fit. align names the side of the box the text keeps (Qt::AlignRight
// is the right side whatever the text's own direction).
void drawElidedText(QPainter& p, const QRectF& box, const QString& text, Qt::Alignment align,
                    Qt::TextElideMode mode = Qt::ElideRight);
// A small rounded label: the text in the colour, small heavy type, on the colour at 10 %
// opacity. startTop is its top corner on the start side (the top right corner in a right-to-left
// list); returns the rectangle it took.
QRectF drawMiniPill(QPainter& p, const QPointF& startTop, const QString& text, QRgb color,
                    bool rightToLeft);
// The width a mini pill of the text takes.
double miniPillWidth(const QString& text);
// An icon button: a rounded square, tinted when hovered, dimmed when disabled.
void drawIconButton(QPainter& p, const QRect& rect, const QPixmap& icon, QRgb tone, bool hovered,
                    bool enabled);
