// Entry of orvane_pos. The program takes no arguments of its own.
#include "app_fonts.h"
#include "platform/heap.h"
#include "startup/error_handling.h"
#include "startup/first_paint.h"
#include "startup/orvane_app.h"
#include "startup/qt_folders.h"
#include "startup/start.h"

int main(int argc, char** argv) {
  platform::takeHeapInLargePages();
  startup::installUncaughtErrorHandler();
  // The font configuration is read while the application object is made, and the program's
  // fonts are registered while the store opens.
  readFontConfigurationAhead();
  startup::QtSeesNoWorkingFolder qtFolders;
  startup::OrvaneApplication app(argc, argv);
  qtFolders.end();
  loadAppFontsAhead();
  QApplication::setApplicationName(QStringLiteral("Orvane Lumo"));
  QApplication::setLayoutDirection(Qt::RightToLeft);
  startup::Started started = startup::start();
  startup::reportFirstPaintWhenAsked(*started.window);
  if (auto* window = qobject_cast<OrvaneApp*>(started.window.get())) {
    window->showOnScreen();
  } else {
    started.window->show();
  }
  return app.exec();
}
