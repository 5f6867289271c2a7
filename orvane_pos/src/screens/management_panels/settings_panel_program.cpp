/*
 * Builds the program settings section: the shop name and phone fields, a printer menu with its
 * refresh button or busy ring, a manual name field with an add button, the chips of configured
 * printers, and a save button. All printer state lives in the one PrinterLists value printers_.
 * Every action changes printers_ first and then calls showPrinters(), which rebuilds both the menu
 * and the chips from it. The constructor starts the background enumeration of system printers and
 * queues the read of the stored list, and each result is merged into printers_ when it arrives.
 * _save hands the typed fields and printers_ to the controller.
 */
#include "screens/management_panels/settings_panel_program.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "app_controller/app_controller.h"
#include "screens/management_panels/settings_texts.h"
#include "screens/rights_gate.h"

namespace texts = settings_texts;

namespace {

// QColor::fromRgba keeps the alpha byte of the QRgb, so the meaning colours keep any transparency
// they carry.
QColor rgb(QRgb v) { return QColor::fromRgba(v); }

// The width from which the printer menu, the manual field and "إضافة" share one row.
constexpr int kOnePrinterRow = 640;

}  // namespace

// ---- Device list --------------------------------------------------------------------------

_DeviceList::_DeviceList(QWidget* parent) : QWidget(parent) {
  styleBox(this, QStringLiteral("deviceList"), kPaleBox);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 12, 14, 14);
  column->setSpacing(10);
  auto* heading = new QLabel(texts::addedPrinters, this);
  heading->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 800; color: #003B56; background: transparent;"));
  column->addWidget(heading);
  empty_ = new QLabel(texts::noPrinterAdded, this);
  empty_->setObjectName(QStringLiteral("noPrinterText"));
  empty_->setStyleSheet(QStringLiteral("font-size: 13px; color: #667A78; background: transparent;"));
  column->addWidget(empty_);
  column->addWidget(flowBox(this, &flow_));
}

// Rebuilds every chip on each call. Old chips go through deleteLater rather than delete because a
// chip's own click can start this rebuild (chosen, then selectPrinter, then showPrinters), and the
// sender must outlive its signal.
void _DeviceList::setPrinters(const PrinterLists& lists) {
  for (QPushButton* chip : chips_) {
    flow_->removeWidget(chip);
    chip->deleteLater();
  }
  chips_.clear();
  empty_->setVisible(lists.configured.isEmpty());
  for (const QString& name : lists.configured) {
    // For example, with configured {"A","B"} and selected "B", chip B is checked, gets the default
    // suffix and the check icon, and chip A keeps the printer icon.
    const bool isDefault = name == lists.selected;
    auto* chip = new QPushButton(flow_->parentWidget());
    chip->setObjectName(QStringLiteral("printerChip"));
    // A click toggles the checked state, but the rebuild that follows sets it again from selected,
    // so only the default chip stays checked.
    chip->setCheckable(true);
    chip->setChecked(isDefault);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setText(isDefault ? name + texts::defaultPrinterSuffix : name);
    chip->setIcon(isDefault ? posIcon(PosIcon::Check, rgb(meaning_colors::good), 18)
                            : posIcon(PosIcon::Printer, rgb(meaning_colors::secondaryText), 18));
    chip->setIconSize(QSize(18, 18));
    chip->setMinimumHeight(38);
    chip->setStyleSheet(QStringLiteral(
        "QPushButton { background: white; color: #17313B; border: 1px solid #D7EDE3;"
        " border-radius: 19px; padding: 0 40px 0 12px; font-size: 13px; font-weight: 700;"
        " text-align: right; }"
        "QPushButton:checked { background: #E8FFF2; color: #1F9D5A; border: 1px solid #42D884; }"));
    // The delete mark sits at the chip's far end.
    auto* remove = new QToolButton(chip);
    remove->setObjectName(QStringLiteral("printerChipDelete"));
    remove->setCursor(Qt::PointingHandCursor);
    remove->setIcon(posIcon(PosIcon::Close, rgb(meaning_colors::bad), 14));
    remove->setIconSize(QSize(14, 14));
    remove->setFixedSize(24, 24);
    remove->setStyleSheet(QStringLiteral(
        "QToolButton { background: #FFF1F1; border: none; border-radius: 12px; }"));
    // The layout sits on the chip itself; the stretch pushes the 24×24 delete mark to the chip's
    // end.
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(8, 0, 8, 0);
    row->addStretch(1);
    row->addWidget(remove);
    // The name is captured by value, so each chip reports its own name no matter how the lists
    // change later.
    connect(chip, &QPushButton::clicked, this, [this, name] { Q_EMIT chosen(name); });
    connect(remove, &QToolButton::clicked, this, [this, name] { Q_EMIT removed(name); });
    flow_->addWidget(chip);
    chips_.append(chip);
  }
  // Makes the flow box's new size hint, for the new number of chips, reach the enclosing layout.
  flow_->parentWidget()->updateGeometry();
}

// ---- Program section ----------------------------------------------------------------------

SettingsProgramSection::SettingsProgramSection(AppController& controller, QWidget* parent)
    : _SettingsCard(PosIcon::Sliders, texts::programSection, parent),
      controller_(controller),
      printers_(PrinterLists::fromStoredName(controller.settings().printerName)) {
  setObjectName(QStringLiteral("settingsProgramSection"));
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 4, 6, 4);
  column->setSpacing(14);

  // The two text fields keep what is typed while the panel is open.
  marketName_ = new QLineEdit(controller.settings().marketName);
  marketName_->setObjectName(QStringLiteral("marketNameField"));
  column->addWidget(labelledField(texts::marketName, marketName_, body, PosIcon::ShopFront));
  phone_ = new QLineEdit(controller.settings().phone);
  phone_->setObjectName(QStringLiteral("phoneField"));
  // Only a hint to input methods such as on-screen keyboards; it does not reject other characters.
  phone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  column->addWidget(labelledField(texts::phone, phone_, body, PosIcon::Phone));

  // The printer menu with its refresh button or ring, the manual field and "إضافة".
  // One row on a wide panel; on a narrow one the menu stands above the manual field.
  printerRow_ = new QBoxLayout(QBoxLayout::LeftToRight);
  printerRow_->setSpacing(10);
  auto* printerRow = new QHBoxLayout;
  printerRow->setSpacing(10);
  auto* menuBox = new QWidget(body);
  styleBox(menuBox, QStringLiteral("printerMenuBox"),
           QStringLiteral("background: white; border: 1px solid #D7EDE3; border-radius: 8px;"));
  menuBox->setMinimumHeight(44);
  auto* menuRow = new QHBoxLayout(menuBox);
  menuRow->setContentsMargins(6, 2, 6, 2);
  menuRow->setSpacing(4);
  menuButton_ = new DropDownButton(menuBox);
  menuButton_->setObjectName(QStringLiteral("printerMenuButton"));
  menuButton_->setText(texts::choosePrinter);
  menuButton_->setIcon(posIcon(PosIcon::Printer, rgb(meaning_colors::neutral), 18));
  menuButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // A click opens the menu at once, since the button has no action of its own.
  menuButton_->setPopupMode(QToolButton::InstantPopup);
  menuButton_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  menuButton_->setCursor(Qt::PointingHandCursor);
  menuButton_->setStyleSheet(QStringLiteral(
      "QToolButton { border: none; background: transparent; color: #17313B; font-size: 14px;"
      " text-align: right; padding: 6px; }"));
  // Parented to the button, so it is destroyed with the button; right-to-left matches the Arabic
  // texts.
  menu_ = new QMenu(menuButton_);
  menu_->setLayoutDirection(Qt::RightToLeft);
  menuButton_->setMenu(menu_);
  menuRow->addWidget(menuButton_, 1);
  refreshPrinters_ = new QToolButton(menuBox);
  refreshPrinters_->setObjectName(QStringLiteral("refreshPrintersButton"));
  refreshPrinters_->setToolTip(texts::refreshPrinters);
  refreshPrinters_->setIcon(posIcon(PosIcon::Refresh, rgb(meaning_colors::neutral), 18));
  refreshPrinters_->setCursor(Qt::PointingHandCursor);
  refreshPrinters_->setAutoRaise(true);
  menuRow->addWidget(refreshPrinters_);
  // Shows the frames that ringFrames_ paints while an enumeration runs; the refresh button takes
  // its place otherwise.
  ring_ = new QLabel(menuBox);
  ring_->setObjectName(QStringLiteral("printersRing"));
  ring_->setFixedSize(22, 22);
  menuRow->addWidget(ring_);
  printerRow_->addWidget(menuBox, 1);

  manual_ = new QLineEdit(body);
  manual_->setObjectName(QStringLiteral("manualPrinterField"));
  manual_->setPlaceholderText(texts::addPrinterManually);
  manual_->setMinimumHeight(44);
  // A decorative leading icon; the action is connected to nothing.
  manual_->addAction(posIcon(PosIcon::Plus, rgb(meaning_colors::secondaryText), 18),
                     QLineEdit::LeadingPosition);
  printerRow->addWidget(manual_, 1);
  add_ = new QPushButton(texts::add, body);
  add_->setObjectName(QStringLiteral("addPrinterButton"));
  add_->setMinimumHeight(44);
  add_->setCursor(Qt::PointingHandCursor);
  printerRow->addWidget(add_);
  printerRow_->addLayout(printerRow, 1);
  column->addLayout(printerRow_);

  devices_ = new _DeviceList(body);
  column->addWidget(devices_);

  save_ = new QPushButton(texts::saveProgramSettings, body);
  save_->setObjectName(QStringLiteral("saveProgramButton"));
  save_->setIcon(posIcon(PosIcon::Floppy, Qt::white, 18));
  save_->setIconSize(QSize(18, 18));
  save_->setMinimumHeight(46);
  save_->setCursor(Qt::PointingHandCursor);
  column->addWidget(save_, 0, Qt::AlignRight);
  column->addStretch(1);
  setBody(scrollingColumn(body, nullptr));

  // Each action carries its name as data. The choice goes through _addSelectedPrinter, so picking
  // a name that is already configured changes nothing.
  connect(menu_, &QMenu::triggered, this,
          [this](QAction* action) { _addSelectedPrinter(action->data().toString()); });
  connect(refreshPrinters_, &QToolButton::clicked, this, &SettingsProgramSection::_loadPrinters);
  connect(manual_, &QLineEdit::returnPressed, this, &SettingsProgramSection::addManual);
  connect(add_, &QPushButton::clicked, this, &SettingsProgramSection::addManual);
  connect(devices_, &_DeviceList::chosen, this, &SettingsProgramSection::selectPrinter);
  connect(devices_, &_DeviceList::removed, this, &SettingsProgramSection::_removeSelectedPrinter);
  connect(save_, &QPushButton::clicked, this, &SettingsProgramSection::_save);
  // Each frame BusyRing produces is set on ring_; showPrinters starts and stops it.
  ringFrames_ = new BusyRing(rgb(meaning_colors::good), 20,
                             [this](const QPixmap& frame) { ring_->setPixmap(frame); }, this);
  // Any controller change only re-gates the save button; the typed fields keep their text.
  connect(&controller_, &AppController::changed, this, &SettingsProgramSection::refresh);

  // Shows the single stored printer name from fromStoredName before either list has loaded.
  showPrinters();
  refresh();
  // Both lists load when the section opens, the system's printers off this thread. The stored
  // list is read on the next turn, so that an error in it reaches the error handler like any
  // other and the section still opens.
  _loadPrinters();
  // Queued, so the read runs from the event loop after construction has finished.
  QMetaObject::invokeMethod(
      this, [this] { _loadDeviceLists(); }, Qt::QueuedConnection);
}

void SettingsProgramSection::resizeEvent(QResizeEvent* event) {
  _SettingsCard::resizeEvent(event);
  // A contents width of 700 keeps one row; 600 stacks the menu above the manual field.
  printerRow_->setDirection(contentsRect().width() >= kOnePrinterRow ? QBoxLayout::LeftToRight
                                                                     : QBoxLayout::TopToBottom);
}

void SettingsProgramSection::_addSelectedPrinter(const QString& name) {
  // Each change to printers_ is followed by showPrinters, so the menu and the chips never lag
  // behind the lists.
  printers_._addSelectedPrinter(name);
  showPrinters();
}

void SettingsProgramSection::_removeSelectedPrinter(const QString& name) {
  printers_._removeSelectedPrinter(name);
  showPrinters();
}

// The names come from the chips, which are built from configured, so the selected name is always a
// configured one.
void SettingsProgramSection::selectPrinter(const QString& name) {
  printers_.selected = name;
  showPrinters();
}

void SettingsProgramSection::addManual() {
  const QString typed = manual_->text();
  // Cleared before adding, so the field empties even when the text is blank or a repeat and
  // nothing is added.
  manual_->clear();
  _addSelectedPrinter(typed);
}

void SettingsProgramSection::_loadDeviceLists() {
  // Through the controller's guard: a store that cannot be read leaves the list empty and is
  // reported.
  QString stored;
  controller_.loadSetting(QStringLiteral("printers_json"), stored);
  // Empty or unreadable text keeps configured as it was, since _decodeStringList then returns its
  // fallback; an empty selected takes the first configured name.
  printers_.applyStoredList(stored);
  showPrinters();
}

void SettingsProgramSection::_loadPrinters() {
  // Refresh clicks while an enumeration runs are ignored, and the refresh button is hidden
  // meanwhile.
  if (loadingPrinters_) return;
  loadingPrinters_ = true;
  showPrinters();
  // Passing this as the context means that if the section is gone before the answer arrives, this
  // callback is skipped, so capturing this cannot reach a deleted object.
  enumeratePrintersInBackground(this, [this](const std::optional<QStringList>& names) {
    // For example, names {"B","A"} with configured {"C"} and selected "C" give available
    // {"A","B","C"}. A failed enumeration (nullopt) gives {"C"} alone.
    printers_.applySystemPrinters(names);
    loadingPrinters_ = false;
    showPrinters();
  });
}

void SettingsProgramSection::_save() {
  // The panel's header save button is connected here too, so both buttons save the same values.
  controller_.saveMainSettings(marketName_->text(), phone_->text(), printers_.selected,
                               printers_.configured);
}

void SettingsProgramSection::refresh() {
  // Gated on the same "manage_settings" right as the panel's header save button.
  gateByRights(save_, controller_, {QStringLiteral("manage_settings")});
}

void SettingsProgramSection::showPrinters() {
  // The menu lists what is available and never shows a choice of its own.
  menu_->clear();
  for (const QString& name : printers_.available) {
    QAction* action = menu_->addAction(name);
    action->setData(name);
  }
  // Disabled while nothing is available, for example before an enumeration has merged any names.
  menuButton_->setEnabled(!printers_.available.isEmpty());
  refreshPrinters_->setVisible(!loadingPrinters_);
  ring_->setVisible(loadingPrinters_);
  ringFrames_->setRunning(loadingPrinters_);
  devices_->setPrinters(printers_);
}
