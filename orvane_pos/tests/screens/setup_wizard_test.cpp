// The first-run setup wizard over the selling screen of a new store: its steps, what the finish
// stores, a finish the store refuses, and the way on to the login and the selling face.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "screens/pos_screen/login_screen.h"
#include "screens/pos_screen/pos_texts.h"
#include "screens/pos_screen/sale_console.h"
#include "screens/pos_screen/top_bar.h"
#include "screens/setup_wizard/setup_wizard.h"
#include "screens/setup_wizard/wizard_texts.h"
#include "pty_scale.h"
#include "screens_fixture.h"

class SetupWizardTest : public ScreensTest {
 protected:
  // A new store, nobody signed in, the wizard registered and laid over the frame.
  SetupWizard& wizard() {
    registerSetupWizard();
    makeController(false, false);
    PosScreen& s = showScreen();
    auto* w = qobject_cast<SetupWizard*>(s.setupOverlay());
    EXPECT_NE(w, nullptr);
    return *w;
  }
  void finish(SetupWizard& w) {
    while (w.step() < SetupWizard::kSteps - 1) w.nextButton()->click();
    w.nextButton()->click();
    settle();
  }
  ScopedHooks hooks_;
};

TEST_F(SetupWizardTest, StepsProgressAndButtons) {
  SetupWizard& w = wizard();
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(screen().face(), PosScreen::Face::frame);
  const QString titles[] = {wizard_texts::stepLanguage, wizard_texts::stepMarket,
                            wizard_texts::stepDevices, wizard_texts::stepProducts};
  for (int step = 0; step < SetupWizard::kSteps; ++step) {
    EXPECT_EQ(w.step(), step);
    EXPECT_EQ(w.stepTitle(), titles[step]);
    EXPECT_DOUBLE_EQ(w.progress(), (step + 1) / 4.0);
    EXPECT_EQ(w.backButton()->isEnabled(), step > 0);
    EXPECT_TRUE(w.nextButton()->isEnabled());
    EXPECT_EQ(w.nextButton()->text(),
              step == SetupWizard::kSteps - 1 ? wizard_texts::finish : wizard_texts::next);
    if (step < SetupWizard::kSteps - 1) w.nextButton()->click();
  }
  EXPECT_DOUBLE_EQ(w.progress(), 1.0);
  // Typed text survives moving back and forth; back from step 0 goes nowhere.
  w.backButton()->click();
  w.backButton()->click();
  w.ownerField()->setText(QStringLiteral("Sara"));
  w.backButton()->click();
  w.backButton()->click();
  EXPECT_EQ(w.step(), 0);
  w.back();
  EXPECT_EQ(w.step(), 0);
  w.nextButton()->click();
  EXPECT_EQ(w.ownerField()->text(), QStringLiteral("Sara"));
  // The language is chosen but stored nowhere.
  w.languageBox()->setCurrentIndex(1);
  EXPECT_EQ(w.language(), QStringLiteral("en"));
  w.languageBox()->setCurrentIndex(-1);
  EXPECT_EQ(w.language(), QStringLiteral("ar"));
}

TEST_F(SetupWizardTest, EveryFieldEmptyStoresTheDefaults) {
  SetupWizard& w = wizard();
  for (QLineEdit* f : {w.marketField(), w.ownerField(), w.phoneField(), w.addressField(),
                       w.printerField(), w.scaleField()}) {
    f->setText(QStringLiteral("   "));
  }
  finish(w);
  ASSERT_TRUE(controller().setupCompleted());
  const AppSettings stored = db().loadSettings();
  EXPECT_EQ(stored.marketName, QStringLiteral("علوة الخضار"));
  EXPECT_EQ(stored.scalePort, QStringLiteral("COM1"));
  EXPECT_EQ(stored.ownerName, QString());
  EXPECT_EQ(stored.phone, QString());
  EXPECT_EQ(stored.address, QString());
  EXPECT_EQ(stored.printerName, QString());
  EXPECT_EQ(db().setting(QStringLiteral("setup_completed"), QStringLiteral("false")),
            QStringLiteral("true"));
  EXPECT_EQ(screen().face(), PosScreen::Face::login);
  EXPECT_EQ(screen().setupOverlay(), nullptr);
}

TEST_F(SetupWizardTest, TypedValuesAreStoredWithoutTheirBlanks) {
  SetupWizard& w = wizard();
  const AppSettings before = controller().settings();
  w.marketField()->setText(QStringLiteral("  علوة الرشيد  "));
  w.ownerField()->setText(QStringLiteral(" Sara "));
  w.phoneField()->setText(QStringLiteral(" 07701234567"));
  w.addressField()->setText(QStringLiteral("بغداد  "));
  w.printerField()->setText(QStringLiteral("\tXP-80 "));
  w.scaleField()->setText(QStringLiteral(" COM3 "));
  finish(w);
  const AppSettings stored = db().loadSettings();
  EXPECT_EQ(stored.marketName, QStringLiteral("علوة الرشيد"));
  EXPECT_EQ(stored.ownerName, QStringLiteral("Sara"));
  EXPECT_EQ(stored.phone, QStringLiteral("07701234567"));
  EXPECT_EQ(stored.address, QStringLiteral("بغداد"));
  EXPECT_EQ(stored.printerName, QStringLiteral("XP-80"));
  EXPECT_EQ(stored.scalePort, QStringLiteral("COM3"));
  // What the wizard does not ask stays as it was.
  EXPECT_EQ(stored.currency, before.currency);
  EXPECT_EQ(stored.themeMode, before.themeMode);
}

// The port typed in the scale step is the link the point of sale opens after the finish, a
// serial port at the chosen speed (the speed box serves serial ports only).
TEST_F(SetupWizardTest, TheTypedScalePortIsTheLinkThatOpens) {
  scale_test::PtyScale pty;
  ASSERT_TRUE(pty.valid());
  SetupWizard& w = wizard();
  w.scaleField()->setText(QStringLiteral("127.0.0.1:4001"));
  EXPECT_FALSE(w.scaleBaudBox()->isEnabled());
  w.scaleField()->setText(QStringLiteral(" ") + pty.path());
  EXPECT_TRUE(w.scaleBaudBox()->isEnabled());
  w.scaleBaudBox()->setCurrentIndex(w.scaleBaudBox()->findData(19200));
  finish(w);
  ASSERT_TRUE(controller().activeScaleSettings().has_value());
  EXPECT_EQ(controller().activeScaleSettings()->portName, pty.path());
  EXPECT_EQ(controller().activeScaleSettings()->baudRate, 19200);
  EXPECT_EQ(db().activeScaleSettings()->portName, pty.path());
  bool opened = false;
  for (int i = 0; i < 500 && !opened; ++i) {
    wait(10);
    opened = controller().scaleReading().linkUp &&
             controller().scaleReading().activePort == pty.path();
  }
  EXPECT_TRUE(opened);
  EXPECT_EQ(controller().scaleReading().baudRate, 19200);
}

TEST_F(SetupWizardTest, DemoSwitchOffLeavesTheSeededProducts) {
  SetupWizard& w = wizard();
  const qint64 products = count("products", "is_active = 1");
  ASSERT_GT(products, 0);
  while (w.step() < SetupWizard::kSteps - 1) w.nextButton()->click();
  ASSERT_TRUE(w.demoProducts());
  w.demoSwitch()->click();
  EXPECT_FALSE(w.demoProducts());
  w.nextButton()->click();
  settle();
  ASSERT_TRUE(controller().setupCompleted());
  EXPECT_EQ(count("products", "is_active = 1"), products);
  EXPECT_EQ(controller().statusMessage(), QStringLiteral("تم إعداد النظام"));
}

TEST_F(SetupWizardTest, AFailingFinishLeavesTheWizardUsable) {
  SetupWizard& w = wizard();
  w.nextButton()->click();
  w.marketField()->setText(QStringLiteral("علوة الرشيد"));
  db()._execute("ALTER TABLE app_settings RENAME TO app_settings_away");
  finish(w);
  EXPECT_FALSE(controller().setupCompleted());
  EXPECT_EQ(screen().setupOverlay(), &w);
  EXPECT_EQ(w.step(), SetupWizard::kSteps - 1);
  EXPECT_FALSE(w.busy());
  EXPECT_TRUE(w.nextButton()->isEnabled());
  EXPECT_TRUE(w.backButton()->isEnabled());
  EXPECT_EQ(w.errorText(), wizard_texts::finishFailed);
  EXPECT_FALSE(reportedErrors_.isEmpty());  // the error went to the error hook

  // Where the error could not be recorded (a full disk under the log), the wizard does not say
  // it was.
  controller().setErrorHook([](const QString&) { return false; });
  finish(w);
  EXPECT_FALSE(controller().setupCompleted());
  EXPECT_EQ(w.errorText(), wizard_texts::finishFailedNotLogged);
  EXPECT_NE(wizard_texts::finishFailedNotLogged, wizard_texts::finishFailed);

  // Once the store works again the same wizard finishes, with what was typed.
  db()._execute("ALTER TABLE app_settings_away RENAME TO app_settings");
  w.nextButton()->click();
  settle();
  EXPECT_TRUE(controller().setupCompleted());
  EXPECT_EQ(db().loadSettings().marketName, QStringLiteral("علوة الرشيد"));
  EXPECT_EQ(screen().face(), PosScreen::Face::login);
}

TEST_F(SetupWizardTest, NothingUnderTheVeilCanBeReached) {
  SetupWizard& w = wizard();
  PosScreen& s = screen();
  // The keyboard stays on the card: Tab after Tab, and Space, never reach the frame.
  w.nextButton()->click();
  for (int i = 0; i < 12; ++i) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    ASSERT_TRUE(w.isAncestorOf(focus)) << focus->metaObject()->className();
    pressKey(focus, Qt::Key_Tab);
    settle();
  }
  pressKey(QApplication::focusWidget(), Qt::Key_Space);
  settle();
  EXPECT_EQ(s.quickSalePage(), nullptr);
  // A click where the quick-sale button stands lands on the veil.
  QPushButton* quick = s.topBar()->quickButtons().first();
  const QPoint at = quick->mapTo(s.window(), quick->rect().center());
  QWidget* hit = s.window()->childAt(at);
  EXPECT_TRUE(hit == &w || w.isAncestorOf(hit));
  EXPECT_FALSE(quick->isEnabled() && quick->isEnabledTo(s.window()));
  EXPECT_FALSE(s.saleConsole()->isEnabledTo(s.window()));
}

TEST_F(SetupWizardTest, FreshStoreGoesFromTheWizardToTheLoginToTheSellingFace) {
  SetupWizard& w = wizard();
  PosScreen& s = screen();
  w.nextButton()->click();
  w.ownerField()->setText(QStringLiteral("Sara"));
  finish(w);
  ASSERT_EQ(s.face(), PosScreen::Face::login);
  LoginScreen* login = s.loginScreen();
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(login->userField()->text(), QStringLiteral("admin"));
  // The first empty field has the keyboard: the owner types the PIN and presses Enter.
  ASSERT_EQ(QApplication::focusWidget(), login->passwordField())
      << QApplication::focusWidget()->metaObject()->className() << " "
      << QApplication::focusWidget()->objectName().toStdString();
  typeText(QApplication::focusWidget(), QString::fromLatin1(kAdminPin));
  pressKey(QApplication::focusWidget(), Qt::Key_Return);
  settle();
  ASSERT_EQ(s.face(), PosScreen::Face::frame);
  // The administrator carries the owner's name; the first-run help follows the wizard.
  EXPECT_EQ(s.topBar()->userPill()->name(), QStringLiteral("Sara"));
  ASSERT_NE(s.helpOverlay(), nullptr);
  s.helpOverlay()->startButton()->click();
  settle();
  EXPECT_EQ(s.helpOverlay(), nullptr);
  EXPECT_TRUE(s.topBar()->isEnabled());
  EXPECT_EQ(QApplication::focusWidget(), s.saleConsole()->barcodeSearch()->field());
}
