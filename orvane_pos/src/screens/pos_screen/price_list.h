#pragma once
// "تعديل أسعار المنتجات": the purchase and sale prices of every active product, one row each,
// with a search by name. Opened by the header's "تعديل سريع" after the access check.
//
// The products are loaded once, when the list opens. Rows are built when they first scroll into
// view and then kept, keyed by product id, for as long as the list is open: a search only
// changes which rows stand where, so what was typed in a row survives it and a keystroke costs
// the placing of the rows in view, whatever the size of the catalog.
#include <QDialog>
#include <QHash>
#include <QList>
#include <QWidget>

#include "models/models.h"

class AppController;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

// One product: its picture, its name, "سعر الشراء", "سعر البيع" and "حفظ".
class QuickPriceRow : public QWidget {
  Q_OBJECT
 public:
  // approved: the list is only reachable through the access check.
  QuickPriceRow(AppController& controller, const Product& product, bool approved,
                QWidget* parent = nullptr);

  const Product& product() const { return product_; }
  QLineEdit* purchaseField() const { return purchase_; }
  QLineEdit* saleField() const { return sale_; }
  QPushButton* saveButton() const { return save_; }
  bool busy() const { return busy_; }

  // The button, or Enter in either field. One save at a time per row; a refusal keeps what was
  // typed.
  void save();

  static constexpr int kHeight = 64;

 Q_SIGNALS:
  // After each save: stored, or the controller's reason for not storing.
  void saved(bool stored, const QString& refusal);

 private:
  void setBusy(bool busy);
  AppController& controller_;
  Product product_;
  bool approved_;
  QLineEdit* purchase_;
  QLineEdit* sale_;
  QPushButton* save_;
  bool busy_ = false;
};

class QuickPriceListDialog : public QDialog {
  Q_OBJECT
 public:
  // loadError: shown under the list when the products could not be loaded.
  QuickPriceListDialog(AppController& controller, QList<Product> products,
                       QWidget* parent = nullptr, const QString& loadError = {});

  QLineEdit* searchField() const { return search_; }
  QScrollArea* scrollArea() const { return scroll_; }
  // The products the search shows, in their loaded order.
  QList<Product> shownProducts() const;
  int shownCount() const { return static_cast<int>(shown_.size()); }
  // The row of a shown product, built if it was not yet; null when the product is not shown.
  QuickPriceRow* rowFor(qint64 productId);
  // Rows built so far (those that have been in view).
  int builtRowCount() const { return static_cast<int>(rows_.size()); }
  // The last refusal of a row's save, with the product's name (empty after a stored save), or
  // why the products could not be loaded.
  QString errorText() const;

  // Trimmed; empty shows every loaded product, otherwise those whose name contains the text.
  void applySearch(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QuickPriceRow* buildRow(int loadedIndex);
  // Puts the rows in view in place, builds the missing ones, hides the rest.
  void placeRows();

  AppController& controller_;
  QList<Product> loaded_;
  QList<int> shown_;  // indexes into loaded_
  QHash<qint64, QuickPriceRow*> rows_;
  QList<QuickPriceRow*> placed_;
  QLineEdit* search_;
  QScrollArea* scroll_;
  QWidget* canvas_;
  QLabel* error_;
};

// Runs the access check, loads the active products and opens the list; returns the first
// dialog opened (the password dialog or the list).
QDialog* _showQuickPriceListDialog(QWidget* parent, AppController& controller);
