#pragma once
// The product boards: the product studio of the home page (category pills over a grid of
// tiles) and the denser quick product board of the quick-sale page. A tap adds the product to
// the cart; the "سعر" chip (studio) or a long press (quick board) opens the quick price dialog.
//
// The grids paint their tiles rather than building a widget per product: only the tiles in
// view are drawn and only their pictures are loaded, so a catalog of hundreds of products
// costs no more than the screenful that shows.
#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QTimer>

#include "models/models.h"
#include "screens/pos_screen/pos_widgets.h"

class AppController;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;

class ProductGrid : public QAbstractScrollArea {
  Q_OBJECT
 public:
  enum class Mode { studio, quick };
  ProductGrid(AppController& controller, Mode mode, QWidget* parent = nullptr);

  // Takes the controller's products. When only figures of some products changed (the stock
  // after a sale), only their tiles are repainted; a new list or order repaints the view.
  void refresh();

  // Columns for an available width: width / 156 held to 4..7 (studio), width / 118 held to
  // 5..12 (quick).
  static int columnsFor(Mode mode, int availableWidth);
  int columns() const;
  int productCount() const { return static_cast<int>(products_.size()); }
  const Product& productAt(int index) const { return products_[index]; }
  // In viewport coordinates (scrolled).
  QRect tileRect(int index) const;
  QRect priceChipRect(int index) const;  // studio only
  int tileAt(const QPoint& viewportPos) const;
  // The share of a tile's stock bar that is filled (stock / 400 kg, held to 0..1).
  static double stockFill(double stockKg);
  // "ORV-" and the id with at least four digits.
  static QString productCode(qint64 id);
  // How many tiles the last paint drew (tests and benchmarks).
  int lastPaintedTiles() const { return lastPainted_; }
  // True when a tile would show the two products alike in this grid's mode.
  static bool sameTile(Mode mode, const Product& a, const Product& b);

  static constexpr int kLongPressMs = 500;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void leaveEvent(QEvent* event) override;

 private:
  struct Geometry {
    int columns = 4;
    double tileWidth = 0;
    double tileHeight = 0;
    int spacing = 12;
  };
  Geometry geometry() const;
  void updateScrollRange();
  void paintStudioTile(QPainter& p, const QRect& r, int index, bool hovered);
  void paintQuickTile(QPainter& p, const QRect& r, int index, bool hovered);
  // The product's picture for a picture box of the tile, scaled and with its corners rounded
  // once; kept until the product's name, picture or the tile size change.
  QPixmap tilePicture(const Product& product, const QSizeF& box);
  void drawTilePicture(QPainter& p, const QRectF& box, const Product& product);
  void openPriceDialog(int index);

  AppController& controller_;
  Mode mode_;
  QList<Product> products_;
  bool canSell_ = true;
  int pressed_ = -1;
  bool pressedChip_ = false;
  bool longPressed_ = false;
  int hovered_ = -1;
  int lastPainted_ = 0;
  QTimer longPress_;
  struct TilePicture {
    QString name;
    QString imageToken;
    QSize size;
    qreal devicePixelRatio = 1;
    QPixmap pixmap;
  };
  QHash<qint64, TilePicture> tilePictures_;
};

// A pill of the category row.
class CategoryPill : public QPushButton {
  Q_OBJECT
 public:
  CategoryPill(const QString& label, qint64 categoryId, QWidget* parent = nullptr);
  qint64 categoryId() const { return categoryId_; }
  void setSelectedPill(bool selected);

 private:
  qint64 categoryId_;
};

class ProductStudio : public PanelCard {
  Q_OBJECT
 public:
  ProductStudio(AppController& controller, QWidget* parent = nullptr);
  void refresh();

  ProductGrid* grid() const { return grid_; }
  QList<CategoryPill*> pills() const { return pills_; }

 private:
  void rebuildPills();
  AppController& controller_;
  QHBoxLayout* pillRow_;
  QList<CategoryPill*> pills_;
  QList<ProductCategory> shownCategories_;
  ProductGrid* grid_;
};

class QuickProductBoard : public PanelCard {
  Q_OBJECT
 public:
  QuickProductBoard(AppController& controller, QWidget* parent = nullptr);
  void refresh();

  ProductGrid* grid() const { return grid_; }
  QString countText() const;

 private:
  AppController& controller_;
  QLabel* count_;
  ProductGrid* grid_;
};
