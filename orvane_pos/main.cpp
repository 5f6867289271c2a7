// Entry of orvane_pos. The program takes no arguments of its own.
#include "startup/error_handling.h"
#include "startup/orvane_app.h"
#include "startup/start.h"

int main(int argc, char** argv) {
  startup::installUncaughtErrorHandler();
  startup::OrvaneApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Orvane Lumo"));
  QApplication::setLayoutDirection(Qt::RightToLeft);
  startup::Started started = startup::start();
  if (auto* window = qobject_cast<OrvaneApp*>(started.window.get())) {
    window->showOnScreen();
  } else {
    started.window->show();
  }
  return app.exec();
}
