/*
 * Builds a one-step form for a single shortage item, with shopper, phone, item, unit, quantity,
 * quality grade, preparation date and notes, and saves it through the controller. The item box
 * lists a manual-entry choice at index 0 and then the given products, each one place after its
 * position in products_. Picking a product copies its name into the name field, and typing a name
 * switches the box back to manual entry. Switching to a whole unit rounds the typed quantity down.
 * The date picker changes only the day of preparation_, which starts one day ahead of now.
 */
#include "screens/pos_screen/quick_shortage_dialog.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "app_controller/app_controller.h"
#include "app_theme.h"
#include "models/value_limits.h"
#include "platform/numbers.h"
#include "screens/number_fields.h"
#include "screens/pos_screen/dialog_texts.h"
#include "screens/pos_screen/pos_widgets.h"
#include "screens/shared_controls.h"

namespace {

// Every unit except kg counts whole pieces, so quantities in those units lose their fraction.
bool countsWhole(ShortageUnit unit) { return unit != ShortageUnit::kg; }

// Rounds down and prints no decimals, so 2.7 becomes "2".
QString wholeText(double value) { return QString::number(std::floor(value), 'f', 0); }

}  // namespace

QuickShortageDialog::QuickShortageDialog(AppController& controller, QList<Product> products,
                                         QWidget* parent)
    : SellingDialog(QStringLiteral("quickShortageDialog"), dialog_texts::quickShortageTitle, 620,
                    parent),
      controller_(controller),
      products_(std::move(products)),
      preparation_(models::nowLocal().addSecs(24 * 60 * 60)) {
  // Each widget gets stretch 1, so two or three fields share the row equally; rows are added to
  // the form in call order.
  const auto pair = [this](QWidget* first, QWidget* second, QWidget* third = nullptr) {
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(first, 1);
    row->addWidget(second, 1);
    if (third != nullptr) row->addWidget(third, 1);
    form()->addLayout(row);
  };

  shopper_ = lineField(QStringLiteral("shortageShopperField"), QString(), FieldKeys::text);
  phone_ = lineField(QStringLiteral("shortagePhoneField"), QString(), FieldKeys::phone);
  pair(labelled(dialog_texts::shopperName, shopper_), labelled(dialog_texts::phoneNumber, phone_));

  product_ = new DropDown(this);
  product_->setObjectName(QStringLiteral("shortageProductBox"));
  product_->addItem(dialog_texts::manualEntry);
  // Index 0 is manual entry, so product i sits at box index i + 1; chosenProductId and
  // chooseProduct undo that offset.
  for (const Product& p : products_) product_->addItem(p.name, p.id);
  itemName_ = lineField(QStringLiteral("shortageItemNameField"),
                        products_.isEmpty() ? QString() : products_.first().name, FieldKeys::text);
  // The first product is preselected, but chooseProduct is not connected until later, so the name
  // is preset in the field's constructor call above.
  product_->setCurrentIndex(products_.isEmpty() ? 0 : 1);
  pair(labelled(dialog_texts::item, product_), labelled(dialog_texts::itemName, itemName_));

  unit_ = new DropDown(this);
  unit_->setObjectName(QStringLiteral("shortageUnitBox"));
  for (ShortageUnit u : allShortageUnits) unit_->addItem(labelOf(u), toDb(u));
  quantity_ =
      lineField(QStringLiteral("shortageQuantityField"), QStringLiteral("1"), FieldKeys::number);
  quality_ = new DropDown(this);
  quality_->setObjectName(QStringLiteral("shortageQualityBox"));
  for (const QString& grade : {dialog_texts::gradeOrdinary, dialog_texts::gradeGood,
                               dialog_texts::gradeExcellent, dialog_texts::gradeFirstSort}) {
    quality_->addItem(grade);
  }
  quality_->setCurrentText(DailyShortageItem::defaultQualityGrade());
  pair(labelled(dialog_texts::unit, unit_), labelled(dialog_texts::quantity, quantity_),
       labelled(dialog_texts::quality, quality_));

  date_ = new QPushButton(this);
  date_->setObjectName(QStringLiteral("shortageDateButton"));
  date_->setProperty("variant", QStringLiteral("outlined"));
  date_->setAutoDefault(false);
  date_->setCursor(Qt::PointingHandCursor);
  date_->setIcon(posIcon(PosIcon::Calendar, QColor::fromRgba(meaning_colors::neutral), 18));
  date_->setIconSize(QSize(18, 18));
  // At the start of the line, under the right-to-left fields.
  form()->addWidget(date_, 0, Qt::AlignLeading);
  // Gives the button its text before any day is picked.
  showDate();

  itemNote_ = lineField(QStringLiteral("shortageItemNoteField"), QString(), FieldKeys::text);
  notes_ = lineField(QStringLiteral("shortageNotesField"), QString(), FieldKeys::text);
  pair(labelled(dialog_texts::itemNote, itemNote_), labelled(dialog_texts::generalNotes, notes_));
  addActions(dialog_texts::saveShortages, QStringLiteral("shortageSave"));

  // Connected only after every field holds its starting value, so setup does not run these
  // handlers.
  connect(product_, &QComboBox::currentIndexChanged, this, &QuickShortageDialog::chooseProduct);
  // Typing a name of one's own makes the item a free name, without a catalog product.
  connect(itemName_, &QLineEdit::textEdited, this, [this] {
    if (product_->currentIndex() == 0) return;
    // Blocks currentIndexChanged, so the switch to manual entry does not reach chooseProduct or
    // other listeners and the text just typed stays.
    const QSignalBlocker quiet(product_);
    product_->setCurrentIndex(0);
  });
  connect(unit_, &QComboBox::currentIndexChanged, this, &QuickShortageDialog::chooseUnit);
  connect(date_, &QPushButton::clicked, this, [this] { openDatePicker(); });
}

std::optional<qint64> QuickShortageDialog::chosenProductId() const {
  // Manual entry gives -1, which yields no product id.
  const int index = product_->currentIndex() - 1;
  if (index < 0 || index >= products_.size()) return std::nullopt;
  return products_[index].id;
}

ShortageUnit QuickShortageDialog::unit() const {
  return shortageUnitFromDb(unit_->currentData().toString());
}

void QuickShortageDialog::chooseProduct(int index) {
  // "كتابة يدوية" keeps the name as typed.
  if (index >= 1 && index - 1 < products_.size()) itemName_->setText(products_[index - 1].name);
}

void QuickShortageDialog::chooseUnit(int) {
  // For kg the text stays as typed.
  if (!countsWhole(unit())) return;
  // Boxes and cartons are whole: what was typed is rounded down (1 when it does not read). A
  // figure beyond any quantity, and "1,000" (a thousand, or one?), stay as typed for the save
  // to refuse, rather than turn into hundreds of digits or into 1.
  const platform::TypedNumber quantity = platform::readTypedQuantity(quantity_->text());
  if (quantity.fault == platform::TypedNumberFault::ambiguousComma) return;
  // Text that does not read becomes 1; for example, "2.5" with a whole unit becomes "2".
  const double typed = quantity.value.value_or(1.0);
  // Values outside the quantity limits are left untouched for the save to refuse.
  if (value_limits::withinQuantity(typed)) quantity_->setText(wholeText(typed));
}

void QuickShortageDialog::showDate() {
  date_->setText(dialog_texts::preparationDatePrefix +
                 preparation_.date().toString(QStringLiteral("yyyy/MM/dd")));
}

void QuickShortageDialog::setPreparationDay(const QDate& day) {
  if (!day.isValid()) return;
  // Keeps the time of day from preparation_ and replaces only the date.
  preparation_ = QDateTime(day, preparation_.time());
  showDate();
}

QDialog* QuickShortageDialog::openDatePicker() {
  auto* picker = new QDialog(this);
  picker->setObjectName(QStringLiteral("shortageDatePicker"));
  picker->setLayoutDirection(Qt::RightToLeft);
  auto* column = new QVBoxLayout(picker);
  auto* calendar = new QCalendarWidget(picker);
  calendar->setObjectName(QStringLiteral("shortageCalendar"));
  const QDate today = models::nowLocal().date();
  calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  // Limits the choice to today through 365 days ahead; earlier or later days cannot be picked.
  calendar->setDateRange(today, today.addDays(365));
  markUnpickableDays(calendar);
  calendar->setSelectedDate(preparation_.date());
  column->addWidget(calendar);
  // pick runs on both click and activation, so the guard skips accept when the picker no longer
  // exists.
  QPointer<QDialog> guard(picker);
  const auto pick = [this, guard](const QDate& day) {
    setPreparationDay(day);
    if (guard) guard->accept();
  };
  connect(calendar, &QCalendarWidget::clicked, picker, pick);
  connect(calendar, &QCalendarWidget::activated, picker, pick);
  return openDialog(picker, calendar);
}

void QuickShortageDialog::_save() {
  // When beginSave refuses, nothing is read or sent.
  if (!beginSave()) return;
  DailyShortageItem item;
  item.id = 0;
  item.productId = chosenProductId();
  item.productName = itemName_->text();
  item.unit = unit();
  TypedNumbers in;
  item.quantity = in.read(quantity_->text(), NumberKind::quantity, dialog_texts::quantity);
  // An unreadable or out-of-range quantity ends the save with its reason before anything reaches
  // the controller.
  if (in.refusal()) return endSave(*in.refusal());
  // Rounds again here because the quantity may have been typed after a whole unit was chosen, when
  // chooseUnit no longer runs.
  if (countsWhole(item.unit)) item.quantity = std::floor(item.quantity);
  item.qualityGrade = quality_->currentText();
  item.itemNotes = itemNote_->text();
  // The controller call can lead to this dialog's deletion, so self is checked before endSave
  // touches it.
  QPointer<QuickShortageDialog> self(this);
  // Sends a one-item list, with the current time as the record time, preparation_ as the
  // preparation date, and the fresh status.
  const ActionResult result =
      controller_.saveDailyShortage({item}, notes_->text(), phone_->text(), models::nowLocal(),
                                    preparation_, shopper_->text(), ShortageStatus::fresh);
  if (!self) return;
  endSave(result);
}

QuickShortageDialog* _showQuickShortageDialog(QWidget* parent, AppController& controller) {
  auto* dialog = new QuickShortageDialog(controller, controller.products(), parent);
  // Opens with the focus on the shopper name.
  return openDialog(dialog, dialog->shopperField());
}
