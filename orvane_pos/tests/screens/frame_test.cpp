// The faces of the selling screen, the navigation rail, the help overlay and the quick-sale
// page, on a real controller and store.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QScrollArea>
#include <QScrollBar>

#include "on_screen.h"
#include "screens/pos_screen/login_screen.h"
#include "screens/pos_screen/pos_texts.h"
#include "screens/pos_screen/product_boards.h"
#include "screens/pos_screen/sale_console.h"
#include "screens/pos_screen/top_bar.h"
#include "screens_fixture.h"

namespace {

NavButton* railButton(PosScreen& s, const QString& key) {
  for (NavButton* b : s.navigationRail()->buttons()) {
    if (b->key() == key) return b;
  }
  return nullptr;
}

QStringList selectedKeys(PosScreen& s) {
  QStringList keys;
  for (NavButton* b : s.navigationRail()->buttons()) {
    if (b->selectedButton()) keys << b->key();
  }
  return keys;
}

}  // namespace

TEST_F(ScreensTest, FacesFollowSetupSignInAndHelp) {
  makeController(false, false);
  PosScreen& s = showScreen();
  // Setup not complete: the frame with the setup overlay, no login, no help although due.
  ASSERT_TRUE(controller().showHelp());
  EXPECT_EQ(s.face(), PosScreen::Face::frame);
  ASSERT_NE(s.setupOverlay(), nullptr);
  EXPECT_TRUE(s.setupOverlay()->isVisible());
  EXPECT_EQ(s.helpOverlay(), nullptr);
  EXPECT_EQ(s.loginScreen(), nullptr);
  // Nobody signed in under the wizard: the user pill shows the defaults.
  EXPECT_EQ(s.topBar()->userPill()->initial(), QStringLiteral("M"));
  EXPECT_EQ(s.topBar()->userPill()->name(), pos_texts::noUser);
  EXPECT_EQ(s.topBar()->userPill()->role(), pos_texts::cashierRole);

  // The wizard finishes: the login screen fills the window.
  ASSERT_TRUE(controller().completeSetup(controller().settings(), false).ok);
  settle();
  EXPECT_EQ(s.face(), PosScreen::Face::login);
  ASSERT_NE(s.loginScreen(), nullptr);
  EXPECT_TRUE(s.loginScreen()->isVisible());
  EXPECT_EQ(s.setupOverlay(), nullptr);

  // Signing in shows the frame with the help over it until "ابدأ العمل".
  s.loginScreen()->passwordField()->setText(QString::fromLatin1(kAdminPin));
  s.loginScreen()->loginButton()->click();
  settle();
  EXPECT_EQ(s.face(), PosScreen::Face::frame);
  EXPECT_EQ(s.loginScreen(), nullptr);
  ASSERT_NE(s.helpOverlay(), nullptr);
  EXPECT_TRUE(s.helpOverlay()->isVisible());
  s.helpOverlay()->startButton()->click();
  settle();
  EXPECT_EQ(s.helpOverlay(), nullptr);
  EXPECT_FALSE(controller().showHelp());
}

TEST_F(ScreensTest, HelpCrossDismissesAndLoadingShowsTheWaitingFace) {
  makeController(false, false);
  AppSettings settings = controller().settings();
  ASSERT_TRUE(controller().completeSetup(settings, false).ok);
  ASSERT_TRUE(controller().login(QStringLiteral("admin"), QString::fromLatin1(kAdminPin)));
  PosScreen& s = showScreen();
  ASSERT_NE(s.helpOverlay(), nullptr);
  s.helpOverlay()->closeButton()->click();
  settle();
  EXPECT_EQ(s.helpOverlay(), nullptr);

  // A controller that has not finished loading shows only the waiting indicator.
  AppController::Services services;
  ScaleServiceOptions scale;
  scale.keepOffSystemSerialPorts();
  services.scale = std::make_unique<ScaleService>(scale);
  AppController loading(db(), std::move(services));
  PosScreen waiting(loading);
  EXPECT_EQ(waiting.face(), PosScreen::Face::loading);
  EXPECT_EQ(waiting.loginScreen(), nullptr);
}

TEST_F(ScreensTest, RailSwitchesModulesAndExitReturnsToLoginWithAnEmptyCart) {
  makeController();
  PosScreen& s = showScreen();
  EXPECT_EQ(s.productArea(), s.productStudio());
  EXPECT_EQ(selectedKeys(s), QStringList{QStringLiteral("home")});

  railButton(s, QStringLiteral("sales"))->click();
  settle();
  EXPECT_EQ(controller().activeModule(), QStringLiteral("sales"));
  EXPECT_NE(s.productArea(), s.productStudio());
  EXPECT_EQ(s.productArea()->objectName(), QStringLiteral("modulePanel"));
  EXPECT_EQ(selectedKeys(s), QStringList{QStringLiteral("sales")});

  // An unknown key still shows a module panel, and no rail button is marked.
  controller().selectModule(QStringLiteral("no-such-module"));
  settle();
  EXPECT_EQ(s.productArea()->objectName(), QStringLiteral("modulePanel"));
  EXPECT_TRUE(selectedKeys(s).isEmpty());

  controller().addProduct(insertProduct(QStringLiteral("صندوق تجربة"), SaleType::box, 500));
  controller().suspendInvoice();
  controller().addProduct(product(QStringLiteral("صندوق تجربة")));
  settle();
  ASSERT_EQ(controller().cart().size(), 1);
  railButton(s, QStringLiteral("exit"))->click();
  settle();
  EXPECT_EQ(s.face(), PosScreen::Face::login);
  EXPECT_FALSE(railButton(s, QStringLiteral("exit"))->selectedButton());
  // A fresh login screen: "admin" and an empty password.
  EXPECT_EQ(s.loginScreen()->userField()->text(), QStringLiteral("admin"));
  EXPECT_TRUE(s.loginScreen()->passwordField()->text().isEmpty());

  ASSERT_TRUE(controller().login(QStringLiteral("admin"), QString::fromLatin1(kAdminPin)));
  settle();
  EXPECT_EQ(s.face(), PosScreen::Face::frame);
  EXPECT_EQ(s.productArea(), s.productStudio());
  EXPECT_EQ(s.saleConsole()->cartTable()->rowCount(), 0);
  EXPECT_EQ(controller().heldInvoices().size(), 1);  // held invoices survive the log-out
}

TEST_F(ScreensTest, QuickSalePageSharesTheCartAndClosesBackToHome) {
  makeController();
  PosScreen& s = showScreen();
  QuickSalePage* page = s._openQuickSale();
  settle();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->isVisible());
  // Its header has the back button and five quick buttons, the last reading "وارد يومي".
  const QList<HeaderQuickButton*> quick = page->topBar()->quickButtons();
  ASSERT_EQ(quick.size(), 6);
  EXPECT_EQ(quick.first(), page->topBar()->backButton());
  EXPECT_EQ(quick.last()->text(), pos_texts::dailyIncome);
  EXPECT_EQ(s.topBar()->quickButtons().size(), 7);
  EXPECT_EQ(s.topBar()->quickButtons().at(5)->text(), pos_texts::manualIncome);

  ProductGrid* grid = page->productBoard()->grid();
  ASSERT_GT(grid->productCount(), 0);
  const Product boxed = insertProduct(QStringLiteral("علبة فطر"), SaleType::unit, 750);
  settle();
  int index = -1;
  for (int i = 0; i < grid->productCount(); ++i) {
    if (grid->productAt(i).id == boxed.id) index = i;
  }
  ASSERT_GE(index, 0);
  grid->verticalScrollBar()->setValue(grid->tileRect(index).top());
  click(grid->viewport(), grid->tileRect(index).center());
  settle();
  ASSERT_EQ(controller().cart().size(), 1);
  EXPECT_EQ(page->saleConsole()->cartTable()->rowCount(), 1);

  page->topBar()->backButton()->click();
  settle();
  EXPECT_EQ(s.quickSalePage(), nullptr);
  EXPECT_EQ(s.saleConsole()->cartTable()->rowCount(), 1);
  EXPECT_EQ(s.saleConsole()->cartTable()->cellText(0, 0), QStringLiteral("علبة فطر"));
}

TEST_F(ScreensTest, HeaderClockShowsMinutesAndTheLinkWord) {
  makeController();
  PosScreen& s = showScreen();
  TopBar* bar = s.topBar();
  bar->setNow(QDateTime(QDate(2026, 5, 9), QTime(7, 5, 59)));
  EXPECT_EQ(bar->statusStrip()->timeText(), QStringLiteral("07:05"));
  EXPECT_EQ(bar->statusStrip()->dateText(), QStringLiteral("09 May"));
  ScaleReading r;
  r.linkUp = true;  // the link is open but no reading came yet
  publishReading(r);
  bar->setNow(QDateTime(QDate(2026, 5, 9), QTime(7, 6, 0)));
  EXPECT_EQ(bar->statusStrip()->timeText(), QStringLiteral("07:06"));
  EXPECT_EQ(bar->statusStrip()->linkText(), pos_texts::linkConnected);
  EXPECT_EQ(s.saleConsole()->scaleCard()->stateWord(), pos_texts::scaleLinkUp);
  r.linkUp = false;
  publishReading(r);
  bar->setNow(QDateTime(QDate(2026, 5, 9), QTime(7, 6, 1)));
  EXPECT_EQ(bar->statusStrip()->linkText(), pos_texts::linkDisconnected);
}

TEST(TopBarRules, InitialOfTheUserName) {
  EXPECT_EQ(TopBar::_initialFor(QStringLiteral("  sara")), QStringLiteral("S"));
  EXPECT_EQ(TopBar::_initialFor(QStringLiteral("")), QStringLiteral("M"));
  EXPECT_EQ(TopBar::_initialFor(QStringLiteral("   ")), QStringLiteral("M"));
  EXPECT_EQ(TopBar::_initialFor(QStringLiteral(u" علي")), QStringLiteral(u"ع"));
}

// At the least window size every rail button, "خروج" and the settings included, is whole in
// the rail's visible area, without scrolling; the window is never made smaller than that. With
// room to spare the buttons keep their full height.
TEST_F(ScreensTest, EveryRailButtonIsInSightAtTheLeastWindowSize) {
  makeController();
  PosScreen& s = showScreen();
  NavigationRail* rail = s.navigationRail();
  for (const QSize size : {OrvaneApp::kLeastSize, QSize(1100, 680), QSize(1366, 768)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    window_->resize(size);
    settle();
    ASSERT_EQ(window_->size(), size);
    ASSERT_EQ(rail->buttons().size(), 10);
    for (NavButton* b : rail->buttons()) {
      EXPECT_TRUE(shownWhole(b, rail)) << b->key().toStdString();
      EXPECT_GE(b->height(), NavButton::kLeastHeight) << b->key().toStdString();
    }
    EXPECT_EQ(rail->scrollArea()->verticalScrollBar()->maximum(), 0);
  }
  window_->resize(1366, 900);
  settle();
  for (NavButton* b : rail->buttons()) EXPECT_EQ(b->height(), NavButton::kHeight);
  window_->resize(800, 500);
  settle();
  EXPECT_EQ(window_->size(), OrvaneApp::kLeastSize);
}

// On a 1024 x 640 screen the window's frame takes its title bar (and a task bar its share) from
// the screen: the window is then lower than its usual least size, and still every rail button,
// "خروج" included, is whole in sight without scrolling.
TEST_F(ScreensTest, EveryRailButtonIsInSightOnA1024By640ScreenUnderATitleBar) {
  makeController();
  PosScreen& s = showScreen();
  NavigationRail* rail = s.navigationRail();
  // Under a title bar of 21 (openbox) or 32 points, and with a task bar of 40 as well.
  for (const int height : {640 - 21, 640 - 32, 640 - 32 - 40}) {
    SCOPED_TRACE(height);
    const QSize size(1024, height);
    // As the window does on such a screen: its least size bounded by the room on it.
    window_->setMinimumSize(OrvaneApp::kLeastSize.boundedTo(size));
    window_->resize(size);
    settle();
    ASSERT_EQ(window_->size(), size);
    EXPECT_LE(s.minimumSizeHint().height(), height);
    for (NavButton* b : rail->buttons()) {
      EXPECT_TRUE(shownWhole(b, rail)) << b->key().toStdString();
      EXPECT_TRUE(shownWhole(b, window_.get())) << b->key().toStdString();
      EXPECT_GE(b->height(), NavButton::kLeastHeight) << b->key().toStdString();
    }
    EXPECT_EQ(rail->scrollArea()->verticalScrollBar()->maximum(), 0);
  }
}

// A cashier's name of four words is cut to fit the user pill; hovering the pill shows it whole
// with the role. A name that fits has no tooltip.
TEST(UserPillTest, ANameCutToFitShowsWholeOnHover) {
  UserPill pill;
  pill.set(QStringLiteral("ع"), QStringLiteral("عبد الرحمن محمد الجبوري"), pos_texts::cashierRole);
  EXPECT_EQ(pill.toolTip(), QStringLiteral("عبد الرحمن محمد الجبوري") + QLatin1Char('\n') + pos_texts::cashierRole);
  pill.set(QStringLiteral("ع"), QStringLiteral("علي"), pos_texts::cashierRole);
  EXPECT_TRUE(pill.toolTip().isEmpty());
}
