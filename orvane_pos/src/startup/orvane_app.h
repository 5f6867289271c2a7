#pragma once
// The application window: title "Orvane Lumo", right to left, Arabic locale. Its home view is
// the selling screen; until that is in place it shows a plain placeholder.
//
// It opens with its whole frame (the title bar and its close button included) within the
// screen's available area: at the size it had when it was last closed (1280 x 800 the first
// time), centred, or maximised when that size and the frame do not fit (a 1366 x 768 or
// 1280 x 800 counter screen) or when it was last closed maximised. It is never made smaller
// than kLeastSize, or than the screen where that is smaller. Size and state are kept in
// "window.ini" in the product folder.
#include <QMainWindow>
#include <QMargins>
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
  // The least size at which every face stays usable: the sale column beside a panel wide
  // enough for its actions and figures, and every button of the rail in sight.
  static constexpr QSize kLeastSize{1024, 640};
  // What a window manager's frame adds (title bar above, borders around) while the platform
  // does not know it yet (an X11 window before it is first mapped): on the large side, so that
  // a window placed by it keeps its title bar on the screen.
  static constexpr QMargins kFrameEstimate{8, 32, 8, 8};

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

  // Where a window of the wanted size (without its frame) opens in the available area, with a
  // frame of the given margins around it: the frame centred and whole inside the area, and
  // the window maximised when the wanted size and the frame do not fit (the returned
  // rectangles then being its normal geometry, itself whole inside the area).
  struct Placement {
    QRect geometry;  // the window without its frame
    QRect frame;     // the window with its frame
    bool maximized = false;
  };
  static Placement placeIn(const QSize& wanted, const QRect& available, const QMargins& frame,
                           bool wasMaximized);
  // The frame's margins: as the platform knows them, or kFrameEstimate while it does not.
  QMargins frameMargins();
  // The file the size and state are kept in.
  static QString geometryFile();

  // Closing asks first while this says work would be lost; the window closes only when the
  // question is answered with "close".
  void setLeaveCheck(std::function<bool()> workWouldBeLost);
  // The open question, or null.
  QMessageBox* leaveQuestion() const { return question_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rememberGeometry() const;
  // Where showOnScreen() puts the window, and the available area of its screen; sets the
  // least size the screen allows.
  Placement plannedPlacement(QRect* available);
  // Once the window is on the screen its real frame is known: a frame larger than estimated
  // that now reaches past the available area is placed again (or maximised).
  void checkPlacement();
  bool placementPending_ = false;
  std::function<bool()> workWouldBeLost_;
  QPointer<QMessageBox> question_;
  bool leaveConfirmed_ = false;
};

// The open cart and the held invoices live in memory only: closing the window while either
// holds something asks first.
void askBeforeLosingWork(OrvaneApp& window, const AppController& controller);
