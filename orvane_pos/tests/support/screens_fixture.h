#pragma once
// The selling screen on a real controller and store in a temporary folder, shown offscreen in
// the application window. The scale and update endpoints are closed ports on this computer, so
// nothing leaves it; readings are published through the scale service's own signal.
#include <gtest/gtest.h>

#include <QPoint>
#include <QTemporaryDir>
#include <memory>

#include "app_controller/app_controller.h"
#include "app_database/app_database.h"
#include "platform/clock.h"
#include "qt_gtest_printers.h"
#include "screens/pos_screen/pos_hooks.h"
#include "screens/pos_screen/pos_screen.h"
#include "startup/orvane_app.h"

// Restores the selling screen's registry when it goes: a test may register views, or clear
// them, without changing what the next test sees.
class ScopedHooks {
 public:
  ScopedHooks() : saved_(pos_hooks::hooks()) {}
  ~ScopedHooks() { pos_hooks::hooks() = saved_; }
  ScopedHooks(const ScopedHooks&) = delete;
  ScopedHooks& operator=(const ScopedHooks&) = delete;

 private:
  pos_hooks::Hooks saved_;
};

class ScreensTest : public ::testing::Test {
 protected:
  static constexpr const char* kAdminPin = "2468";

  void SetUp() override;
  void TearDown() override;

  // A new store in folder in place of the fixture's (a small disk of the test's), made and
  // opened again as a start opens it; its label scale, like the fixture's, where nothing answers.
  // For a test that has not made its controller yet.
  void replaceStore(const QString& folder);
  // A controller on the store, initialised; with setupDone the first-run setup is completed
  // (and its help dismissed); with signIn the administrator is signed in.
  AppController& makeController(bool setupDone = true, bool signIn = true);
  // The selling screen in the application window, shown at 1366 x 768.
  PosScreen& showScreen();
  AppController& controller() { return *controller_; }
  PosScreen& screen() { return *screen_; }
  AppDatabase& db() { return *store_; }

  // Lets queued work (coalesced notifications, deferred deletes) run.
  static void settle();
  qint64 count(const std::string& table, const std::string& where = "1");
  // An active product of the built-in catalog by name.
  Product product(const QString& name);
  // A product stored directly, sold per piece or per kg, with a primary barcode "77" + id.
  Product insertProduct(const QString& name, SaleType type, double price);
  qint64 insertCustomer(const QString& name);
  // A user stored directly, with the grants of the role.
  qint64 insertUser(const QString& username, const QString& password, const QString& role);
  // A reading as the scale service publishes it. The first one closes the controller's own
  // link and waits until that link's last reading has reached the controller, so that only the
  // readings a test publishes arrive from then on (a late reading of the link would overwrite
  // them on a loaded machine).
  void publishReading(const ScaleReading& reading);

  // Mouse actions on a widget at a point of it.
  static void press(QWidget* widget, QPoint at);
  static void release(QWidget* widget, QPoint at);
  static void click(QWidget* widget, QPoint at);
  static void doubleClick(QWidget* widget, QPoint at);
  // Keys as a keyboard or a scanner sends them.
  static void typeText(QWidget* widget, const QString& text);
  static void pressKey(QWidget* widget, Qt::Key key);
  // Waits until the dialog is the active window, as it is for a person the moment it opens.
  static bool becomesActive(QWidget* dialog);
  // Keys sent where the keyboard is (the active window when no widget of it has the focus), as
  // a person types right after a dialog opens, without clicking into a field first.
  static void typeAtKeyboard(const QString& text);
  static void pressAtKeyboard(Qt::Key key);
  // Runs the event loop for a while.
  static void wait(int ms);

  QTemporaryDir dir_;
  std::unique_ptr<AppDatabase> store_;
  std::unique_ptr<AppController> controller_;
  std::unique_ptr<OrvaneApp> window_;
  PosScreen* screen_ = nullptr;
  QStringList reportedErrors_;
  // The controller whose own scale link publishReading has closed.
  const AppController* linkClosedFor_ = nullptr;
};
