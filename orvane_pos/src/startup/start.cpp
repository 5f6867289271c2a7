#include "startup/start.h"

#include <QApplication>
#include <QFileInfo>

#include "app_fonts.h"
#include "app_theme.h"
#include "platform/folders.h"
#include "platform/user_folders.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/register_screens.h"
#include "services/update_service.h"

#include "startup/error_handling.h"
#include "startup/orvane_app.h"
#include "startup/qt_translations.h"
#include "startup/single_instance.h"
#include "startup/startup_error_app.h"
#include "startup/startup_log.h"

namespace startup {
namespace {

// The folders the program keeps its files in, where they exist already: the store's, the logs'
// and the updates'. Each is used only as the shop's own (closed to others, as a new one is); one
// that another account made, or put in place of the shop's, stops the start before anything is
// written into it, with the folder and the reason.
void checkOwnFolders(const QString& storeFolder) {
  const QString store = QFileInfo(AppDatabase::databaseFilePath(storeFolder)).path();
  const QString product = platform::productFolder();
  const struct {
    QString path;
    QString own;  // the program's folder that path lies in
  } folders[] = {
      {store, store},
      {product + QStringLiteral("/logs"), product},
      {UpdateService::defaultUpdatesFolder(), platform::downloadsAppFolder()},
  };
  for (const auto& folder : folders) {
    QString why;
    if (!platform::checkOwnFolders(folder.path, folder.own, &why)) {
      throw std::runtime_error(why.toStdString());
    }
  }
}

}  // namespace

Started start(const QString& storeFolder) {
  Started started;
  try {
    // Qt's own texts (a field's right-click menu, standard dialog buttons) in Arabic from the
    // first face on, the start-up error screen included.
    installQtTranslations();
    checkOwnFolders(storeFolder);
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
