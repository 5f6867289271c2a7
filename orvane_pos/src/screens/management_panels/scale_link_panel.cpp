/*
 * Builds the settings card for the point-of-sale scale link and keeps it in step with the
 * controller. The card has a status header, a kind menu with its fields, and test and approve
 * buttons. The kind menu offers bridge, serial and network, in the order of LinkKind, since menu
 * indices are cast straight to it. One address field serves all three kinds: addresses_ holds a
 * text per kind, and showKind swaps them as the kind changes. Test and approve both build the link
 * from the fields, through _connectionSettings and _barcodeSettings, and mark the panel busy while
 * the controller works. Readings from the controller redraw only the header, through
 * ScaleLinkStatus::of; resizes restack the header and fields through placeByWidth.
 */
#include "screens/management_panels/scale_link_panel.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>

#include <algorithm>

#include "app_controller/app_controller.h"
#include "screens/management_panels/panel_frame.h"
#include "screens/management_panels/settings_texts.h"
#include "screens/management_panels/settings_panel_widgets.h"
#include "screens/number_fields.h"
#include "services/scale_service/scale_service.h"
#include "screens/rights_gate.h"

namespace texts = settings_texts;

namespace {

// At or above this width the three field boxes stand in one row.
constexpr int kWideBlock = 720;
constexpr int kFieldWidth = 220;
constexpr int kButtonHeight = 46;
// At or above this width the weight box stands beside the state; it is narrower than kWideBlock,
// so between the two the header stays in a row while the fields stack.
constexpr int kWeightBesideStatus = 620;

bool isHelperLink(const ScaleConnectionSettings& s) {
  return s.protocolType == QStringLiteral("helper") ||
         s.portName.trimmed().startsWith(QStringLiteral("helper://"), Qt::CaseInsensitive);
}

bool isNetworkLink(const ScaleConnectionSettings& s) {
  return s.protocolType == QStringLiteral("network") ||
         s.portName.trimmed().startsWith(QStringLiteral("tcp://"), Qt::CaseInsensitive);
}

// A port name of a serial link: neither a network scale's "tcp://" nor the bridge's
// "helper://".
bool isSerialPort(const QString& activePort) {
  const QString port = activePort.trimmed();
  return !port.isEmpty() && !port.startsWith(QStringLiteral("tcp://"), Qt::CaseInsensitive) &&
         !port.startsWith(QStringLiteral("helper://"), Qt::CaseInsensitive);
}

}  // namespace

// The three cases are tried in order, so a connected reading wins even when linkUp is false.
ScaleLinkStatus ScaleLinkStatus::of(const ScaleReading& reading) {
  ScaleLinkStatus s;
  if (reading.connected) {
    // A connected scale shows "ready" only once the reading is stable.
    s.title = reading.stable ? texts::connectedReady : texts::connectedWaitingStable;
    s.tone = meaning_colors::good;
    s.background = 0xFFE8FFF2;
    s.icon = PosIcon::Link;
  } else if (reading.linkUp) {
    // The link that is up, by its own kind: a serial port is no network.
    s.title = isSerialPort(reading.activePort) ? texts::serialUpNoReading
                                               : texts::networkUpNoReading;
    s.tone = meaning_colors::waiting;
    s.background = 0xFFFFF7ED;
    s.icon = PosIcon::Cable;
  } else {
    s.title = texts::notConnected;
    s.tone = meaning_colors::bad;
    s.background = 0xFFFFF1F2;
    s.icon = PosIcon::LinkOff;
  }
  // With no active port the detail asks for an address, whatever the connection state.
  s.detail = reading.activePort.isEmpty() ? texts::enterScaleIpHint : reading.statusText;
  s.weight = fixedDecimals(reading.weight, 3) + texts::kgSuffix;
  return s;
}

_BarcodeScaleSyncPanel::_BarcodeScaleSyncPanel(AppController& controller, QWidget* parent)
    : PanelCard(18, 18, parent), controller_(controller) {
  setObjectName(QStringLiteral("scaleLinkPanel"));
  setLayoutDirection(Qt::RightToLeft);
  auto* column = new QVBoxLayout(this);
  column->setSpacing(16);

  // 1. The status header: the state beside the weight box, or above it on a narrow panel.
  header_ = new QWidget(this);
  header_->setObjectName(QStringLiteral("scaleLinkHeader"));
  header_->setAttribute(Qt::WA_StyledBackground);
  // "Left to right" rows are mirrored by the right-to-left interface: they start at the right.
  headerRow_ = new QBoxLayout(QBoxLayout::LeftToRight, header_);
  headerRow_->setContentsMargins(16, 14, 16, 14);
  headerRow_->setSpacing(12);
  // The state row (badge beside the words) is kept in stateRow_, so placeByWidth can stack the
  // badge over the title on a narrow panel.
  auto* state = new QBoxLayout(QBoxLayout::LeftToRight);
  state->setSpacing(12);
  stateRow_ = state;
  badge_ = new QLabel(header_);
  badge_->setFixedSize(46, 46);
  badge_->setAlignment(Qt::AlignCenter);
  state->addWidget(badge_);
  auto* words = new QVBoxLayout;
  words->setSpacing(2);
  // A long state (a serial port up without readings) takes a second line (a third on a narrow
  // panel): it never widens the panel past the section.
  title_ = new ElidedLabel(QString(), header_);
  title_->setObjectName(QStringLiteral("scaleLinkTitle"));
  title_->setMaxLines(2);
  detail_ = new ElidedLabel(QString(), header_);
  detail_->setObjectName(QStringLiteral("scaleLinkDetail"));
  // The hint asks for an action: on a narrow section it takes more lines rather than
  // losing its end.
  detail_->setMaxLines(3);
  detail_->setStyleSheet(QStringLiteral("font-size: 13px; color: #667A78; background: transparent;"));
  words->addWidget(title_);
  words->addWidget(detail_);
  state->addLayout(words, 1);
  headerRow_->addLayout(state, 1);
  weightBox_ = new QWidget(header_);
  styleBox(weightBox_, QStringLiteral("scaleLinkWeightBox"),
           QStringLiteral("background: white; border: 1px solid #D7EDE3; border-radius: 14px;"));
  auto* weightColumn = new QVBoxLayout(weightBox_);
  weightColumn->setContentsMargins(16, 8, 16, 8);
  weightColumn->setSpacing(0);
  auto* weightCaption = new QLabel(texts::currentWeight, weightBox_);
  weightCaption->setStyleSheet(QStringLiteral("font-size: 12px; color: #667A78; background: transparent;"));
  weight_ = new QLabel(weightBox_);
  weight_->setObjectName(QStringLiteral("scaleLinkWeight"));
  weight_->setStyleSheet(QStringLiteral(
      "font-size: 22px; font-weight: 900; color: #003B56; background: transparent;"));
  weightColumn->addWidget(weightCaption);
  weightColumn->addWidget(weight_);
  headerRow_->addWidget(weightBox_);
  column->addWidget(header_);

  // 2. The settings block.
  fieldsBlock_ = new QWidget(this);
  fieldsBlock_->setObjectName(QStringLiteral("scaleLinkFields"));
  auto* block = new QVBoxLayout(fieldsBlock_);
  block->setContentsMargins(0, 0, 0, 0);
  block->setSpacing(10);
  block->addWidget(settingsHeading(PosIcon::Globe, texts::scaleSection, fieldsBlock_));
  kind_ = new PanelMenu;
  kind_->setObjectName(QStringLiteral("scaleKindBox"));
  kind_->addItems({texts::scaleKindBridge, texts::scaleKindSerial, texts::scaleKindNetwork});
  QWidget* kindBox = labelledControl(texts::scaleKindLabel, kind_, fieldsBlock_);
  // Twice a field's width plus the fields row's spacing of 12: 2 × 220 + 12 = 452, the span of two
  // field boxes side by side.
  kindBox->setMaximumWidth(2 * kFieldWidth + 12);
  block->addWidget(kindBox);
  ip_ = new QLineEdit;
  ip_->setObjectName(QStringLiteral("scaleIpField"));
  ip_->setPlaceholderText(QStringLiteral("192.168.1.87"));
  // An address reads from left to right whatever the interface's direction.
  ip_->setLayoutDirection(Qt::LeftToRight);
  ip_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  scaleCode_ = new QLineEdit;
  scaleCode_->setObjectName(QStringLiteral("scaleCodeField"));
  scaleCode_->setPlaceholderText(QStringLiteral("27"));
  showAsFigureField(scaleCode_);
  baud_ = new PanelMenu;
  baud_->setObjectName(QStringLiteral("scaleBaudBox"));
  for (int baud : ScaleService::baudRates()) baud_->addItem(QString::number(baud), baud);
  baudBox_ = labelledControl(texts::scaleBaudLabel, baud_, fieldsBlock_);
  fieldBoxes_ = {labelledField(texts::scaleIpLabel, ip_, fieldsBlock_), baudBox_,
                 labelledField(texts::scaleCodeLabel, scaleCode_, fieldsBlock_)};
  // The first QLabel inside the address box is its caption, which showKind rewrites for each kind.
  addressCaption_ = fieldBoxes_.first()->findChild<QLabel*>();
  fieldsRow_ = new QBoxLayout(QBoxLayout::LeftToRight);
  fieldsRow_->setSpacing(12);
  for (QWidget* box : fieldBoxes_) fieldsRow_->addWidget(box);
  // The trailing stretch keeps the fixed-width boxes at the row's start instead of spreading them.
  fieldsRow_->addStretch(1);
  block->addLayout(fieldsRow_);
  column->addWidget(fieldsBlock_);

  // 3. The buttons, side by side, the second wrapping under the first when narrow.
  FlowLayout* buttons = nullptr;
  QWidget* buttonsBox = flowBox(this, &buttons);
  test_ = new QPushButton(texts::testRealReading, buttonsBox);
  test_->setObjectName(QStringLiteral("scaleTestButton"));
  test_->setProperty("variant", QStringLiteral("outlined"));
  test_->setIcon(posIcon(PosIcon::TickedSheet, QColor::fromRgba(meaning_colors::neutral), 20));
  approve_ = new QPushButton(texts::approveAndLink, buttonsBox);
  approve_->setObjectName(QStringLiteral("scaleApproveButton"));
  approve_->setIcon(posIcon(PosIcon::Check, Qt::white, 20));
  for (QPushButton* b : {test_, approve_}) {
    b->setFixedHeight(kButtonHeight);
    b->setIconSize(QSize(20, 20));
    b->setCursor(Qt::PointingHandCursor);
    buttons->addWidget(b);
  }
  buttonBar_ = buttonsBox;
  column->addWidget(buttonsBox);
  column->addStretch(1);

  connect(test_, &QPushButton::clicked, this, &_BarcodeScaleSyncPanel::test);
  connect(approve_, &QPushButton::clicked, this, &_BarcodeScaleSyncPanel::approve);
  // While running, the ring draws its frames into the approve button's icon, at the same size as
  // the button's other icons.
  ring_ = new BusyRing(Qt::white, 20, [this](const QPixmap& frame) { approve_->setIcon(QIcon(frame)); },
                       this);
  // Any controller change reapplies the rights and busy state; a new reading only redraws the
  // header.
  connect(&controller_, &AppController::changed, this, &_BarcodeScaleSyncPanel::refresh);
  connect(&controller_, &AppController::scaleReadingChanged, this,
          &_BarcodeScaleSyncPanel::refreshReading);

  // The fields start from what is stored, once, when the panel is first shown: the kind and
  // address of the active link, and for the other kinds what they would use.
  scaleCode_->setText(controller_.barcodeScaleSettings().defaultScaleCode);
  const std::optional<ScaleConnectionSettings>& active = controller_.activeScaleSettings();
  LinkKind kind = LinkKind::bridge;
  // No active link, or a bridge link, selects the bridge kind.
  if (active && !isHelperLink(*active)) {
    kind = isNetworkLink(*active) ? LinkKind::network : LinkKind::serial;
  }
  // One address per kind, in LinkKind order. The bridge gets the IP from initialIp, serial gets
  // the stored scale port, and network starts empty. The active link's own address then overwrites
  // its kind's slot.
  addresses_ = {initialIp(controller_), controller_.settings().scalePort, QString()};
  int baud = 9600;
  if (kind == LinkKind::serial) {
    addresses_[static_cast<int>(kind)] = active->portName;
    baud = active->baudRate;
  } else if (kind == LinkKind::network) {
    QString address = active->portName.trimmed();
    if (address.startsWith(QStringLiteral("tcp://"), Qt::CaseInsensitive)) address = address.mid(6);
    addresses_[static_cast<int>(kind)] = address;
  }
  // findData gives -1 for a rate not offered by ScaleService::baudRates, and std::max then falls
  // back to the first rate in the menu.
  baud_->setCurrentIndex(std::max(0, baud_->findData(baud)));
  // shownKind_ is set before the first showKind, so that call writes the same address back into
  // its own slot rather than into another kind's.
  shownKind_ = kind;
  ip_->setText(addresses_[static_cast<int>(kind)]);
  kind_->setCurrentIndex(static_cast<int>(kind));
  showKind(kind);
  // Connected only after the initial index is set, so that setting it does not run showKind a
  // second time.
  connect(kind_, &QComboBox::currentIndexChanged, this,
          [this](int index) { showKind(static_cast<LinkKind>(index)); });
  refresh();
}

_BarcodeScaleSyncPanel::LinkKind _BarcodeScaleSyncPanel::linkKind() const {
  // The clamp turns an empty menu's -1 into bridge, and keeps the cast within the three kinds.
  return static_cast<LinkKind>(std::clamp(kind_->currentIndex(), 0, 2));
}

void _BarcodeScaleSyncPanel::setLinkKind(LinkKind kind) {
  kind_->setCurrentIndex(static_cast<int>(kind));
}

void _BarcodeScaleSyncPanel::showKind(LinkKind kind) {
  // Saves what was typed under the kind being left before loading the new kind's text, so
  // switching kinds and back restores each address.
  addresses_[static_cast<int>(shownKind_)] = ip_->text();
  shownKind_ = kind;
  ip_->setText(addresses_[static_cast<int>(kind)]);
  switch (kind) {
    case LinkKind::bridge:
      addressCaption_->setText(texts::scaleIpLabel);
      ip_->setPlaceholderText(QStringLiteral("192.168.1.87"));
      break;
    case LinkKind::serial:
      addressCaption_->setText(texts::scalePortLabel);
      ip_->setPlaceholderText(QStringLiteral("COM1"));
      break;
    case LinkKind::network:
      addressCaption_->setText(texts::scaleNetworkLabel);
      ip_->setPlaceholderText(QStringLiteral("192.168.1.50:4001"));
      break;
  }
  // Only the bridge address is a bare IP, so only it asks for a numeric input method.
  ip_->setInputMethodHints(kind == LinkKind::bridge ? Qt::ImhFormattedNumbersOnly : Qt::ImhNone);
  baudBox_->setVisible(kind == LinkKind::serial);
}

_BarcodeScaleSyncPanel::~_BarcodeScaleSyncPanel() = default;

QString _BarcodeScaleSyncPanel::initialIp(const AppController& controller) {
  const std::optional<ScaleConnectionSettings>& active = controller.activeScaleSettings();
  QString ip = active && isHelperLink(*active)
                   ? ScaleService::kalvorIpFromHelperPort(active->portName)
                   : ScaleService::normalizeKalvorIp(controller.barcodeScaleSettings().ip);
  if (active && isNetworkLink(*active)) {
    QString port = active->portName.trimmed();
    if (port.startsWith(QStringLiteral("tcp://"), Qt::CaseInsensitive)) port = port.mid(6);
    const QString host = port.section(QLatin1Char(':'), 0, 0).trimmed();
    if (!host.isEmpty()) ip = host;
  }
  return ip;
}

BarcodeScaleSettings _BarcodeScaleSyncPanel::_barcodeSettings() const {
  // An empty or blank code falls back to "27" in both branches.
  const QString code = scaleCode_->text().trimmed();
  if (linkKind() != LinkKind::bridge) {
    // Only the code (the barcode prefix) comes from this panel; the label scale keeps its own.
    BarcodeScaleSettings s = controller_.barcodeScaleSettings();
    s.defaultScaleCode = code.isEmpty() ? QStringLiteral("27") : code;
    return s;
  }
  // For the bridge the whole label-scale setting is rebuilt from this panel: the IP from the
  // field, the rest fixed.
  BarcodeScaleSettings s;
  s.defaultScaleCode = code.isEmpty() ? QStringLiteral("27") : code;
  s.ip = ScaleService::normalizeKalvorIp(ip_->text());
  s.networkPort = QStringLiteral("4001");
  s.type = QStringLiteral("KALVOR_DLL");
  s.comPort = QStringLiteral("COM4");
  return s;
}

ScaleConnectionSettings _BarcodeScaleSyncPanel::_connectionSettings() const {
  if (linkKind() == LinkKind::serial) {
    // The serial link takes the field's text as the port name and the rate chosen in the baud
    // menu.
    return AppController::serialScaleLink(ip_->text(), baud_->currentData().toInt());
  }
  if (linkKind() == LinkKind::network) return AppController::networkScaleLink(ip_->text());
  // The bridge link the controller also adopts at start-up, not yet stored or tested.
  ScaleConnectionSettings s = AppController::_bridgeLink(_barcodeSettings().ip);
  // Clearing the id and the last success time leaves both optionals empty.
  s.id.reset();
  s.lastSuccessAt.reset();
  return s;
}

void _BarcodeScaleSyncPanel::test() {
  // A second press while a test or save is running is ignored.
  if (busy_) return;
  setBusy(true);
  // The QPointer lets the guard and the later answer skip setBusy if the panel has been destroyed
  // in the meantime.
  QPointer<_BarcodeScaleSyncPanel> self(this);
  // The buttons come back whatever happens: the answer, or an error on the way out.
  auto restore = qScopeGuard([self] {
    if (self) self->setBusy(false);
  });
  controller_.testPosScaleConnection(_connectionSettings(),
                                     [self](const BarcodeScaleSyncResult&) {
                                       // The answer itself is ignored here; the panel only leaves
                                       // the busy state.
                                       if (self) self->setBusy(false);
                                     });
  // Started: the answer arrives later and clears the flag.
  restore.dismiss();
}

// Unlike test, the guard is never dismissed, so the busy state lasts only while
// savePosScaleSettings runs, and ends when it returns or throws.
void _BarcodeScaleSyncPanel::approve() {
  if (busy_) return;
  setBusy(true);
  QPointer<_BarcodeScaleSyncPanel> self(this);
  const auto restore = qScopeGuard([self] {
    if (self) self->setBusy(false);
  });
  controller_.savePosScaleSettings(_connectionSettings(), _barcodeSettings());
}

void _BarcodeScaleSyncPanel::setBusy(bool busy) {
  busy_ = busy;
  ring_->setRunning(busy);
  // Stopping the ring leaves its last frame as the icon, so the check icon is set again.
  if (!busy) approve_->setIcon(posIcon(PosIcon::Check, Qt::white, 20));
  // refresh reapplies the enabled state of the menu and buttons from busy_.
  refresh();
}

void _BarcodeScaleSyncPanel::refresh() {
  // The kind menu is locked while busy, so the kind cannot change under a running test or save.
  kind_->setEnabled(!busy_);
  gateByRights(test_, controller_, {QStringLiteral("manage_settings")}, !busy_);
  gateByRights(approve_, controller_, {QStringLiteral("manage_settings")}, !busy_);
  refreshReading();
}

void _BarcodeScaleSyncPanel::refreshReading() {
  // Each reading rebuilds the header's colours, icon and texts from scratch through
  // ScaleLinkStatus::of.
  const ScaleLinkStatus s = ScaleLinkStatus::of(controller_.scaleReading());
  const QColor tone = QColor::fromRgba(s.tone);
  // The rule is scoped to #scaleLinkHeader so the background does not reach the child labels.
  header_->setStyleSheet(QStringLiteral("#scaleLinkHeader { background: %1; border-radius: 16px; }")
                             .arg(cssColor(QColor::fromRgba(s.background))));
  badge_->setStyleSheet(QStringLiteral("background: %1; border-radius: 23px;")
                            .arg(cssColor(withAlpha(s.tone, 0.16))));
  // The pixmap is drawn at the widget's device pixel ratio, for sharp icons on scaled screens.
  badge_->setPixmap(posIconPixmap(s.icon, tone, 26, devicePixelRatioF()));
  title_->setText(s.title);
  title_->setToolTip(s.title);
  title_->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 900; color: %1; background: transparent;")
                            .arg(cssColor(tone)));
  detail_->setText(s.detail);
  detail_->setToolTip(s.detail);
  weight_->setText(s.weight);
}

bool _BarcodeScaleSyncPanel::fieldsSideBySide() const {
  // Reads the direction that placeByWidth last set.
  return fieldsRow_->direction() == QBoxLayout::LeftToRight;
}

bool _BarcodeScaleSyncPanel::weightBesideStatus() const {
  return headerRow_->direction() == QBoxLayout::LeftToRight;
}

void _BarcodeScaleSyncPanel::placeByWidth() {
  const int width = contentsRect().width();
  const bool wide = width >= kWideBlock;
  // For example, at a width of 650 the fields stack (650 < 720) while the weight box stays beside
  // the state (650 ≥ 620).
  fieldsRow_->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  for (QWidget* box : fieldBoxes_) {
    if (wide) {
      box->setFixedWidth(kFieldWidth);
    } else {
      // Clearing the minimum and maximum undoes setFixedWidth, so stacked boxes can take the whole
      // width.
      box->setMinimumWidth(0);
      box->setMaximumWidth(QWIDGETSIZE_MAX);
    }
  }
  // The status line needs room of its own; on a narrow panel the weight box goes under it, and
  // the badge over the title, so that the title has the header's whole width and reads whole
  // on up to three lines (the serial port's state is long).
  const bool roomy = width >= kWeightBesideStatus;
  headerRow_->setDirection(roomy ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  // Stacked boxes are pinned to the leading edge instead of stretching; an empty alignment in the
  // row lets them fill again.
  headerRow_->setAlignment(weightBox_, roomy ? Qt::Alignment() : Qt::AlignLeading);
  stateRow_->setDirection(roomy ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  stateRow_->setAlignment(badge_, roomy ? Qt::Alignment() : Qt::AlignLeading);
  title_->setMaxLines(roomy ? 2 : 3);
}

void _BarcodeScaleSyncPanel::resizeEvent(QResizeEvent* event) {
  // The base class handles the resize first; placeByWidth then reads the new contents width.
  PanelCard::resizeEvent(event);
  placeByWidth();
}
