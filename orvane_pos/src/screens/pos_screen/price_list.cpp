/*
 * Shows the loaded active products in a fixed-size dialog, one row each, with purchase and sale
 * price fields and a save that stores both through the controller. Rows exist only for slots that
 * scrolling has brought into view: each is built once per product id and then kept in rows_.
 * placed_ records the rows currently shown, so those that leave the view are hidden. applySearch
 * filters loaded_ into shown_, a list of indexes, and sizes the canvas for every match. Scrolling
 * and canvas resizes then place the rows again. The opener at the end puts the dialog behind the
 * price password check.
 */
#include "screens/pos_screen/price_list.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "app_controller/app_controller.h"
#include "app_theme.h"
#include "screens/number_fields.h"
#include "screens/pos_screen/dialog_texts.h"
#include "screens/pos_screen/pos_texts.h"
#include "screens/pos_screen/pos_widgets.h"
#include "screens/pos_screen/price_dialogs.h"
#include "screens/pos_screen/product_image.h"
#include "screens/pos_screen/selling_dialogs.h"
#include "screens/shared_controls.h"

namespace {

// Vertical space between rows; a row's slot pitch is QuickPriceRow::kHeight + kGap.
constexpr int kGap = 8;
constexpr int kPriceFieldWidth = 130;
const QSize kPictureSize(54, 44);

QPixmap roundedPicture(const Product& product, qreal dpr) {
  // The picture is drawn at the widget's device pixel ratio at construction, with corner radius
  // 10.
  return roundedProductPicture(product.name, product.imageToken, kPictureSize, dpr, 10);
}

}  // namespace

// ---- Row -----------------------------------------------------------------------------------

QuickPriceRow::QuickPriceRow(AppController& controller, const Product& product, bool approved,
                             QWidget* parent)
    : QWidget(parent), controller_(controller), product_(product), approved_(approved) {
  setObjectName(QStringLiteral("quickPriceRow"));
  setAttribute(Qt::WA_StyledBackground);
  setFixedHeight(kHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 4, 10, 4);
  row->setSpacing(10);
  auto* picture = new QLabel(this);
  picture->setFixedSize(kPictureSize);
  picture->setPixmap(roundedPicture(product, devicePixelRatioF()));
  row->addWidget(picture);
  auto* name = new QLabel(product.name, this);
  name->setObjectName(QStringLiteral("priceRowName"));
  name->setTextFormat(Qt::PlainText);
  name->setMinimumWidth(60);
  row->addWidget(name, 1);

  // Enter in either field saves both of the row's prices together.
  const auto makeField = [this](const QString& objectName, double value) {
    auto* field = new QLineEdit(numberFieldText(value, NumberKind::money), this);
    field->setObjectName(objectName);
    showAsFigureField(field);
    field->setFixedHeight(32);
    connect(field, &QLineEdit::returnPressed, this, &QuickPriceRow::save);
    return field;
  };
  purchase_ = makeField(QStringLiteral("purchasePriceField"), product.purchasePrice);
  sale_ = makeField(QStringLiteral("salePriceField"), product.salePrice());
  for (auto [caption, field] : {std::pair{dialog_texts::purchasePrice, purchase_},
                                std::pair{dialog_texts::salePrice, sale_}}) {
    QWidget* block = captioned(caption, field, this);
    block->setFixedWidth(kPriceFieldWidth);
    block->layout()->setSpacing(2);
    row->addWidget(block);
  }

  save_ = new QPushButton(this);
  save_->setObjectName(QStringLiteral("priceRowSave"));
  // Not an auto-default button, so Enter in a field saves only through returnPressed.
  save_->setAutoDefault(false);
  save_->setCursor(Qt::PointingHandCursor);
  save_->setIconSize(QSize(16, 16));
  save_->setFixedSize(96, 36);
  row->addWidget(save_, 0, Qt::AlignVCenter);
  connect(save_, &QPushButton::clicked, this, &QuickPriceRow::save);
  // Sets the idle text and icon; without it the button would start blank.
  setBusy(false);
}

void QuickPriceRow::setBusy(bool busy) {
  busy_ = busy;
  save_->setText(busy ? dialog_texts::saving : dialog_texts::save);
  save_->setIcon(posIcon(busy ? PosIcon::Hourglass : PosIcon::Floppy, Qt::white, 16));
  // Only the button is disabled; Enter in a field still reaches save, which is why save checks
  // busy_.
  save_->setEnabled(!busy);
}

void QuickPriceRow::save() {
  // One save at a time per row; other rows may save meanwhile.
  if (busy_) return;
  TypedNumbers in;
  const double purchase = in.read(purchase_->text(), NumberKind::money, dialog_texts::purchasePrice);
  const double sale = in.read(sale_->text(), NumberKind::money, dialog_texts::salePrice);
  // No figure is stored when either field fails to read; the refusal sentence goes to the list's
  // error line.
  if (in.refusal()) {
    Q_EMIT saved(false, in.refusal()->sentence());
    return;
  }
  setBusy(true);
  // The row can be destroyed while the controller call runs, so nothing of the row is touched
  // until self is confirmed alive.
  QPointer<QuickPriceRow> self(this);
  AppController& controller = controller_;
  const bool stored = controller.updateProductPrices(approved_, product_, purchase, sale);
  if (!self) return;
  if (stored) {
    // Rewrites both fields in the stored money form, so they show what was kept rather than what
    // was typed.
    purchase_->setText(numberFieldText(purchase, NumberKind::money));
    sale_->setText(numberFieldText(sale, NumberKind::money));
  }
  setBusy(false);
  // statusMessage is read only on failure, as the refusal shown under the list.
  Q_EMIT saved(stored, stored ? QString() : controller.statusMessage());
}

// ---- List ----------------------------------------------------------------------------------

QuickPriceListDialog::QuickPriceListDialog(AppController& controller, QList<Product> products,
                                           QWidget* parent, const QString& loadError)
    : QDialog(parent), controller_(controller), loaded_(std::move(products)) {
  setObjectName(QStringLiteral("quickPriceListDialog"));
  setWindowTitle(dialog_texts::priceListTitle);
  setLayoutDirection(Qt::RightToLeft);
  setFixedSize(760, 620);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 18);
  column->setSpacing(12);
  auto* heading = new QLabel(dialog_texts::priceListTitle, this);
  setTextRole(heading, TextRole::TitleLarge);
  column->addWidget(heading);

  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("priceListSearch"));
  search_->setPlaceholderText(dialog_texts::searchProduct);
  alignFieldWithRow(search_);
  search_->addAction(posIcon(PosIcon::Magnifier, QColor::fromRgba(meaning_colors::neutral), 18),
                     QLineEdit::LeadingPosition);
  column->addWidget(search_);

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("priceListScroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  canvas_ = new QWidget(scroll_);
  canvas_->setObjectName(QStringLiteral("priceListRows"));
  // One sheet for every row, parsed once rather than per row.
  canvas_->setStyleSheet(QStringLiteral(
      "#priceListRows { background: transparent; }"
      "#quickPriceRow { background: white; border: 1px solid #D7EDE3; border-radius: 14px; }"
      "#priceRowName { font-size: 14px; font-weight: 800; color: #003B56; }"
      "#quickPriceRow QLabel#fieldCaption { font-size: 11px; font-weight: 700; color: #667A78; }"
      "#quickPriceRow QLineEdit { padding: 2px 8px; border-radius: 8px; }"
      "#quickPriceRow QPushButton { padding: 0px 8px; border-radius: 10px; font-size: 13px; }"));
  // Lets a resize of the canvas place the rows again at its new width.
  canvas_->installEventFilter(this);
  scroll_->setWidget(canvas_);
  column->addWidget(scroll_, 1);

  error_ = dialogErrorLine(QStringLiteral("dialogError"), this);
  // A load failure is shown from the start; the list is then empty.
  error_->setText(loadError);
  error_->setVisible(!loadError.isEmpty());
  column->addWidget(error_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* close = new QPushButton(pos_texts::close, this);
  close->setObjectName(QStringLiteral("priceListClose"));
  close->setProperty("variant", QStringLiteral("outlined"));
  // Enter belongs to the row being typed in, never to the close button.
  close->setAutoDefault(false);
  buttons->addWidget(close);
  column->addLayout(buttons);

  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(search_, &QLineEdit::textChanged, this, &QuickPriceListDialog::applySearch);
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this,
          &QuickPriceListDialog::placeRows);
  // Fills shown_ with every product and places the rows of the first screen.
  applySearch(QString());
}

QList<Product> QuickPriceListDialog::shownProducts() const {
  QList<Product> result;
  result.reserve(shown_.size());
  // Copies the products in the order they are shown, after the search filter.
  for (int i : shown_) result.append(loaded_[i]);
  return result;
}

QString QuickPriceListDialog::errorText() const {
  // isVisibleTo(this) reports the error even before the dialog itself is shown, and reports a
  // hidden line as empty.
  return error_->isVisibleTo(this) ? error_->text() : QString();
}

void QuickPriceListDialog::applySearch(const QString& text) {
  // A blank or whitespace-only search shows every product. Otherwise the name must contain the
  // text, with case counted.
  const QString needle = text.trimmed();
  shown_.clear();
  for (int i = 0; i < loaded_.size(); ++i) {
    if (needle.isEmpty() || loaded_[i].name.contains(needle, Qt::CaseSensitive)) shown_.append(i);
  }
  const int n = static_cast<int>(shown_.size());
  // The canvas spans every match even though only visible rows exist. Three matches take 3 *
  // kHeight + 2 * kGap, with no gap after the last.
  canvas_->setFixedHeight(n == 0 ? 0 : n * (QuickPriceRow::kHeight + kGap) - kGap);
  // The view returns to the top, because the old scroll offset refers to the previous filter.
  scroll_->verticalScrollBar()->setValue(0);
  placeRows();
}

QuickPriceRow* QuickPriceListDialog::buildRow(int loadedIndex) {
  const Product& product = loaded_[loadedIndex];
  // Kept in rows_ by product id and reused. Hidden rows therefore keep any text typed into their
  // fields.
  auto* row = new QuickPriceRow(controller_, product, true, canvas_);
  const QString name = product.name;
  // The name is captured by value, so the error line names the product whose save failed.
  connect(row, &QuickPriceRow::saved, this, [this, name](bool stored, const QString& refusal) {
    error_->setText(stored ? QString() : name + QStringLiteral(": ") + refusal);
    // A successful save clears the error line, including an earlier load error.
    error_->setVisible(!stored);
  });
  rows_.insert(product.id, row);
  return row;
}

// Places the product's row at its slot even when that slot is out of view. Adding the row to
// placed_ lets the next placeRows hide it again. Returns null when the product is filtered out.
QuickPriceRow* QuickPriceListDialog::rowFor(qint64 productId) {
  for (int position = 0; position < shown_.size(); ++position) {
    const int index = shown_[position];
    if (loaded_[index].id != productId) continue;
    QuickPriceRow* row = rows_.value(productId);
    if (row == nullptr) row = buildRow(index);
    row->setGeometry(0, position * (QuickPriceRow::kHeight + kGap), canvas_->width(),
                     QuickPriceRow::kHeight);
    row->show();
    if (!placed_.contains(row)) placed_.append(row);
    return row;
  }
  return nullptr;
}

void QuickPriceListDialog::placeRows() {
  const int pitch = QuickPriceRow::kHeight + kGap;
  const int top = scroll_->verticalScrollBar()->value();
  // The viewport height is taken as at least 1, so bottom always lies below top.
  const int bottom = top + std::max(scroll_->viewport()->height(), 1);
  const int n = static_cast<int>(shown_.size());
  // With pitch 70, top 150 and a 300-high viewport, first is 2 and last is 450 / 70 = 6. With no
  // matches, first is 0 and last is -1, so no row is placed.
  const int first = std::clamp(top / pitch, 0, n);
  const int last = std::clamp(bottom / pitch, -1, n - 1);
  QList<QuickPriceRow*> inView;
  for (int position = first; position <= last; ++position) {
    const int index = shown_[position];
    QuickPriceRow* row = rows_.value(loaded_[index].id);
    if (row == nullptr) row = buildRow(index);
    row->setGeometry(0, position * pitch, canvas_->width(), QuickPriceRow::kHeight);
    row->show();
    inView.append(row);
  }
  // Rows that leave the view are hidden, not deleted, so unsaved text survives scrolling.
  for (QuickPriceRow* row : placed_) {
    if (!inView.contains(row)) row->hide();
  }
  placed_ = inView;
}

bool QuickPriceListDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == canvas_ && event->type() == QEvent::Resize) placeRows();
  // Only observes the resize; every event still goes on to the canvas.
  return QDialog::eventFilter(watched, event);
}

QDialog* _showQuickPriceListDialog(QWidget* parent, AppController& controller) {
  QPointer<QWidget> page(parent);
  AppController* c = &controller;
  auto list = std::make_shared<QPointer<QDialog>>();
  QDialog* check = _ensurePriceEditAccess(parent, controller, [page, c, list] {
    // A list that never opens leaves no approval behind.
    if (!page) return c->releasePriceApproval({});
    QList<Product> products;
    // A store that cannot be read opens an empty list that says so.
    const ActionResult loaded = c->loadActiveProducts(products);
    // Checked again because the page may be destroyed while the products load.
    if (!page) return c->releasePriceApproval({});
    auto* dialog = new QuickPriceListDialog(*c, std::move(products), page, loaded.sentence());
    // Unlocked by a manager's password, the list's rows share that one approval while it is
    // open.
    if (!c->canEditPrices()) {
      c->holdPriceApproval(true);
      QPointer<AppController> controller(c);
      QObject::connect(dialog, &QObject::destroyed, c, [controller] {
        if (controller) controller->holdPriceApproval(false);
      });
    }
    *list = openDialog(dialog, dialog->searchField());
  });
  // Returns the password dialog when one opened; otherwise the list, which opened at once.
  return check != nullptr ? check : list->data();
}
