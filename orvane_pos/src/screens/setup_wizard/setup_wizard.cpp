/*
 * Runs the first-run setup as a veil over the frame with a centred card: a progress line, four
 * step cards (language, market, devices, demo products) stacked in a scroll area, an error line
 * and back and forward buttons. setStep moves between the cards, grabbing the step area before and
 * after so that StepFade can cross-fade the two pictures while fadeAnimation_ runs. Forward on the
 * last step calls _next, which writes the trimmed fields into a copy of the stored settings and
 * hands them to the controller's completeSetup, showing any failure on the card. The veil paints a
 * picture of the sibling widgets beneath it, taken one event-loop turn after each show or resize.
 */
#include "screens/setup_wizard/setup_wizard.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "app_controller/app_controller.h"
#include "app_theme.h"
#include "screens/pos_screen/pos_hooks.h"
#include "screens/pos_screen/pos_widgets.h"
#include "screens/pos_screen/product_image.h"
#include "screens/setup_wizard/wizard_texts.h"
#include "screens/shared_controls.h"
#include "services/scale_service/scale_service.h"

namespace {

// fromRgba keeps the alpha byte of the value, so the 0xFF… constants here are opaque.
QColor rgb(QRgb v) { return QColor::fromRgba(v); }

// The weight is cast straight to QFont::Weight, so callers pass values on that scale, such as 400
// or 700.
QFont appFont(int pixelSize, int weight) {
  QFont f(QString::fromLatin1(kAppFontFamily));
  f.setPixelSize(pixelSize);
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

// Black at 45 %, over the frame.
const QColor kVeil(0, 0, 0, 115);

// The card's box, as the first-run card is drawn on a roomy window.
constexpr int kCardWidth = 760;
constexpr int kCardHeight = 690;
// The body's margins subtract the corner radius from this padding, because the card's layout
// already adds that much.
constexpr int kCardPadding = 28;

// The direction an arrow points for "forward" and "back" in the widget's reading order.
PosIcon forwardArrow(const QWidget* w) { return w->isRightToLeft() ? PosIcon::ArrowLeft : PosIcon::ArrowRight; }
// The opposite of forwardArrow: in a right-to-left widget, back points right.
PosIcon backArrow(const QWidget* w) { return w->isRightToLeft() ? PosIcon::ArrowRight : PosIcon::ArrowLeft; }

}  // namespace

// ---- Switch tile ---------------------------------------------------------------------------

namespace {
// The tile paints a switch with the same track size as SwitchButton.
constexpr int kSwitchWidth = SwitchButton::kTrackWidth;
constexpr int kSwitchHeight = SwitchButton::kTrackHeight;
constexpr int kTilePadding = 14;
}  // namespace

// The title becomes the button text and accessible name, the line its accessible description;
// being checkable, a click toggles it and emits toggled, which the wizard listens to.
SwitchTile::SwitchTile(const QString& title, const QString& line, QWidget* parent)
    : QAbstractButton(parent), line_(line) {
  setText(title);
  setAccessibleName(title);
  setAccessibleDescription(line);
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QRect SwitchTile::switchRect() const {
  // At the end of the row: the left in Arabic.
  const int x = isRightToLeft() ? kTilePadding : width() - kTilePadding - kSwitchWidth;
  return QRect(x, (height() - kSwitchHeight) / 2, kSwitchWidth, kSwitchHeight);
}

QRect SwitchTile::textRect(int width) const {
  // The text gets what is left after three paddings (the two outer edges and the gap before the
  // switch) and the switch, but never less than 40 px.
  const int room = std::max(40, width - 3 * kTilePadding - kSwitchWidth);
  const int x = isRightToLeft() ? width - kTilePadding - room : kTilePadding;
  // The height is left at 0: only the left, top and width are used, since the heights come from
  // the font metrics.
  return QRect(x, kTilePadding, room, 0);
}

// The taller of the switch and of the title, a 4 px gap and the wrapped description, plus the
// padding above and below; the description wraps into the room textRect gives at that same width.
int SwitchTile::heightForWidth(int width) const {
  const QRect text = textRect(width);
  const QFontMetrics title(appFont(15, 700));
  const QFontMetrics body(appFont(13, 400));
  const QRect lineBox =
      body.boundingRect(QRect(0, 0, text.width(), 1000), Qt::TextWordWrap, line_);
  return std::max(kSwitchHeight, title.height() + 4 + lineBox.height()) + 2 * kTilePadding;
}

// Each size hint carries the height that the wrapped text needs at its own width: 420 px
// preferred, 200 px at least.
QSize SwitchTile::sizeHint() const { return QSize(420, heightForWidth(420)); }
QSize SwitchTile::minimumSizeHint() const { return QSize(200, heightForWidth(200)); }

void SwitchTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool on = isChecked();
  // Focus shows as a green border 1.4 px thick instead of the ordinary 1 px card border.
  p.setPen(QPen(hasFocus() ? rgb(meaning_colors::good) : rgb(pos_colors::cardBorder), hasFocus() ? 1.4 : 1));
  p.setBrush(on ? rgb(pos_colors::paleGreen) : QColor(Qt::white));
  // The 0.7 px inset keeps the border stroke inside the widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.7, 0.7, -0.7, -0.7), 12, 12);

  const QRect text = textRect(width());
  // AlignAbsolute makes Left and Right literal instead of mirrored, so the text sits at the side
  // the reading starts from.
  const Qt::Alignment side = (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
  p.setPen(rgb(0xFF102833));
  p.setFont(appFont(15, 700));
  const int titleHeight = p.fontMetrics().height();
  p.drawText(QRect(text.left(), text.top(), text.width(), titleHeight), side | Qt::AlignVCenter, this->text());
  p.setPen(rgb(meaning_colors::secondaryText));
  p.setFont(appFont(13, 400));
  // The description's box runs to the widget's bottom; heightForWidth sized the tile to hold it.
  p.drawText(QRect(text.left(), text.top() + titleHeight + 4, text.width(), height()),
             side | Qt::AlignTop | Qt::TextWordWrap, line_);

  paintSwitch(p, switchRect(), on, isRightToLeft());
}

// ---- Progress line -------------------------------------------------------------------------

ProgressLine::ProgressLine(QWidget* parent) : QWidget(parent) { setFixedHeight(8); }

// The share is clamped to 0..1, and an unchanged value skips the repaint.
void ProgressLine::setShare(double share) {
  share = std::clamp(share, 0.0, 1.0);
  if (share == share_) return;
  share_ = share;
  update();
}

void ProgressLine::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // A radius of half the height gives both the track and the fill round ends.
  const double r = height() / 2.0;
  p.setBrush(rgb(0xFFDCEFE5));
  p.drawRoundedRect(QRectF(rect()), r, r);
  const double filled = width() * share_;
  // At a share of 0 only the pale track is drawn.
  if (filled <= 0) return;
  // In a right-to-left layout the fill grows from the right edge.
  const double x = isRightToLeft() ? width() - filled : 0;
  p.setBrush(rgb(meaning_colors::good));
  p.drawRoundedRect(QRectF(x, 0, filled, height()), r, r);
}

// ---- Cross-fade ----------------------------------------------------------------------------

// Laid over the step area while the cards change: the old card fades out as the new one fades
// in. It takes no clicks; the new step is already live underneath.
class StepFade : public QWidget {
 public:
  // Clicks pass through to the new step beneath; it starts hidden and setStep shows it for each
  // change.
  explicit StepFade(SetupWizard* wizard, QWidget* parent) : QWidget(parent), wizard_(wizard) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // t runs from 0 to 1 over the animation; the panel's background is filled first, under the old
    // picture fading out and the new one fading in.
    const double t = wizard_->fadeAnimation_.currentValue().toDouble();
    p.fillRect(rect(), softPanelDecoration(this).background);
    p.setOpacity(1.0 - t);
    p.drawPixmap(0, 0, wizard_->fadeFrom_);
    p.setOpacity(t);
    p.drawPixmap(0, 0, wizard_->fadeTo_);
  }

 private:
  SetupWizard* wizard_;
};

// ---- Wizard --------------------------------------------------------------------------------

SetupWizard::SetupWizard(AppController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
  setObjectName(QStringLiteral("setupWizard"));
  // Set on the wizard whatever the application's direction, and inherited by every child.
  setLayoutDirection(Qt::RightToLeft);
  // The veil takes every click: nothing under it can be reached.
  setAttribute(Qt::WA_NoMousePropagation);

  card_ = new SoftPanel(this);
  card_->setObjectName(QStringLiteral("setupCard"));
  // The card's contents stand on an opaque body (inside the rounded corners), so that a change
  // on the card repaints the card alone and not the veiled frame beneath it.
  const PanelDecoration look = softPanelDecoration(this);
  auto* cardLayout = new QVBoxLayout(card_);
  const int corner = static_cast<int>(look.radius);
  // The card's own margins plus the corner radius keep the opaque body inside the rounded corners;
  // the card's margins are then zeroed, since the layout now carries them.
  cardLayout->setContentsMargins(card_->contentsMargins() + QMargins(corner, corner, corner, corner));
  card_->setContentsMargins(0, 0, 0, 0);
  auto* body = new QWidget(card_);
  body->setObjectName(QStringLiteral("setupBody"));
  QPalette palette = body->palette();
  palette.setColor(QPalette::Window, look.background);
  body->setPalette(palette);
  body->setAutoFillBackground(true);
  cardLayout->addWidget(body);
  auto* column = new QVBoxLayout(body);
  // The body already stands a corner radius in, so the column subtracts it to keep kCardPadding
  // from the card's edge; the top is 4 px tighter and the bottom 6 px.
  column->setContentsMargins(kCardPadding - corner, kCardPadding - 4 - corner, kCardPadding - corner,
                             kCardPadding - 6 - corner);
  column->setSpacing(16);

  // Header: the brand picture and the title.
  auto* header = new QHBoxLayout;
  header->setSpacing(14);
  auto* brand = new QLabel(body);
  brand->setFixedSize(64, 64);
  brand->setPixmap(brandPicture(64, devicePixelRatioF()));
  auto* title = new QLabel(wizard_texts::title, body);
  title->setObjectName(QStringLiteral("setupTitle"));
  setTextRole(title, TextRole::HeadlineLarge);
  title->setWordWrap(true);
  header->addWidget(brand);
  header->addWidget(title, 1);
  column->addLayout(header);

  progressBar_ = new ProgressLine(body);
  progressBar_->setObjectName(QStringLiteral("setupProgress"));
  column->addWidget(progressBar_);

  // The steps, each built once so that typed text survives moving back and forth.
  const AppSettings& settings = controller.settings();
  // Made without a parent; setWidget on the scroll area takes it in later.
  steps_ = new QStackedWidget;
  steps_->setObjectName(QStringLiteral("setupSteps"));

  languageBox_ = new DropDown;
  languageBox_->setObjectName(QStringLiteral("setupLanguage"));
  // The item data ("ar" or "en") is what language_ takes when the choice changes.
  languageBox_->addItem(wizard_texts::arabic, QStringLiteral("ar"));
  languageBox_->addItem(wizard_texts::englishLater, QStringLiteral("en"));
  // _stepCard also appends the title to titles_, so the titles' indexes match the stack's; the
  // order the cards are added here is the order focusStep's switch assumes.
  steps_->addWidget(_stepCard(static_cast<int>(PosIcon::Globe), wizard_texts::stepLanguage,
                              {_setupComboField(languageBox_, wizard_texts::languageLabel)}));

  // Each _setupTextField call creates the line edit and stores it in the member passed by
  // reference.
  steps_->addWidget(_stepCard(
      static_cast<int>(PosIcon::ShopFront), wizard_texts::stepMarket,
      {_setupTextField(market_, static_cast<int>(PosIcon::ShopFront), wizard_texts::marketName),
       _setupTextField(owner_, static_cast<int>(PosIcon::Person), wizard_texts::ownerName),
       _setupTextField(phone_, static_cast<int>(PosIcon::Phone), wizard_texts::phone,
                       Qt::ImhDialableCharactersOnly),
       _setupTextField(address_, static_cast<int>(PosIcon::MapPin), wizard_texts::address)}));

  auto* note = new QLabel(wizard_texts::devicesNote);
  note->setObjectName(QStringLiteral("setupDevicesNote"));
  note->setWordWrap(true);
  setTextRole(note, TextRole::BodyMedium);
  // The speed of a serial scale; a network scale ("IP:port") has none.
  scaleBaud_ = new DropDown;
  scaleBaud_->setObjectName(QStringLiteral("setupScaleBaud"));
  // Each rate's item data is the number itself, which findData and currentData use.
  for (int baud : ScaleService::baudRates()) scaleBaud_->addItem(QString::number(baud), baud);
  steps_->addWidget(_stepCard(
      static_cast<int>(PosIcon::Printer), wizard_texts::stepDevices,
      {_setupTextField(printer_, static_cast<int>(PosIcon::Printer), wizard_texts::printerName),
       _setupTextField(scale_, static_cast<int>(PosIcon::Scale), wizard_texts::scalePort),
       _setupComboField(scaleBaud_, wizard_texts::scaleBaud), note}));
  // scale_ exists only once _setupTextField has run inside the call above.
  scale_->setPlaceholderText(wizard_texts::scalePortHint);
  scale_->setToolTip(wizard_texts::scalePortHint);

  demoSwitch_ = new SwitchTile(wizard_texts::demoProducts, wizard_texts::demoProductsLine);
  demoSwitch_->setObjectName(QStringLiteral("setupDemoProducts"));
  demoSwitch_->setChecked(demoProducts_);
  steps_->addWidget(_stepCard(static_cast<int>(PosIcon::Box), wizard_texts::stepProducts,
                              {demoSwitch_}));

  market_->setText(settings.marketName);
  owner_->setText(settings.ownerName);
  phone_->setText(settings.phone);
  address_->setText(settings.address);
  printer_->setText(settings.printerName);
  scale_->setText(settings.scalePort);
  const std::optional<ScaleConnectionSettings>& link = controller.activeScaleSettings();
  // The serial speed of the active link, else 9600; findData gives -1 for a rate not in the list,
  // which max turns into the first entry.
  const int baud = link && link->protocolType == QStringLiteral("serial") ? link->baudRate : 9600;
  scaleBaud_->setCurrentIndex(std::max(0, scaleBaud_->findData(baud)));
  // The speed box is enabled only while the typed port makes a serial link.
  connect(scale_, &QLineEdit::textChanged, this, [this](const QString& text) {
    scaleBaud_->setEnabled(AppController::scaleLinkForPort(text, 9600).protocolType ==
                           QStringLiteral("serial"));
  });

  scroll_ = new QScrollArea(body);
  scroll_->setObjectName(QStringLiteral("setupStepArea"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  // With no horizontal scrolling the cards fit the area's width; a step taller than the area
  // scrolls vertically.
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setFocusPolicy(Qt::NoFocus);
  // The scroll area, its viewport and the stack are all see-through, so the body's fill shows
  // behind the cards.
  scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }") + thinScrollBars());
  scroll_->viewport()->setAutoFillBackground(false);
  steps_->setAutoFillBackground(false);
  steps_->setStyleSheet(QStringLiteral("#setupSteps { background: transparent; }"));
  scroll_->setWidget(steps_);
  column->addWidget(scroll_, 1);

  errorLabel_ = new QLabel(body);
  errorLabel_->setObjectName(QStringLiteral("setupError"));
  errorLabel_->setWordWrap(true);
  errorLabel_->setStyleSheet(QStringLiteral(
      "background: #FFF1F1; color: #B84A4A; border-radius: 10px; padding: 8px 12px;"
      " font-size: 13px; font-weight: 600;"));
  // Hidden until updateButtons shows it on the last step with an error to tell.
  errorLabel_->hide();
  column->addWidget(errorLabel_);

  auto* buttons = new QHBoxLayout;
  back_ = new QPushButton(wizard_texts::back, body);
  back_->setObjectName(QStringLiteral("setupBack"));
  back_->setProperty("variant", QStringLiteral("outlined"));
  back_->setCursor(Qt::PointingHandCursor);
  back_->setIconSize(QSize(18, 18));
  back_->setIcon(posIcon(backArrow(this), rgb(meaning_colors::neutral), 18));
  next_ = new QPushButton(body);
  next_->setObjectName(QStringLiteral("setupNext"));
  next_->setCursor(Qt::PointingHandCursor);
  next_->setIconSize(QSize(18, 18));
  next_->setMinimumHeight(46);
  next_->setMinimumWidth(150);
  buttons->addWidget(back_);
  buttons->addStretch(1);
  buttons->addWidget(next_);
  column->addLayout(buttons);

  // A child of body, like scroll_, so scroll_->geometry() places it exactly over the step area.
  fade_ = new StepFade(this, body);
  fadeAnimation_.setStartValue(0.0);
  fadeAnimation_.setEndValue(1.0);
  fadeAnimation_.setDuration(kFadeMs);
  // Each step of the animation repaints the fade; fade_ as context ends the connections with it.
  connect(&fadeAnimation_, &QVariantAnimation::valueChanged, fade_, [this] { fade_->update(); });
  connect(&fadeAnimation_, &QVariantAnimation::finished, fade_, [this] {
    fade_->hide();
    // The two pictures are released once the fade is done.
    fadeFrom_ = fadeTo_ = QPixmap();
  });

  connect(languageBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // No choice counts as Arabic; the choice changes nothing else yet.
    const QString value = languageBox_->itemData(index).toString();
    language_ = value.isEmpty() ? QStringLiteral("ar") : value;
  });
  connect(demoSwitch_, &QAbstractButton::toggled, this, [this](bool on) { demoProducts_ = on; });
  connect(back_, &QPushButton::clicked, this, &SetupWizard::back);
  connect(next_, &QPushButton::clicked, this, &SetupWizard::_next);
  // Enter moves through a step's fields, and on from its last one.
  const QList<QList<QLineEdit*>> chains = {{market_, owner_, phone_, address_}, {printer_, scale_}};
  for (const QList<QLineEdit*>& chain : chains) {
    for (qsizetype i = 0; i < chain.size(); ++i) {
      // The last field of each chain has no successor, so Enter there moves on to the next step;
      // the language and products steps have no chain.
      QLineEdit* after = i + 1 < chain.size() ? chain[i + 1] : nullptr;
      connect(chain[i], &QLineEdit::returnPressed, this, [this, after] {
        if (after != nullptr) {
          after->setFocus(Qt::TabFocusReason);
        } else {
          _next();
        }
      });
    }
  }
  setFocusProxy(languageBox_);
  // The wizard is not yet visible, so this sets the first step's state with no fade and no focus
  // taken.
  setStep(0);
}

// The icon arrives as an int and is cast back to PosIcon.
QWidget* SetupWizard::_stepCard(int icon, const QString& title, const QList<QWidget*>& controls) {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("setupStepCard"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(2, 4, 2, 4);
  column->setSpacing(14);
  auto* heading = new QHBoxLayout;
  heading->setSpacing(10);
  auto* picture = new QLabel(page);
  picture->setPixmap(posIconPixmap(static_cast<PosIcon>(icon), rgb(meaning_colors::good), 28,
                                   devicePixelRatioF()));
  auto* name = new QLabel(title, page);
  name->setObjectName(QStringLiteral("setupStepTitle"));
  setTextRole(name, TextRole::HeadlineSmall);
  heading->addWidget(picture);
  heading->addWidget(name, 1);
  column->addLayout(heading);
  for (QWidget* control : controls) {
    // Each control moves onto the page; the page becomes the stack's child when added.
    control->setParent(page);
    column->addWidget(control);
  }
  // The stretch keeps the controls at the top of a card taller than they need.
  column->addStretch(1);
  titles_.append(title);
  return page;
}

// Serves the drop-downs and, through _setupTextField, the line edits: the caption is the control's
// buddy and its label the accessible name.
QWidget* SetupWizard::_setupComboField(QWidget* control, const QString& label) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* caption = new QLabel(label, box);
  setTextRole(caption, TextRole::LabelLarge);
  control->setParent(box);
  control->setMinimumHeight(46);
  control->setAccessibleName(label);
  caption->setBuddy(control);
  column->addWidget(caption);
  column->addWidget(control);
  return box;
}

QWidget* SetupWizard::_setupTextField(QLineEdit*& field, int icon, const QString& label,
                                      Qt::InputMethodHints keyboardType) {
  field = new QLineEdit;
  field->setLayoutDirection(Qt::RightToLeft);
  // Absolute: a field aligns by its text's direction, and Arabic text would go to the left.
  field->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
  // A hint for on-screen keyboards, such as dialable characters only for the phone.
  field->setInputMethodHints(keyboardType);
  field->addAction(posIcon(static_cast<PosIcon>(icon), rgb(meaning_colors::neutral), 18),
                   QLineEdit::LeadingPosition);
  return _setupComboField(field, label);
}

double SetupWizard::progress() const { return progressBar_->share(); }

// value gives an empty string for a step outside titles_.
QString SetupWizard::stepTitle() const { return titles_.value(step_); }

void SetupWizard::setStep(int step) {
  // A step out of range is clamped: too high goes to the last step, below zero to the first.
  step = std::clamp(step, 0, kSteps - 1);
  // A fade runs only when the step really changes with the wizard on screen; otherwise the change
  // is immediate.
  const bool changing = step != step_ && isVisible();
  if (changing) {
    // A fade still running is stopped so that the grab shows the viewport as it stands.
    fadeAnimation_.stop();
    fadeFrom_ = scroll_->viewport()->grab();
  }
  step_ = step;
  steps_->setCurrentIndex(step);
  // The current step counts as done: the first step shows 1/kSteps and the last a full line.
  progressBar_->setShare(static_cast<double>(step + 1) / kSteps);
  // An error is kept only on the last step, the one where it is shown; moving elsewhere clears it.
  if (step != kSteps - 1) error_.clear();
  updateButtons();
  if (changing) {
    // Activating the new page's layout before the grab makes the picture show it laid out.
    if (QLayout* layout = steps_->currentWidget()->layout()) layout->activate();
    fadeTo_ = scroll_->viewport()->grab();
    fade_->setGeometry(scroll_->geometry());
    fade_->raise();
    fade_->show();
    fadeAnimation_.start();
  }
  focusStep();
}

void SetupWizard::focusStep() {
  QWidget* first = nullptr;
  switch (step_) {
    case 0: first = languageBox_; break;
    case 1: first = market_; break;
    case 2: first = printer_; break;
    default: first = demoSwitch_; break;
  }
  // With the proxy moved, focus given to the wizard later lands on the step's first control; it is
  // taken here only while the wizard is visible.
  setFocusProxy(first);
  if (isVisible()) first->setFocus(Qt::OtherFocusReason);
}

void SetupWizard::updateButtons() {
  const bool last = step_ == kSteps - 1;
  // Back is off on the first step, and both buttons are off while a finish runs.
  back_->setEnabled(step_ > 0 && !busy_);
  next_->setEnabled(!busy_);
  next_->setText(last ? wizard_texts::finish : wizard_texts::next);
  if (busy_) {
    next_->setIcon(QIcon(spinnerPixmap(Qt::white, 18, 45, devicePixelRatioF())));
  } else {
    next_->setIcon(posIcon(last ? PosIcon::Check : forwardArrow(this), Qt::white, 18));
  }
  errorLabel_->setText(error_);
  // The error shows only on the last step and only when there is one.
  errorLabel_->setVisible(last && !error_.isEmpty());
}

void SetupWizard::back() {
  // Turned away while busy, and on the first step where there is no step before.
  if (busy_ || step_ == 0) return;
  setStep(step_ - 1);
}

void SetupWizard::_next() {
  if (busy_) return;
  if (step_ < kSteps - 1) {
    setStep(step_ + 1);
    return;
  }
  // The store answers within the call, so the busy look is seldom seen; the flag still turns
  // away a second press while the finish runs.
  busy_ = true;
  error_.clear();
  updateButtons();

  // Blanks around typed values never reach the store; an empty market name or scale port
  // takes the usual one. Currency, theme and anything else stay as stored.
  AppSettings settings = controller_.settings();
  const QString market = market_->text().trimmed();
  const QString scale = scale_->text().trimmed();
  settings.marketName = market.isEmpty() ? AppSettings::defaultMarketName() : market;
  settings.ownerName = owner_->text().trimmed();
  settings.phone = phone_->text().trimmed();
  settings.address = address_->text().trimmed();
  settings.printerName = printer_->text().trimmed();
  settings.scalePort = scale.isEmpty() ? QStringLiteral("COM1") : scale;

  // completeSetup's notification can lead the selling screen to delete the wizard within the call,
  // so the guard is checked before any member is touched again.
  QPointer<SetupWizard> self(this);
  const ActionResult result =
      controller_.completeSetup(settings, demoProducts_, scaleBaud_->currentData().toInt());
  if (!self) return;
  // Whatever happened, the forward button is usable again. On success the selling screen drops
  // the wizard at the controller's notification; a failure (already handed to the error hook)
  // is shown here, and the cashier can try again.
  busy_ = false;
  if (!result.ok) {
    // A refusal shows the result's own sentence; any other failure shows one of two fixed texts,
    // depending on whether it was logged.
    error_ = result.refused  ? result.sentence()
             : result.logged ? wizard_texts::finishFailed
                             : wizard_texts::finishFailedNotLogged;
  }
  updateButtons();
}

// Centres a box of at most 760×690 that keeps 12 px off each window edge but never drops below
// 320×360; at 800×600 that is 760×576. The card's geometry grows by the shadow margins so the
// shadow draws outside the box.
void SetupWizard::placeCard() {
  const QMargins shadow = softPanelDecoration(this).shadowMargins();
  const int boxWidth = std::min(kCardWidth, std::max(320, width() - 24));
  const int boxHeight = std::min(kCardHeight, std::max(360, height() - 24));
  const QSize size(boxWidth + shadow.left() + shadow.right(), boxHeight + shadow.top() + shadow.bottom());
  card_->setGeometry(QRect(QPoint((width() - boxWidth) / 2 - shadow.left(),
                                  (height() - boxHeight) / 2 - shadow.top()),
                           size));
  // A resize during a fade keeps the fade over the step area.
  if (fade_->isVisible()) fade_->setGeometry(scroll_->geometry());
}

void SetupWizard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeCard();
  // A new size makes the old picture of the frame wrong, so a new one is taken.
  renewVeiledFrame();
}

void SetupWizard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  placeCard();
  // Focus is taken here, since every focusStep before the wizard was shown skipped setFocus.
  focusStep();
  renewVeiledFrame();
}

void SetupWizard::renewVeiledFrame() {
  // Until the new picture is ready the veil is see-through and the frame paints itself.
  veiledFrame_ = QPixmap();
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  // Several calls within one turn schedule a single picture.
  if (veilPending_) return;
  veilPending_ = true;
  // Once the frame under the wizard has been laid out.
  QTimer::singleShot(0, this, [this] {
    veilPending_ = false;
    takeVeiledFrame();
  });
}

void SetupWizard::takeVeiledFrame() {
  QWidget* host = parentWidget();
  // Without a parent, while hidden or at no size, no picture is taken and the veil stays
  // see-through.
  if (host == nullptr || !isVisible() || size().isEmpty()) return;
  // The frame under the wizard cannot be used until the setup is done, so it is shown as it
  // stood when the wizard came: a picture of it under the veil. The wizard is then opaque, and
  // a change on its card repaints the card alone instead of the whole frame beneath it.
  const qreal dpr = devicePixelRatioF();
  // The picture has the screen's device pixels, so it stays sharp at a ratio above 1.
  QPixmap picture(size() * dpr);
  picture.setDevicePixelRatio(dpr);
  // The page colour fills what no sibling covers.
  picture.fill(rgb(meaning_colors::pageBackground));
  {
    QPainter p(&picture);
    const QObjectList& siblings = host->children();
    for (QObject* object : siblings) {
      // Children are listed in stacking order, so the siblings before the wizard are the ones
      // beneath it.
      if (object == this) break;  // what stands above the wizard is not under it
      auto* w = qobject_cast<QWidget*>(object);
      if (w == nullptr || w->isWindow() || !w->isVisible()) continue;
      // Each piece painted on its own, as it paints itself (its own text direction included).
      p.drawPixmap(w->pos() - pos(), w->grab());
    }
    p.fillRect(rect(), kVeil);
  }
  veiledFrame_ = picture;
  // Opaque now: the frame beneath is no longer repainted along with the wizard.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  update();
}

// Presses are swallowed wherever they land, card included once its children have passed them on.
void SetupWizard::mousePressEvent(QMouseEvent* event) { event->accept(); }

void SetupWizard::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  if (!veiledFrame_.isNull()) {
    // Only the exposed rect is copied; the source is scaled by the picture's ratio, so at ratio 2
    // a 10×10 region at (5,5) reads 20×20 pixels from (10,10).
    p.drawPixmap(event->rect(), veiledFrame_,
                 QRectF(QRectF(event->rect()).topLeft() * veiledFrame_.devicePixelRatio(),
                        QSizeF(event->rect().size()) * veiledFrame_.devicePixelRatio()));
    return;
  }
  // With no picture yet, a translucent veil over the frame that paints itself.
  p.fillRect(rect(), kVeil);
}

// The selling screen builds the wizard through this registry entry and never names SetupWizard
// itself.
void registerSetupWizard() {
  pos_hooks::hooks().setupWizard = [](AppController& controller, QWidget* parent) -> QWidget* {
    return new SetupWizard(controller, parent);
  };
}
