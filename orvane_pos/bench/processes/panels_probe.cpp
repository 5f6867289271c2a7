// The program as main() starts it, then signed in and walked through every back-office panel
// once, for the memory benchmark: it prints "first paint" (the start-up benchmark's line) and,
// once every panel has been opened and painted, "panels opened". The benchmark reads the
// process's peak resident size after each line. The administrator's name and password are the
// ones the benchmark gave the store (ORVANE_PROBE_USER, ORVANE_PROBE_PASSWORD).
#include <QApplication>
#include <cstdio>

#include "platform/heap.h"
#include "screens/management_panels/module_host.h"
#include "startup/error_handling.h"
#include "startup/first_paint.h"
#include "startup/orvane_app.h"
#include "startup/start.h"

namespace {

void settle() {
  for (int i = 0; i < 4; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace

int main(int argc, char** argv) {
  platform::takeHeapInLargePages();
  startup::installUncaughtErrorHandler();
  startup::OrvaneApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Orvane Lumo"));
  QApplication::setLayoutDirection(Qt::RightToLeft);
  startup::Started started = startup::start();
  if (!started.controller) return 1;
  AppController& c = *started.controller;
  startup::reportFirstPaintWhenAsked(*started.window, [&c] {
    if (!c.login(qEnvironmentVariable("ORVANE_PROBE_USER"),
                 qEnvironmentVariable("ORVANE_PROBE_PASSWORD"))) {
      std::fputs("sign-in refused\n", stdout);
    }
    settle();
    for (const ModulePanelEntry& entry : modulePanelTable()) {
      c.selectModule(entry.key);
      settle();
    }
    c.selectModule(QStringLiteral("home"));
    settle();
    std::fputs("panels opened\n", stdout);
    std::fflush(stdout);
  });
  if (auto* window = qobject_cast<OrvaneApp*>(started.window.get())) {
    window->showOnScreen();
  } else {
    started.window->show();
  }
  return app.exec();
}
