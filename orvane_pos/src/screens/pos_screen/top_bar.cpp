#include "screens/pos_screen/top_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app_controller/app_controller.h"
#include "screens/pos_screen/pos_hooks.h"
#include "screens/pos_screen/pos_texts.h"
#include "screens/pos_screen/pos_widgets.h"
#include "screens/pos_screen/product_image.h"

namespace {

QFont appFont(int pixelSize, int weight) {
  QFont f(QString::fromLatin1(kAppFontFamily));
  f.setPixelSize(pixelSize);
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

QColor rgb(QRgb v) { return QColor::fromRgba(v); }

}  // namespace

// ---- Status strip --------------------------------------------------------------------------

HeaderStatusStrip::HeaderStatusStrip(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("headerStatusStrip"));
  setFixedHeight(42);
}

QString HeaderStatusStrip::linkText() const {
  return linked_ ? pos_texts::linkConnected : pos_texts::linkDisconnected;
}

void HeaderStatusStrip::set(const QString& time, const QString& date, bool linked) {
  if (time == time_ && date == date_ && linked == linked_) return;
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
  p.drawLine(QPointF(r.center().x(), 11), QPointF(r.center().x(), height() - 11));
  x += 8;
  p.setFont(appFont(12, 600));
  p.setPen(rgb(meaning_colors::secondaryText));
  r = place(p.fontMetrics().horizontalAdvance(date_));
  p.drawText(r, Qt::AlignCenter, date_);
  x += 14;
  const QColor color = linked_ ? rgb(meaning_colors::good) : rgb(meaning_colors::bad);
  p.setFont(appFont(12, 700));
  p.setPen(linked_ ? color.darker(125) : color);
  r = place(p.fontMetrics().horizontalAdvance(linkText()));
  p.drawText(r, Qt::AlignCenter, linkText());
  x += 6;
  r = place(8);
  p.setPen(Qt::NoPen);
  p.setBrush(linked_ ? rgb(pos_colors::dotGreen) : rgb(meaning_colors::bad));
  p.drawEllipse(QRectF(r.left(), height() / 2.0 - 4, 8, 8));
}

// ---- User pill -----------------------------------------------------------------------------

UserPill::UserPill(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("userPill"));
  setFixedSize(146, 42);
}

void UserPill::set(const QString& initial, const QString& name, const QString& role) {
  if (initial == initial_ && name == name_ && role == role_) return;
  initial_ = initial;
  name_ = name;
  role_ = role;
  update();
}

void UserPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(rgb(pos_colors::paleBorder), 1));
  p.setBrush(rgb(meaning_colors::pageBackground));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  const bool rtl = isRightToLeft();
  const QRectF circle = rtl ? QRectF(width() - 7 - 28, 7, 28, 28) : QRectF(7, 7, 28, 28);
  p.setPen(Qt::NoPen);
  p.setBrush(rgb(meaning_colors::neutral));
  p.drawEllipse(circle);
  p.setPen(Qt::white);
  p.setFont(appFont(13, 800));
  p.drawText(circle, Qt::AlignCenter, initial_);
  const QRectF text = rtl ? QRectF(8, 3, width() - 8 - 42, height() - 6)
                          : QRectF(42, 3, width() - 8 - 42, height() - 6);
  const Qt::Alignment align = (rtl ? Qt::AlignRight : Qt::AlignLeft);
  p.setPen(rgb(meaning_colors::neutral));
  p.setFont(appFont(12, 800));
  p.drawText(QRectF(text.left(), text.top(), text.width(), 19), align | Qt::AlignVCenter,
             p.fontMetrics().elidedText(name_, Qt::ElideRight, static_cast<int>(text.width())));
  p.setPen(rgb(meaning_colors::secondaryText));
  p.setFont(appFont(10, 600));
  p.drawText(QRectF(text.left(), text.top() + 19, text.width(), 16), align | Qt::AlignVCenter,
             p.fontMetrics().elidedText(role_, Qt::ElideRight, static_cast<int>(text.width())));
}

// ---- Top bar -------------------------------------------------------------------------------

QString TopBar::_initialFor(const QString& name) {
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
  setFixedHeight(68);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(12);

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
  QPixmap icon(assetFilePath(QStringLiteral("assets/brand/orvane_icon.png")));
  if (!icon.isNull()) {
    const qreal dpr = devicePixelRatioF();
    icon = icon.scaled(QSize(38, 38) * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    icon.setDevicePixelRatio(dpr);
    logo->setPixmap(icon);
  }
  auto* brandTexts = new QVBoxLayout;
  brandTexts->setSpacing(0);
  auto* caption = new QLabel(QStringLiteral("Orvane Lumo"), brand);
  caption->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 800; color: #003B56;"));
  market_ = new QLabel(brand);
  market_->setObjectName(QStringLiteral("marketName"));
  market_->setStyleSheet(QStringLiteral("font-size: 11px; color: #667A78;"));
  brandTexts->addStretch(1);
  brandTexts->addWidget(caption);
  brandTexts->addWidget(market_);
  brandTexts->addStretch(1);
  brandRow->addWidget(logo);
  brandRow->addLayout(brandTexts, 1);
  row->addWidget(brand);

  // Middle: one horizontally scrolling row, centred.
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }") + thinScrollBars());
  buttonBox_ = new QWidget(scroll);
  buttonBox_->setObjectName(QStringLiteral("headerQuickActions"));
  buttonBox_->setStyleSheet(QStringLiteral("#headerQuickActions { background: transparent; }"));
  auto* buttons = new QHBoxLayout(buttonBox_);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(6);
  buttons->addStretch(1);
  scroll->setWidget(buttonBox_);
  row->addWidget(scroll, 1);

  const pos_hooks::Hooks& h = pos_hooks::hooks();
  const auto opener = [this](const pos_hooks::ControllerDialog& dialog) {
    return [this, dialog] {
      if (dialog) dialog(window(), controller_);
    };
  };
  if (!quickSaleMode) {
    QPushButton* quick = addQuick(static_cast<int>(PosIcon::Lightning), pos_texts::quickSale,
                                  action, QString(), true);
    quick->setObjectName(QStringLiteral("quickSaleButton"));
  } else {
    back_ = new QPushButton(pos_texts::back, buttonBox_);
    back_->setObjectName(QStringLiteral("quickSaleBack"));
    back_->setProperty("variant", QStringLiteral("outlined"));
    back_->setCursor(Qt::PointingHandCursor);
    back_->setIcon(posIcon(PosIcon::Collapse, rgb(meaning_colors::neutral), 18));
    back_->setStyleSheet(QStringLiteral(
        "QPushButton { min-height: 40px; max-height: 44px; padding: 0px 14px; color: #003B56;"
        " border: 1px solid #D7EDE3; border-radius: 12px; background: white; font-weight: 700; }"));
    connect(back_, &QPushButton::clicked, this, [action] {
      if (action) action();
    });
    buttons->insertWidget(buttons->count() - 1, back_);
    buttons_.append(back_);
    auto* title = new QLabel(buttonBox_);
    title->setObjectName(QStringLiteral("quickSaleTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setText(pos_texts::quickSalePageTitle);
    title->setStyleSheet(QStringLiteral(
        "background: #E8FFF2; color: #1F9D5A; border-radius: 12px; padding: 0px 14px;"
        " font-size: 13px; font-weight: 800; min-height: 40px;"));
    auto* bolt = new QLabel(buttonBox_);
    bolt->setPixmap(posIconPixmap(PosIcon::Lightning, rgb(meaning_colors::good), 20, devicePixelRatioF()));
    buttons->insertWidget(buttons->count() - 1, bolt);
    buttons->insertWidget(buttons->count() - 1, title);
  }
  addQuick(static_cast<int>(PosIcon::PriceTag), pos_texts::quickEdit,
           opener(h.showQuickPriceListDialog), QString(), bool(h.showQuickPriceListDialog));
  addQuick(static_cast<int>(PosIcon::PersonPlus), pos_texts::quickCustomer,
           opener(h.showQuickCustomerDialog), QStringLiteral("manage_customers"),
           bool(h.showQuickCustomerDialog));
  addQuick(static_cast<int>(PosIcon::CartArrow), pos_texts::quickPurchases,
           opener(h.showQuickIncomingDialog), QStringLiteral("manage_inventory"),
           bool(h.showQuickIncomingDialog));
  addQuick(static_cast<int>(PosIcon::CardPlus), pos_texts::quickExpenses,
           opener(h.showQuickExpenseDialog), QStringLiteral("manage_expenses"),
           bool(h.showQuickExpenseDialog));
  addQuick(static_cast<int>(PosIcon::ListPlus),
           quickSaleMode ? pos_texts::dailyIncome : pos_texts::manualIncome,
           opener(h.showManualCashEntryDialog), QStringLiteral("manage_expenses"),
           bool(h.showManualCashEntryDialog));
  if (!quickSaleMode) {
    addQuick(static_cast<int>(PosIcon::TickedSheet), pos_texts::dailyShortages,
             opener(h.showQuickShortageDialog), QStringLiteral("daily_shortages.create"),
             bool(h.showQuickShortageDialog));
  }
  buttons->addStretch(1);

  status_ = new HeaderStatusStrip(this);
  row->addWidget(status_);
  user_ = new UserPill(this);
  row->addWidget(user_);
  now_ = QDateTime::currentDateTime();
  refresh();
}

QPushButton* TopBar::addQuick(int kind, const QString& label, std::function<void()> open,
                              const QString& right, bool registered) {
  auto* button = new QPushButton(label, buttonBox_);
  button->setObjectName(QStringLiteral("headerQuickButton"));
  button->setCursor(Qt::PointingHandCursor);
  button->setIcon(posIcon(static_cast<PosIcon>(kind), rgb(meaning_colors::neutral), 18));
  button->setIconSize(QSize(18, 18));
  button->setFixedHeight(44);
  button->setStyleSheet(QStringLiteral(
      "QPushButton { background: #F5FBF8; color: #003B56; border: 1px solid #E9EEF0;"
      " border-radius: 12px; padding: 0px 9px; font-size: 12px; font-weight: 800; }"
      "QPushButton:pressed { background: #E8FFF2; }"
      "QPushButton:disabled { color: rgba(0, 59, 86, 110); background: #F5FBF8; }"));
  connect(button, &QPushButton::clicked, this, [open = std::move(open)] {
    if (open) open();
  });
  auto* layout = static_cast<QHBoxLayout*>(buttonBox_->layout());
  layout->insertWidget(layout->count() - 1, button);
  buttons_.append(button);
  quick_.append({button, right, registered});
  return button;
}

QString TopBar::marketNameText() const { return market_->text(); }

void TopBar::setNow(const QDateTime& now) {
  now_ = now;
  const ScaleReading& r = controller_.scaleReading();
  status_->set(now.toString(QStringLiteral("HH:mm")),
               QLocale(QLocale::English).toString(now, QStringLiteral("dd MMM")),
               r.connected || r.linkUp);
}

void TopBar::refresh() {
  const QString market = controller_.settings().marketName;
  if (market_->text() != market) market_->setText(market);
  setNow(now_);
  const auto& session = controller_.session();
  if (session) {
    user_->set(_initialFor(session->name), session->name, session->roleName);
  } else {
    user_->set(QStringLiteral("M"), pos_texts::noUser, pos_texts::cashierRole);
  }
  for (const Quick& q : quick_) {
    q.button->setEnabled(q.registered && (q.right.isEmpty() || controller_.can(q.right)));
  }
}

void TopBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(rgb(pos_colors::cardBorder), 1));
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
}
