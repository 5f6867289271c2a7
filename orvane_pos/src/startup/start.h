#pragma once
// The guarded start-up of the program, after the application object exists: the
// single-instance lock, the store, the application controller, then the application window; or, when any of it fails, one
// entry in startup.log and the start-up error screen. The process keeps running with that
// screen until the user closes it; nothing is retried.
#include <QWidget>
#include <memory>

#include "app_controller/app_controller.h"
#include "app_database/app_database.h"

namespace startup {

struct Started {
  // The store lives as long as the process; empty when start-up failed before opening it.
  std::unique_ptr<AppDatabase> store;
  // The application controller, initialised; empty when start-up failed before it.
  std::unique_ptr<AppController> controller;
  // OrvaneApp, or StartupErrorApp when start-up failed. Not shown yet.
  std::unique_ptr<QWidget> window;
};

// Never throws. storeFolder: the base folder handed to AppDatabase (empty: the platform's).
Started start(const QString& storeFolder = {});

}  // namespace startup
