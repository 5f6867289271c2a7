// orvane_screenshots <outdir>: starts the real selling screen offscreen on a temporary seeded
// shop and writes a PNG of each screen, dialog and panel (one file of shots per area, see
// shots.h). Nothing reaches the network or a serial port: the scale and update endpoints point
// at closed ports on this computer.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "app_controller/app_controller.h"
#include "app_database/app_database.h"
#include "app_fonts.h"
#include "app_theme.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/register_screens.h"
#include "shots.h"
#include "startup/orvane_app.h"

namespace {

quint16 closedPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

}  // namespace

int main(int argc, char** argv) {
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
  for (const char* sub : {"helpers", "bin", "documents", "updates", "appdata"}) {
    QDir().mkpath(dir.filePath(QString::fromLatin1(sub)));
  }

  AppDatabase store(dir.filePath(QStringLiteral("base")));
  store.open();
  BarcodeScaleSettings label = store.loadBarcodeScaleSettings();
  label.ip = QStringLiteral("127.0.0.1");
  label.networkPort = QString::number(closedPort());
  store.saveBarcodeScaleSettings(label);

  AppController::Services services;
  ScaleServiceOptions scale;
  scale.helpers.programDir = dir.filePath(QStringLiteral("bin"));
  scale.helpers.workingDir = dir.filePath(QStringLiteral("bin"));
  scale.helpers.helperFolder = dir.filePath(QStringLiteral("helpers"));
  scale.listSerialPorts = [] { return QStringList(); };
  services.scale = std::make_unique<ScaleService>(scale);
  services.receipt = std::make_unique<ReceiptService>(dir.filePath(QStringLiteral("documents")));
  services.exporter = std::make_unique<ExportService>(store, dir.filePath(QStringLiteral("documents")));
  UpdateService::Options update;
  update.endpoint = QStringLiteral("https://127.0.0.1:%1").arg(closedPort());
  update.updatesFolder = dir.filePath(QStringLiteral("updates"));
  services.update = std::make_unique<UpdateService>(update);

  AppController controller(store, std::move(services));
  controller.initialize();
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
  shootSettings(ctx);
  // Each area's shots follow here, one call per file of shots.
  return ctx.failures == 0 ? 0 : 1;
}
