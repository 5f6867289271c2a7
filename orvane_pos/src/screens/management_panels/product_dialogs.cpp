/*
 * Builds the three product-management dialogs: the product form, the categories list and the
 * single-category form. Each one sets up its widgets in the constructor and hands PanelDialog a
 * save action, which reads the fields and passes them to AppController. The product form keeps its
 * picture token, category id and sale type as members, which the menus and the file dialog update.
 * The categories list compares its rows with AppController::categories() and redraws them on every
 * change signal, and also when a category dialog it opened closes. Deletion goes through a
 * confirmation and shows a refused result under the list.
 */
#include "screens/management_panels/product_dialogs.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "app_controller/app_controller.h"
#include "models/value_limits.h"
#include "screens/management_panels/catalog_icons.h"
#include "screens/management_panels/catalog_texts.h"
#include "screens/management_panels/panel_texts.h"
#include "screens/management_panels/catalog_widgets.h"
#include "screens/pos_screen/selling_dialogs.h"
#include "screens/management_panels/products_panel.h"
#include "screens/number_fields.h"
#include "screens/rights_gate.h"

namespace texts = catalog_texts;

namespace {

// QColor::fromRgba reads the alpha byte of the QRgb as well as its colour channels.
QColor rgb(QRgb v) { return QColor::fromRgba(v); }

// A line edit shown as a figure field, and named so that it can be found by its object name.
QLineEdit* numberField(const QString& text, const QString& objectName) {
  auto* field = new QLineEdit(text);
  field->setObjectName(objectName);
  showAsFigureField(field);
  return field;
}

// A round badge with the category picture in the category's colour.
QPixmap categoryBadge(const QColor& color, int size, qreal dpr) {
  // The pixmap is sized in device pixels and then tagged with the ratio, so it stays sharp: size
  // 40 at ratio 2 gives 80×80 pixels drawn as 40×40.
  QPixmap badge(QSize(size, size) * dpr);
  badge.setDevicePixelRatio(dpr);
  badge.fill(Qt::transparent);
  QPainter p(&badge);
  p.setRenderHint(QPainter::Antialiasing);
  QColor wash = color;
  // A light tint of the category colour fills the disc, and the icon drawn over it is in the full
  // colour.
  wash.setAlphaF(0.14f);
  p.setPen(Qt::NoPen);
  p.setBrush(wash);
  p.drawEllipse(QRectF(0, 0, size, size));
  // The icon is half the badge and centred in it: for size 40 the icon is 20 and sits at offset
  // 10,10.
  const int icon = size / 2;
  p.drawPixmap(QPointF((size - icon) / 2.0, (size - icon) / 2.0),
               catalogIconPixmap(CatalogIcon::Category, color, icon, dpr));
  return badge;
}

// A 38×38 flat icon button for a list row; the tip serves as both its tooltip and its accessible
// name.
QToolButton* rowButton(CatalogIcon icon, QRgb tone, const QString& tip, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setIcon(catalogIcon(icon, rgb(tone), 20));
  b->setIconSize(QSize(20, 20));
  b->setFixedSize(38, 38);
  b->setAutoRaise(true);
  b->setToolTip(tip);
  b->setAccessibleName(tip);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

}  // namespace

// ---- Product -------------------------------------------------------------------------------

ProductDialog::ProductDialog(AppController& controller, const std::optional<Product>& product,
                             QWidget* parent)
    : PanelDialog(product ? texts::editProductTitle : texts::addProductTitle, 560, panel_texts::save,
                  parent),
      controller_(controller),
      existing_(product),
      categories_(controller.categories()) {
  setObjectName(QStringLiteral("productDialog"));
  if (product) {
    imageToken_ = product->imageToken;
    saleType_ = product->saleType;
    // The product's category is kept only if it is still in the controller's list; a stale id
    // leaves categoryId_ empty.
    for (const ProductCategory& c : categories_) {
      if (c.id == product->categoryId) categoryId_ = c.id;
    }
  }
  // Falls back to the first category. With no categories at all categoryId_ stays empty, and the
  // save then sends 0.
  if (!categoryId_ && !categories_.isEmpty()) categoryId_ = categories_.first().id;

  auto* form = new QWidget;
  auto* column = new QVBoxLayout(form);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  auto* pictureRow = new QHBoxLayout;
  pictureRow->setSpacing(12);
  thumb_ = new ProductThumb(74, form);
  thumb_->setPicture(product ? product->name : QString(), imageToken_);
  pictureButton_ = outlinedButton(texts::choosePicture, CatalogIcon::Image, form);
  pictureButton_->setObjectName(QStringLiteral("choosePictureButton"));
  connect(pictureButton_, &QPushButton::clicked, this, [this] { choosePicture(); });
  pictureRow->addWidget(thumb_);
  pictureRow->addWidget(pictureButton_);
  pictureRow->addStretch(1);
  column->addLayout(pictureRow);

  name_ = new QLineEdit(product ? product->name : QString());
  name_->setObjectName(QStringLiteral("productName"));
  column->addWidget(captioned(texts::productName, name_, form));

  categoryMenu_ = new PanelMenu;
  categoryMenu_->setObjectName(QStringLiteral("productCategory"));
  // Stays -1 when no category id is chosen, which leaves the menu showing nothing.
  int categoryIndex = -1;
  for (int i = 0; i < categories_.size(); ++i) {
    categoryMenu_->addItem(categories_[i].name);
    if (categoryId_ && categories_[i].id == *categoryId_) categoryIndex = i;
  }
  categoryMenu_->setCurrentIndex(categoryIndex);
  // activated fires only when the user picks an entry, so setting the index in code does not
  // overwrite categoryId_.
  connect(categoryMenu_, &QComboBox::activated, this, [this](int index) {
    if (index >= 0 && index < categories_.size()) categoryId_ = categories_[index].id;
  });
  saleTypeMenu_ = new PanelMenu;
  saleTypeMenu_->setObjectName(QStringLiteral("productSaleType"));
  for (SaleType t : allSaleTypes) saleTypeMenu_->addItem(labelOf(t));
  // The enum's value is used as the menu position, so allSaleTypes must list the types in enum
  // order.
  saleTypeMenu_->setCurrentIndex(static_cast<int>(saleType_));
  connect(saleTypeMenu_, &QComboBox::activated, this,
          [this](int index) { saleType_ = allSaleTypes[std::clamp(index, 0, 4)]; });
  column->addWidget(captionedPair(texts::productCategory, categoryMenu_, texts::productSaleType,
                                  saleTypeMenu_, form));

  // Stored numbers show as stored, at the field's precision, so saving without a change writes
  // them back as they were (12.4 kg stays 12.4 kg).
  const auto money = [&](double value) {
    // A new product starts every money and quantity figure at "0".
    return product ? numberFieldText(value, NumberKind::money) : QStringLiteral("0");
  };
  const auto quantity = [&](double value) {
    return product ? numberFieldText(value, NumberKind::quantity) : QStringLiteral("0");
  };
  purchasePrice_ = numberField(money(product ? product->purchasePrice : 0), QStringLiteral("purchasePrice"));
  salePrice_ = numberField(money(product ? product->salePrice() : 0), QStringLiteral("salePrice"));
  stockKg_ = numberField(quantity(product ? product->stockKg : 0), QStringLiteral("stockKg"));
  boxes_ = numberField(quantity(product ? product->stockBoxes : 0), QStringLiteral("stockBoxes"));
  boxWeight_ = numberField(quantity(product ? product->boxWeightKg : 0), QStringLiteral("boxWeight"));
  // A new product shows 3 days, the same value _shelfLifeDays falls back to.
  shelfLife_ = numberField(product ? QString::number(product->shelfLifeDays) : QStringLiteral("3"),
                           QStringLiteral("shelfLife"));
  column->addWidget(captionedPair(panel_texts::purchasePrice, purchasePrice_,
                                  texts::productSalePrice, salePrice_, form));
  column->addWidget(captionedPair(texts::productStockKg, stockKg_, texts::productBoxes, boxes_, form));
  column->addWidget(captionedPair(texts::productBoxWeight, boxWeight_, texts::productShelfLife,
                                  shelfLife_, form));

  QScrollArea* scroll = verticalScroller(form, nullptr);
  // As high as the form, unless the window is lower: then the form scrolls and the actions
  // stay on the screen.
  const int windowHeight = parent != nullptr ? parent->window()->height() : 0;
  // Example: a 700-pixel window gives 500; a 400-pixel window gives max(240, 200) = 240; with no
  // parent the room is 560.
  const int room = windowHeight > 0 ? std::max(240, windowHeight - 200) : 560;
  // The scroller is never made taller than the form needs, so a short form adds no blank space.
  scroll->setMinimumHeight(std::min(form->sizeHint().height(), room));
  addContent(scroll);
  // PanelDialog runs saveProduct when the save action is taken; its result decides what the dialog
  // shows.
  setSaveAction([this] { return saveProduct(); });
  name_->setFocus();
}

int ProductDialog::_shelfLifeDays(const QString& text) {
  bool ok = false;
  // Whitespace is trimmed first: " 7 " gives 7. "7.5" or empty text does not read as an integer,
  // so the result is 3. A negative whole number such as "-2" is returned as it is.
  const int days = text.trimmed().toInt(&ok);
  return ok ? days : 3;
}

// The file dialog is opened without exec, so this returns at once; choosing a file later calls
// setPictureFile through fileSelected.
QFileDialog* ProductDialog::choosePicture() {
  auto* files = new QFileDialog(this, texts::choosePicture);
  files->setObjectName(QStringLiteral("pictureFileDialog"));
  files->setFileMode(QFileDialog::ExistingFile);
  files->setNameFilter(QStringLiteral("*.png *.jpg *.jpeg *.webp *.bmp *.gif"));
  connect(files, &QFileDialog::fileSelected, this, &ProductDialog::setPictureFile);
  return openPanelDialog(files);
}

void ProductDialog::setPictureFile(const QString& path) {
  // The file stays where it lies: the token names it.
  if (path.isEmpty()) return;
  imageToken_ = QStringLiteral("file:") + path;
  // The thumbnail is redrawn with the name as currently typed, not the stored one.
  thumb_->setPicture(name_->text(), imageToken_);
}

ActionResult ProductDialog::saveProduct() {
  // Reads the five figures in turn and collects any refusal; the shelf life does not go through it
  // and is read by _shelfLifeDays.
  TypedNumbers in;
  const double purchase =
      in.read(purchasePrice_->text(), NumberKind::money, panel_texts::purchasePrice);
  const double sale = in.read(salePrice_->text(), NumberKind::money, texts::productSalePrice);
  const double stockKg = in.read(stockKg_->text(), NumberKind::quantity, texts::productStockKg);
  const double boxes = in.read(boxes_->text(), NumberKind::quantity, texts::productBoxes);
  const double boxWeight =
      in.read(boxWeight_->text(), NumberKind::quantity, texts::productBoxWeight);
  // A figure that does not read stops the save here, before anything reaches the controller.
  if (in.refusal()) return showSaveFailure(*this, *in.refusal(), true);
  // Without a chosen category the controller receives id 0.
  return showSaveFailure(*this,
                         controller_.saveCatalogProduct(categoryId_.value_or(0), imageToken_,
                                                        name_->text(), existing_, saleType_,
                                                        boxWeight, purchase, sale, boxes, stockKg,
                                                        _shelfLifeDays(shelfLife_->text())),
                         false);
}

QWidget* ProductDialog::refusalField(const QString&) const {
  struct Figure {
    QLineEdit* field;
    NumberKind kind;
    bool aboveZero;  // else from 0
  };
  // In the order the save reads them.
  const Figure figures[] = {{purchasePrice_, NumberKind::money, false},
                            {salePrice_, NumberKind::money, true},
                            {stockKg_, NumberKind::quantity, false},
                            {boxes_, NumberKind::quantity, false},
                            {boxWeight_, NumberKind::quantity, false}};
  for (const Figure& f : figures) {
    // Any figure that does not read wins over every other check.
    if (!readNumberField(f.field->text(), f.kind)) return f.field;
  }
  // Checked only once all figures read: a blank or space-only name comes next.
  if (name_->text().trimmed().isEmpty()) return name_;
  // A missing id, or one below 1 such as the 0 sent when no category exists, points at the
  // category menu.
  if (!categoryId_ || *categoryId_ < 1) return categoryMenu_;
  const auto refused = [](const Figure& f) {
    // Every figure reads by this point, so value_or(0) never takes effect here.
    const double value = readNumberField(f.field->text(), f.kind).value_or(0);
    const bool within = f.kind == NumberKind::money ? value_limits::withinMoney(value)
                                                    : value_limits::withinQuantity(value);
    // The sale price must be above zero, so "0" is refused; written as !(value > 0), a NaN is
    // refused too. Other figures are refused only below zero, so "0" passes and "-1" does not. Any
    // figure outside its money or quantity limits is refused.
    return !within || (f.aboveZero ? !(value > 0) : value < 0);
  };
  // The sale price is checked before the others.
  if (refused(figures[1])) return salePrice_;
  for (const Figure& f : figures) {
    if (refused(f)) return f.field;
  }
  return nullptr;
}

ProductDialog* _showProductDialog(QWidget* parent, AppController& controller,
                                  const std::optional<Product>& product) {
  // openPanelDialog opens the dialog and returns it at once.
  return openPanelDialog(new ProductDialog(controller, product, parent));
}

// ---- Categories ----------------------------------------------------------------------------

CategoriesDialog::CategoriesDialog(AppController& controller, QWidget* parent)
    : PanelDialog(texts::categoriesTitle, 520, texts::close, parent), controller_(controller) {
  setObjectName(QStringLiteral("categoriesDialog"));
  // One action only: "إغلاق" closes.
  cancelButton()->hide();
  // The save action does no store work and returns an empty ActionResult.
  setSaveAction([] { return ActionResult{}; });

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* top = new QHBoxLayout;
  newCategory_ = filledButton(texts::newCategory, CatalogIcon::Plus, content);
  newCategory_->setObjectName(QStringLiteral("newCategoryButton"));
  connect(newCategory_, &QPushButton::clicked, this, [this] { newCategory(); });
  top->addWidget(newCategory_);
  top->addStretch(1);
  column->addLayout(top);
  empty_ = new QLabel(texts::noCategories, content);
  empty_->setObjectName(QStringLiteral("noCategories"));
  setTextRole(empty_, TextRole::BodyLarge);
  column->addWidget(empty_);

  QScrollArea* scroll = nullptr;
  // New rows are inserted before the column's last item, as the insertWidget call in rebuild
  // shows.
  rows_ = scrollingColumn(0, &scroll, content);
  scroll->setMinimumHeight(300);
  column->addWidget(scroll, 1);
  addContent(content);

  // The list follows the controller while the dialog is open.
  connect(&controller_, &AppController::changed, this, &CategoriesDialog::rebuild);
  rebuild();
}

// QList::value returns nullptr for an index out of range.
QWidget* CategoriesDialog::row(int index) const { return rowWidgets_.value(index); }

QString CategoriesDialog::errorText() const {
  return messageLabel()->isHidden() ? QString() : messageLabel()->text();
}

void CategoriesDialog::setError(const QString& text) {
  messageLabel()->setText(text);
  // Empty text hides the label, so errorText then returns an empty string.
  messageLabel()->setVisible(!text.isEmpty());
}

void CategoriesDialog::rebuild() {
  const QList<ProductCategory>& categories = controller_.categories();
  // Skips the redraw when the list is unchanged and rows exist; an empty list has no rows, so it
  // always rebuilds.
  if (categories == shown_ && !rowWidgets_.isEmpty()) return;
  shown_ = categories;
  // deleteLater lets a row whose button click is still being handled finish before it is
  // destroyed.
  for (QWidget* w : rowWidgets_) w->deleteLater();
  rowWidgets_.clear();
  empty_->setVisible(shown_.isEmpty());
  // Rights are checked again on every rebuild, so the buttons follow the current user's rights.
  gateByRights(newCategory_, controller_, {QStringLiteral("manage_products")});
  for (int i = 0; i < shown_.size(); ++i) {
    const ProductCategory& category = shown_[i];
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("categoryRow"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(4, 8, 4, 8);
    row->setSpacing(10);
    auto* badge = new QLabel(line);
    badge->setPixmap(categoryBadge(_productCategoryColor(category.colorHex), 40, devicePixelRatioF()));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* name = new QLabel(category.name, line);
    name->setObjectName(QStringLiteral("categoryName"));
    setTextRole(name, TextRole::TitleMedium);
    auto* color = new QLabel(category.colorHex, line);
    color->setObjectName(QStringLiteral("categoryColor"));
    setTextRole(color, TextRole::BodySmall);
    texts->addWidget(name);
    texts->addWidget(color);
    auto* edit = rowButton(CatalogIcon::Pencil, meaning_colors::neutral, catalog_texts::editTip, line);
    edit->setObjectName(QStringLiteral("editCategory"));
    auto* remove = rowButton(CatalogIcon::Bin, meaning_colors::bad, catalog_texts::deleteTip, line);
    remove->setObjectName(QStringLiteral("deleteCategory"));
    gateByRights(edit, controller_, {QStringLiteral("manage_products")});
    gateByRights(remove, controller_, {QStringLiteral("manage_products")});
    // The lambdas capture the index, not the category; editCategory and deleteCategory look it up
    // in shown_ and check its bounds first.
    connect(edit, &QToolButton::clicked, this, [this, i] { editCategory(i); });
    connect(remove, &QToolButton::clicked, this, [this, i] { deleteCategory(i); });
    row->addWidget(badge);
    row->addLayout(texts, 1);
    row->addWidget(edit);
    row->addWidget(remove);
    // Each row after the first gets a top border, so the lines fall only between rows.
    if (i > 0) line->setStyleSheet(QStringLiteral("#categoryRow { border-top: 1px solid #E9EEF0; }"));
    line->setAttribute(Qt::WA_StyledBackground);
    rows_->insertWidget(rows_->count() - 1, line);
    rowWidgets_.append(line);
  }
}

PanelDialog* CategoriesDialog::openCategoryDialog(const std::optional<ProductCategory>& category) {
  CategoryDialog* dialog = _showCategoryDialog(this, controller_, category);
  // When the category dialog closes, whether saved or cancelled, a deletion error is cleared and
  // the list is checked for changes.
  connect(dialog, &QDialog::finished, this, [this] {
    setError({});
    rebuild();
  });
  return dialog;
}

PanelDialog* CategoriesDialog::newCategory() { return openCategoryDialog(std::nullopt); }

PanelDialog* CategoriesDialog::editCategory(int index) {
  if (index < 0 || index >= shown_.size()) return nullptr;
  return openCategoryDialog(shown_[index]);
}

PanelDialog* CategoriesDialog::deleteCategory(int index) {
  if (index < 0 || index >= shown_.size()) return nullptr;
  // The category is copied, because a rebuild can replace shown_ before the confirmation runs.
  const ProductCategory category = shown_[index];
  QPointer<CategoriesDialog> self(this);
  return confirmDeletion(this, texts::deleteCategoryTitle,
                         texts::deleteCategoryPrefix + category.name + texts::deleteCategorySuffix,
                         [self, category] {
                           // The confirmation may run after this dialog is gone; QPointer becomes
                           // null then. It is checked again after the controller call, because the
                           // dialog could also be destroyed during that call.
                           if (!self) return;
                           const ActionResult r = self->controller_.deleteProductCategory(category);
                           if (!self) return;
                           // Success clears the error; a refusal shows its own text; any other
                           // failure shows the result's sentence.
                           self->setError(r.ok        ? QString()
                                          : r.refused ? r.errorText
                                                      : r.sentence());
                           self->rebuild();
                         });
}

CategoriesDialog* _showCategoriesDialog(QWidget* parent, AppController& controller) {
  return openPanelDialog(new CategoriesDialog(controller, parent));
}

// ---- Category ------------------------------------------------------------------------------

CategoryDialog::CategoryDialog(AppController& controller,
                               const std::optional<ProductCategory>& category, QWidget* parent)
    : PanelDialog(category ? texts::editCategoryTitle : texts::addCategoryTitle, 420, panel_texts::save,
                  parent),
      controller_(controller),
      existing_(category) {
  setObjectName(QStringLiteral("categoryDialog"));
  name_ = addField(texts::categoryName, category ? category->name : QString(), false,
                   QStringLiteral("categoryName"));
  // A colour that is blank or only spaces shows the default colour instead.
  const bool hasColor = category && !category->colorHex.trimmed().isEmpty();
  color_ = addField(texts::categoryColor, hasColor ? category->colorHex : texts::defaultCategoryColor,
                    false, QStringLiteral("categoryColor"));
  color_->setPlaceholderText(texts::defaultCategoryColor);
  // The colour and name are sent as typed, and the controller decides whether to accept them.
  setSaveAction([this] {
    return showSaveFailure(*this,
                           controller_.saveProductCategory(existing_, color_->text(), name_->text()),
                           false);
  });
  name_->setFocus();
}

CategoryDialog* _showCategoryDialog(QWidget* parent, AppController& controller,
                                    const std::optional<ProductCategory>& category) {
  return openPanelDialog(new CategoryDialog(controller, category, parent));
}
