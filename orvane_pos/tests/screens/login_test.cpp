// The login screen: validation, the controller's answer, the busy button and the eye.
#include <QAction>
#include <QApplication>
#include <QPixmapCache>
#include <QLineEdit>
#include <QPushButton>

#include "app_controller/controller_texts.h"
#include "full_disk.h"
#include "screens/pos_screen/ahead_images.h"
#include "screens/pos_screen/login_screen.h"
#include "screens/pos_screen/pos_texts.h"
#include "screens_fixture.h"

class LoginTest : public ScreensTest {
 protected:
  LoginScreen& login() {
    makeController(true, false);
    PosScreen& s = showScreen();
    EXPECT_EQ(s.face(), PosScreen::Face::login);
    return *s.loginScreen();
  }
  qint64 signIns() { return count("audit_logs", "action = 'user_login'"); }
};

TEST_F(LoginTest, EveryPictureAndIconMadeAheadForTheFaceIsTheOneItDraws) {
  makeController(true, false);
  QPixmapCache::clear();
  const int waiting = _imagesAheadWaiting();
  // The size the fixture's window gives the screen.
  PosScreen::decodeSignInFaceAhead(QSize(1366, 768), 1.0);
  EXPECT_GT(_imagesAheadWaiting(), waiting);
  PosScreen::keepFacesAheadFor(controller());
  EXPECT_GT(_imagesAheadWaiting(), waiting) << "the sign-in face is shown: its pictures are kept";
  PosScreen& s = showScreen();
  ASSERT_EQ(s.face(), PosScreen::Face::login);
  ASSERT_EQ(s.loginScreen()->size(), QSize(1366, 768));
  s.loginScreen()->grab();
  EXPECT_EQ(_imagesAheadWaiting(), waiting) << "made ahead but not used";
}

// A store not yet set up opens on the wizard: the sign-in pictures started before the store was
// open are dropped, not kept for a face that never asks for them.
TEST_F(LoginTest, PicturesStartedAheadAreDroppedWhenTheFirstFaceIsNotTheSignIn) {
  makeController(false, false);
  ASSERT_NE(PosScreen::faceFor(controller()), PosScreen::Face::login);
  const int waiting = _imagesAheadWaiting();
  PosScreen::decodeSignInFaceAhead(QSize(1280, 800), 1.0);
  ASSERT_GT(_imagesAheadWaiting(), waiting);
  PosScreen::keepFacesAheadFor(controller());
  EXPECT_EQ(_imagesAheadWaiting(), 0);
}

TEST_F(LoginTest, ValidationVectors) {
  LoginScreen& l = login();
  const qint64 before = signIns();
  struct Case {
    QString user, password, userMessage, passwordMessage;
  };
  const Case cases[] = {
      {QStringLiteral("   "), QStringLiteral("x"), pos_texts::enterUserName, QString()},
      {QStringLiteral("admin"), QString(), QString(), pos_texts::enterPassword},
      {QString(), QString(), pos_texts::enterUserName, pos_texts::enterPassword},
  };
  for (const Case& c : cases) {
    l.userField()->setText(c.user);
    l.passwordField()->setText(c.password);
    l.loginButton()->click();
    settle();
    EXPECT_EQ(l.userMessage(), c.userMessage) << c.user.toStdString();
    EXPECT_EQ(l.passwordMessage(), c.passwordMessage) << c.user.toStdString();
    EXPECT_FALSE(controller().loggedIn());
  }
  EXPECT_EQ(signIns(), before);  // the controller was never asked
}

TEST_F(LoginTest, WrongPasswordShowsTheErrorAndLeavesTheButtonUsable) {
  LoginScreen& l = login();
  l.userField()->setText(QStringLiteral("admin"));
  // A password of blanks passes validation and is sent as typed.
  l.passwordField()->setText(QStringLiteral("   "));
  pressKey(l.passwordField(), Qt::Key_Return);
  settle();
  EXPECT_EQ(l.userMessage(), QString());
  EXPECT_EQ(l.passwordMessage(), QString());
  EXPECT_EQ(l.errorText(), pos_texts::loginFailed);
  EXPECT_EQ(l.passwordField()->text(), QStringLiteral("   "));
  EXPECT_EQ(l.userField()->text(), QStringLiteral("admin"));
  EXPECT_TRUE(l.loginButton()->isEnabled());
  EXPECT_FALSE(l.busy());
  EXPECT_FALSE(controller().loggedIn());
}

// On a full disk the count of wrong passwords cannot be kept: the card says so after its own
// sentence, and the wait the fifth one begins holds all the same.
TEST_F(LoginTest, OnAFullDiskAWrongPasswordSaysItWasNotRecorded) {
  const QString disk = dir_.filePath("disk");
  FullDisk full(disk, 8 * 1024);
  if (!full.mounted()) GTEST_SKIP() << "no full disk to test on: " << full.whyNot();
  replaceStore(disk);
  LoginScreen& l = login();
  l.userField()->setText(QStringLiteral("admin"));
  for (int i = 0; i < AppController::kAttemptsBeforeWait - 1; ++i) {
    l.passwordField()->setText(QStringLiteral("0000"));
    l.loginButton()->click();
    settle();
    ASSERT_EQ(l.errorText(), pos_texts::loginFailed);
  }
  ASSERT_TRUE(full.fill());
  l.loginButton()->click();
  settle();
  EXPECT_EQ(l.errorText(),
            pos_texts::loginFailed + QStringLiteral(". ") + controller_texts::kAttemptNotRecorded);
  EXPECT_EQ(reportedErrors_.size(), 1);
  l.passwordField()->setText(QString::fromLatin1(kAdminPin));
  l.loginButton()->click();
  settle();
  EXPECT_FALSE(controller().loggedIn());
  // Closed before the small disk goes.
  window_.reset();
  settle();
  controller_.reset();
  store_.reset();
}

// Whenever the login appears, its first empty field has the keyboard.
TEST_F(LoginTest, TheFirstEmptyFieldHasTheKeyboard) {
  LoginScreen& l = login();
  ASSERT_EQ(QApplication::focusWidget(), l.passwordField())
      << QApplication::focusWidget()->metaObject()->className() << " "
      << QApplication::focusWidget()->objectName().toStdString();
  typeText(QApplication::focusWidget(), QString::fromLatin1(kAdminPin));
  pressKey(QApplication::focusWidget(), Qt::Key_Return);
  settle();
  ASSERT_TRUE(controller().loggedIn());

  // After a log-out the face is new, and the same holds; an emptied name takes the keyboard.
  controller().logout();
  settle();
  LoginScreen* again = screen().loginScreen();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(QApplication::focusWidget(), again->passwordField());
  again->userField()->clear();
  again->focusFirstEmptyField();
  EXPECT_EQ(QApplication::focusWidget(), again->userField());
}

TEST_F(LoginTest, NameWithBlanksSignsInLikeTheTrimmedName) {
  LoginScreen& l = login();
  l.userField()->setText(QStringLiteral("  admin  "));
  l.passwordField()->setText(QString::fromLatin1(kAdminPin));
  l.loginButton()->click();
  settle();
  EXPECT_TRUE(controller().loggedIn());
  EXPECT_EQ(screen().face(), PosScreen::Face::frame);
}

TEST_F(LoginTest, EyeTogglesOnlyThePasswordVisibility) {
  LoginScreen& l = login();
  l.passwordField()->setText(QStringLiteral("secret"));
  ASSERT_EQ(l.passwordField()->echoMode(), QLineEdit::Password);
  l.eyeAction()->trigger();
  EXPECT_EQ(l.passwordField()->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(l.userField()->echoMode(), QLineEdit::Normal);
  l.eyeAction()->trigger();
  EXPECT_EQ(l.passwordField()->echoMode(), QLineEdit::Password);
  settle();
  EXPECT_FALSE(controller().loggedIn());
  EXPECT_TRUE(l.errorText().isEmpty());
}

TEST_F(LoginTest, ASecondPressAfterASuccessfulSignInIsTurnedAway) {
  LoginScreen& l = login();
  l.passwordField()->setText(QString::fromLatin1(kAdminPin));
  const qint64 before = signIns();
  l.loginButton()->click();
  // The screen stays until the controller's notification; meanwhile it takes no second press.
  EXPECT_FALSE(l.loginButton()->isEnabled());
  l._submit();
  pressKey(l.passwordField(), Qt::Key_Return);
  settle();
  EXPECT_TRUE(controller().loggedIn());
  EXPECT_EQ(signIns(), before + 1);
}
