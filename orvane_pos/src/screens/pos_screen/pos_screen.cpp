/*
 * Chooses and shows the selling screen's face (a waiting spinner, the login screen or the working
 * frame) from the controller's state, and keeps the frame's overlays, product area and keyboard
 * focus in step with it. PosScreen holds the faces in a QStackedWidget and reruns refresh() on
 * every AppController::changed; faceFor() decides the face, and the frame is built at most once,
 * on first need or queued from the first paint. The setup wizard and module panels come from the
 * pos_hooks registry when a factory is set, otherwise from the local SetupVeil and
 * PanelPlaceholder. The navigation rail turns clicks into selectModule or logout calls, and the
 * quick-sale page opens over the whole screen with its own header, sale column and clock.
 */
#include "screens/pos_screen/pos_screen.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

#include "app_controller/app_controller.h"
#include "platform/clock.h"
#include "screens/pos_screen/login_screen.h"
#include "screens/pos_screen/pos_hooks.h"
#include "screens/pos_screen/pos_texts.h"
#include "screens/pos_screen/pos_widgets.h"
#include "screens/pos_screen/press_guard.h"
#include "screens/pos_screen/product_boards.h"
#include "screens/pos_screen/product_image.h"
#include "screens/pos_screen/sale_console.h"
#include "screens/pos_screen/top_bar.h"
#include "screens/rights_gate.h"

namespace pos_hooks {
// A function-local static, built on first call and shared by every caller; updateProductArea and
// updateOverlays read its modulePanel and setupWizard factories, and an empty factory means the
// local placeholder or veil is used.
Hooks& hooks() {
  static Hooks registry;
  return registry;
}
}  // namespace pos_hooks

namespace {

// fromRgba keeps the alpha byte of the packed value, so translucent palette entries stay
// translucent.
QColor rgb(QRgb v) { return QColor::fromRgba(v); }

// Reads the platform clock, not QDateTime's own, and converts the time since its epoch to whole
// milliseconds; duration_cast drops any finer part.
QDateTime clockNow() {
  const auto since = platform::clock().now().time_since_epoch();
  return QDateTime::fromMSecsSinceEpoch(
      std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

// The size is set in pixels, not points, and the weight arrives as a plain int (700, 800) cast to
// QFont::Weight.
QFont appFont(int pixelSize, int weight) {
  QFont f(QString::fromLatin1(kAppFontFamily));
  f.setPixelSize(pixelSize);
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

// The waiting face: a circular indicator turning in the centre of a blank page.
class LoadingFace : public QWidget {
 public:
  // Each 50 ms tick turns the spinner 18 degrees, so a full turn takes 20 ticks, one second; the
  // timer runs only while the face is shown (showEvent/hideEvent).
  explicit LoadingFace(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("loadingFace"));
    timer_.setInterval(50);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
      // The modulo keeps the angle in 0..342, so it never grows without bound.
      angle_ = (angle_ + 18) % 360;
      update();
    });
  }

 protected:
  void showEvent(QShowEvent*) override { timer_.start(); }
  void hideEvent(QHideEvent*) override { timer_.stop(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), rgb(meaning_colors::pageBackground));
    const QPixmap spinner = spinnerPixmap(rgb(meaning_colors::good), 40, angle_, devicePixelRatioF());
    // The spinner is 40 px square, so subtracting 20 on each axis centres it.
    p.drawPixmap(width() / 2 - 20, height() / 2 - 20, spinner);
  }

 private:
  QTimer timer_;
  int angle_ = 0;
};

// The frame of a back-office panel that is not part of this program yet.
class PanelPlaceholder : public PanelCard {
 public:
  // The margins PanelCard sets on the card are moved onto the column layout and then zeroed on the
  // card; they must be read before they are cleared.
  PanelPlaceholder(const QString& key, QWidget* parent) : PanelCard(18, 20, parent) {
    setObjectName(QStringLiteral("modulePanel"));
    setProperty("moduleKey", key);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(contentsMargins());
    setContentsMargins(0, 0, 0, 0);
    // A key missing from navItems() keeps the key itself as title and the Leaf icon; the loop does
    // not stop early, so the last match would win.
    QString label = key;
    int icon = static_cast<int>(PosIcon::Leaf);
    for (const _NavItem& item : navItems()) {
      if (item.key == key) {
        label = item.label;
        icon = item.icon;
      }
    }
    auto* row = new QHBoxLayout;
    auto* picture = new QLabel(this);
    picture->setPixmap(posIconPixmap(static_cast<PosIcon>(icon), rgb(meaning_colors::good), 26,
                                     devicePixelRatioF()));
    auto* title = new QLabel(label, this);
    title->setObjectName(QStringLiteral("modulePanelTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 800; color: #003B56;"));
    row->addWidget(picture);
    row->addWidget(title);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
  }
};

// Laid over the frame until the first-run setup is complete, when no wizard is registered: the
// frame shows under it and cannot be used.
class SetupVeil : public QWidget {
 public:
  // Together with the empty mousePressEvent, this keeps clicks on the veil from reaching the frame
  // beneath it.
  explicit SetupVeil(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("setupOverlay"));
    setAttribute(Qt::WA_NoMousePropagation);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0, 0, 0, 107));
    // A 400 x 240 card centred on the veil: each corner is offset by half its size from the
    // middle.
    const QRectF card(width() / 2.0 - 200, height() / 2.0 - 120, 400, 240);
    _panelDecoration(24).paint(p, card);
    const QPixmap icon(assetFilePath(QStringLiteral("assets/brand/orvane_icon.png")));
    // The brand icon is drawn only when the asset loaded, 96 px wide and centred on the card.
    if (!icon.isNull()) p.drawPixmap(QRectF(card.center().x() - 48, card.top() + 36, 96, 96), icon, icon.rect());
    p.setPen(rgb(meaning_colors::neutral));
    p.setFont(appFont(26, 800));
    p.drawText(QRectF(card.left(), card.top() + 150, card.width(), 50), Qt::AlignCenter,
               QStringLiteral("Orvane Lumo"));
  }
  // Taking the press and doing nothing is what makes the veil block the frame.
  void mousePressEvent(QMouseEvent*) override {}
};

}  // namespace

// ---- Navigation rail -----------------------------------------------------------------------

const QList<_NavItem>& navItems() {
  // Built once; the order here is the top-to-bottom order of the rail, and the "exit" key is
  // treated specially by NavigationRail.
  static const QList<_NavItem> items = {
      {QStringLiteral("home"), static_cast<int>(PosIcon::House), pos_texts::navHome},
      {QStringLiteral("products"), static_cast<int>(PosIcon::Leaf), pos_texts::navProducts},
      {QStringLiteral("sales"), static_cast<int>(PosIcon::Receipt), pos_texts::navSales},
      {QStringLiteral("purchases"), static_cast<int>(PosIcon::Truck), pos_texts::navPurchases},
      {QStringLiteral("expenses"), static_cast<int>(PosIcon::PriceQuote), pos_texts::navExpenses},
      {QStringLiteral("inventory"), static_cast<int>(PosIcon::Box), pos_texts::navInventory},
      {QStringLiteral("customers"), static_cast<int>(PosIcon::People), pos_texts::navCustomers},
      {QStringLiteral("reports"), static_cast<int>(PosIcon::Chart), pos_texts::navReports},
      {QStringLiteral("settings"), static_cast<int>(PosIcon::Gear), pos_texts::navSettings},
      {QStringLiteral("exit"), static_cast<int>(PosIcon::Logout), pos_texts::navExit},
  };
  return items;
}

// The button never takes keyboard focus, so a tap on the rail leaves the keyboard on the barcode
// field; kHeight is only the starting height, fitButtons may change it.
NavButton::NavButton(const _NavItem& item, QWidget* parent)
    : QPushButton(parent), key_(item.key), icon_(item.icon), label_(item.label) {
  setObjectName(QStringLiteral("navButton"));
  setToolTip(item.label);
  setAccessibleName(item.label);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setFixedHeight(kHeight);
  setFlat(true);
}

void NavButton::setSelectedButton(bool selected) {
  // Repaints only on a real change.
  if (selected_ == selected) return;
  selected_ = selected;
  update();
}

void NavButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor fill = selected_ ? rgb(pos_colors::paleGreen) : QColor(Qt::white);
  const QColor border = selected_ ? rgb(pos_colors::selectedBorder) : rgb(pos_colors::paleBorder);
  // A module the session may not open stays in its place in the refused look, and takes no tap.
  const bool refused = lacksRight(this);
  // Refusal wins over selection, and selection over the plain look.
  const QColor ink = refused     ? refusedInk()
                     : selected_ ? rgb(meaning_colors::good)
                                 : rgb(meaning_colors::secondaryText);
  if (refused) {
    paintRefusedOutline(p, QRectF(rect()), 14);
  } else {
    // A disabled button (for example under an overlay, when the row is disabled) is drawn faded;
    // the refused outline is not.
    if (!isEnabled()) p.setOpacity(0.38);
    p.setPen(QPen(border, 1));
    p.setBrush(isDown() ? fill.darker(104) : fill);
    // Inset by half a pixel so the 1 px border falls on pixel centres inside the widget and is not
    // clipped at its edges.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  }
  // The icon over the label, as one block in the middle; a shorter button draws both smaller.
  const bool full = height() >= kHeight - 4;
  const int icon = full ? 22 : 18;
  const int labelHeight = full ? 22 : 18;
  const int gap = full ? 2 : 1;
  const int top = std::max(0, (height() - icon - gap - labelHeight) / 2);
  p.drawPixmap(width() / 2 - icon / 2, top,
               posIconPixmap(static_cast<PosIcon>(icon_), ink, icon, devicePixelRatioF()));
  p.setPen(ink);
  p.setFont(appFont(full ? 12 : 11, 700));
  const QRect text(4, top + icon + gap, width() - 8, labelHeight);
  // The label is elided to the button's width less 4 px on each side, so a long label ends in an
  // ellipsis instead of spilling.
  p.drawText(text, Qt::AlignCenter, p.fontMetrics().elidedText(label_, Qt::ElideRight, text.width()));
}

namespace {
// Normal gap between rail buttons, and the narrower one used when the normal layout does not fit.
constexpr int kRailGap = 6;
constexpr int kTightRailGap = 3;
}  // namespace

NavigationRail::NavigationRail(AppController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
  setObjectName(QStringLiteral("navigationRail"));
  setFixedWidth(118);
  // The outer margins include the decoration's shadow margins so the shadow painted in paintEvent,
  // which removes the same margins, stays inside the widget.
  const QMargins shadow = _panelDecoration(18).shadowMargins();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(shadow + QMargins(6, 8, 6, 8));
  auto* scroll = new QScrollArea(this);
  scroll_ = scroll;
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }") + thinScrollBars());
  auto* list = new QWidget(scroll);
  list->setObjectName(QStringLiteral("railList"));
  list->setStyleSheet(QStringLiteral("#railList { background: transparent; }"));
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kRailGap);
  for (const _NavItem& item : navItems()) {
    auto* button = new NavButton(item, list);
    const QString key = item.key;
    // The key is captured by value for each button. Selecting a module comes back through
    // AppController::changed, and PosScreen::refresh then refreshes this rail.
    connect(button, &QPushButton::clicked, this, [this, key] {
      if (key == QStringLiteral("exit")) {
        controller_.logout();
      } else {
        controller_.selectModule(key);
      }
    });
    column->addWidget(button);
    buttons_.append(button);
  }
  column->addStretch(1);
  scroll->setWidget(list);
  outer->addWidget(scroll);
  // The viewport's height is what fitButtons divides among the buttons, so it is the viewport's
  // resize that triggers the refit.
  scroll->viewport()->installEventFilter(this);
  // Sets the selection and refusals before the first change notification arrives.
  refresh();
}

bool NavigationRail::eventFilter(QObject* watched, QEvent* event) {
  // The base filter does not consume the event, so the resize still reaches the viewport.
  if (watched == scroll_->viewport() && event->type() == QEvent::Resize) fitButtons();
  return QWidget::eventFilter(watched, event);
}

void NavigationRail::fitButtons() {
  // A rail shorter than ten full buttons (a small window) shrinks them, so that "خروج" and the
  // settings stay in sight; only below their least height does the list scroll.
  const int n = static_cast<int>(buttons_.size());
  if (n == 0) return;
  // On a low screen (1024 x 640 under a title bar and a task bar) the gaps between the buttons
  // narrow first, then the buttons.
  auto* column = static_cast<QVBoxLayout*>(scroll_->widget()->layout());
  const int viewport = scroll_->viewport()->height();
  // Ten buttons need 10 x 58 + 9 x 6 = 634 px at full size. With a 600 px viewport the gap drops
  // to 3, room is 600 - 27 = 573 and each button gets 57; with 300 px, 273 / 10 = 27 is clamped up
  // to 38 and the 407 px list scrolls.
  const int gap = viewport >= n * NavButton::kHeight + (n - 1) * kRailGap ? kRailGap : kTightRailGap;
  // Layout values are set only when they change, so a resize that alters nothing does not start
  // another layout pass.
  if (column->spacing() != gap) column->setSpacing(gap);
  const int room = viewport - (n - 1) * gap;
  const int height = std::clamp(room / n, NavButton::kLeastHeight, NavButton::kHeight);
  for (NavButton* b : buttons_) {
    // minimumHeight is checked as well because setFixedHeight fixes both bounds, while height()
    // may not yet reflect a fixed height the layout has not applied.
    if (b->height() != height || b->minimumHeight() != height) b->setFixedHeight(height);
  }
}

void NavigationRail::refresh() {
  for (NavButton* b : buttons_) {
    // "exit" is never drawn as selected, even if it matched the active module.
    b->setSelectedButton(b->key() != QStringLiteral("exit") && b->key() == controller_.activeModule());
    // "exit" is always open. An empty tip clears any refusal, and a refused module's tip comes
    // from the rights that moduleRights lists for it.
    const bool open = b->key() == QStringLiteral("exit") || controller_.canOpenModule(b->key());
    // Refused: the tooltip names a right that would open the module.
    showRightsRefusal(b, open ? QString() : missingRightTip(controller_, AppController::moduleRights(b->key())));
  }
}

void NavigationRail::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const PanelDecoration d = _panelDecoration(18);
  // Paints the card inside the shadow margins that the constructor reserved.
  d.paint(p, QRectF(rect()).marginsRemoved(QMarginsF(d.shadowMargins())));
}

// ---- Help overlay --------------------------------------------------------------------------

HelpOverlay::HelpOverlay(AppController& controller, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("helpOverlay"));
  setAttribute(Qt::WA_NoMousePropagation);
  auto* outer = new QGridLayout(this);
  auto* card = new PanelCard(22, 22, this);
  card->setObjectName(QStringLiteral("helpCard"));
  // The width follows the card's own horizontal margins; when they total 44 it is exactly 760.
  card->setFixedWidth(760 + card->contentsMargins().left() + card->contentsMargins().right() - 44);
  auto* column = new QVBoxLayout(card);
  // The same transfer as in PanelPlaceholder: the card's margins become the column's padding and
  // are then cleared on the card.
  column->setContentsMargins(card->contentsMargins());
  card->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);

  auto* heading = new QHBoxLayout;
  auto* cap = new QLabel(card);
  cap->setPixmap(posIconPixmap(PosIcon::GradCap, rgb(meaning_colors::good), 30, devicePixelRatioF()));
  auto* title = new QLabel(pos_texts::helpTitle, card);
  title->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 800; color: #003B56;"));
  close_ = new QPushButton(card);
  close_->setObjectName(QStringLiteral("helpClose"));
  close_->setCursor(Qt::PointingHandCursor);
  close_->setFixedSize(36, 36);
  close_->setIcon(posIcon(PosIcon::Close, rgb(meaning_colors::secondaryText), 18));
  close_->setStyleSheet(QStringLiteral(
      "QPushButton { background: #F5FBF8; border: none; border-radius: 18px; padding: 0px; }"));
  heading->addWidget(cap);
  heading->addWidget(title);
  heading->addStretch(1);
  heading->addWidget(close_);
  column->addLayout(heading);

  struct Tile {
    PosIcon icon;
    QString title, text;
  };
  const Tile tiles[] = {
      {PosIcon::PointOfSale, pos_texts::helpSaleTitle, pos_texts::helpSaleText},
      {PosIcon::Scale, pos_texts::helpScaleTitle, pos_texts::helpScaleText},
      {PosIcon::Receipt, pos_texts::helpInvoicesTitle, pos_texts::helpInvoicesText},
      {PosIcon::People, pos_texts::helpDebtTitle, pos_texts::helpDebtText},
      {PosIcon::Box, pos_texts::helpStockTitle, pos_texts::helpStockText},
      {PosIcon::Chart, pos_texts::helpReportsTitle, pos_texts::helpReportsText},
  };
  auto* grid = new QGridLayout;
  grid->setSpacing(10);
  int i = 0;
  for (const Tile& t : tiles) {
    auto* box = new QWidget(card);
    box->setObjectName(QStringLiteral("helpTile"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral(
        "#helpTile { background: #F5FBF8; border: 1px solid #E9EEF0; border-radius: 14px; }"));
    auto* tileColumn = new QVBoxLayout(box);
    tileColumn->setContentsMargins(12, 10, 12, 10);
    tileColumn->setSpacing(4);
    auto* icon = new QLabel(box);
    icon->setPixmap(posIconPixmap(t.icon, rgb(meaning_colors::good), 26, devicePixelRatioF()));
    auto* name = new QLabel(t.title, box);
    name->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 800; color: #003B56; background: transparent;"));
    auto* text = new QLabel(t.text, box);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("font-size: 12px; color: #667A78; background: transparent;"));
    tileColumn->addWidget(icon);
    tileColumn->addWidget(name);
    tileColumn->addWidget(text);
    tileColumn->addStretch(1);
    // Three tiles to a row: index i goes to row i / 3, column i % 3, so the six tiles form two
    // rows and tile 4 lands at row 1, column 1.
    grid->addWidget(box, i / 3, i % 3);
    ++i;
  }
  column->addLayout(grid);
  start_ = new QPushButton(pos_texts::helpStart, card);
  start_->setObjectName(QStringLiteral("helpStart"));
  start_->setCursor(Qt::PointingHandCursor);
  start_->setIcon(posIcon(PosIcon::Check, Qt::white, 18));
  start_->setMinimumHeight(46);
  column->addWidget(start_);
  outer->addWidget(card, 0, 0, Qt::AlignCenter);

  // Both buttons only ask the controller to dismiss the help; the overlay itself is deleted by
  // PosScreen::updateOverlays once showHelp() reads false.
  connect(close_, &QPushButton::clicked, this, [&controller] { controller.dismissHelp(); });
  connect(start_, &QPushButton::clicked, this, [&controller] { controller.dismissHelp(); });
  // The keyboard belongs to the card while it shows: Enter or Space starts the work.
  close_->setFocusPolicy(Qt::NoFocus);
  // As default button and focus proxy, the start button receives the focus that
  // PosScreen::focusOverlay gives the overlay, so Enter starts the work.
  start_->setDefault(true);
  setFocusProxy(start_);
}

void HelpOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0, 0, 0, 107));  // black at 42 %
}

// ---- Quick-sale page -----------------------------------------------------------------------

QuickSalePage::QuickSalePage(AppController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller), now_(clockNow()) {
  setObjectName(QStringLiteral("quickSalePage"));
  setLayoutDirection(Qt::RightToLeft);
  setAttribute(Qt::WA_DeleteOnClose);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(10);
  // The header's callback closes this page; the frame's header uses the same slot to open it.
  topBar_ = new TopBar(controller, true, [this] { close(); }, this);
  column->addWidget(topBar_);
  auto* workspace = new QWidget(this);
  workspace->setObjectName(QStringLiteral("quickSaleWorkspace"));
  // The sale column stands on the left whatever the text direction.
  workspace->setLayoutDirection(Qt::LeftToRight);
  auto* row = new QHBoxLayout(workspace);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  console_ = new SaleConsole(controller, workspace);
  console_->setLayoutDirection(Qt::RightToLeft);
  board_ = new QuickProductBoard(controller, workspace);
  board_->setLayoutDirection(Qt::RightToLeft);
  row->addWidget(console_);
  // The product board takes all width the sale column leaves.
  row->addWidget(board_, 1);
  column->addWidget(workspace, 1);
  topBar_->setNow(now_);
  // The page follows the controller itself, independently of PosScreen, until close() disconnects
  // it.
  connect(&controller_, &AppController::changed, this, &QuickSalePage::refresh);
  connect(&controller_, &AppController::scaleReadingChanged, this, &QuickSalePage::refreshReading);
  clockTimer_.setInterval(1000);
  connect(&clockTimer_, &QTimer::timeout, this, &QuickSalePage::tick);
  clockTimer_.start();
  // Watching the parent's resizes keeps the page covering the whole parent after it is first
  // placed by PosScreen::_openQuickSale.
  if (parent != nullptr) parent->installEventFilter(this);
}

QuickSalePage::~QuickSalePage() { clockTimer_.stop(); }

bool QuickSalePage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
  }
  return QWidget::eventFilter(watched, event);
}

void QuickSalePage::tick() {
  // No clock updates while hidden.
  if (!isVisible()) return;
  now_ = clockNow();
  topBar_->setNow(now_);
}

void QuickSalePage::refresh() {
  topBar_->refresh();
  console_->refresh();
  board_->refresh();
}

void QuickSalePage::refreshReading() { console_->refreshReading(); }

// The order matters: the timer and controller signals stop first so no refresh reaches the page,
// closed() lets PosScreen clear its pointer and refocus its scan field, and deleteLater defers
// deletion so closing from the page's own key handler or header callback does not delete the
// object while it is still in use.
void QuickSalePage::close() {
  clockTimer_.stop();
  disconnect(&controller_, nullptr, this, nullptr);
  hide();
  Q_EMIT closed();
  deleteLater();
}

void QuickSalePage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), rgb(meaning_colors::pageBackground));
}

void QuickSalePage::keyPressEvent(QKeyEvent* event) {
  // Escape and the Back key close the page; every other key goes to QWidget.
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

// ---- Selling screen ------------------------------------------------------------------------

PosScreen::PosScreen(AppController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller), now_(clockNow()) {
  setObjectName(QStringLiteral("posScreen"));
  setLayoutDirection(Qt::RightToLeft);
  // A double click that closes a dialog must not press what lies under it.
  DialogPressGuard::install();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  faces_ = new QStackedWidget(this);
  outer->addWidget(faces_);
  // The loading face is added first, so the stack shows it until refresh() picks another face.
  loading_ = new LoadingFace(faces_);
  faces_->addWidget(loading_);

  // Every controller notification reruns the face choice.
  connect(&controller_, &AppController::changed, this, &PosScreen::refresh);
  connect(&controller_, &AppController::scaleReadingChanged, this, &PosScreen::refreshReading);
  clockTimer_.setInterval(1000);
  connect(&clockTimer_, &QTimer::timeout, this, &PosScreen::tick);
  clockTimer_.start();
  // Scans never go astray: when the keyboard would be left with nobody (a focused control
  // went away, a dialog closed), it comes back to the barcode field.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    // Deferred with a zero-delay timer so the refocus runs after the current focus change and any
    // widget removal have finished; focusScanField decides whether it applies.
    if (now == nullptr) QTimer::singleShot(0, this, &PosScreen::focusScanField);
  });
  // Chooses the first face from the controller's current state.
  refresh();
}

QLineEdit* PosScreen::scanField() const {
  // While the quick-sale page is open its console's field is the scan target, not the frame's.
  const SaleConsole* console = quickSale_ ? quickSale_->saleConsole() : console_;
  return console->barcodeSearch()->field();
}

void PosScreen::focusScanField() {
  // Gives up on any face other than the frame, under the wizard or help, and while a modal dialog
  // or popup is active, so it never takes the keyboard from them.
  if (face_ != Face::frame || setup_ || help_) return;
  if (QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr) {
    return;
  }
  QLineEdit* field = scanField();
  // Focus is set only when the field lacks it, so a field that already has it is left untouched.
  if (!field->hasFocus()) field->setFocus(Qt::OtherFocusReason);
}

LoginScreen* PosScreen::loginScreen() const { return login_; }

void PosScreen::_buildFrame() {
  // Runs at most once; it may be reached from the queued call in paintEvent, from refresh choosing
  // the frame, or through frame() from any accessor.
  if (frame_ != nullptr) return;
  frame_ = new QWidget(faces_);
  frame_->setObjectName(QStringLiteral("workingFrame"));
  auto* column = new QVBoxLayout(frame_);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(10);
  // The frame's header opens the quick-sale page.
  topBar_ = new TopBar(controller_, false, [this] { _openQuickSale(); }, frame_);
  column->addWidget(topBar_);
  auto* row = new QWidget(frame_);
  row_ = row;
  row->setObjectName(QStringLiteral("frameRow"));
  // Sale column on the left, rail on the right, whatever the text direction.
  row->setLayoutDirection(Qt::LeftToRight);
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  rowLayout->setSpacing(10);
  console_ = new SaleConsole(controller_, row);
  console_->setLayoutDirection(Qt::RightToLeft);
  // The product stack holds the studio and at most one module panel at a time.
  productStack_ = new QStackedWidget(row);
  productStack_->setLayoutDirection(Qt::RightToLeft);
  studio_ = new ProductStudio(controller_, productStack_);
  productStack_->addWidget(studio_);
  rail_ = new NavigationRail(controller_, row);
  rail_->setLayoutDirection(Qt::RightToLeft);
  rowLayout->addWidget(console_);
  rowLayout->addWidget(productStack_, 1);
  rowLayout->addWidget(rail_);
  column->addWidget(row, 1);
  faces_->addWidget(frame_);
  // The frame's resizes keep the overlays laid exactly over it.
  frame_->installEventFilter(this);
}

const PosScreen& PosScreen::frame() const {
  // frame() is const so the part accessors can be const, yet it still builds the frame on first
  // use.
  const_cast<PosScreen*>(this)->_buildFrame();
  return *this;
}

// The current page of the product stack, built first if needed.
QWidget* PosScreen::productArea() const { return frame().productStack_->currentWidget(); }

void PosScreen::tick() {
  if (!isVisible()) return;
  now_ = clockNow();
  // now_ still advances on other faces; showFrame hands it to the header when the frame returns.
  if (face_ == Face::frame) topBar_->setNow(now_);
}

// Loading wins over everything. Login is chosen only once setup is complete and nobody is signed
// in, so a store not yet set up goes straight to the frame, where the wizard overlay covers it.
PosScreen::Face PosScreen::faceFor(const AppController& controller) {
  if (controller.loading()) return Face::loading;
  if (controller.setupCompleted() && !controller.loggedIn()) return Face::login;
  return Face::frame;
}

void PosScreen::decodeSignInFaceAhead(QSize size, qreal devicePixelRatio) {
  LoginScreen::decodePicturesAhead(size, devicePixelRatio);
}

void PosScreen::keepFacesAheadFor(const AppController& controller) {
  // Any face other than login drops the pictures decoded ahead for it.
  if (faceFor(controller) != Face::login) dropImagesAhead();
}

void PosScreen::refresh() {
  const Face face = faceFor(controller_);
  // The login screen exists only while it is the face; leaving it removes and schedules its
  // deletion, and returning to login builds a new one.
  if (face != Face::login && login_) {
    faces_->removeWidget(login_);
    login_->hide();
    login_->deleteLater();
    login_ = nullptr;
  }
  // The previous face tells the frame case whether this is a fresh arrival on the frame.
  const Face before = face_;
  face_ = face;
  switch (face) {
    case Face::loading:
      faces_->setCurrentWidget(loading_);
      break;
    case Face::login:
      // Going to login closes any open quick-sale page.
      if (quickSale_) quickSale_->close();
      if (!login_) {
        login_ = new LoginScreen(controller_, faces_);
        faces_->addWidget(login_);
      }
      faces_->setCurrentWidget(login_);
      // Focus goes to the first empty field of the login form.
      login_->focusFirstEmptyField();
      break;
    case Face::frame:
      _buildFrame();
      faces_->setCurrentWidget(frame_);
      showFrame();
      // Just signed in: the cashier can scan at once, or reads the help laid over the frame.
      if (before != Face::frame) {
        focusOverlay();
        focusScanField();
      }
      // Returns early because showFrame has already called updateOverlays.
      return;
  }
  // Under the other faces the overlays still follow: the wizard goes once setup is complete.
  updateOverlays();
}

void PosScreen::showFrame() {
  // Refreshes every part of the frame, then the overlays last, so they are placed over the current
  // layout.
  topBar_->setNow(now_);
  topBar_->refresh();
  console_->refresh();
  updateProductArea();
  rail_->refresh();
  updateOverlays();
}

void PosScreen::updateProductArea() {
  const QString key = controller_.activeModule();
  // The home module shows the product studio, not a panel.
  if (key == QStringLiteral("home")) {
    productStack_->setCurrentWidget(studio_);
    studio_->refresh();
    return;
  }
  const bool panelRegistered = bool(pos_hooks::hooks().modulePanel);
  // The panel is rebuilt when there is none, when the module changed, or when a placeholder stands
  // while a panel factory has since been registered; otherwise the existing panel is kept.
  if (panel_ == nullptr || panelKey_ != key || (panelIsPlaceholder_ && panelRegistered)) {
    if (panel_ != nullptr) {
      // The old panel leaves the stack before its deferred deletion.
      productStack_->removeWidget(panel_);
      panel_->hide();
      panel_->deleteLater();
      panel_ = nullptr;
    }
    const auto& factory = pos_hooks::hooks().modulePanel;
    // A factory that returns null falls back to the placeholder, and the flag records that so a
    // later factory can replace it.
    panel_ = factory ? factory(controller_, key, productStack_) : nullptr;
    panelIsPlaceholder_ = panel_ == nullptr;
    if (panel_ == nullptr) panel_ = new PanelPlaceholder(key, productStack_);
    panelKey_ = key;
    productStack_->addWidget(panel_);
  }
  productStack_->setCurrentWidget(panel_);
}

void PosScreen::updateOverlays() {
  // Overlays lie on the working frame; the faces before it is built have none.
  if (frame_ == nullptr) return;
  // The wizard is due whenever setup is incomplete, and the help only once setup is complete, so
  // the two are never wanted at once.
  const bool wizard = !controller_.setupCompleted();
  const bool help = controller_.showHelp() && controller_.setupCompleted();
  // Remembered so that the scan field gets the keyboard back when the last overlay goes.
  const bool hadOverlay = setup_ || help_;
  const auto& factory = pos_hooks::hooks().setupWizard;
  // The wizard goes when setup completes; a veil also goes once a wizard factory is registered, so
  // the real wizard replaces it below.
  if (setup_ && (!wizard || (setupIsVeil_ && factory))) {
    setup_->hide();
    setup_->deleteLater();
    setup_ = nullptr;
  }
  if (wizard && !setup_) {
    // A factory returning null leaves the veil in its place.
    QWidget* overlay = factory ? factory(controller_, frame_) : nullptr;
    setupIsVeil_ = overlay == nullptr;
    if (overlay == nullptr) overlay = new SetupVeil(frame_);
    setup_ = overlay;
    setup_->show();
    // focusOverlay hands it the keyboard only if the frame is the face in front.
    focusOverlay();
  }
  if (help && !help_) {
    help_ = new HelpOverlay(controller_, frame_);
    help_->show();
    focusOverlay();
  } else if (!help && help_) {
    help_->hide();
    help_->deleteLater();
    help_ = nullptr;
  }
  // Nothing under an overlay can be reached, by the mouse or by the keyboard (Tab, Space).
  const bool covered = setup_ || help_;
  // Disabling the header and row, not just covering them, keeps Tab and Space from reaching them.
  topBar_->setEnabled(!covered);
  row_->setEnabled(!covered);
  placeOverlays();
  if (hadOverlay && !covered) focusScanField();
}

void PosScreen::focusOverlay() {
  // Only an overlay on show takes the keyboard: one laid over the frame while the login face
  // stands in front (the help that follows the wizard) would take it from the login's fields.
  if (face_ != Face::frame) return;
  // The wizard takes precedence over the help.
  QWidget* overlay = setup_ ? setup_.data() : help_.data();
  if (overlay != nullptr) overlay->setFocus(Qt::OtherFocusReason);
}

void PosScreen::placeOverlays() {
  if (frame_ == nullptr) return;
  for (QWidget* overlay : {static_cast<QWidget*>(setup_.data()), static_cast<QWidget*>(help_.data())}) {
    if (overlay == nullptr) continue;
    // Each overlay covers the whole frame and is raised above its other children.
    overlay->setGeometry(frame_->rect());
    overlay->raise();
  }
}

void PosScreen::refreshReading() {
  // Only the frame's console follows readings here; an open quick-sale page listens to
  // scaleReadingChanged itself.
  if (face_ == Face::frame) console_->refreshReading();
}

QuickSalePage* PosScreen::_openQuickSale() {
  // Only one quick-sale page at a time: a second request returns the open one.
  if (quickSale_) return quickSale_;
  quickSale_ = new QuickSalePage(controller_, this);
  // When the page closes, the pointer is cleared before the keyboard returns to the frame's scan
  // field.
  connect(quickSale_, &QuickSalePage::closed, this, [this] {
    quickSale_ = nullptr;
    focusScanField();
  });
  // Parented to the screen, not the frame, it covers the whole screen; its own event filter keeps
  // it sized after this.
  quickSale_->setGeometry(rect());
  quickSale_->show();
  quickSale_->raise();
  quickSale_->setFocus();
  // The page's barcode field takes the keyboard at once.
  quickSale_->saleConsole()->barcodeSearch()->field()->setFocus();
  return quickSale_;
}

void PosScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Overlays are re-laid whenever the screen resizes as well.
  placeOverlays();
}

bool PosScreen::eventFilter(QObject* watched, QEvent* event) {
  // The base filter does not consume the event, so the frame still gets its resize.
  if (watched == frame_ && event->type() == QEvent::Resize) placeOverlays();
  return QWidget::eventFilter(watched, event);
}

void PosScreen::paintEvent(QPaintEvent*) {
  // Once the first face is on screen, the frame is built while the cashier reads it, so that
  // signing in shows the frame at once.
  if (frame_ == nullptr && !frameQueued_) {
    frameQueued_ = true;
    // Queued so the frame is built after this paint returns; frameQueued_ limits it to one
    // request, and _buildFrame does nothing if the frame was already built meanwhile.
    QMetaObject::invokeMethod(this, &PosScreen::_buildFrame, Qt::QueuedConnection);
  }
  QPainter p(this);
  p.fillRect(rect(), rgb(meaning_colors::pageBackground));
}
