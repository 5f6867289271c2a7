#pragma once
// The sale column of both selling pages: the scale card, the barcode field, the cart table, the
// totals band and the sale actions, on one card 360 pixels wide. Every piece but the barcode
// field is redrawn from the controller's state; a scale reading repaints only the scale card.
#include <QAbstractScrollArea>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "models/models.h"
#include "services/scale_service/scale_service.h"
#include "screens/pos_screen/pos_widgets.h"

class AppController;
class QLabel;
class QLineEdit;
class QPushButton;
class SaleActionsPanel;

// The live weight on a dark blue card, with its state word, the last price and its value.
class ScaleCard : public QWidget {
  Q_OBJECT
 public:
  ScaleCard(AppController& controller, QWidget* parent = nullptr);

  // A new reading: state word, weight and value.
  void refreshReading();
  // The cart changed: the last price and the value.
  void refresh();

  QString stateWord() const { return word_; }
  QColor stateColor() const { return wordColor_; }
  QString weightText() const { return weight_; }
  QString lastPriceText() const { return lastPrice_; }
  QString valueText() const { return value_; }
  QPushButton* manualWeightButton() const { return pencil_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void compute();
  AppController& controller_;
  QPushButton* pencil_;
  QString word_, weight_, lastPrice_, value_;
  QColor wordColor_, wordTextColor_;
};

// The word and colour of a reading on the scale card.
struct ScaleStateLook {
  QString word;
  QColor color;
  QColor textColor;
};
ScaleStateLook scaleStateLook(const ScaleReading& reading);

// One line of text (left to right) where codes are scanned or typed; Enter or the button adds
// the product. One submission at a time; afterwards the field is empty and focused. Under it,
// for a few seconds, why the last press at the counter (a scan, a tile, a manual weight, a
// completion) added nothing.
class CartBarcodeSearch : public QWidget {
  Q_OBJECT
 public:
  CartBarcodeSearch(AppController& controller, QWidget* parent = nullptr);

  void submit();
  // Rights: the field works only when the session may scan.
  void refresh();

  bool busy() const { return busy_; }
  QLineEdit* field() const { return field_; }
  QPushButton* addButton() const { return button_; }
  // The counter's refusal shown under the field; empty when none is shown.
  QString refusalText() const;

  // How long a refusal stays on screen.
  static constexpr int kRefusalShownMs = 4000;

 private:
  void showBusy();
  void showRefusal(const QString& sentence);
  AppController& controller_;
  QLineEdit* field_;
  QPushButton* button_;
  QLabel* refusal_;
  QTimer refusalTimer_;
  bool busy_ = false;
};

// The cart as a table: name, quantity, price, line total and a delete cross per line.
class QuickSaleTableCartCard : public QAbstractScrollArea {
  Q_OBJECT
 public:
  QuickSaleTableCartCard(AppController& controller, QWidget* parent = nullptr);

  void refresh();

  int rowCount() const { return static_cast<int>(rows_.size()); }
  // Cell texts of a row: 0 name, 1 quantity, 2 price, 3 line total.
  QString cellText(int row, int column) const;
  // In viewport coordinates.
  QRect rowRect(int row) const;
  QRect deleteRect(int row) const;
  // Whether the whole row is in view.
  bool rowVisible(int row) const;
  static constexpr int kHeaderHeight = 34;
  static constexpr int kRowHeight = 36;
  static constexpr int kDeleteWidth = 28;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  struct Row {
    CartLine line;
    QString cells[4];
  };
  // Column boxes (x, width) in the given width: name, quantity, price, total, delete.
  QList<QPair<int, int>> columns(int width) const;
  int rowAt(const QPoint& viewportPos) const;
  void updateScrollRange();
  void ensureRowVisible(int row);

  AppController& controller_;
  QWidget* header_;
  QList<Row> rows_;
  int pressedDelete_ = -1;
  // The line added last, kept in view when the table is resized.
  int followRow_ = -1;
  friend class CartTableHeader;
};

// The total due and the three small figures under it.
class TotalBand : public QWidget {
  Q_OBJECT
 public:
  TotalBand(AppController& controller, QWidget* parent = nullptr);
  void refresh();

  QString totalText() const;
  QString subtotalText() const;
  QString discountText() const;
  QString itemsText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  AppController& controller_;
  QLabel* total_;
  QLabel* subtotal_;
  QLabel* discount_;
  QLabel* items_;
};

// The whole sale column.
class SaleConsole : public PanelCard {
  Q_OBJECT
 public:
  SaleConsole(AppController& controller, QWidget* parent = nullptr);

  void refresh();
  void refreshReading();

  ScaleCard* scaleCard() const { return scale_; }
  CartBarcodeSearch* barcodeSearch() const { return barcode_; }
  QuickSaleTableCartCard* cartTable() const { return cart_; }
  TotalBand* totalBand() const { return totals_; }
  SaleActionsPanel* actions() const { return actions_; }

 private:
  ScaleCard* scale_;
  CartBarcodeSearch* barcode_;
  QuickSaleTableCartCard* cart_;
  TotalBand* totals_;
  SaleActionsPanel* actions_;
};

// The manual weight dialog, opened (not run); it deletes itself when closed.
QDialog* _showManualWeightDialog(QWidget* parent, AppController& controller);

// The quantity of a cart line as the table shows it: three decimals for weighed products,
// a whole number for the others.
QString cartQuantityText(const CartLine& line);
