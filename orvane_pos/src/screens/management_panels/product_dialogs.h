#pragma once
// The dialogs of the products panel: a product (add or edit, with its picture), the categories
// list with its own add, edit and delete, and one category. A refusal of the store is shown in
// the dialog, in red, as its full text; the dialog stays open with what was typed.
#include <QList>
#include <optional>

#include "models/models.h"
#include "screens/management_panels/panel_frame.h"

class AppController;
class ProductThumb;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QVBoxLayout;

class ProductDialog : public PanelDialog {
  Q_OBJECT
 public:
  ProductDialog(AppController& controller, const std::optional<Product>& product,
                QWidget* parent = nullptr);

  ProductThumb* thumb() const { return thumb_; }
  QPushButton* pictureButton() const { return pictureButton_; }
  QLineEdit* nameField() const { return name_; }
  QComboBox* categoryMenu() const { return categoryMenu_; }
  QComboBox* saleTypeMenu() const { return saleTypeMenu_; }
  QLineEdit* purchasePriceField() const { return purchasePrice_; }
  QLineEdit* salePriceField() const { return salePrice_; }
  QLineEdit* stockKgField() const { return stockKg_; }
  QLineEdit* boxesField() const { return boxes_; }
  QLineEdit* boxWeightField() const { return boxWeight_; }
  QLineEdit* shelfLifeField() const { return shelfLife_; }

  QString imageToken() const { return imageToken_; }
  std::optional<qint64> categoryId() const { return categoryId_; }
  SaleType saleType() const { return saleType_; }

  // Opens the file dialog for the picture (opened, not run); a chosen file becomes the token.
  QFileDialog* choosePicture();
  // What choosing a file does: a non-empty path becomes the token "file:" + path.
  void setPictureFile(const QString& path);

  // The shelf life as typed: a whole number, else 3.
  static int _shelfLifeDays(const QString& text);

 private:
  ActionResult saveProduct();
  // The field a refused save concerns, in the order the save checks them: a figure that does
  // not read, then the store's checks (the name, the category, the sale price above 0, the
  // purchase price and the stock figures from 0). The red line shows the refusal whole, so the
  // field is found from what was typed.
  QWidget* refusalField(const QString& sentence) const override;

  AppController& controller_;
  std::optional<Product> existing_;
  const QList<ProductCategory> categories_;
  QString imageToken_;
  std::optional<qint64> categoryId_;
  SaleType saleType_ = SaleType::weight;
  ProductThumb* thumb_;
  QPushButton* pictureButton_;
  QLineEdit* name_;
  QComboBox* categoryMenu_;
  QComboBox* saleTypeMenu_;
  QLineEdit* purchasePrice_;
  QLineEdit* salePrice_;
  QLineEdit* stockKg_;
  QLineEdit* boxes_;
  QLineEdit* boxWeight_;
  QLineEdit* shelfLife_;
};

// "إدارة فئات المنتجات": the categories with edit and delete, "فئة جديدة", and one action,
// "إغلاق". A failed deletion shows its full text under the list until the next deletion, or
// until a category dialog opened from here closes.
class CategoriesDialog : public PanelDialog {
  Q_OBJECT
 public:
  CategoriesDialog(AppController& controller, QWidget* parent = nullptr);

  QPushButton* newCategoryButton() const { return newCategory_; }
  // The rows as shown, in list order.
  int rowCount() const { return static_cast<int>(shown_.size()); }
  QWidget* row(int index) const;
  QString errorText() const;

  // What the buttons of a row do.
  PanelDialog* editCategory(int index);
  PanelDialog* deleteCategory(int index);
  PanelDialog* newCategory();

 private:
  void rebuild();
  void setError(const QString& text);
  // Opens the category dialog; when it closes the error is cleared and the list rebuilt.
  PanelDialog* openCategoryDialog(const std::optional<ProductCategory>& category);

  AppController& controller_;
  QPushButton* newCategory_;
  QLabel* empty_;
  QVBoxLayout* rows_;
  QList<ProductCategory> shown_;
  QList<QWidget*> rowWidgets_;
};

// "إضافة فئة" / "تعديل فئة": the name and the colour text.
class CategoryDialog : public PanelDialog {
  Q_OBJECT
 public:
  CategoryDialog(AppController& controller, const std::optional<ProductCategory>& category,
                 QWidget* parent = nullptr);
  QLineEdit* nameField() const { return name_; }
  QLineEdit* colorField() const { return color_; }

 private:
  AppController& controller_;
  std::optional<ProductCategory> existing_;
  QLineEdit* name_;
  QLineEdit* color_;
};

// Opened, not run; each deletes itself when closed.
ProductDialog* _showProductDialog(QWidget* parent, AppController& controller,
                                  const std::optional<Product>& product);
CategoriesDialog* _showCategoriesDialog(QWidget* parent, AppController& controller);
CategoryDialog* _showCategoryDialog(QWidget* parent, AppController& controller,
                                    const std::optional<ProductCategory>& category);
