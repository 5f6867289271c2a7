// The selling screen as a cashier meets it: scans that never go astray, a sign-in whose store
// fails, the cart following its newest line, a header that fits the shop's screens, controls of
// features not yet registered, and texts that keep their place in an Arabic row.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "screens/pos_screen/login_screen.h"
#include "screens/pos_screen/pos_texts.h"
#include "screens/pos_screen/product_boards.h"
#include "screens/pos_screen/sale_actions.h"
#include "screens/pos_screen/sale_console.h"
#include "screens/pos_screen/top_bar.h"
#include "screens_fixture.h"
#include "on_screen.h"
#include "widget_ink.h"

class CounterTest : public ScreensTest {
 protected:
  // Sends a code and Enter to wherever the keyboard is, as a scanner does, and tells whether a
  // line was added.
  void scanWhereTheKeyboardIs(const QString& code, const char* situation) {
    SCOPED_TRACE(situation);
    settle();
    // A window manager gives the window its activation back when one of its dialogs closes; the
    // offscreen platform of the tests leaves no window active.
    if (QApplication::activeWindow() == nullptr) {
      screen().window()->activateWindow();
      settle();
    }
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus, screen().scanField()) << focus->metaObject()->className();
    const qsizetype before = controller().cart().size();
    typeText(focus, code);
    pressKey(focus, Qt::Key_Return);
    settle();
    EXPECT_EQ(controller().cart().size(), before + 1);
  }
  ScopedHooks hooks_;
};

TEST_F(CounterTest, AScanAddsItsLineInEverySituationOfTheSellingFace) {
  makeController(false, false);
  const Product tray = insertProduct(QStringLiteral("طبق بيض"), SaleType::unit, 4500);
  const QString code = QStringLiteral("77%1").arg(tray.id, 6, 10, QLatin1Char('0'));
  ASSERT_TRUE(controller().completeSetup(controller().settings(), false).ok);
  PosScreen& s = showScreen();
  ASSERT_EQ(s.face(), PosScreen::Face::login);

  // Signed in from the login card; the first-run help shows and is closed.
  s.loginScreen()->passwordField()->setText(QString::fromLatin1(kAdminPin));
  pressKey(s.loginScreen()->passwordField(), Qt::Key_Return);
  settle();
  ASSERT_NE(s.helpOverlay(), nullptr);
  EXPECT_NE(QApplication::focusWidget(), s.scanField());  // the help card has the keyboard
  s.helpOverlay()->startButton()->click();
  scanWhereTheKeyboardIs(code, "after the help closes");

  controller().logout();
  settle();
  s.loginScreen()->passwordField()->setText(QString::fromLatin1(kAdminPin));
  s.loginScreen()->loginButton()->click();
  scanWhereTheKeyboardIs(code, "after sign-in");

  ProductGrid* grid = s.productStudio()->grid();
  click(grid->viewport(), grid->tileRect(0).center());
  scanWhereTheKeyboardIs(code, "after a tile tap");

  for (NavButton* b : s.navigationRail()->buttons()) {
    if (b->key() == QStringLiteral("sales")) b->click();
  }
  settle();
  s.navigationRail()->buttons().first()->click();
  scanWhereTheKeyboardIs(code, "after the rail");

  s.saleConsole()->scaleCard()->manualWeightButton()->click();
  settle();
  auto* weight = s.window()->findChild<QDialog*>(QStringLiteral("manualWeightDialog"));
  ASSERT_NE(weight, nullptr);
  weight->findChild<QPushButton*>(QStringLiteral("manualWeightCancel"))->click();
  scanWhereTheKeyboardIs(code, "after a dialog closes");

  s.saleConsole()->actions()->completeButton()->click();
  settle();
  auto* complete = s.window()->findChild<CompleteSaleDialog*>();
  ASSERT_NE(complete, nullptr);
  complete->confirmButton()->click();
  settle();
  ASSERT_TRUE(controller().cart().isEmpty());
  scanWhereTheKeyboardIs(code, "after a sale finished with the mouse");

  s.saleConsole()->actions()->cancelButton()->click();
  scanWhereTheKeyboardIs(code, "after the cart was emptied");

  // The quick-sale page has its own field, and the home one has the keyboard again after it.
  s.topBar()->quickButtons().first()->click();
  scanWhereTheKeyboardIs(code, "on the quick-sale page");
  s.quickSalePage()->topBar()->backButton()->click();
  scanWhereTheKeyboardIs(code, "after the quick-sale page closed");
}

TEST_F(CounterTest, OnlyTheBarcodeFieldTakesTheKeyboard) {
  makeController();
  PosScreen& s = showScreen();
  QLineEdit* field = s.scanField();
  field->setFocus();
  // Every control of the frame that Tab could reach.
  QStringList reachable;
  for (QWidget* w = field->nextInFocusChain(); w != field; w = w->nextInFocusChain()) {
    if (s.isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
      reachable << w->objectName() + QLatin1Char(':') + QString::fromLatin1(w->metaObject()->className());
    }
  }
  EXPECT_TRUE(reachable.isEmpty()) << reachable.join(QLatin1Char(' ')).toStdString();
  pressKey(field, Qt::Key_Tab);
  pressKey(QApplication::focusWidget(), Qt::Key_Space);
  settle();
  EXPECT_EQ(s.quickSalePage(), nullptr);
}

TEST_F(CounterTest, AStoreFailureAtSignInIsNotAWrongPassword) {
  makeController(true, false);
  PosScreen& s = showScreen();
  LoginScreen* login = s.loginScreen();
  db()._execute("ALTER TABLE users RENAME TO users_away");
  login->passwordField()->setText(QString::fromLatin1(kAdminPin));
  login->loginButton()->click();
  settle();
  EXPECT_EQ(login->errorText(), pos_texts::storeUnreadable);
  EXPECT_FALSE(reportedErrors_.isEmpty());
  EXPECT_TRUE(login->loginButton()->isEnabled());
  EXPECT_FALSE(controller().loggedIn());

  db()._execute("ALTER TABLE users_away RENAME TO users");
  login->passwordField()->setText(QStringLiteral("wrong"));
  login->loginButton()->click();
  settle();
  EXPECT_EQ(login->errorText(), pos_texts::loginFailed);
}

TEST_F(CounterTest, TheCartShowsTheLineJustAdded) {
  makeController();
  PosScreen& s = showScreen();
  const Product tray = insertProduct(QStringLiteral("طبق بيض"), SaleType::unit, 4500);
  QuickSaleTableCartCard* table = s.saleConsole()->cartTable();
  for (int i = 0; i < 12; ++i) controller().addProduct(tray);
  settle();
  ASSERT_EQ(table->rowCount(), 12);
  ASSERT_GT(table->verticalScrollBar()->maximum(), 0) << "the table must be too short for 12 rows";
  EXPECT_TRUE(table->rowVisible(11));
  // A line added on the quick-sale page is in view there too, and back home.
  QuickSalePage* page = s._openQuickSale();
  settle();
  controller().addProduct(tray);
  settle();
  EXPECT_TRUE(page->saleConsole()->cartTable()->rowVisible(12));
  page->close();
  settle();
  EXPECT_TRUE(table->rowVisible(12));
}

TEST_F(CounterTest, HeaderLabelsFitAtTheShopsScreenSizes) {
  makeController();
  PosScreen& s = showScreen();
  QuickSalePage* page = s._openQuickSale();
  settle();
  for (const QSize size : {QSize(1280, 800), QSize(1366, 768)}) {
    s.window()->resize(size);
    settle();
    for (TopBar* bar : {s.topBar(), page->topBar()}) {
      EXPECT_EQ(bar->quickActionsArea()->horizontalScrollBar()->maximum(), 0);
      for (HeaderQuickButton* b : bar->quickButtons()) {
        SCOPED_TRACE(b->text().toStdString() + " at " + std::to_string(size.width()));
        EXPECT_TRUE(b->labelFits());
        // In view: the back button beside the scrolling row, the others inside it.
        EXPECT_TRUE(shownWhole(b, bar));
      }
    }
  }
  // On a narrower screen the buttons give up their labels before any goes out of view.
  s.window()->resize(1024, 700);
  settle();
  const QWidget* viewport = s.topBar()->quickActionsArea()->viewport();
  for (HeaderQuickButton* b : s.topBar()->quickButtons()) {
    EXPECT_EQ(b->fit(), HeaderQuickButton::Fit::iconOnly);
    EXPECT_EQ(b->toolTip(), b->text());
    EXPECT_TRUE(viewport->rect().contains(QRect(b->mapTo(viewport, QPoint(0, 0)), b->size())));
  }
}

// The quick-sale page's header on each of the shops' screens: every action whole and the one a
// click at its middle lands on (none behind the clock), each opening its dialog from there,
// "العودة" with its word, and nothing to scroll sideways. With room (1366, 1280) every button
// keeps its word and the title its one line; on a 1024-point screen the buttons show their
// icons, each naming itself on hover, and the title takes two lines.
TEST_F(CounterTest, TheQuickSaleHeaderHoldsEveryActionWholeOnEveryShopScreen) {
  makeController();
  PosScreen& s = showScreen();
  QStringList opened;
  const auto note = [&opened](const char* dialog) {
    return [&opened, dialog](QWidget*, AppController&) { opened << QString::fromLatin1(dialog); };
  };
  pos_hooks::hooks().showQuickPriceListDialog = note("prices");
  pos_hooks::hooks().showQuickCustomerDialog = note("customer");
  pos_hooks::hooks().showQuickIncomingDialog = note("incoming");
  pos_hooks::hooks().showQuickExpenseDialog = note("expense");
  pos_hooks::hooks().showManualCashEntryDialog = note("cash");
  QuickSalePage* page = s._openQuickSale();
  settle();
  TopBar* bar = page->topBar();
  HeaderQuickButton* back = bar->backButton();
  ASSERT_NE(back, nullptr);
  QWidget* window = s.window();
  const auto clickWhereItStands = [window](QWidget* target) {
    const QPoint middle = target->mapTo(window, target->rect().center());
    QWidget* under = window->childAt(middle);
    EXPECT_EQ(under, target) << (under != nullptr ? under->metaObject()->className() : "nothing");
    if (under != nullptr) click(under, under->mapFrom(window, middle));
    settle();
  };
  for (const QSize size : {QSize(1366, 768), QSize(1280, 800), QSize(1024, 768), QSize(1024, 640)}) {
    window->resize(size);
    settle();
    const bool narrow = size.width() == 1024;
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    ASSERT_EQ(window->size(), size);
    EXPECT_EQ(bar->quickActionsArea()->horizontalScrollBar()->maximum(), 0);
    EXPECT_TRUE(shownWhole(bar->quickSaleTitle(), bar));
    EXPECT_EQ(bar->quickSaleTitle()->compact(), narrow);
    EXPECT_NE(back->fit(), HeaderQuickButton::Fit::iconOnly);
    for (HeaderQuickButton* b : bar->quickButtons()) {
      SCOPED_TRACE(b->text().toStdString());
      EXPECT_TRUE(shownWhole(b, bar));
      EXPECT_FALSE(QRect(b->mapTo(bar, QPoint(0, 0)), b->size()).intersects(bar->statusStrip()->geometry()));
      if (b->fit() == HeaderQuickButton::Fit::iconOnly) {
        EXPECT_TRUE(narrow);
        EXPECT_EQ(b->toolTip(), b->text());
      } else {
        EXPECT_TRUE(b->labelFits());
      }
    }
    opened.clear();
    for (HeaderQuickButton* b : bar->quickButtons()) {
      if (b != back) clickWhereItStands(b);
    }
    EXPECT_EQ(opened, (QStringList{QStringLiteral("prices"), QStringLiteral("customer"), QStringLiteral("incoming"),
                                   QStringLiteral("expense"), QStringLiteral("cash")}));
  }
  clickWhereItStands(back);
  EXPECT_EQ(s.quickSalePage(), nullptr);
}

// Should the header ever be too narrow even for icons alone, its row scrolls sideways under the
// wheel, and "العودة" stays whole in sight however far it is scrolled.
TEST_F(CounterTest, AHeaderTooNarrowForItsActionsScrollsUnderTheWheelAndKeepsItsBackButton) {
  makeController();
  TopBar bar(controller(), true, [] {});
  bar.resize(700, 68);
  bar.show();
  settle();
  QScrollBar* sideways = bar.quickActionsArea()->horizontalScrollBar();
  ASSERT_GT(sideways->maximum(), 0) << "the bar must be too narrow for its row";
  EXPECT_TRUE(shownWhole(bar.backButton(), &bar));
  // A notch down over the first quick button moves the row on; a notch up brings it back.
  turnWheel(bar.quickButtons().at(1), -120);
  settle();
  EXPECT_GT(sideways->value(), 0);
  EXPECT_TRUE(shownWhole(bar.backButton(), &bar));
  turnWheel(bar.quickActionsArea()->viewport(), 120);
  settle();
  EXPECT_EQ(sideways->value(), 0);
  sideways->setValue(sideways->maximum());
  settle();
  EXPECT_TRUE(shownWhole(bar.quickButtons().last(), &bar));
  EXPECT_TRUE(shownWhole(bar.backButton(), &bar));
}

TEST_F(CounterTest, FeaturesNotRegisteredLookDisabledUntilTheyAre) {
  pos_hooks::hooks() = pos_hooks::Hooks{};
  makeController();
  PosScreen& s = showScreen();
  HeaderQuickButton* priceList = s.topBar()->quickButtons().at(1);
  ASSERT_EQ(priceList->text(), pos_texts::quickEdit);
  EXPECT_FALSE(priceList->isEnabled());

  // The "سعر" chip does nothing; a long press on a quick tile is an ordinary tap.
  const Product tray = insertProduct(QStringLiteral("طبق بيض"), SaleType::unit, 4500);
  settle();
  ProductGrid* grid = s.productStudio()->grid();
  click(grid->viewport(), grid->priceChipRect(0).center());
  settle();
  EXPECT_TRUE(controller().cart().isEmpty());
  QuickSalePage* page = s._openQuickSale();
  settle();
  ProductGrid* quick = page->productBoard()->grid();
  int index = 0;
  while (quick->productAt(index).id != tray.id) ++index;
  quick->verticalScrollBar()->setValue(quick->tileRect(index).top());
  const QPoint at = quick->tileRect(index).center();
  press(quick->viewport(), at);
  wait(ProductGrid::kLongPressMs + 150);
  release(quick->viewport(), at);
  settle();
  EXPECT_EQ(controller().cart().size(), 1);
  page->close();
  settle();

  // Registered later: live at once, without rebuilding the screen.
  int priceListOpened = 0;
  QList<qint64> chipOpened;
  pos_hooks::hooks().showQuickPriceListDialog = [&](QWidget*, AppController&) { ++priceListOpened; };
  pos_hooks::hooks().showQuickProductPriceDialog = [&](QWidget*, AppController&, const Product& p) {
    chipOpened << p.id;
  };
  wait(1100);  // a clock tick
  EXPECT_TRUE(priceList->isEnabled());
  priceList->click();
  EXPECT_EQ(priceListOpened, 1);
  click(grid->viewport(), grid->priceChipRect(0).center());
  EXPECT_EQ(chipOpened, QList<qint64>{grid->productAt(0).id});
  EXPECT_EQ(controller().cart().size(), 1);
}

TEST_F(CounterTest, WideButtonsKeepIconAndLabelTogetherInTheMiddle) {
  makeController(true, false);
  PosScreen& s = showScreen();
  QPushButton* button = s.loginScreen()->loginButton();
  ASSERT_GT(button->width(), 300);
  const auto [left, right] = inkColumns(button, QPoint(2, button->height() / 2));
  ASSERT_LT(left, right);
  EXPECT_LT(right - left, 120) << "icon and label drawn apart";
  EXPECT_NEAR((left + right) / 2.0, button->width() / 2.0, 16);
}

TEST_F(CounterTest, LatinAndDigitTextsKeepTheirRowsAlignment) {
  makeController();
  PosScreen& s = showScreen();
  controller().addProduct(insertProduct(QStringLiteral("طبق بيض"), SaleType::unit, 4500));
  controller().suspendInvoice();
  settle();
  HeldInvoicesDialog* held = _showHeldInvoicesDialog(s.window(), controller());
  settle();
  for (const char* name : {"heldLabel", "heldTime"}) {
    auto* label = held->findChild<QLabel*>(QString::fromLatin1(name));
    ASSERT_NE(label, nullptr);
    const auto [left, right] = inkColumns(label);
    // Both stand at the right, the start of the Arabic row.
    EXPECT_GT(left, label->width() / 2) << name;
  }
  held->reject();

  // The brand caption and the market name keep to the start; a long name ends in an ellipsis.
  ElidedLabel* caption = s.topBar()->brandCaption();
  const auto [captionLeft, captionRight] = inkColumns(caption);
  EXPECT_GT(captionRight, caption->width() - 8);
  AppSettings settings = controller().settings();
  settings.marketName = QStringLiteral("علوة الخضار والفواكه الطازجة في سوق الجملة الكبير");
  ASSERT_TRUE(controller().completeSetup(settings, false).ok);
  settle();
  ElidedLabel* market = s.topBar()->marketNameLabel();
  EXPECT_EQ(market->text(), settings.marketName);
  EXPECT_TRUE(market->shownText().endsWith(QChar(0x2026)));
  EXPECT_LE(market->fontMetrics().horizontalAdvance(market->shownText()), market->width());
  // Hovering the cut name shows it whole; the caption, whole, has no tooltip.
  EXPECT_TRUE(market->isCut());
  EXPECT_EQ(market->shownToolTip(), settings.marketName);
  EXPECT_TRUE(caption->shownToolTip().isEmpty());
}
