#include "startup/start.h"

#include <QApplication>

#include "app_fonts.h"
#include "app_theme.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/register_screens.h"

#include "startup/error_handling.h"
#include "startup/orvane_app.h"
#include "startup/qt_translations.h"
#include "startup/single_instance.h"
#include "startup/startup_error_app.h"
#include "startup/startup_log.h"

namespace startup {

Started start(const QString& storeFolder) {
  Started started;
  try {
    // Qt's own texts (a field's right-click menu, standard dialog buttons) in Arabic from the
    // first face on, the start-up error screen included.
    installQtTranslations();
    _acquireSingleInstanceLock(storeFolder);
    // The window first, so that the sign-in face's pictures and icons are drawn on workers, for
    // the size it will have, while the store opens, the fonts load and the screen is built.
    auto window = std::make_unique<OrvaneApp>();
    PosScreen::decodeSignInFaceAhead(window->plannedViewSize(), window->devicePixelRatioF());
    // Qt carries the date-format data of every locale; there is nothing to load here.
    started.store = std::make_unique<AppDatabase>(storeFolder);
    started.store->open();
    // The window never shows a controller that is still loading.
    started.controller = std::make_unique<AppController>(*started.store);
    started.controller->setErrorHook(
        [](const QString& message) { return _writeStartupLog(message, {}); });
    started.controller->initialize();
    PosScreen::keepFacesAheadFor(*started.controller);
    // The Cairo font (its loading started in main) and the theme the stored setting theme_mode
    // asks for.
    loadAppFonts();
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
      applyTheme(*app, started.controller->isDark());
    }
    registerScreens();
    // Built inside the window, so that the screen is not styled a second time when it moves in.
    window->setHomeView(new PosScreen(*started.controller, window.get()));
    askBeforeLosingWork(*window, *started.controller);
    started.window = std::move(window);
    return started;
  } catch (...) {
    const QString error = currentExceptionText();
    // The stack of the throw is gone once the error is caught; the text names the failure.
    const bool logged = _writeStartupLog(error, {});
    started.window = std::make_unique<StartupErrorApp>(error, logged);
    return started;
  }
}

}  // namespace startup
