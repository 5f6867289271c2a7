/*
 * Draws the selling screen's header: the brand at the start, a middle row of quick buttons (on the
 * quick-sale page also a back button, a bolt and a title), then a status strip with time, date and
 * link state, and the user pill. The buttons, title, strip and pill each paint themselves. Each
 * time the middle area is resized, fitQuickActions measures the row in five looks and applies the
 * roomiest one that fits. setNow, called with the current time, and refresh feed the strip and the
 * pill and re-gate each quick button by its right and by whether its dialog hook is registered.
 */
#include "screens/pos_screen/top_bar.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

#include "app_controller/app_controller.h"
#include "screens/pos_screen/pos_hooks.h"
#include "screens/pos_screen/pos_texts.h"
#include "screens/pos_screen/pos_widgets.h"
#include "screens/pos_screen/product_image.h"
#include "screens/rights_gate.h"

namespace {

// Builds the app font with a pixel size and a numeric weight cast to QFont::Weight, such as 800
// for the bold labels.
QFont appFont(int pixelSize, int weight) {
  QFont f(QString::fromLatin1(kAppFontFamily));
  f.setPixelSize(pixelSize);
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

// fromRgba keeps the alpha byte of the colour constant.
QColor rgb(QRgb v) { return QColor::fromRgba(v); }

}  // namespace

// ---- Quick-sale title ----------------------------------------------------------------------

namespace {

// The same height as the quick buttons, so the title lines up with them in the row.
constexpr int kTitleHeight = 44;
constexpr int kTitlePadding = 12;
constexpr int kCompactTitlePadding = 8;

}  // namespace

QuickSaleTitle::QuickSaleTitle(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
  setObjectName(QStringLiteral("quickSaleTitle"));
  setAccessibleName(text);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont QuickSaleTitle::font(bool compact) const { return appFont(compact ? 11 : 13, 800); }

QStringList QuickSaleTitle::lines(bool compact) const {
  if (!compact) return {text_};
  // Broken at the blank that leaves the wider line narrowest.
  const QFontMetrics metrics(font(true));
  QStringList best{text_};
  int bestWidth = metrics.horizontalAdvance(text_);
  // Each space after the first character splits the text into two lines. Example: for "ab cdef gh"
  // the candidates are "ab"/"cdef gh" and "ab cdef"/"gh", and the one whose wider line is narrower
  // wins. A candidate replaces the current best only if it is strictly narrower, so on a tie the
  // earlier split stays, and a text without spaces stays on one line.
  for (qsizetype at = text_.indexOf(QLatin1Char(' ')); at > 0; at = text_.indexOf(QLatin1Char(' '), at + 1)) {
    const QStringList two{text_.left(at), text_.mid(at + 1)};
    const int width = std::max(metrics.horizontalAdvance(two[0]), metrics.horizontalAdvance(two[1]));
    if (width < bestWidth) {
      best = two;
      bestWidth = width;
    }
  }
  return best;
}

QSize QuickSaleTitle::sizeFor(bool compact) const {
  const QFontMetrics metrics(font(compact));
  int text = 0;
  for (const QString& line : lines(compact)) text = std::max(text, metrics.horizontalAdvance(line));
  // Example: a widest line of 100 pixels gives 116 in the compact look and 124 otherwise, always
  // 44 high.
  return QSize(text + 2 * (compact ? kCompactTitlePadding : kTitlePadding), kTitleHeight);
}

void QuickSaleTitle::setCompact(bool compact) {
  if (compact == compact_) return;
  compact_ = compact;
  // updateGeometry tells the layout that the size may have changed; the early return above skips
  // this when nothing changed.
  updateGeometry();
  update();
}

void QuickSaleTitle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(rgb(pos_colors::paleGreen));
  p.drawRoundedRect(QRectF(rect()), 12, 12);
  p.setPen(rgb(pos_colors::titleGreen));
  p.setFont(font(compact_));
  const QStringList shown = lines(compact_);
  // The lines close together in the middle: the font's own line spacing leaves more room above
  // its letters than two lines here have.
  const int step = std::min(p.fontMetrics().lineSpacing(), p.fontMetrics().height() * 4 / 5);
  const int top = (height() - step * static_cast<int>(shown.size())) / 2;
  for (int i = 0; i < shown.size(); ++i) {
    p.drawText(QRect(0, top + i * step, width(), step), Qt::AlignCenter | Qt::TextDontClip, shown[i]);
  }
}

// ---- Status strip --------------------------------------------------------------------------

HeaderStatusStrip::HeaderStatusStrip(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("headerStatusStrip"));
  // 42 pixels, the same height as the user pill beside it.
  setFixedHeight(42);
}

QString HeaderStatusStrip::linkText() const {
  return linked_ ? pos_texts::linkConnected : pos_texts::linkDisconnected;
}

void HeaderStatusStrip::set(const QString& time, const QString& date, bool linked) {
  // A tick that repeats the same values repaints nothing.
  if (time == time_ && date == date_ && linked == linked_) return;
  // A relayout is needed only when the width can change: the link word flips, the date's length
  // changes, or this is the first set while time_ is still empty.
  const bool resize = linked != linked_ || date.size() != date_.size() || time_.isEmpty();
  time_ = time;
  date_ = date;
  linked_ = linked;
  if (resize) updateGeometry();
  update();
}

QSize HeaderStatusStrip::sizeHint() const {
  const QFontMetrics bold(appFont(14, 800));
  const QFontMetrics small(appFont(12, 600));
  // Mirrors the painting order: 14 leading pixels, time, 8 + 1 + 8 around the divider, date, 14,
  // link word, 6, an 8-pixel dot, 14 trailing. Sample texts are measured, so the hint does not
  // move with each minute.
  const int w = 14 + bold.horizontalAdvance(QStringLiteral("00:00")) + 17 +
                small.horizontalAdvance(QStringLiteral("00 May")) + 14 +
                small.horizontalAdvance(linkText()) + 6 + 8 + 14;
  return QSize(w, 42);
}

void HeaderStatusStrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(rgb(pos_colors::paleBorder), 1));
  p.setBrush(rgb(meaning_colors::pageBackground));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  const bool rtl = isRightToLeft();
  // x counts from the leading edge, and place mirrors it in right-to-left. Example: width 200, x
  // 14, w 40 gives x 146 to 186 in right-to-left and 14 to 54 otherwise.
  double x = 14;  // from the leading edge
  const auto place = [&](double w) {
    const QRectF r = rtl ? QRectF(width() - x - w, 0, w, height()) : QRectF(x, 0, w, height());
    x += w;
    return r;
  };
  p.setFont(appFont(14, 800));
  p.setPen(rgb(meaning_colors::neutral));
  QRectF r = place(p.fontMetrics().horizontalAdvance(time_));
  p.drawText(r, Qt::AlignCenter, time_);
  x += 8;
  r = place(1);
  p.setPen(QPen(rgb(pos_colors::cardBorder), 1));
  // The divider is inset 11 pixels from top and bottom.
  p.drawLine(QPointF(r.center().x(), 11), QPointF(r.center().x(), height() - 11));
  x += 8;
  p.setFont(appFont(12, 600));
  p.setPen(rgb(meaning_colors::secondaryText));
  r = place(p.fontMetrics().horizontalAdvance(date_));
  p.drawText(r, Qt::AlignCenter, date_);
  x += 14;
  const QColor color = linked_ ? rgb(meaning_colors::good) : rgb(meaning_colors::bad);
  p.setFont(appFont(12, 700));
  // The connected word is drawn at 80 percent of the good colour's brightness; the disconnected
  // word uses the bad colour as it is.
  p.setPen(linked_ ? color.darker(125) : color);
  r = place(p.fontMetrics().horizontalAdvance(linkText()));
  p.drawText(r, Qt::AlignCenter, linkText());
  x += 6;
  r = place(8);
  p.setPen(Qt::NoPen);
  p.setBrush(linked_ ? rgb(pos_colors::dotGreen) : rgb(meaning_colors::bad));
  // The dot is 8 pixels across and centred vertically.
  p.drawEllipse(QRectF(r.left(), height() / 2.0 - 4, 8, 8));
}

// ---- User pill -----------------------------------------------------------------------------

UserPill::UserPill(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("userPill"));
  setFixedSize(146, 42);
}

// Example: 146 - 8 - 42 leaves 96 pixels. The 42 hold the initial circle (7 + 28 + 7) and the 8
// are the far margin.
int UserPill::textRoom() const { return width() - 8 - 42; }

void UserPill::set(const QString& initial, const QString& name, const QString& role) {
  if (initial == initial_ && name == name_ && role == role_) return;
  initial_ = initial;
  name_ = name;
  role_ = role;
  // A name or role cut to fit the pill (a cashier's name of four words) shows whole on hover.
  const bool cut = QFontMetrics(appFont(12, 800)).horizontalAdvance(name) > textRoom() ||
                   QFontMetrics(appFont(10, 600)).horizontalAdvance(role) > textRoom();
  setToolTip(cut ? name + QLatin1Char('\n') + role : QString());
  update();
}

void UserPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(rgb(pos_colors::paleBorder), 1));
  p.setBrush(rgb(meaning_colors::pageBackground));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  const bool rtl = isRightToLeft();
  // A 28-pixel circle inset 7 pixels from the leading edge.
  const QRectF circle = rtl ? QRectF(width() - 7 - 28, 7, 28, 28) : QRectF(7, 7, 28, 28);
  p.setPen(Qt::NoPen);
  p.setBrush(rgb(meaning_colors::neutral));
  p.drawEllipse(circle);
  p.setPen(Qt::white);
  p.setFont(appFont(13, 800));
  p.drawText(circle, Qt::AlignCenter, initial_);
  // In right-to-left the text box runs from 8 to 104, ending where the circle's 42 pixels begin.
  const QRectF text = rtl ? QRectF(8, 3, textRoom(), height() - 6) : QRectF(42, 3, textRoom(), height() - 6);
  const Qt::Alignment align = (rtl ? Qt::AlignRight : Qt::AlignLeft);
  p.setPen(rgb(meaning_colors::neutral));
  p.setFont(appFont(12, 800));
  // The name takes the top 19 pixels and the role the 16 below it; each is cut with an ellipsis to
  // the box width.
  p.drawText(QRectF(text.left(), text.top(), text.width(), 19), align | Qt::AlignVCenter,
             p.fontMetrics().elidedText(name_, Qt::ElideRight, static_cast<int>(text.width())));
  p.setPen(rgb(meaning_colors::secondaryText));
  p.setFont(appFont(10, 600));
  p.drawText(QRectF(text.left(), text.top() + 19, text.width(), 16), align | Qt::AlignVCenter,
             p.fontMetrics().elidedText(role_, Qt::ElideRight, static_cast<int>(text.width())));
}

// ---- Quick buttons -------------------------------------------------------------------------

namespace {

constexpr int kQuickHeight = 44;
constexpr int kWidePadding = 10;
constexpr int kWideIcon = 18;
constexpr int kWideGap = 6;
constexpr int kStackedPadding = 7;
constexpr int kStackedIcon = 16;
constexpr int kOnlyIcon = 20;

}  // namespace

HeaderQuickButton::HeaderQuickButton(PosIcon icon, const QString& label, bool outlined,
                                     QWidget* parent)
    : QPushButton(label, parent), icon_(icon), outlined_(outlined) {
  setObjectName(QStringLiteral("headerQuickButton"));
  setCursor(Qt::PointingHandCursor);
  // The header is for the mouse; the keyboard stays with the barcode field.
  setFocusPolicy(Qt::NoFocus);
  setToolTip(label);
  setAccessibleName(label);
  setFixedHeight(kQuickHeight);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont HeaderQuickButton::labelFont(Fit fit) const {
  return appFont(fit == Fit::stacked ? 11 : 12, 800);
}

// Example: a label 60 pixels wide gives 10 + 18 + 6 + 60 + 10 = 104 in wide, 7 + 60 + 7 = 74
// stacked, and always a 44 square icon-only.
QSize HeaderQuickButton::sizeFor(Fit fit) const {
  const int text = QFontMetrics(labelFont(fit)).horizontalAdvance(this->text());
  switch (fit) {
    case Fit::wide:
      return QSize(kWidePadding + kWideIcon + kWideGap + text + kWidePadding, kQuickHeight);
    case Fit::stacked:
      return QSize(kStackedPadding + std::max(kStackedIcon, text) + kStackedPadding, kQuickHeight);
    case Fit::iconOnly:
      break;
  }
  return QSize(kQuickHeight, kQuickHeight);
}

// Both hints give the size of the current look, so the layout never squeezes a button below it;
// only setFit changes the size.
QSize HeaderQuickButton::sizeHint() const { return sizeFor(fit_); }
QSize HeaderQuickButton::minimumSizeHint() const { return sizeFor(fit_); }

void HeaderQuickButton::setFit(Fit fit) {
  if (fit == fit_) return;
  fit_ = fit;
  updateGeometry();
  update();
}

QRect HeaderQuickButton::labelRect() const {
  const QFontMetrics metrics(labelFont(fit_));
  switch (fit_) {
    case Fit::wide: {
      // Icon and label sit together at the centre; the icon at the start of the reading order.
      const int text = metrics.horizontalAdvance(this->text());
      const int group = kWideIcon + kWideGap + text;
      // start is where the centred icon-and-label group begins, never less than the padding; room
      // is the most the label may take. Example: width 104 and text 60 give group 84, start 10,
      // room 60, x 34 left to right and 104 - 10 - 18 - 6 - 60 = 10 right to left.
      const int start = std::max(kWidePadding, (width() - group) / 2);
      const int room = std::max(0, width() - 2 * kWidePadding - kWideIcon - kWideGap);
      const int x = isRightToLeft() ? width() - start - kWideIcon - kWideGap - std::min(text, room)
                                    : start + kWideIcon + kWideGap;
      return QRect(x, 0, std::min(text, room), height());
    }
    case Fit::stacked:
      // Under the icon, which spans 5 to 21, the label takes rows 22 to 39.
      return QRect(kStackedPadding, 22, std::max(0, width() - 2 * kStackedPadding), 18);
    case Fit::iconOnly:
      break;
  }
  // Icon-only has no label box, so labelFits is false there.
  return {};
}

bool HeaderQuickButton::labelFits() const {
  const QRect room = labelRect();
  return !room.isEmpty() &&
         QFontMetrics(labelFont(fit_)).horizontalAdvance(text()) <= room.width();
}

void HeaderQuickButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool enabled = isEnabled();
  // A missing right wins over the pressed fill and the disabled ink: the refused outline and ink
  // replace them.
  const bool refused = lacksRight(this);
  QColor fill = outlined_ ? QColor(Qt::white) : rgb(meaning_colors::pageBackground);
  if (isDown()) fill = rgb(pos_colors::paleGreen);
  if (refused) {
    paintRefusedOutline(p, QRectF(rect()), 12);
  } else {
    p.setPen(QPen(outlined_ ? rgb(pos_colors::cardBorder) : rgb(pos_colors::paleBorder), 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  }
  const QColor ink = refused  ? refusedInk()
                     : enabled ? rgb(meaning_colors::neutral)
                               : withAlpha(meaning_colors::neutral, 0.43);
  const qreal dpr = devicePixelRatioF();
  switch (fit_) {
    case Fit::wide: {
      const QRect label = labelRect();
      // The icon sits just past the gap on the label's start side: to its right in right-to-left,
      // to its left otherwise.
      const int iconX = isRightToLeft() ? label.right() + 1 + kWideGap : label.left() - kWideGap - kWideIcon;
      p.drawPixmap(iconX, (height() - kWideIcon) / 2, posIconPixmap(icon_, ink, kWideIcon, dpr));
      p.setPen(ink);
      p.setFont(labelFont(fit_));
      p.drawText(label, Qt::AlignCenter, text());
      break;
    }
    case Fit::stacked:
      p.drawPixmap((width() - kStackedIcon) / 2, 5, posIconPixmap(icon_, ink, kStackedIcon, dpr));
      p.setPen(ink);
      p.setFont(labelFont(fit_));
      p.drawText(labelRect(), Qt::AlignCenter, text());
      break;
    case Fit::iconOnly:
      p.drawPixmap((width() - kOnlyIcon) / 2, (height() - kOnlyIcon) / 2,
                   posIconPixmap(icon_, ink, kOnlyIcon, dpr));
      break;
  }
}

// ---- Top bar -------------------------------------------------------------------------------

QString TopBar::_initialFor(const QString& name) {
  // A blank name gives "M".
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return QStringLiteral("M");
  // The first character as the user sees it (a surrogate pair stays whole).
  const int length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
  return trimmed.left(length).toUpper();
}

TopBar::TopBar(AppController& controller, bool quickSaleMode, std::function<void()> action,
               QWidget* parent)
    : QWidget(parent), controller_(controller), quickSaleMode_(quickSaleMode) {
  setObjectName(quickSaleMode ? QStringLiteral("quickSaleTopBar") : QStringLiteral("topBar"));
  // With 10-pixel margins top and bottom, the row keeps 48 pixels for its content.
  setFixedHeight(68);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(10);

  // Brand.
  auto* brand = new QWidget(this);
  brand->setFixedWidth(190);
  auto* brandRow = new QHBoxLayout(brand);
  brandRow->setContentsMargins(0, 0, 0, 0);
  brandRow->setSpacing(8);
  auto* logo = new QLabel(brand);
  logo->setFixedSize(48, 48);
  logo->setAlignment(Qt::AlignCenter);
  logo->setStyleSheet(QStringLiteral("background: #E8FFF2; border-radius: 12px;"));
  logo->setPixmap(brandPicture(38, devicePixelRatioF()));
  auto* brandTexts = new QVBoxLayout;
  brandTexts->setSpacing(0);
  caption_ = new ElidedLabel(QStringLiteral("Orvane Lumo"), brand);
  caption_->setObjectName(QStringLiteral("brandCaption"));
  caption_->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 800; color: #003B56;"));
  market_ = new ElidedLabel(QString(), brand);
  market_->setObjectName(QStringLiteral("marketName"));
  market_->setStyleSheet(QStringLiteral("font-size: 11px; color: #667A78;"));
  brandTexts->addStretch(1);
  brandTexts->addWidget(caption_);
  brandTexts->addWidget(market_);
  brandTexts->addStretch(1);
  brandRow->addWidget(logo);
  brandRow->addLayout(brandTexts, 1);
  row->addWidget(brand);

  // Middle: the quick-sale page's back button, then one row, the two centred together. The row
  // takes the roomiest look of its buttons and title that fits (fitQuickActions()); should even
  // the smallest not fit, the row scrolls sideways and the back button stays where it is.
  middle_ = new QWidget(this);
  middle_->setObjectName(QStringLiteral("headerMiddle"));
  auto* middleRow = new QHBoxLayout(middle_);
  middleRow->setContentsMargins(0, 0, 0, 0);
  middleRow->setSpacing(6);
  scroll_ = new QScrollArea(middle_);
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setFrameShape(QFrame::NoFrame);
  // The button box is resized to the viewport, so the area's width bounds the row.
  scroll_->setWidgetResizable(true);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The row is 48 points high: a sideways bar of 4 leaves the 44-point buttons whole above it.
  scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }") + thinScrollBars() +
                         QStringLiteral("QScrollBar:horizontal { height: 4px; }"));
  buttonBox_ = new QWidget(scroll_);
  buttonBox_->setObjectName(QStringLiteral("headerQuickActions"));
  buttonBox_->setStyleSheet(QStringLiteral("#headerQuickActions { background: transparent; }"));
  auto* buttons = new QHBoxLayout(buttonBox_);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(6);
  // addQuick inserts each widget before the layout's last item, this stretch, so the row keeps the
  // order in which widgets are added.
  buttons->addStretch(1);
  scroll_->setWidget(buttonBox_);
  // The row grows to its width before the blanks on either side take what is left.
  middleRow->addStretch(1);
  // Weight 1000 against 1 lets the area take nearly all the room up to the maximum width that
  // fitQuickActions sets; the two blanks split whatever is left.
  middleRow->addWidget(scroll_, 1000);
  middleRow->addStretch(1);
  row->addWidget(middle_, 1);

  using pos_hooks::Hooks;
  if (!quickSaleMode) {
    HeaderQuickButton* quick = addQuick(PosIcon::Lightning, pos_texts::quickSale, nullptr,
                                        QString(), action);
    quick->setObjectName(QStringLiteral("quickSaleButton"));
  } else {
    // Made through addQuick so that the back button is also fitted and gated, then moved out of
    // the box into the middle row at index 1, between the first blank and the scroll area, so it
    // does not scroll with the row.
    back_ = addQuick(PosIcon::Collapse, pos_texts::back, nullptr, QString(), action, true);
    back_->setObjectName(QStringLiteral("quickSaleBack"));
    buttons->removeWidget(back_);
    back_->setParent(middle_);
    middleRow->insertWidget(1, back_);
    auto* bolt = new QLabel(buttonBox_);
    bolt->setObjectName(QStringLiteral("quickSaleBolt"));
    bolt->setPixmap(posIconPixmap(PosIcon::Lightning, rgb(meaning_colors::good), 20, devicePixelRatioF()));
    title_ = new QuickSaleTitle(pos_texts::quickSalePageTitle, buttonBox_);
    // Inserted before the stretch, so the bolt and the title come ahead of the buttons added next.
    buttons->insertWidget(buttons->count() - 1, bolt);
    buttons->insertWidget(buttons->count() - 1, title_);
  }
  addQuick(PosIcon::PriceTag, pos_texts::quickEdit, &Hooks::showQuickPriceListDialog, QString());
  addQuick(PosIcon::PersonPlus, pos_texts::quickCustomer, &Hooks::showQuickCustomerDialog,
           QStringLiteral("manage_customers"));
  addQuick(PosIcon::CartArrow, pos_texts::quickPurchases, &Hooks::showQuickIncomingDialog,
           QStringLiteral("manage_inventory"));
  addQuick(PosIcon::CardPlus, pos_texts::quickExpenses, &Hooks::showQuickExpenseDialog,
           QStringLiteral("manage_expenses"));
  // One hook; only the label depends on the page.
  addQuick(PosIcon::ListPlus, quickSaleMode ? pos_texts::dailyIncome : pos_texts::manualIncome,
           &Hooks::showManualCashEntryDialog, QStringLiteral("manage_expenses"));
  if (!quickSaleMode) {
    addQuick(PosIcon::TickedSheet, pos_texts::dailyShortages, &Hooks::showQuickShortageDialog,
             QStringLiteral("daily_shortages.create"));
  }
  // Appended after every button, so it stays the last item.
  buttons->addStretch(1);
  // The middle's resizes trigger refitting; the viewport's wheel turns are redirected sideways.
  middle_->installEventFilter(this);
  scroll_->viewport()->installEventFilter(this);

  status_ = new HeaderStatusStrip(this);
  row->addWidget(status_);
  user_ = new UserPill(this);
  row->addWidget(user_);
  // Seeds the strip's time until the first tick calls setNow.
  now_ = QDateTime::currentDateTime();
  refresh();
}

HeaderQuickButton* TopBar::addQuick(PosIcon icon, const QString& label, DialogHook hook,
                                    const QString& right, std::function<void()> action,
                                    bool outlined) {
  auto* button = new HeaderQuickButton(icon, label, outlined, buttonBox_);
  connect(button, &QPushButton::clicked, this, [this, hook, action = std::move(action)] {
    if (hook == nullptr) {
      if (action) action();
      return;
    }
    // Looked up at the press: whatever is registered now opens.
    if (const pos_hooks::ControllerDialog& dialog = pos_hooks::hooks().*hook) {
      dialog(window(), controller_);
    }
  });
  auto* layout = static_cast<QHBoxLayout*>(buttonBox_->layout());
  layout->insertWidget(layout->count() - 1, button);
  buttons_.append(button);
  // buttons_ serves fitting and quick_ serves gating.
  quick_.append({button, hook, right});
  return button;
}

void TopBar::updateQuickButtons() {
  for (const Quick& q : quick_) {
    // A button without a hook always counts as registered. Gating is passed an empty rights list
    // when the right is empty.
    const bool registered = q.hook == nullptr || bool(pos_hooks::hooks().*(q.hook));
    gateByRights(q.button, controller_, q.right.isEmpty() ? QStringList() : QStringList{q.right},
                 registered);
  }
}

HeaderQuickButton::Fit TopBar::backFit(HeaderQuickButton::Fit fit) {
  // The back button never goes icon-only; it falls back to stacked so its word stays.
  return fit == HeaderQuickButton::Fit::iconOnly ? HeaderQuickButton::Fit::stacked : fit;
}

int TopBar::rowWidth(HeaderQuickButton::Fit fit, bool compactTitle) const {
  const auto* layout = static_cast<QHBoxLayout*>(buttonBox_->layout());
  int width = 0;
  int items = 0;
  // Only widgets count; stretches add neither width nor a gap. Example: three buttons of 104 with
  // spacing 6 give 312 + 12 = 324.
  for (int i = 0; i < layout->count(); ++i) {
    QWidget* w = layout->itemAt(i)->widget();
    if (w == nullptr) continue;
    ++items;
    if (auto* button = qobject_cast<HeaderQuickButton*>(w)) {
      width += button->sizeFor(fit).width();
    } else if (w == title_) {
      width += title_->sizeFor(compactTitle).width();
    } else {
      width += w->sizeHint().width();
    }
  }
  return width + std::max(0, items - 1) * layout->spacing();
}

void TopBar::fitQuickActions() {
  using Fit = HeaderQuickButton::Fit;
  struct Look {
    Fit fit;
    bool compactTitle;
  };
  // From the roomiest to the smallest: the title gives up its single line before the buttons
  // their words.
  static constexpr Look looks[] = {{Fit::wide, false},    {Fit::stacked, false}, {Fit::stacked, true},
                                   {Fit::iconOnly, false}, {Fit::iconOnly, true}};
  const int room = middle_->contentsRect().width();
  const int gap = middle_->layout()->spacing();
  // Defaults to the smallest look for the case where none fits. That look asks for a compact
  // title, but with no title the flag is ignored by rowWidth and guarded below.
  Look chosen = looks[std::size(looks) - 1];
  for (const Look& look : looks) {
    if (look.compactTitle && title_ == nullptr) continue;
    // Example: room 600 and a stacked back button of 50 plus gap 6. A wide row of 620 needs 676
    // and is passed over; a stacked row of 500 needs 556 and is chosen.
    const int back = back_ != nullptr ? back_->sizeFor(backFit(look.fit)).width() + gap : 0;
    if (back + rowWidth(look.fit, look.compactTitle) <= room) {
      chosen = look;
      break;
    }
  }
  for (HeaderQuickButton* b : buttons_) b->setFit(b == back_ ? backFit(chosen.fit) : chosen.fit);
  if (title_ != nullptr) title_->setCompact(chosen.compactTitle);
  // No wider than the row, so that the blanks beside it centre it with the back button.
  scroll_->setMaximumWidth(rowWidth(chosen.fit, chosen.compactTitle));
}

bool TopBar::eventFilter(QObject* watched, QEvent* event) {
  // The resize is not consumed; the middle still handles it.
  if (watched == middle_ && event->type() == QEvent::Resize) fitQuickActions();
  // Only while the row can actually scroll sideways. The turn goes to the horizontal bar and is
  // consumed here.
  if (watched == scroll_->viewport() && event->type() == QEvent::Wheel &&
      scroll_->horizontalScrollBar()->maximum() > 0) {
    // The wheel turns up and down and the row scrolls sideways: the sideways bar takes the turn.
    QCoreApplication::sendEvent(scroll_->horizontalScrollBar(), event);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

QString TopBar::marketNameText() const { return market_->text(); }

void TopBar::setNow(const QDateTime& now) {
  now_ = now;
  const ScaleReading& r = controller_.scaleReading();
  // The link reads as up when the scale is connected or its link is up.
  status_->set(now.toString(QStringLiteral("HH:mm")),
               QLocale(QLocale::English).toString(now, QStringLiteral("dd MMM")),
               r.connected || r.linkUp);
  // A dialog registered since the last notification becomes usable within a tick.
  updateQuickButtons();
}

void TopBar::refresh() {
  const QString market = controller_.settings().marketName;
  if (market_->text() != market) market_->setText(market);
  // Repaints the strip with the last stored time and re-gates the buttons.
  setNow(now_);
  const auto& session = controller_.session();
  if (session) {
    user_->set(_initialFor(session->name), session->name, session->roleName);
  } else {
    // With no session the pill shows "M" with placeholder name and role texts.
    user_->set(QStringLiteral("M"), pos_texts::noUser, pos_texts::cashierRole);
  }
}

void TopBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(rgb(pos_colors::cardBorder), 1));
  p.setBrush(Qt::white);
  // A half-pixel inset keeps the 1-pixel border inside the widget and sharp.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
}
