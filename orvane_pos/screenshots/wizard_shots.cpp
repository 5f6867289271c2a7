// The first run: the setup wizard over the working frame of a new shop (a store of its own, so
// that the main shop stays signed in for the other shots), each of its steps, a finish that the
// store could not save, then the login that follows the finish; and the start-up error screen.
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>

#include "app_controller/app_controller.h"
#include "app_database/app_database.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/setup_wizard/setup_wizard.h"
#include "shots.h"
#include "startup/orvane_app.h"
#include "startup/startup_error_app.h"
#include "startup/startup_texts.h"

void shootSetupWizard(ShotContext& ctx) {
  ShotShop shop(QDir(ctx.tempFolder).filePath(QStringLiteral("first-run")));
  {
    OrvaneApp window;
    auto* screen = new PosScreen(*shop.controller);
    window.setHomeView(screen);
    window.resize(ctx.screenSize);
    window.show();
    ctx.settle();
    auto* wizard = qobject_cast<SetupWizard*>(screen->setupOverlay());
    if (wizard == nullptr) {
      std::fprintf(stderr, "no setup wizard over a new shop\n");
      ++ctx.failures;
      return;
    }
    const auto step = [&](const char* name) {
      // Past the cross-fade between the cards.
      QElapsedTimer fade;
      fade.start();
      while (fade.elapsed() < SetupWizard::kFadeMs + 120) ctx.settle(1);
      ctx.save(&window, QString::fromLatin1(name));
    };
    step("10_wizard_language.png");
    wizard->_next();
    wizard->ownerField()->setText(QStringLiteral("Sara"));
    wizard->phoneField()->setText(QStringLiteral("07701234567"));
    step("11_wizard_market.png");
    wizard->_next();
    step("12_wizard_printer_scale.png");
    wizard->_next();
    step("13_wizard_products.png");

    // A store that refuses the finish: the wizard stays on its last step and says so. The
    // error is expected here; it goes nowhere.
    shop.controller->setErrorHook([](const QString&) {});
    shop.store->_execute("ALTER TABLE app_settings RENAME TO app_settings_away");
    wizard->_next();
    step("14_wizard_finish_failed.png");
    shop.store->_execute("ALTER TABLE app_settings_away RENAME TO app_settings");
    wizard->_next();
    ctx.settle();
    ctx.save(&window, QStringLiteral("15_login_after_setup.png"));
  }

  StartupErrorApp error(QString::fromUtf8(startup::kAlreadyRunningText));
  if (ctx.composite) error.resize(ctx.screenSize);
  error.show();
  ctx.settle();
  ctx.save(&error, QStringLiteral("16_startup_error.png"));

  // The same failure on a full disk, where its details could not be logged either.
  StartupErrorApp unlogged(QStringLiteral("database or disk is full"), false);
  if (ctx.composite) unlogged.resize(ctx.screenSize);
  unlogged.show();
  ctx.settle();
  ctx.save(&unlogged, QStringLiteral("16_startup_error_not_logged.png"));
}
