/*
 * Edits a daily shortage record: the shopper, phone, status, record and required dates, notes and
 * a list of item rows. Each ShortageItemEditor keeps its own DailyShortageItem, refreshes it from
 * its widgets in _emit and announces it with itemChanged; the dialog gathers the items only when
 * saving. A ShortageDatePicker writes midnight of the picked day into whichever date it was opened
 * for, then the date buttons are relabelled. Saving first checks each row's quantity text, then
 * passes every field to the controller's saveDailyShortage, and showSaveFailure handles the
 * result.
 */
#include "screens/management_panels/shortage_dialog.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "app_controller/app_controller.h"
#include "models/row_reader.h"
#include "screens/management_panels/catalog_icons.h"
#include "screens/management_panels/catalog_texts.h"
#include "screens/management_panels/catalog_widgets.h"
#include "screens/pos_screen/selling_dialogs.h"
#include "screens/management_panels/shortage_register.h"
#include "models/value_limits.h"
#include "screens/number_fields.h"

namespace texts = catalog_texts;

namespace {

// Fill and border of an item row, drawn in ShortageItemEditor::paintEvent.
constexpr QRgb kRowFill = 0xFFF4FAF7;
constexpr QRgb kRowBorder = 0xFFE1EFE8;

// Picked dates keep no time of day: the record stores midnight of the chosen day.
QDateTime atMidnight(const QDate& day) { return QDateTime(day, QTime(0, 0)); }

}  // namespace

// ---- Item row ------------------------------------------------------------------------------

ShortageItemEditor::ShortageItemEditor(const DailyShortageItem& item,
                                       const QList<Product>& products, QWidget* parent)
    : QWidget(parent), products_(products), item_(item) {
  setObjectName(QStringLiteral("shortageItemRow"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 8, 12, 10);
  row->setSpacing(8);

  // Index 0 is the free name and product i sits at index i + 1; showProductOfId and chooseProduct
  // both rely on that offset of one.
  productMenu_ = new PanelMenu;
  productMenu_->setObjectName(QStringLiteral("itemProduct"));
  productMenu_->addItem(texts::freeName);
  for (const Product& p : products_) productMenu_->addItem(p.name);
  // Runs before name_ exists, which is fine because it touches only the menu and the product list.
  showProductOfId();

  name_ = new QLineEdit(item.productName);
  name_->setObjectName(QStringLiteral("itemName"));

  unitMenu_ = new PanelMenu;
  unitMenu_->setObjectName(QStringLiteral("itemUnit"));
  for (ShortageUnit u : allShortageUnits) unitMenu_->addItem(labelOf(u));
  // The menu index is the unit's enum value, so the menu's order must match the enum's.
  unitMenu_->setCurrentIndex(static_cast<int>(item.unit));
  unitMenu_->setFixedWidth(118);

  quantity_ = new QLineEdit(quantityText(item.unit, item.quantity));
  quantity_->setObjectName(QStringLiteral("itemQuantity"));
  showAsFigureField(quantity_);
  quantity_->setFixedWidth(110);

  qualityMenu_ = new PanelMenu;
  qualityMenu_->setObjectName(QStringLiteral("itemQuality"));
  qualityMenu_->addItems(qualityGrades());
  // A grade stored by another version of the program stays as it was, offered at the end.
  if (qualityMenu_->findText(item.qualityGrade) < 0) qualityMenu_->addItem(item.qualityGrade);
  // After the append above, findText finds the stored grade whether it was one of the four or not.
  qualityMenu_->setCurrentIndex(qualityMenu_->findText(item.qualityGrade));
  qualityMenu_->setFixedWidth(130);

  note_ = new QLineEdit(item.itemNotes);
  note_->setObjectName(QStringLiteral("itemNote"));

  remove_ = new QToolButton;
  remove_->setObjectName(QStringLiteral("itemRemove"));
  remove_->setToolTip(texts::removeItemTip);
  remove_->setAccessibleName(texts::removeItemTip);
  remove_->setIcon(catalogIcon(CatalogIcon::Bin, QColor::fromRgba(meaning_colors::bad), 20));
  remove_->setIconSize(QSize(20, 20));
  remove_->setFixedSize(40, 40);
  remove_->setCursor(Qt::PointingHandCursor);
  remove_->setAutoRaise(true);

  row->addWidget(captioned(texts::itemProduct, productMenu_, this), 3);
  row->addWidget(captioned(texts::itemName, name_, this), 3);
  row->addWidget(captioned(texts::itemUnit, unitMenu_, this));
  row->addWidget(captioned(texts::itemQuantity, quantity_, this));
  row->addWidget(captioned(texts::itemQuality, qualityMenu_, this));
  row->addWidget(captioned(texts::itemNote, note_, this), 2);
  row->addWidget(remove_, 0, Qt::AlignBottom);

  // Only what the user does is an event of the row; the texts set by the row itself are not.
  connect(productMenu_, &QComboBox::activated, this, &ShortageItemEditor::chooseProduct);
  connect(name_, &QLineEdit::textEdited, this, [this] {
    // A name typed by hand is a free name, even when it spells a product's name.
    item_.productId.reset();
    showProductOfId();
    _emit();
  });
  connect(unitMenu_, &QComboBox::activated, this, [this] { _emit(); });
  connect(qualityMenu_, &QComboBox::activated, this, [this] { _emit(); });
  // Only quantity edits pass typing = true, so the rule that keeps trailing zeros applies while
  // keys are typed, not after a menu change.
  connect(quantity_, &QLineEdit::textEdited, this, [this] { _emit(true); });
  connect(note_, &QLineEdit::textEdited, this, [this] { _emit(); });
  // The row only asks to be removed; the dialog decides, and it refuses when this is the last row.
  connect(remove_, &QToolButton::clicked, this, [this] { Q_EMIT removeRequested(this); });
}

void ShortageItemEditor::setRemovable(bool removable) { remove_->setEnabled(removable); }

// Units other than kg show a whole number, e.g. 2.6 pieces shows "3". A kg figure that would show
// no point gets ".0", e.g. "2" becomes "2.0".
QString ShortageItemEditor::quantityText(ShortageUnit unit, double quantity) {
  if (unit != ShortageUnit::kg) return QString::number(std::round(quantity), 'f', 0);
  QString text = numberFieldText(quantity, NumberKind::quantity);
  if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
  return text;
}

QStringList ShortageItemEditor::qualityGrades() {
  return {texts::gradeOrdinary, texts::gradeGood, texts::gradeExcellent, texts::gradeFirstSort};
}

// An id not found among the products, e.g. a product since deleted, shows the free name while
// item_.productId stays set.
void ShortageItemEditor::showProductOfId() {
  int index = 0;
  if (item_.productId) {
    for (int i = 0; i < products_.size(); ++i) {
      if (products_[i].id == *item_.productId) {
        index = i + 1;
        break;
      }
    }
  }
  // The blocker keeps this change of index from the menu's signals, so setting it from code is
  // never taken as a choice.
  const QSignalBlocker quiet(productMenu_);
  productMenu_->setCurrentIndex(index);
}

void ShortageItemEditor::chooseProduct(int index) {
  // Index 0, the free name, and any index beyond the list both clear the product, leaving the name
  // field as it is.
  if (index <= 0 || index > products_.size()) {
    // The free name keeps whatever name was typed.
    item_.productId.reset();
  } else {
    const Product& product = products_[index - 1];
    item_.productId = product.id;
    // setText does not emit textEdited, so this name does not clear the product id just set.
    name_->setText(product.name);
  }
  _emit();
}

void ShortageItemEditor::_emit(bool typing) {
  const std::optional<double> typed = readNumberField(quantity_->text(), NumberKind::quantity);
  double quantity = typed.value_or(0.0);
  // max guards against -1, the index of a menu with no current item.
  const auto unit = static_cast<ShortageUnit>(std::max(0, unitMenu_->currentIndex()));
  // A figure beyond any quantity, or one that does not read ("1,000": a thousand, or one?),
  // stays as typed for the save to refuse, rather than turn into hundreds of digits or 0.
  if (unit != ShortageUnit::kg && typed && value_limits::withinQuantity(quantity)) {
    quantity = std::floor(quantity);
    const QString whole = QString::number(quantity, 'f', 0);
    // A separator just typed after the whole number stays while the user goes on typing:
    // otherwise "1,5" typed key by key would become "15" once the comma was taken away. So do
    // zeros typed after it: "1,000" would become 100 once "1,0" had been made 1.
    const QString text = quantity_->text();
    static const QRegularExpression trailingZeros(QStringLiteral("^[,.]0*$"));
    const bool typingDecimals =
        text == whole + QLatin1Char(',') || text == whole + QLatin1Char('.') ||
        (typing && text.startsWith(whole) &&
         trailingZeros.match(text.mid(whole.size())).hasMatch());
    if (text != whole && !typingDecimals) quantity_->setText(whole);
  }
  // The item takes the floored quantity even while the field still shows a kept separator. An
  // unreadable text gives 0 here but stays in the field for saveRecord to refuse.
  item_.productName = name_->text();
  item_.unit = unit;
  item_.quantity = quantity;
  item_.qualityGrade = qualityMenu_->currentText();
  item_.itemNotes = note_->text();
  Q_EMIT itemChanged();
}

void ShortageItemEditor::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor::fromRgba(kRowBorder), 1));
  p.setBrush(QColor::fromRgba(kRowFill));
  // Inset by half a pixel so the 1-pixel border is drawn whole.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

// ---- Date picker ---------------------------------------------------------------------------

ShortageDatePicker::ShortageDatePicker(const QDate& initial, const QDate& first,
                                       const QDate& last, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("shortageDatePicker"));
  auto* column = new QVBoxLayout(this);
  calendar_ = new QCalendarWidget(this);
  // Clicks outside this range are ignored by the handler below.
  calendar_->setDateRange(first, last);
  markUnpickableDays(calendar_);
  calendar_->setSelectedDate(initial);
  calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  column->addWidget(calendar_);
  // A valid day in range is reported and then closes the dialog; anything else leaves the picker
  // open.
  connect(calendar_, &QCalendarWidget::clicked, this, [this](const QDate& day) {
    if (!day.isValid() || day < calendar_->minimumDate() || day > calendar_->maximumDate()) {
      return;
    }
    Q_EMIT picked(day);
    accept();
  });
  // activated (Enter or a double click) is forwarded to clicked, so both go through the same range
  // check.
  connect(calendar_, &QCalendarWidget::activated, calendar_, &QCalendarWidget::clicked);
}

// ---- Record dialog -------------------------------------------------------------------------

DailyShortageItem ShortageRecordDialog::_emptyShortageItem(const QList<Product>& products) {
  // The first product is preselected when there is one; with no products the row starts with the
  // free name. The quantity starts at 1 kg with the default grade.
  DailyShortageItem item;
  if (!products.isEmpty()) {
    item.productId = products.first().id;
    item.productName = products.first().name;
  }
  item.unit = ShortageUnit::kg;
  item.quantity = 1;
  item.qualityGrade = DailyShortageItem::defaultQualityGrade();
  return item;
}

namespace {

// 980 points wide, less in a window narrower than the dialog with its margins (a 1024-point
// screen), so that the dialog never leaves the screen at the side.
int recordFormWidth(const QWidget* parent) {
  const int windowWidth = parent != nullptr ? parent->window()->width() : 0;
  // A 1024-point window gives 1024 - 72 = 952; a 1400-point one is capped at 980, a 500-point one
  // raised to 600; no parent, or a width of 0, gives 980.
  return windowWidth > 0 ? std::clamp(windowWidth - 48 - 24, 600, 980) : 980;
}

}  // namespace

ShortageRecordDialog::ShortageRecordDialog(AppController& controller,
                                           const std::optional<DailyShortage>& record,
                                           QWidget* parent)
    : PanelDialog(record ? texts::editRecordTitle : texts::newRecordTitle, recordFormWidth(parent),
                  texts::saveRecord, parent),
      controller_(controller),
      products_(controller.products()) {
  setObjectName(QStringLiteral("shortageRecordDialog"));
  const QDateTime now = models::nowLocal();
  if (record) {
    recordId_ = record->id;
    recordDate_ = record->recordDate;
    requiredDate_ = record->requiredDate;
    status_ = record->status;
  } else {
    recordDate_ = now;
    // A new record is dated now and required 24 hours later.
    requiredDate_ = now.addSecs(24 * 60 * 60);
  }
  // The record's original days widen the picker range, so a date outside the usual range can still
  // be kept.
  heldRecordDay_ = recordDate_.date();
  heldRequiredDay_ = requiredDate_.date();

  auto* content = new QWidget(this);
  content->setObjectName(QStringLiteral("shortageRecordForm"));
  // 620 points high, less when the window is lower, so that the actions (and a refusal over
  // them) stay on the screen.
  const int windowHeight = parent != nullptr ? parent->window()->height() : 0;
  // E.g. a 640-point window gives 640 - 230 = 410; a 900-point one is capped at 620, and anything
  // under 590 is raised to 360.
  const int contentHeight = windowHeight > 0 ? std::clamp(windowHeight - 230, 360, 620) : 620;
  content->setFixedSize(recordFormWidth(parent), contentHeight);
  auto* contentColumn = new QVBoxLayout(content);
  contentColumn->setContentsMargins(0, 0, 0, 0);
  contentColumn->setSpacing(12);
  // The record's own fields and the items' header line, over the item rows.
  auto* top = new QWidget(content);
  auto* column = new QVBoxLayout(top);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  auto* head = new QHBoxLayout;
  head->setSpacing(10);
  shopper_ = new QLineEdit(record ? record->shopperName : QString());
  shopper_->setObjectName(QStringLiteral("shopperName"));
  phone_ = new QLineEdit(record ? record->phone : QString());
  phone_->setObjectName(QStringLiteral("shopperPhone"));
  showAsPhoneField(phone_);
  statusMenu_ = new PanelMenu;
  statusMenu_->setObjectName(QStringLiteral("recordStatus"));
  for (ShortageStatus s : allShortageStatuses) {
    statusMenu_->addItem(shortageStatusDot(s), labelOf(s));
  }
  // The menu index is the status's enum value, so the order of allShortageStatuses must match the
  // enum.
  statusMenu_->setCurrentIndex(static_cast<int>(status_));
  connect(statusMenu_, &QComboBox::activated, this,
          [this](int index) { status_ = allShortageStatuses[std::clamp(index, 0, 4)]; });
  head->addWidget(captioned(texts::shopperLabel, shopper_, content), 1);
  head->addWidget(captioned(texts::phoneLabel, phone_, content), 1);
  head->addWidget(captioned(texts::statusLabel, statusMenu_, content), 1);
  column->addLayout(head);

  auto* dates = new QHBoxLayout;
  dates->setSpacing(10);
  const QIcon calendarIcon = catalogIcon(CatalogIcon::Calendar, QColor::fromRgba(meaning_colors::neutral), 18);
  recordDateButton_ = new QPushButton(calendarIcon, QString(), content);
  recordDateButton_->setObjectName(QStringLiteral("recordDateButton"));
  requiredDateButton_ = new QPushButton(calendarIcon, QString(), content);
  requiredDateButton_->setObjectName(QStringLiteral("requiredDateButton"));
  for (QPushButton* b : {recordDateButton_, requiredDateButton_}) {
    b->setProperty("variant", QStringLiteral("outlined"));
    // The date at the start edge, after its calendar (alignment is mirrored in Arabic).
    b->setStyleSheet(QStringLiteral("text-align: left; padding: 0px 16px;"));
    b->setCursor(Qt::PointingHandCursor);
    dates->addWidget(b, 1);
  }
  connect(recordDateButton_, &QPushButton::clicked, this, [this] { openRecordDatePicker(); });
  connect(requiredDateButton_, &QPushButton::clicked, this, [this] { openRequiredDatePicker(); });
  column->addLayout(dates);
  showDates();

  notes_ = new QLineEdit(record ? record->notes : QString());
  notes_->setObjectName(QStringLiteral("recordNotes"));
  column->addWidget(captioned(texts::notesLabel, notes_, content));

  auto* itemsHead = new QHBoxLayout;
  auto* itemsTitle = new QLabel(texts::itemsHeader, content);
  setTextRole(itemsTitle, TextRole::TitleMedium);
  addItem_ = filledButton(texts::addItem, CatalogIcon::Plus, content);
  addItem_->setObjectName(QStringLiteral("addItemButton"));
  connect(addItem_, &QPushButton::clicked, this, [this] { addItemRow(_emptyShortageItem(products_)); });
  itemsHead->addWidget(itemsTitle);
  itemsHead->addStretch(1);
  itemsHead->addWidget(addItem_);
  column->addLayout(itemsHead);

  auto* rowsBox = new QWidget;
  rowsColumn_ = new QVBoxLayout(rowsBox);
  rowsColumn_->setContentsMargins(0, 0, 0, 0);
  rowsColumn_->setSpacing(8);
  // The stretch stays last so that the rows pack at the top; addItemRow inserts each new row just
  // before it.
  rowsColumn_->addStretch(1);
  if (record) {
    for (const DailyShortageItem& item : record->items) addItemRow(item);
  }
  // A record never opens without rows: at least one empty row is added.
  if (rows_.isEmpty()) addItemRow(_emptyShortageItem(products_));

  // The rows scroll under the record's fields while two rows show at once between them and the
  // actions. On a lower window (a 1024 x 640 screen) the rows would show one at a time, or only
  // in part: the whole form scrolls instead, the rows following the fields.
  top->ensurePolished();
  rows_.first()->ensurePolished();
  // E.g. with 620 points, a top of 300 and a spacing of 12, there are 308 points left for the
  // rows; rows 70 points high with a spacing of 8 need 148, so the rows scroll on their own.
  const int rowsRoom = contentHeight - top->sizeHint().height() - contentColumn->spacing();
  const bool rowsApart = rowsRoom >= 2 * rows_.first()->sizeHint().height() + rowsColumn_->spacing();
  if (rowsApart) {
    contentColumn->addWidget(top);
    QScrollArea* scroll = verticalScroller(rowsBox, content);
    scroll->setObjectName(QStringLiteral("itemRows"));
    contentColumn->addWidget(scroll, 1);
  } else {
    auto* form = new QWidget;
    auto* formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(12);
    formColumn->addWidget(top);
    formColumn->addWidget(rowsBox, 1);
    QScrollArea* scroll = verticalScroller(form, content);
    scroll->setObjectName(QStringLiteral("recordFormRows"));
    contentColumn->addWidget(scroll, 1);
  }

  addContent(content);
  setSaveAction([this] { return saveRecord(); });
  shopper_->setFocus();
}

QList<DailyShortageItem> ShortageRecordDialog::items() const {
  QList<DailyShortageItem> list;
  list.reserve(rows_.size());
  // In row order, i.e. the order in which they were added, less those removed.
  for (const ShortageItemEditor* row : rows_) list.append(row->item());
  return list;
}

void ShortageRecordDialog::addItemRow(const DailyShortageItem& item) {
  auto* row = new ShortageItemEditor(item, products_);
  connect(row, &ShortageItemEditor::removeRequested, this, &ShortageRecordDialog::removeRow);
  // insertWidget reparents the row into the rows box, placing it just above the stretch.
  rowsColumn_->insertWidget(rowsColumn_->count() - 1, row);
  rows_.append(row);
  updateRemovable();
}

void ShortageRecordDialog::removeRow(ShortageItemEditor* row) {
  // The last row is never removed, and a row the dialog does not hold is ignored.
  if (rows_.size() <= 1 || !rows_.contains(row)) return;
  rows_.removeOne(row);
  row->hide();
  // Hidden at once so it leaves the form immediately, while the deletion waits, since the call
  // arrives from the row's own signal.
  row->deleteLater();
  updateRemovable();
}

void ShortageRecordDialog::updateRemovable() {
  // With only one row, its bin button is disabled.
  for (ShortageItemEditor* row : rows_) row->setRemovable(rows_.size() > 1);
}

void ShortageRecordDialog::showDates() {
  const QString pattern = QStringLiteral("yyyy/MM/dd");
  recordDateButton_->setText(texts::recordDatePrefix + recordDate_.toString(pattern));
  requiredDateButton_->setText(texts::requiredDatePrefix + requiredDate_.toString(pattern));
}

std::pair<QDate, QDate> ShortageRecordDialog::pickerRange(const QDate& today, const QDate& held) {
  // From a year back to two years ahead; a held day outside that range moves the matching end out
  // to include it.
  QDate first = today.addDays(-365);
  QDate last = today.addDays(730);
  // A record kept from long ago can still be saved with its own date.
  if (held.isValid()) {
    first = std::min(first, held);
    last = std::max(last, held);
  }
  return {first, last};
}

ShortageDatePicker* ShortageRecordDialog::openPicker(QDateTime* date, const QDate& held) {
  const auto [first, last] = pickerRange(models::nowLocal().date(), held);
  auto* picker = new ShortageDatePicker(date->date(), first, last, this);
  // The pointer is to recordDate_ or requiredDate_, which live as long as the dialog that owns the
  // picker.
  connect(picker, &ShortageDatePicker::picked, this, [this, date](const QDate& day) {
    *date = atMidnight(day);
    showDates();
  });
  return openPanelDialog(picker);
}

ShortageDatePicker* ShortageRecordDialog::openRecordDatePicker() {
  return openPicker(&recordDate_, heldRecordDay_);
}

ShortageDatePicker* ShortageRecordDialog::openRequiredDatePicker() {
  return openPicker(&requiredDate_, heldRequiredDay_);
}

ActionResult ShortageRecordDialog::saveRecord() {
  // The first row whose quantity text is refused stops the save before the controller is called,
  // and its refusal is shown.
  for (const ShortageItemEditor* row : rows_) {
    if (auto refused = numberFieldRefusal(row->quantityField()->text(), NumberKind::quantity,
                                          texts::itemQuantity)) {
      return showSaveFailure(*this, *refused, true);
    }
  }
  return showSaveFailure(*this,
                         controller_.saveDailyShortage(items(), notes_->text(), phone_->text(),
                                                       recordDate_, requiredDate_,
                                                       shopper_->text(), status_, recordId_),
                         true);
}

ShortageRecordDialog* _showShortageDialog(QWidget* parent, AppController& controller,
                                          const std::optional<DailyShortage>& record) {
  // Opened through openPanelDialog rather than run, so the call returns at once with the dialog.
  return openPanelDialog(new ShortageRecordDialog(controller, record, parent));
}
