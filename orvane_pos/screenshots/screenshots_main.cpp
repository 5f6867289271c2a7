// orvane_screenshots <outdir> [WIDTHxHEIGHT]: starts the real selling screen offscreen on a
// temporary seeded shop and writes a PNG of each screen, dialog and panel (one file of shots per
// area, see shots.h). The window is 1366 x 768 unless a size is given; with a size, the offscreen
// screen has that size too and every PNG is that size, dialogs drawn where they stand over the
// window. Nothing reaches the network or a serial port: the scale and update endpoints point
// at closed ports on this computer.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSize>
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
#include "startup/qt_translations.h"

namespace {

// "1366x768" as a size; invalid otherwise.
QSize parseSize(const char* text) {
  static const QRegularExpression pattern(QStringLiteral("^([1-9][0-9]{2,4})x([1-9][0-9]{2,4})$"));
  const QRegularExpressionMatch m = pattern.match(QString::fromLatin1(text));
  return m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize();
}

}  // namespace

int main(int argc, char** argv) {
  platform::honourInstallSettingsOverride();  // the temporary shop has its own settings file
  const QSize asked = argc >= 3 ? parseSize(argv[2]) : QSize();
  if (argc < 2 || argc > 3 || (argc == 3 && !asked.isValid())) {
    std::fprintf(stderr, "usage: orvane_screenshots <outdir> [WIDTHxHEIGHT]\n");
    return 2;
  }
  // The offscreen screen takes the asked size, so that dialogs place and limit themselves as on
  // a real screen of that size.
  QTemporaryDir screenDir;
  if (asked.isValid() && qgetenv("QT_QPA_PLATFORM") == "offscreen" && screenDir.isValid()) {
    QFile config(screenDir.filePath(QStringLiteral("screen.json")));
    if (config.open(QIODevice::WriteOnly)) {
      config.write(QStringLiteral("{\"screens\": [{\"name\": \"shots\", \"x\": 0, \"y\": 0, "
                                  "\"width\": %1, \"height\": %2, \"logicalDpi\": 96, "
                                  "\"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                       .arg(asked.width())
                       .arg(asked.height())
                       .toUtf8());
      config.close();
      qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
    }
  }
  const QSize screenSize = asked.isValid() ? asked : QSize(1366, 768);
  QApplication app(argc, argv);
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
  // Qt's own texts in Arabic, as the program shows them (a missing file is logged in the
  // temporary shop).
  startup::installQtTranslations();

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
  window.resize(screenSize);
  window.show();
  ShotContext::settle();

  ShotContext ctx{out, pin, dir.path(), store, controller, window, *screen, screenSize, asked.isValid()};
  // Each area's shots follow here, one call per file of shots, each on a window of the screen's
  // size.
  for (void (*area)(ShotContext&) : {shootSellingScreen, shootSellingDialogs, shootPanels, shootSetupWizard,
                                     shootSettings, shootCatalogPanels, shootCashierView}) {
    ctx.resetWindow();
    area(ctx);
  }
  return ctx.failures == 0 ? 0 : 1;
}
