// orvane_screenshots <outdir>: starts the real selling screen offscreen on a temporary seeded
// shop and writes a PNG of each screen, dialog and panel (one file of shots per area, see
// shots.h). Nothing reaches the network or a serial port: the scale and update endpoints point
// at closed ports on this computer.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "app_controller/app_controller.h"
#include "app_database/app_database.h"
#include "app_fonts.h"
#include "app_theme.h"
#include "platform/install_settings.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/register_screens.h"
#include "shots.h"
#include "startup/orvane_app.h"

int main(int argc, char** argv) {
  platform::honourInstallSettingsOverride();  // the temporary shop has its own settings file
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: orvane_screenshots <outdir>\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);
  QApplication::setLayoutDirection(Qt::RightToLeft);
  loadAppFonts();
  applyTheme(app, false);

  QTemporaryDir dir;
  const QString pin = QStringLiteral("2468");
  {
    QFile ini(dir.filePath(QStringLiteral("install.ini")));
    if (!ini.open(QIODevice::WriteOnly)) return 1;
    ini.write("[install]\ninitialAdminPassword=" + pin.toUtf8() + "\nscaleHelperFolder=" +
              dir.filePath(QStringLiteral("helpers")).toUtf8() + "\n");
  }
  qputenv("ORVANE_INSTALL_INI", dir.filePath(QStringLiteral("install.ini")).toLocal8Bit());
  qputenv("APPDATA", dir.filePath(QStringLiteral("appdata")).toLocal8Bit());
  QDir().mkpath(dir.filePath(QStringLiteral("appdata")));

  ShotShop shop(dir.path());
  AppDatabase& store = *shop.store;
  AppController& controller = *shop.controller;
  AppSettings settings = controller.settings();
  settings.ownerName = QStringLiteral("Admin");
  controller.completeSetup(settings, true);
  controller.dismissHelp();

  registerScreens();
  OrvaneApp window;
  auto* screen = new PosScreen(controller);
  window.setHomeView(screen);
  window.resize(1366, 768);
  window.show();
  ShotContext::settle();

  ShotContext ctx{out, pin, dir.path(), store, controller, window, *screen};
  shootSellingScreen(ctx);
  shootSellingDialogs(ctx);
  shootPanels(ctx);
  shootSetupWizard(ctx);
  shootSettings(ctx);
  // Each area's shots follow here, one call per file of shots.
  shootCatalogPanels(ctx);
  return ctx.failures == 0 ? 0 : 1;
}
