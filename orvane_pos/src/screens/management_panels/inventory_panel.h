#pragma once
// The inventory panel (module "inventory"): the products with the least stock in kilograms
// and boxes, and incoming stock from a supplier.
#include <QList>

#include "models/models.h"
#include "screens/management_panels/panel_frame.h"

class AppController;
class QComboBox;
class QLineEdit;

// "إضافة مخزون": boxes of one product received from a supplier.
class IncomingDialog : public PanelDialog {
  Q_OBJECT
 public:
  // products: the list the menu offers (not empty); the first is chosen.
  IncomingDialog(AppController& controller, const QList<Product>& products, QWidget* parent = nullptr);

  // Makes the product at the index the chosen one and offers its box weight and price.
  void chooseProduct(int index);
  const Product& chosenProduct() const { return products_[chosen_]; }

  QComboBox* productMenu() const { return menu_; }
  QLineEdit* boxesField() const { return boxes_; }
  QLineEdit* boxWeightField() const { return boxWeight_; }
  QLineEdit* purchasePriceField() const { return price_; }
  QLineEdit* supplierField() const { return supplier_; }

 private:
  // A delivery's refused figure.
  QWidget* refusalField(const QString& sentence) const override;

  QList<Product> products_;
  int chosen_ = 0;
  QComboBox* menu_;
  QLineEdit* boxes_;
  QLineEdit* boxWeight_;
  QLineEdit* price_;
  QLineEdit* supplier_;
};

class InventoryPanel : public PanelShell {
  Q_OBJECT
 public:
  InventoryPanel(AppController& controller, QWidget* parent = nullptr);

  void refresh();
  // None when the controller's product list is empty (or the right is missing).
  IncomingDialog* _showIncomingDialog();

  QPushButton* addStockButton() const { return addStock_; }
  MetricRow* metrics() const { return metrics_; }
  PanelTable* stockTable() const { return table_; }

 private:
  AppController& controller_;
  QPushButton* addStock_;
  MetricRow* metrics_;
  MetricCard* active_;
  MetricCard* lowest_;
  MetricCard* waste_;
  PanelTable* table_;
};
