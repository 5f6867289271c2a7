#pragma once
// The sign-in face of the window: the brand block and the login card over a veiled picture.
// Created afresh each time it is shown, so it starts with "admin" and an empty password.
#include <QWidget>

class AppController;
class QLabel;
class QLineEdit;
class QPushButton;
class QAction;

class LoginScreen : public QWidget {
  Q_OBJECT
 public:
  LoginScreen(AppController& controller, QWidget* parent = nullptr);

  // Starts drawing the background, the brand picture and the icons of a sign-in face of `size`
  // on a display of `devicePixelRatio` on workers (see ahead_images.h).
  static void decodePicturesAhead(QSize size, qreal devicePixelRatio);

  // Validates both fields together, then asks the controller; one attempt at a time.
  void _submit();

  // Gives the keyboard to the first empty field (the password, under the name "admin"), so
  // that typing goes where it is wanted as soon as the face appears.
  void focusFirstEmptyField();

  QLineEdit* userField() const { return user_; }
  QLineEdit* passwordField() const { return password_; }
  QPushButton* loginButton() const { return button_; }
  QAction* eyeAction() const { return eye_; }
  bool busy() const { return busy_; }
  QString errorText() const { return error_; }
  QString userMessage() const;
  QString passwordMessage() const;
  bool passwordHidden() const { return hidden_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  // The face appears (in a window just shown, or in place of the wizard or the working frame):
  // the keyboard goes to its first empty field.
  void showEvent(QShowEvent* event) override;

 private:
  void setBusy(bool busy);
  void showError();
  void togglePassword();

  AppController& controller_;
  QLineEdit* user_;
  QLineEdit* password_;
  QLabel* userMessage_;
  QLabel* passwordMessage_;
  QLabel* errorBox_;
  QPushButton* button_;
  QAction* eye_;
  QString error_;
  bool busy_ = false;
  bool hidden_ = true;
};
