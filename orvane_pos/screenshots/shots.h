#pragma once
// What every page of the screenshot tool shares: the running window on a temporary seeded shop
// (signed in as the administrator after the login shot), and the writer of one PNG. Each area of
// the screens has its own file of shots with one function, called in order from main().
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QWidget>
#include <memory>

class AppController;
class AppDatabase;
class OrvaneApp;
class PosScreen;

// A new shop in `folder`: the store opened (seeded, setup not yet complete) and a controller on
// it, initialised, whose scale and update endpoints are closed ports on this computer.
struct ShotShop {
  std::unique_ptr<AppDatabase> store;
  std::unique_ptr<AppController> controller;
  ShotShop(const QString& folder);
  ~ShotShop();
};

struct ShotContext {
  QString out;   // the folder the PNGs go to
  QString pin;   // the administrator's PIN of the temporary shop
  QString tempFolder;
  AppDatabase& store;
  AppController& controller;
  OrvaneApp& window;
  PosScreen& screen;
  // The screen the shots are taken on: the window's size. When it was given on the command
  // line, a dialog is shot where it stands over the window, so that every PNG has this size.
  QSize screenSize;
  bool composite = false;
  int failures = 0;

  // Lets pending events, repaints and deferred layouts run.
  static void settle(int rounds = 6);
  // Writes `widget` as `name` (e.g. "06_price_dialog.png") into `out`; counts a failure.
  bool save(QWidget* widget, const QString& name);
  // The picture of a dialog (and of the dialogs under it) over the window, as on the screen.
  static QPixmap overWindow(QWidget* dialog, QWidget* window);
};

// The selling screen: login, the screen with a cart, the complete dialog, held invoices, quick sale.
void shootSellingScreen(ShotContext& ctx);
// The selling screen signed in as a user of the seeded cashier role (the rail with the modules
// a cashier may not open); the administrator is signed in again afterwards.
void shootCashierView(ShotContext& ctx);
// The price dialogs, the price list and the quick dialogs of the selling screen.
void shootSellingDialogs(ShotContext& ctx);
// The back-office panels with a little business, and their dialogs.
void shootPanels(ShotContext& ctx);
// The products panel and its dialogs, the daily-shortage register and its dialogs.
void shootCatalogPanels(ShotContext& ctx);
// The first run on a shop of its own: each step of the setup wizard, a finish that the store
// refused, the login that follows; and the start-up error screen.
void shootSetupWizard(ShotContext& ctx);
// The settings panel: the scale link disconnected and connected, program, users with the user
// dialog, updates.
void shootSettings(ShotContext& ctx);
