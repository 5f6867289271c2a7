#pragma once
// The catalog manager of the back office (module "products"): figures over the products the
// controller holds, the product list with edit and delete, and the dialogs for products and
// categories (product_dialogs.h).
#include <QList>
#include <QWidget>

#include "models/models.h"
#include "screens/management_panels/painted_rows.h"
#include "screens/management_panels/panel_frame.h"

class AppController;
class QPushButton;

// The colour of a category from its stored text: "#RRGGBB" or "RRGGBB" opaque, eight hex digits
// as AARRGGBB; the first "#" may stand anywhere. Anything else is the dark blue 0xFF003B56.
QColor _productCategoryColor(const QString& colorText);

// A product's picture in a square with rounded corners (productThumbnail rules): 54 points in
// the list, 74 in the product dialog. The token, when set, stands in for the product's own.
class ProductThumb : public QWidget {
  Q_OBJECT
 public:
  ProductThumb(int size, QWidget* parent = nullptr);
  void setPicture(const QString& productName, const QString& imageToken);
  QString imageToken() const { return token_; }
  QSize sizeHint() const override { return QSize(size_, size_); }

  static void paintThumb(QPainter& p, const QRect& square, const QString& productName,
                         const QString& imageToken, qreal devicePixelRatio);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int size_;
  QString name_;
  QString token_;
};

// The painted product list: thumbnail, name, "category • sale type • price", and at the end an
// edit and a red delete button.
class ProductList : public PaintedRowList {
  Q_OBJECT
 public:
  enum ControlId { Edit = 0, Delete = 1 };
  explicit ProductList(AppController& controller, QWidget* parent = nullptr);

  // Takes the controller's products and rights; repaints only when they changed.
  void refresh();
  int rowCount() const override { return static_cast<int>(products_.size()); }
  const Product& productAt(int row) const { return products_[row]; }
  // The second line of a row.
  static QString detailText(const Product& product);

 protected:
  QList<Control> controls(int row, const QRect& rowRect) const override;
  void paintRow(QPainter& p, const QRect& rowRect, int row, int hoveredControl) override;
  void controlClicked(int row, const Control& control) override;

 private:
  AppController& controller_;
  QList<Product> products_;
  bool canManage_ = false;
  QString refusal_;  // the tooltip of the row buttons while the user may not manage products
};

class ProductsPanel : public PanelShell {
  Q_OBJECT
 public:
  ProductsPanel(AppController& controller, QWidget* parent = nullptr);

  void refresh();
  MetricRow* cards() const { return cards_; }
  ProductList* list() const { return list_; }
  QPushButton* categoriesButton() const { return categories_; }
  QPushButton* newProductButton() const { return newProduct_; }

  // The name of the product with the least stock in kg (the first of equals), "-" for none.
  static QString lowestStockName(const QList<Product>& products);

 private:
  AppController& controller_;
  MetricRow* cards_;
  MetricCard* count_;
  MetricCard* categoryCount_;
  MetricCard* lowest_;
  ProductList* list_;
  QPushButton* categories_;
  QPushButton* newProduct_;
};
