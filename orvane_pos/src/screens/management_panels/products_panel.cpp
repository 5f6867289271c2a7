/*
 * Shows the product catalog in a panel: three figures, a painted product list with edit and delete
 * buttons, and header buttons that open the category and product dialogs. ProductsPanel::refresh
 * runs through followController whenever the controller reports a change. It updates the figures
 * and gates both header buttons on the "manage_products" right, then calls ProductList::refresh.
 * The list keeps its own copy of the products and of that right, and repaints only when either
 * differs. Each row's picture is drawn by the same static ProductThumb::paintThumb that the
 * standalone thumbnail widget uses.
 */
#include "screens/management_panels/products_panel.h"

#include <QFrame>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "app_controller/app_controller.h"
#include "screens/management_panels/catalog_icons.h"
#include "screens/management_panels/catalog_texts.h"
#include "screens/management_panels/panel_texts.h"
#include "screens/management_panels/catalog_widgets.h"
#include "screens/management_panels/product_dialogs.h"
#include "screens/pos_screen/product_image.h"
#include "services/money_formatter.h"
#include "screens/rights_gate.h"

namespace texts = catalog_texts;

namespace {

QColor rgb(QRgb v) { return QColor::fromRgba(v); }

bool allHexDigits(const QString& text) {
  for (QChar c : text) {
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
      return false;
    }
  }
  // An empty string passes the loop but is refused here, so a lone "#" falls through to the
  // neutral colour.
  return !text.isEmpty();
}

constexpr int kListThumb = 54;
// The row is the thumbnail plus the 10-point pad that paintRow leaves above and below it.
constexpr int kRowHeight = kListThumb + 20;
constexpr int kButton = 38;
constexpr QRgb kDivider = 0xFFE9EEF0;

}  // namespace

QColor _productCategoryColor(const QString& colorText) {
  QString hex = colorText.trimmed();
  // Only the first '#' is removed, wherever it stands: "#1A2B3C" becomes "1A2B3C", but "##1A2B3C"
  // keeps seven characters and is refused.
  if (const qsizetype mark = hex.indexOf(QLatin1Char('#')); mark >= 0) hex.remove(mark, 1);
  if (hex.size() == 6 && allHexDigits(hex)) {
    // Six digits are made opaque: "1A2B3C" gives 0xFF1A2B3C.
    return QColor::fromRgba(0xFF000000u | hex.toUInt(nullptr, 16));
  }
  if (hex.size() == 8 && allHexDigits(hex)) return QColor::fromRgba(hex.toUInt(nullptr, 16));
  // Any other length or any non-hex character falls back to the neutral meaning colour.
  return rgb(meaning_colors::neutral);
}

// ---- Thumbnail -----------------------------------------------------------------------------

ProductThumb::ProductThumb(int size, QWidget* parent) : QWidget(parent), size_(size) {
  setObjectName(QStringLiteral("productThumb"));
  setFixedSize(size, size);
}

void ProductThumb::setPicture(const QString& productName, const QString& imageToken) {
  name_ = productName;
  token_ = imageToken;
  // Only schedules a repaint; paintEvent draws from the stored name and token.
  update();
}

void ProductThumb::paintThumb(QPainter& p, const QRect& square, const QString& productName,
                              const QString& imageToken, qreal dpr) {
  const QPixmap picture = productThumbnail(productName, imageToken, square.size(), dpr);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(square), 12, 12);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setClipPath(clip);
  // A photo shown whole may leave room around it: a pale ground fills it.
  p.fillRect(square, rgb(0xFFE8FFF2));
  // The pixmap may be smaller than the square, so it is centred by its device-independent size: a
  // 54x40 picture in a 54 square sits 7 points down, with the pale ground showing above and below.
  const QSizeF size = picture.deviceIndependentSize();
  p.drawPixmap(QPointF(square.x() + (square.width() - size.width()) / 2.0,
                       square.y() + (square.height() - size.height()) / 2.0),
               picture);
  p.restore();
}

void ProductThumb::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintThumb(p, rect(), name_, token_, devicePixelRatioF());
}

// ---- Product list --------------------------------------------------------------------------

ProductList::ProductList(AppController& controller, QWidget* parent)
    : PaintedRowList(kRowHeight, 1, parent), controller_(controller) {
  setObjectName(QStringLiteral("productList"));
}

QString ProductList::detailText(const Product& product) {
  return product.categoryName + texts::detailSeparator + labelOf(product.saleType) +
         texts::detailSeparator + MoneyFormatter::money(product.salePrice());
}

void ProductList::refresh() {
  const bool canManage = controller_.can(QStringLiteral("manage_products"));
  const QList<Product>& products = controller_.products();
  // Relies on Product equality: when neither the right nor any product changed, rowsChanged is
  // skipped and nothing is repainted.
  if (canManage == canManage_ && products == products_) return;
  canManage_ = canManage;
  // Computed on every change, but shown only while canManage_ is false.
  refusal_ = missingRightTip(controller_, {QStringLiteral("manage_products")});
  products_ = products;
  rowsChanged();
}

QList<PaintedRowList::Control> ProductList::controls(int, const QRect& r) const {
  const bool rtl = isRightToLeft();
  const int y = r.center().y() - kButton / 2;
  // The buttons close the row: at its end edge (the left, in Arabic), delete last.
  const int deleteX = rtl ? r.left() + 8 : r.right() - 8 - kButton;
  const int editX = rtl ? deleteX + kButton + 6 : deleteX - 6 - kButton;
  return {{Edit, QRect(editX, y, kButton, kButton), canManage_ ? texts::editTip : refusal_, canManage_},
          {Delete, QRect(deleteX, y, kButton, kButton), canManage_ ? texts::deleteTip : refusal_,
           canManage_}};
}

void ProductList::paintRow(QPainter& p, const QRect& r, int row, int hovered) {
  const Product& product = products_[row];
  const bool rtl = isRightToLeft();
  const int pad = 10;
  const QRect thumb(rtl ? r.right() - pad - kListThumb : r.left() + pad, r.top() + pad,
                    kListThumb, kListThumb);
  ProductThumb::paintThumb(p, thumb, product.name, product.imageToken, devicePixelRatioF());

  const QList<Control> buttons = controls(row, r);
  const int textStart = rtl ? thumb.left() - 12 : thumb.right() + 12;
  // The text stops 12 points short of the edit button, which is buttons[0] and the nearer of the
  // two to the text.
  const int textEnd = rtl ? buttons[0].rect.right() + 12 : buttons[0].rect.left() - 12;
  // Taking min and abs lets the same rectangle come out right whether the text runs left or right
  // of its start.
  const QRectF text(std::min(textStart, textEnd), r.top() + pad, std::abs(textStart - textEnd),
                    kListThumb);
  const Qt::Alignment start = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
  p.setPen(rgb(meaning_colors::neutral));
  p.setFont(panelFont(15, 800));
  // The name takes the upper 24 points of the text band; the detail line starts 30 points down.
  drawElidedText(p, QRectF(text.left(), text.top() + 4, text.width(), 24), product.name, start);
  p.setPen(rgb(meaning_colors::secondaryText));
  p.setFont(panelFont(12, 600));
  drawElidedText(p, QRectF(text.left(), text.top() + 30, text.width(), 20), detailText(product),
                 start);

  const int icon = 20;
  const qreal dpr = devicePixelRatioF();
  drawIconButton(p, buttons[0].rect,
                 catalogIconPixmap(CatalogIcon::Pencil, rgb(meaning_colors::neutral), icon, dpr),
                 meaning_colors::neutral, hovered == Edit, canManage_);
  drawIconButton(p, buttons[1].rect,
                 catalogIconPixmap(CatalogIcon::Bin, rgb(meaning_colors::bad), icon, dpr),
                 meaning_colors::bad, hovered == Delete, canManage_);

  // No divider is drawn under the last row.
  if (row + 1 < rowCount()) {
    p.setPen(QPen(rgb(kDivider), 1));
    p.drawLine(QPointF(r.left() + pad, r.bottom() + 1.5), QPointF(r.right() - pad, r.bottom() + 1.5));
  }
}

void ProductList::controlClicked(int row, const Control& control) {
  // Copied, and captured by value in the deletion callback, so the action does not depend on
  // products_ or on the row index, which a later refresh may replace.
  const Product product = products_[row];
  if (control.id == Edit) {
    _showProductDialog(window(), controller_, product);
    return;
  }
  AppController* controller = &controller_;
  confirmDeletion(window(), texts::deleteProductTitle,
                  texts::deleteProductPrefix + product.name + texts::deleteProductSuffix,
                  [controller, product] { controller->deleteCatalogProduct(product); });
}

// ---- Panel ---------------------------------------------------------------------------------

ProductsPanel::ProductsPanel(AppController& controller, QWidget* parent)
    : PanelShell(panel_texts::productsTitle, PanelIcon::Leaf, parent), controller_(controller) {
  setObjectName(QStringLiteral("productsPanel"));
  categories_ = outlinedButton(texts::manageCategories, CatalogIcon::Category, this);
  categories_->setObjectName(QStringLiteral("manageCategoriesButton"));
  newProduct_ = filledButton(texts::newProduct, CatalogIcon::Plus, this);
  newProduct_->setObjectName(QStringLiteral("newProductButton"));
  for (QPushButton* action : {categories_, newProduct_}) {
    // A crowded header squeezes the title's neighbours, never their texts.
    action->setMinimumWidth(action->sizeHint().width());
    addHeaderAction(action);
  }
  connect(categories_, &QPushButton::clicked, this,
          [this] { _showCategoriesDialog(window(), controller_); });
  connect(newProduct_, &QPushButton::clicked, this,
          [this] { _showProductDialog(window(), controller_, std::nullopt); });

  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  cards_ = new MetricRow(body);
  count_ = cards_->addCard(texts::cardProductCount, PanelIcon::Leaf, meaning_colors::good);
  categoryCount_ = cards_->addCard(texts::cardCategories, PanelIcon::Table, meaning_colors::neutral);
  lowest_ = cards_->addCard(texts::cardLowestStock, PanelIcon::Box, meaning_colors::waiting);
  column->addWidget(cards_);
  auto* card = new QFrame(body);
  card->setProperty("orvaneCard", true);
  auto* inCard = new QVBoxLayout(card);
  inCard->setContentsMargins(6, 6, 6, 6);
  list_ = new ProductList(controller_, card);
  inCard->addWidget(list_);
  column->addWidget(card, 1);
  setBody(body);
  // Every controller change re-runs refresh, which in turn updates the list.
  followController(controller_, [this] { refresh(); });
}

QString ProductsPanel::lowestStockName(const QList<Product>& products) {
  if (products.isEmpty()) return texts::noProduct;
  // The strict comparison keeps the first of equals: for stocks 5, 3, 3 the second product is
  // named.
  const Product* lowest = &products.first();
  for (const Product& p : products) {
    if (p.stockKg < lowest->stockKg) lowest = &p;
  }
  return lowest->name;
}

void ProductsPanel::refresh() {
  const QList<Product>& products = controller_.products();
  count_->setValue(QString::number(products.size()));
  categoryCount_->setValue(QString::number(controller_.categories().size()));
  lowest_->setValue(lowestStockName(products));
  // Only the header buttons are gated here; the list row buttons gate themselves through the
  // list's own canManage_.
  gateByRights(categories_, controller_, {QStringLiteral("manage_products")});
  gateByRights(newProduct_, controller_, {QStringLiteral("manage_products")});
  list_->refresh();
}
