#pragma once
// The application window: title "Orvane Lumo", right to left, Arabic locale. Its home view is
// the selling screen; until that is in place it shows a plain placeholder.
//
// It opens within the screen's available area: at the size it had when it was last closed
// (1280 x 800 the first time), centred, or maximised when that size does not fit (a 1366 x 768
// counter screen) or when it was last closed maximised. Size and state are kept in
// "window.ini" in the product folder.
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <functional>

class AppController;

class OrvaneApp : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr QSize kDefaultSize{1280, 800};

  explicit OrvaneApp(QWidget* parent = nullptr);
  // Replaces the home view (the window takes ownership).
  void setHomeView(QWidget* home);
  QWidget* homeView() const { return centralWidget(); }

  // Shows the window on its screen as remembered (see above).
  void showOnScreen();
  // The size the home view will have once showOnScreen() has shown the window, as far as the
  // platform can tell before the window is shown (a frame drawn by a window manager that is
  // only known once the window is mapped is not counted).
  QSize plannedViewSize();

  // Where a window of the wanted size opens in the available area: centred, and maximised
  // (the returned rectangle then being its normal geometry) when it does not fit.
  struct Placement {
    QRect geometry;
    bool maximized = false;
  };
  static Placement placeIn(const QSize& wanted, const QRect& available, bool wasMaximized);
  // The file the size and state are kept in.
  static QString geometryFile();

  // Closing asks first while this says work would be lost; the window closes only when the
  // question is answered with "close".
  void setLeaveCheck(std::function<bool()> workWouldBeLost);
  // The open question, or null.
  QMessageBox* leaveQuestion() const { return question_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void rememberGeometry() const;
  // Where showOnScreen() puts the window, and the available area of its screen.
  Placement plannedPlacement(QRect* available) const;
  std::function<bool()> workWouldBeLost_;
  QPointer<QMessageBox> question_;
  bool leaveConfirmed_ = false;
};

// The open cart and the held invoices live in memory only: closing the window while either
// holds something asks first.
void askBeforeLosingWork(OrvaneApp& window, const AppController& controller);
