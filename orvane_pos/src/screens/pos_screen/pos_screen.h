#pragma once
// The selling screen, home view of the application window. On every notification of the
// controller it chooses one of three faces: a waiting indicator, the login screen, or the
// working frame (header, sale column, product area or back-office panel, navigation rail) with
// the setup wizard or the first-run help laid over it when due. The quick-sale page opens over
// the whole window from the header.
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

class AppController;
class QScrollArea;
class LoginScreen;
class QLineEdit;
class ProductStudio;
class QStackedWidget;
class QuickProductBoard;
class SaleConsole;
class TopBar;

struct _NavItem {
  QString key;
  int icon;  // PosIcon
  QString label;
};
// The ten entries of the rail, in order.
const QList<_NavItem>& navItems();

class NavButton : public QPushButton {
  Q_OBJECT
 public:
  // Its height in a rail with room to spare, and the least it is made on a short window (the
  // icon and label drawn smaller).
  static constexpr int kHeight = 58;
  // The icon over its one-line label, drawn smaller, and nothing more.
  static constexpr int kLeastHeight = 38;

  NavButton(const _NavItem& item, QWidget* parent = nullptr);
  const QString& key() const { return key_; }
  void setSelectedButton(bool selected);
  bool selectedButton() const { return selected_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString key_;
  int icon_;
  QString label_;
  bool selected_ = false;
};

class NavigationRail : public QWidget {
  Q_OBJECT
 public:
  NavigationRail(AppController& controller, QWidget* parent = nullptr);
  void refresh();
  QList<NavButton*> buttons() const { return buttons_; }
  // The list of buttons scrolls when even their least height is too tall for the rail.
  QScrollArea* scrollArea() const { return scroll_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Every button as tall as the rail's height lets all ten be in sight (at most kHeight).
  void fitButtons();
  AppController& controller_;
  QScrollArea* scroll_;
  QList<NavButton*> buttons_;
};

class HelpOverlay : public QWidget {
  Q_OBJECT
 public:
  HelpOverlay(AppController& controller, QWidget* parent = nullptr);
  QPushButton* closeButton() const { return close_; }
  QPushButton* startButton() const { return start_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPushButton* close_;
  QPushButton* start_;
};

// The full-window quick-sale page: its own header, sale column and dense product board.
class QuickSalePage : public QWidget {
  Q_OBJECT
 public:
  QuickSalePage(AppController& controller, QWidget* parent = nullptr);
  ~QuickSalePage() override;

  void refresh();
  void refreshReading();
  void close();

  TopBar* topBar() const { return topBar_; }
  SaleConsole* saleConsole() const { return console_; }
  QuickProductBoard* productBoard() const { return board_; }
  QDateTime now() const { return now_; }

 Q_SIGNALS:
  void closed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void tick();
  AppController& controller_;
  TopBar* topBar_;
  SaleConsole* console_;
  QuickProductBoard* board_;
  QDateTime now_;
  QTimer clockTimer_;
};

class PosScreen : public QWidget {
  Q_OBJECT
 public:
  enum class Face { loading, login, frame };

  explicit PosScreen(AppController& controller, QWidget* parent = nullptr);

  // The face the controller's state puts in front.
  static Face faceFor(const AppController& controller);
  // Starts decoding the pictures of the sign-in face, for a screen of `size` on a display of
  // `devicePixelRatio`, before the store is open: a shop that has been set up opens on it, and
  // the pictures are drawn while the store opens and the screen is built.
  static void decodeSignInFaceAhead(QSize size, qreal devicePixelRatio);
  // Drops the pictures decodeSignInFaceAhead started when the controller's state puts another
  // face in front (a store not yet set up opens on the wizard).
  static void keepFacesAheadFor(const AppController& controller);

  // Opens the quick-sale page over the window.
  QuickSalePage* _openQuickSale();

  Face face() const { return face_; }
  LoginScreen* loginScreen() const;
  // The working frame's parts; asking for one builds the frame if it is not built yet.
  TopBar* topBar() const { return frame().topBar_; }
  SaleConsole* saleConsole() const { return frame().console_; }
  ProductStudio* productStudio() const { return frame().studio_; }
  NavigationRail* navigationRail() const { return frame().rail_; }
  // The product area's current view: the studio or a module panel.
  QWidget* productArea() const;
  HelpOverlay* helpOverlay() const { return help_; }
  QWidget* setupOverlay() const { return setup_; }
  QuickSalePage* quickSalePage() const { return quickSale_; }
  QDateTime now() const { return now_; }

  // The controller's notification.
  void refresh();
  // A scale reading: only the scale cards repaint.
  void refreshReading();
  // The barcode field of the page in front (the quick-sale page when open); the keyboard goes
  // there whenever the working frame shows with nothing laid over it.
  QLineEdit* scanField() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The working frame (top bar, sale column, product area, rail) is built when it is first
  // needed: the sign-in face shows without it, and it is built once that face has painted.
  void _buildFrame();
  const PosScreen& frame() const;
  void showFrame();
  void updateOverlays();
  void updateProductArea();
  void tick();
  void placeOverlays();
  // Gives the keyboard to the wizard or the help overlay when the frame is in front.
  void focusOverlay();
  // Gives the keyboard to scanField() when the frame is in front; otherwise does nothing.
  void focusScanField();

  AppController& controller_;
  Face face_ = Face::loading;
  QStackedWidget* faces_;
  QWidget* loading_;
  QWidget* frame_ = nullptr;
  // The frame's header and working row: out of reach while an overlay covers them.
  QWidget* row_ = nullptr;
  QPointer<LoginScreen> login_;
  TopBar* topBar_ = nullptr;
  SaleConsole* console_ = nullptr;
  QStackedWidget* productStack_ = nullptr;
  ProductStudio* studio_ = nullptr;
  QWidget* panel_ = nullptr;
  QString panelKey_;
  // The placeholder stands until a module registers its panel or its wizard.
  bool panelIsPlaceholder_ = false;
  bool setupIsVeil_ = false;
  NavigationRail* rail_ = nullptr;
  bool frameQueued_ = false;
  QPointer<HelpOverlay> help_;
  QPointer<QWidget> setup_;
  QPointer<QuickSalePage> quickSale_;
  QDateTime now_;
  QTimer clockTimer_;
};
