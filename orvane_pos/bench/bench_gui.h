#pragma once
// What the benchmarks of screens share: the widget application dressed as the program dresses
// it, and the turn of the event loop that delivers what the last action posted.
#include <QApplication>

#include "app_fonts.h"
#include "app_theme.h"

namespace bench_gui {

// The widget application of the benchmark program with the program's fonts, theme and
// direction; none when the program runs without one.
inline QApplication* guiApp() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app == nullptr) return nullptr;
  static const bool dressed = [app] {
    loadAppFonts();
    applyTheme(*app, false);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    return true;
  }();
  (void)dressed;
  return app;
}

// Events posted by the last action: the coalesced notification, then the paint.
inline void flush() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents();
}

}  // namespace bench_gui
