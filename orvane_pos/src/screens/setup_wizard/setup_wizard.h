#pragma once
// The first-run setup wizard: laid over the selling screen's working frame while the setup of a
// new installation is not complete. Four steps (language, the market's details, printer and
// scale, demo products) on one card over a dark veil; the finish stores the settings through
// the controller, which marks the setup complete, and the selling screen then shows the login.
#include <QAbstractButton>
#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class AppController;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;

// An on/off switch with its title and a line of explanation, the whole tile clickable.
class SwitchTile : public QAbstractButton {
  Q_OBJECT
 public:
  SwitchTile(const QString& title, const QString& line, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect switchRect() const;
  QRect textRect(int width) const;
  QString line_;
};

// The thin bar of the wizard's progress, filled from the start of the reading order.
class ProgressLine : public QWidget {
  Q_OBJECT
 public:
  explicit ProgressLine(QWidget* parent = nullptr);
  // 0 to 1.
  void setShare(double share);
  double share() const { return share_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double share_ = 0;
};

class SetupWizard : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSteps = 4;
  static constexpr int kFadeMs = 180;

  SetupWizard(AppController& controller, QWidget* parent = nullptr);

  // The forward button: the next step, or the finish on the last one.
  void _next();
  // "السابق": the step before.
  void back();

  int step() const { return step_; }
  bool busy() const { return busy_; }
  // The share of the progress bar that is filled: (step + 1) / 4.
  double progress() const;
  // The interface language chosen ("ar" or "en"); it is not stored.
  QString language() const { return language_; }
  bool demoProducts() const { return demoProducts_; }
  // Why the last finish failed; empty otherwise.
  QString errorText() const { return error_; }

  QWidget* card() const { return card_; }
  ProgressLine* progressBar() const { return progressBar_; }
  QPushButton* backButton() const { return back_; }
  QPushButton* nextButton() const { return next_; }
  QComboBox* languageBox() const { return languageBox_; }
  QLineEdit* marketField() const { return market_; }
  QLineEdit* ownerField() const { return owner_; }
  QLineEdit* phoneField() const { return phone_; }
  QLineEdit* addressField() const { return address_; }
  QLineEdit* printerField() const { return printer_; }
  QLineEdit* scaleField() const { return scale_; }
  // The serial scale's speed (disabled while the port names a network scale).
  QComboBox* scaleBaudBox() const { return scaleBaud_; }
  SwitchTile* demoSwitch() const { return demoSwitch_; }
  // The title of the step shown.
  QString stepTitle() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // One step's card: its icon in green and its title in bold above its controls.
  QWidget* _stepCard(int icon, const QString& title, const QList<QWidget*>& controls);
  // A control (a drop-down, a field) under its caption.
  QWidget* _setupComboField(QWidget* control, const QString& label);
  // A labelled text field: the icon at its start, text aligned right and written right to left.
  QWidget* _setupTextField(QLineEdit*& field, int icon, const QString& label,
                           Qt::InputMethodHints keyboardType = Qt::ImhNone);
  void setStep(int step);
  void updateButtons();
  void placeCard();
  void focusStep();
  // The frame under the veil, as a picture; see takeVeiledFrame.
  void renewVeiledFrame();
  void takeVeiledFrame();

  AppController& controller_;
  QWidget* card_;
  ProgressLine* progressBar_;
  QScrollArea* scroll_;
  QStackedWidget* steps_;
  QLabel* errorLabel_;
  QPushButton* back_;
  QPushButton* next_;
  QComboBox* languageBox_;
  QLineEdit* market_ = nullptr;
  QLineEdit* owner_ = nullptr;
  QLineEdit* phone_ = nullptr;
  QLineEdit* address_ = nullptr;
  QLineEdit* printer_ = nullptr;
  QLineEdit* scale_ = nullptr;
  QComboBox* scaleBaud_ = nullptr;
  SwitchTile* demoSwitch_;
  QList<QString> titles_;

  QString language_ = QStringLiteral("ar");
  bool demoProducts_ = true;
  int step_ = 0;
  bool busy_ = false;
  QString error_;

  QPixmap veiledFrame_;
  bool veilPending_ = false;

  // The cross-fade between two steps' cards.
  QWidget* fade_;
  QPixmap fadeFrom_, fadeTo_;
  QVariantAnimation fadeAnimation_;
  friend class StepFade;
};

// Registers the wizard with the selling screen (pos_hooks).
void registerSetupWizard();
