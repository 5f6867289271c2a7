/*
 * Builds the sign-in screen and handles its one action. The constructor nests a scroll area, a
 * transparent page and a left-to-right row holding the brand block and the login card; paintEvent
 * draws the veiled picture behind them. _submit checks both fields, marks the screen busy, calls
 * the controller's signIn and either leaves the button busy or shows an error chosen by how the
 * attempt failed. decodePicturesAhead queues the background, brand and icons on worker threads
 * with the same sizes, colours and ratios the constructor and paintEvent pass later.
 */
#include "screens/pos_screen/login_screen.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadialGradient>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app_controller/app_controller.h"
#include "screens/pos_screen/pos_texts.h"
#include "screens/pos_screen/pos_widgets.h"
#include "screens/pos_screen/product_image.h"

namespace {

// fromRgba keeps the alpha byte of the QRgb constants; a QColor built straight from a QRgb would
// be opaque whatever that byte holds.
QColor rgb(QRgb v) { return QColor::fromRgba(v); }

// Passed with an empty first argument both by paintEvent and by decodePicturesAhead.
const QString kBackground = QStringLiteral("asset:assets/products/vegetables.jpg");
// Shared by the constructor and decodePicturesAhead, so that the pictures made ahead have the
// sizes later asked for.
constexpr int kBrandSize = 98;
constexpr int kBadgeIconSize = 18;
constexpr int kShopIconSize = 34;
// The badges' icons under the brand, and the icons of the fields and the button.
constexpr PosIcon kBadgeIcons[] = {PosIcon::Scale, PosIcon::Box, PosIcon::Receipt, PosIcon::BarChart};
struct FieldIcon {
  PosIcon icon;
  QRgb color;
  int size;
};
// Read only by decodePicturesAhead; each entry has to match the icon, colour and size the
// constructor gives a field, the eye action or the button (the last is opaque white, like
// Qt::white).
constexpr FieldIcon kFieldIcons[] = {{PosIcon::Person, meaning_colors::neutral, 18},
                                     {PosIcon::Lock, meaning_colors::neutral, 18},
                                     {PosIcon::Eye, meaning_colors::secondaryText, 18},
                                     {PosIcon::Login, 0xFFFFFFFF, 20}};

// Hidden from the start; _submit sets the text and shows it only when its field fails.
QLabel* fieldMessage(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setStyleSheet(QStringLiteral("color: #B84A4A; font-size: 12px;"));
  label->hide();
  return label;
}

// A pill of an icon and a word; WA_StyledBackground lets this plain QWidget paint the stylesheet's
// background and border, matched through its object name.
QWidget* badge(PosIcon icon, const QString& word, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("loginBadge"));
  box->setAttribute(Qt::WA_StyledBackground);
  box->setStyleSheet(QStringLiteral(
      "#loginBadge { background: rgba(255, 255, 255, 26); border: 1px solid rgba(255, 255, 255, 40);"
      " border-radius: 14px; }"));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(10, 6, 12, 6);
  row->setSpacing(6);
  auto* picture = new QLabel(box);
  // The ratio comes from the parent, as the badge is not yet in a window of its own.
  picture->setPixmap(posIconPixmap(icon, rgb(meaning_colors::good), kBadgeIconSize, parent->devicePixelRatioF()));
  auto* text = new QLabel(word, box);
  text->setStyleSheet(QStringLiteral("color: white; font-size: 13px; font-weight: 700; background: transparent;"));
  row->addWidget(picture);
  row->addWidget(text);
  return box;
}

}  // namespace

LoginScreen::LoginScreen(AppController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
  setObjectName(QStringLiteral("loginScreen"));
  // The whole screen is right-to-left; only the content row below is switched back, so the brand
  // sits on the left and the card on the right while the text inside each still runs right to
  // left.
  setLayoutDirection(Qt::RightToLeft);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  // The page grows with the viewport, so scroll bars appear only when the window is smaller than
  // the content.
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  // With no filled viewport, page or scroll background, the picture drawn by paintEvent shows
  // through all three.
  scroll->viewport()->setAutoFillBackground(false);
  // Made in the scroll area's viewport, where setWidget puts it, so that it is styled once.
  auto* page = new QWidget(scroll->viewport());
  page->setObjectName(QStringLiteral("loginPage"));
  page->setAutoFillBackground(false);
  page->setStyleSheet(QStringLiteral("#loginPage { background: transparent; }"));
  auto* centre = new QHBoxLayout(page);
  centre->setContentsMargins(24, 24, 24, 24);

  // The row, at most 980 wide, laid out from left to right: brand block, then the card.
  auto* content = new QWidget(page);
  content->setMaximumWidth(980);
  content->setLayoutDirection(Qt::LeftToRight);
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(48);

  auto* brand = new QWidget(content);
  brand->setLayoutDirection(Qt::RightToLeft);
  auto* brandColumn = new QVBoxLayout(brand);
  brandColumn->setSpacing(10);
  // Paired with the stretch after the badges, these keep the brand block centred vertically.
  brandColumn->addStretch(1);
  auto* logo = new QLabel(brand);
  logo->setFixedSize(kBrandSize, kBrandSize);
  logo->setPixmap(brandPicture(kBrandSize, devicePixelRatioF()));
  brandColumn->addWidget(logo);
  auto* caption = new QLabel(QStringLiteral("Orvane Lumo"), brand);
  caption->setStyleSheet(QStringLiteral("color: white; font-size: 40px; font-weight: 800; background: transparent;"));
  alignWithRow(caption);
  brandColumn->addWidget(caption);
  auto* market = new QLabel(controller.settings().marketName, brand);
  market->setObjectName(QStringLiteral("loginMarketName"));
  market->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 210); font-size: 18px; font-weight: 600; background: transparent;"));
  alignWithRow(market);
  brandColumn->addWidget(market);
  auto* badges = new QHBoxLayout;
  badges->setSpacing(8);
  const QString badgeWords[] = {pos_texts::badgeWeight, pos_texts::badgeStock, pos_texts::badgeInvoices,
                                pos_texts::badgeReports};
  // Four badges, as many as kBadgeIcons and badgeWords hold.
  for (int i = 0; i < 4; ++i) badges->addWidget(badge(kBadgeIcons[i], badgeWords[i], brand));
  badges->addStretch(1);
  brandColumn->addLayout(badges);
  brandColumn->addStretch(1);
  row->addWidget(brand, 1);

  // The card.
  auto* card = new QWidget(content);
  card->setObjectName(QStringLiteral("loginCard"));
  card->setLayoutDirection(Qt::RightToLeft);
  card->setAttribute(Qt::WA_StyledBackground);
  card->setMaximumWidth(430);
  // The card keeps between 340 and 430 pixels of width, and row stretch 1 shares the rest with the
  // brand.
  card->setMinimumWidth(340);
  card->setStyleSheet(QStringLiteral(
      "#loginCard { background: rgba(255, 255, 255, 245); border-radius: 24px; }"));
  auto* form = new QVBoxLayout(card);
  form->setContentsMargins(30, 28, 30, 28);
  form->setSpacing(8);
  auto* shop = new QLabel(card);
  shop->setFixedSize(64, 64);
  shop->setAlignment(Qt::AlignCenter);
  shop->setStyleSheet(QStringLiteral("background: #42D884; border-radius: 32px;"));
  shop->setPixmap(posIconPixmap(PosIcon::ShopFront, Qt::white, kShopIconSize, devicePixelRatioF()));
  form->addWidget(shop, 0, Qt::AlignHCenter);
  auto* title = new QLabel(pos_texts::loginTitle, card);
  title->setAlignment(Qt::AlignCenter);
  title->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: 800; color: #003B56;"));
  form->addWidget(title);
  auto* subtitle = new QLabel(pos_texts::loginSubtitle, card);
  subtitle->setAlignment(Qt::AlignCenter);
  subtitle->setStyleSheet(QStringLiteral("font-size: 13px; color: #667A78;"));
  form->addWidget(subtitle);
  form->addSpacing(10);

  auto* userLabel = new QLabel(pos_texts::userNameLabel, card);
  userLabel->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 700; color: #003B56;"));
  form->addWidget(userLabel);
  // The name field starts filled, so focusFirstEmptyField sends the keyboard to the password.
  user_ = new QLineEdit(QStringLiteral("admin"), card);
  user_->setObjectName(QStringLiteral("loginUserName"));
  user_->setLayoutDirection(Qt::RightToLeft);
  // Absolute: a field aligns by its text's direction; an Arabic name would go to the left.
  user_->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
  user_->addAction(posIcon(PosIcon::Person, rgb(meaning_colors::neutral), 18), QLineEdit::LeadingPosition);
  // The buddy makes a mnemonic on the label move focus to its field.
  userLabel->setBuddy(user_);
  form->addWidget(user_);
  userMessage_ = fieldMessage(card);
  form->addWidget(userMessage_);

  auto* passwordLabel = new QLabel(pos_texts::passwordLabel, card);
  passwordLabel->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 700; color: #003B56;"));
  form->addWidget(passwordLabel);
  password_ = new QLineEdit(card);
  password_->setObjectName(QStringLiteral("loginPassword"));
  password_->setEchoMode(QLineEdit::Password);
  password_->addAction(posIcon(PosIcon::Lock, rgb(meaning_colors::neutral), 18), QLineEdit::LeadingPosition);
  // Kept in eye_ so togglePassword can swap its icon between Eye and EyeOff.
  eye_ = password_->addAction(posIcon(PosIcon::Eye, rgb(meaning_colors::secondaryText), 18),
                              QLineEdit::TrailingPosition);
  eye_->setObjectName(QStringLiteral("loginEye"));
  passwordLabel->setBuddy(password_);
  form->addWidget(password_);
  passwordMessage_ = fieldMessage(card);
  form->addWidget(passwordMessage_);

  errorBox_ = new QLabel(card);
  errorBox_->setObjectName(QStringLiteral("loginError"));
  errorBox_->setWordWrap(true);
  errorBox_->setStyleSheet(QStringLiteral(
      "background: #FFF1F1; color: #B84A4A; border-radius: 10px; padding: 8px 12px; font-size: 13px;"
      " font-weight: 600;"));
  errorBox_->hide();
  form->addSpacing(4);
  form->addWidget(errorBox_);
  form->addSpacing(6);
  button_ = new QPushButton(pos_texts::loginButton, card);
  button_->setObjectName(QStringLiteral("loginButton"));
  button_->setCursor(Qt::PointingHandCursor);
  button_->setMinimumHeight(48);
  button_->setIconSize(QSize(20, 20));
  button_->setIcon(posIcon(PosIcon::Login, Qt::white, 20));
  button_->setStyleSheet(QStringLiteral("QPushButton { font-size: 16px; border-radius: 12px; }"));
  form->addWidget(button_);
  // Maximum vertical policy keeps the card at its own height instead of filling the row.
  card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  row->addWidget(card, 1, Qt::AlignVCenter);

  // With stretches of 1, 100 and 1, the content takes nearly all the width and stays centred; once
  // it reaches 980, the two side stretches share what is left.
  centre->addStretch(1);
  centre->addWidget(content, 100);
  centre->addStretch(1);
  scroll->setWidget(page);
  outer->addWidget(scroll);

  // Enter in the name field only moves on; it never submits.
  connect(user_, &QLineEdit::returnPressed, this, [this] { password_->setFocus(); });
  // Enter in the password and the button both reach _submit, whose busy_ check turns away the
  // second of two quick presses.
  connect(password_, &QLineEdit::returnPressed, this, &LoginScreen::_submit);
  connect(button_, &QPushButton::clicked, this, &LoginScreen::_submit);
  connect(eye_, &QAction::triggered, this, &LoginScreen::togglePassword);
}

// Each makeImagesAhead call that has new keys starts its own thread, so the background and the
// small pictures are drawn in parallel.
void LoginScreen::decodePicturesAhead(QSize size, qreal devicePixelRatio) {
  // The large background on a worker of its own; the icons, wanted first, and the brand on
  // another, in the order the face asks for them.
  makeImagesAhead({productPictureAhead(QString(), kBackground, size, devicePixelRatio)});
  std::vector<ImageAhead> small = {brandPictureAhead(kBrandSize, devicePixelRatio)};
  for (PosIcon icon : kBadgeIcons) {
    small.push_back(posIconAhead(icon, rgb(meaning_colors::good), kBadgeIconSize, devicePixelRatio));
  }
  small.push_back(posIconAhead(PosIcon::ShopFront, Qt::white, kShopIconSize, devicePixelRatio));
  for (const auto& [icon, color, side] : kFieldIcons) {
    // posIconAhead without a ratio gives a list of images, each moved into the small batch.
    for (ImageAhead& image : posIconAhead(icon, rgb(color), side)) small.push_back(std::move(image));
  }
  makeImagesAhead(std::move(small));
}

void LoginScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  focusFirstEmptyField();
}

void LoginScreen::focusFirstEmptyField() {
  // A name of only spaces counts as empty, so the keyboard goes to the name field then.
  QLineEdit* field = user_->text().trimmed().isEmpty() ? user_ : password_;
  // Focus is set only when the field lacks it, so a repeated show does not move it again.
  if (!field->hasFocus()) field->setFocus(Qt::OtherFocusReason);
}

QString LoginScreen::userMessage() const {
  // _submit sets the text on every attempt, even when the field is valid, so visibility is what
  // tells whether a message stands.
  return userMessage_->isVisibleTo(this) ? userMessage_->text() : QString();
}

QString LoginScreen::passwordMessage() const {
  return passwordMessage_->isVisibleTo(this) ? passwordMessage_->text() : QString();
}

// hidden_ starts true, so the first press shows the password as typed and switches the icon to
// EyeOff.
void LoginScreen::togglePassword() {
  hidden_ = !hidden_;
  password_->setEchoMode(hidden_ ? QLineEdit::Password : QLineEdit::Normal);
  eye_->setIcon(posIcon(hidden_ ? PosIcon::Eye : PosIcon::EyeOff, rgb(meaning_colors::secondaryText), 18));
}

// Busy shows frame 0 of the spinner as a still icon and disables the button.
void LoginScreen::setBusy(bool busy) {
  busy_ = busy;
  button_->setEnabled(!busy);
  button_->setIcon(busy ? QIcon(spinnerPixmap(Qt::white, 20, 0, devicePixelRatioF()))
                        : posIcon(PosIcon::Login, Qt::white, 20));
}

// An empty error_ hides the box rather than showing an empty one.
void LoginScreen::showError() {
  errorBox_->setText(error_);
  errorBox_->setVisible(!error_.isEmpty());
}

void LoginScreen::_submit() {
  // One attempt at a time; Enter in the password field is turned away like the button.
  if (busy_) return;
  const QString userName = user_->text();
  const QString password = password_->text();
  // Only the name is trimmed for this check; a password of spaces passes, and both are sent to
  // signIn untouched.
  const bool userOk = !userName.trimmed().isEmpty();
  const bool passwordOk = !password.isEmpty();
  // Both messages are set before returning, so two empty fields show both messages at once.
  userMessage_->setText(pos_texts::enterUserName);
  userMessage_->setVisible(!userOk);
  passwordMessage_->setText(pos_texts::enterPassword);
  passwordMessage_->setVisible(!passwordOk);
  if (!userOk || !passwordOk) return;

  setBusy(true);
  error_.clear();
  showError();
  // signIn may lead to this screen being destroyed before it returns; the QPointer turns null
  // then, and no member is touched.
  QPointer<LoginScreen> self(this);
  const ActionResult result = controller_.signIn(userName, password);
  if (!self) return;
  if (result.ok) {
    // Signed in: the frame replaces this screen at the controller's notification; until then
    // the button stays busy so that a second press does not sign in again.
    return;
  }
  setBusy(false);
  // Only a refused name or password is the cashier's mistake; a store that cannot be read is
  // not, and retyping the password would not help.
  // The log is named only when the error reached it.
  error_ = result.refused ? result.refusalSentence(pos_texts::loginFailed)
           : result.logged ? pos_texts::storeUnreadable
                           : pos_texts::storeUnreadableNotLogged;
  showError();
}

void LoginScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // The neutral fill covers the widget when the picture is null or smaller than the widget.
  p.fillRect(rect(), rgb(meaning_colors::neutral));
  // Asked for at the widget's current size on each paint, which is the size decodePicturesAhead
  // was given for the first face.
  const QPixmap background = productPicture(QString(), kBackground, size(), devicePixelRatioF());
  p.drawPixmap(0, 0, background);
  // The same neutral colour at 72% opacity veils the picture so the white brand text stays
  // readable.
  p.fillRect(rect(), withAlpha(meaning_colors::neutral, 0.72));
  // Two soft circles of green light off the top right and bottom left corners.
  const auto glow = [&](QPointF centre, double radius) {
    QRadialGradient g(centre, radius);
    g.setColorAt(0.0, withAlpha(meaning_colors::good, 0.34));
    g.setColorAt(1.0, withAlpha(meaning_colors::good, 0.0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(centre, radius, radius);
  };
  // Both centres lie outside the widget (40 and 60 pixels past the corners), so only part of each
  // 360 and 320 pixel circle shows.
  glow(QPointF(width() + 40, -60), 360);
  glow(QPointF(-60, height() + 40), 320);
}
