// UI-thread time of a first run: a new database opened (schema, seed, catalog), the controller
// initialised, the selling screen shown with the setup wizard over it, the wizard walked
// through its four steps and finished, until the login face is painted. The target is under
// 300 ms; median_ms is the figure it is held to, the other medians its parts; ui_cpu_median_ms
// is the UI thread's own CPU time, the same work without the waits of a busy machine.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>

#include "app_controller/app_controller.h"
#include "app_database/app_database.h"
#include "bench_support.h"
#include "gui_shop.h"
#include "screens/pos_screen/login_screen.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/register_screens.h"
#include "screens/setup_wizard/setup_wizard.h"
#include "startup/orvane_app.h"

namespace {

void BM_FreshDatabaseToLoginAfterWizard(benchmark::State& state) {
  if (guiApp() == nullptr) return state.SkipWithError("no widget application");
  registerScreens();
  // The whole first run, and its parts: opening the new store, initialising the controller,
  // showing the screen with the wizard, the three forward steps, the finish.
  bench::Medians all, cpu, opening, initialising, showing, stepping, finishing;
  for (auto _ : state) {
    state.PauseTiming();
    auto dir = std::make_unique<QTemporaryDir>();
    {
      QFile ini(dir->filePath("install.ini"));
      ini.open(QIODevice::WriteOnly);
      ini.write("[install]\ninitialAdminPassword=2468\n");
    }
    qputenv("ORVANE_INSTALL_INI", dir->filePath("install.ini").toLocal8Bit());
    // The label scale is pointed at this computer (nothing listens) between opening and
    // initialising, so that the scale service never reaches out; that write is not timed.
    std::unique_ptr<AppDatabase> store;
    std::unique_ptr<AppController> controller;
    std::unique_ptr<OrvaneApp> window;
    PosScreen* screen = nullptr;
    bool reachedLogin = false;
    double openMs = 0;
    QElapsedTimer clock;
    state.ResumeTiming();

    clock.start();
    double cpuMs = bench::threadCpuMs();
    store = std::make_unique<AppDatabase>(dir->filePath("base"));
    store->open();
    openMs = clock.nsecsElapsed() / 1e6;
    cpuMs = bench::threadCpuMs() - cpuMs;
    opening.add(openMs);

    state.PauseTiming();
    BarcodeScaleSettings label = store->loadBarcodeScaleSettings();
    label.ip = QStringLiteral("127.0.0.1");
    label.networkPort = QString::number(bench::closedPort());
    store->saveBarcodeScaleSettings(label);
    state.ResumeTiming();

    clock.restart();
    const double cpuStart = bench::threadCpuMs();
    controller = std::make_unique<AppController>(*store, bench::localServices(*store, dir->path()));
    controller->setErrorHook([](const QString&) {});
    controller->initialize();
    initialising.add(clock.nsecsElapsed() / 1e6);
    QElapsedTimer part;
    part.start();
    window = std::make_unique<OrvaneApp>();
    screen = new PosScreen(*controller);
    window->setHomeView(screen);
    window->resize(1366, 768);
    window->show();
    flush();
    showing.add(part.nsecsElapsed() / 1e6);
    auto* wizard = qobject_cast<SetupWizard*>(screen->setupOverlay());
    if (wizard != nullptr) {
      part.restart();
      for (int step = 0; step < SetupWizard::kSteps - 1; ++step) {
        wizard->nextButton()->click();
        flush();
      }
      stepping.add(part.nsecsElapsed() / 1e6);
      part.restart();
      wizard->nextButton()->click();
      flush();
      flush();
      finishing.add(part.nsecsElapsed() / 1e6);
      reachedLogin = screen->face() == PosScreen::Face::login && screen->loginScreen() != nullptr;
    }
    all.add(openMs + clock.nsecsElapsed() / 1e6);
    cpu.add(cpuMs + bench::threadCpuMs() - cpuStart);
    state.PauseTiming();
    if (!reachedLogin) {
      state.SkipWithError("the wizard did not lead to the login face");
      break;
    }
    window.reset();
    flush();
    controller.reset();
    store.reset();
    dir.reset();
    state.ResumeTiming();
  }
  all.report(state);
  cpu.report(state, "ui_cpu_");
  opening.report(state, "open_");
  initialising.report(state, "init_");
  showing.report(state, "show_");
  stepping.report(state, "steps_");
  finishing.report(state, "finish_");
  qunsetenv("ORVANE_INSTALL_INI");
}
BENCHMARK(BM_FreshDatabaseToLoginAfterWizard)->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace
