#pragma once
// A signed-in shop with its selling screen shown offscreen at 1366 x 768, for the benchmarks of
// the screens: a real store in a temporary folder holding `products` active products (the
// built-in catalog topped up with unit products, each with a barcode), a controller whose scale
// and update endpoints are closed ports on this computer, and the application window.
#include <QApplication>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "app_controller/app_controller.h"
#include "app_database/app_database.h"
#include "install_settings_scope.h"
#include "screens/pos_screen/pos_screen.h"
#include "startup/orvane_app.h"

// The widget application of the benchmark program, dressed as the program dresses it; null
// when the program runs without one.
QApplication* guiApp();

// Runs the events posted by the last action: the coalesced notification, then the paint.
void flush();

struct GuiShop {
  explicit GuiShop(int products);
  ~GuiShop();
  GuiShop(const GuiShop&) = delete;
  GuiShop& operator=(const GuiShop&) = delete;

  QTemporaryDir dir;
  // The shop's own installation settings, put back when it goes.
  std::optional<InstallSettingsScope> settings;
  std::unique_ptr<AppDatabase> store;
  std::unique_ptr<AppController> controller;
  std::unique_ptr<OrvaneApp> window;
  PosScreen* screen = nullptr;
  // The barcode of the last product added.
  QString scanCode;
};

namespace benchmark {
class State;
}

// The selling screen at 1366 x 768 on the generated year (bench::preparedYear), the
// administrator signed in through bench::signedInController.
struct YearScreen {
  explicit YearScreen(benchmark::State& state);
  ~YearScreen();
  YearScreen(const YearScreen&) = delete;
  YearScreen& operator=(const YearScreen&) = delete;

  // Also runs the deletion of the panel left behind, outside the timed part.
  static void settle();
  void select(const QString& key);
  bool shows(const QString& key) const;

  QTemporaryDir dir;
  std::unique_ptr<AppController> controller;
  std::unique_ptr<OrvaneApp> window;
  PosScreen* screen = nullptr;
};
