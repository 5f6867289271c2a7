// orvane_screenshots <outdir>: starts the real selling screen offscreen on a temporary seeded
// shop and writes a PNG of each face: login, the selling screen with a cart, the complete
// dialog, the held invoices and the quick-sale page. Nothing reaches the network or a serial
// port: the scale and update endpoints point at closed ports on this computer.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "app_controller/app_controller.h"
#include "app_database/app_database.h"
#include "app_fonts.h"
#include "app_theme.h"
#include "screens/pos_screen/login_screen.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/sale_actions.h"
#include "screens/pos_screen/sale_console.h"
#include "startup/orvane_app.h"

namespace {

quint16 closedPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

void settle(int rounds = 6) {
  for (int i = 0; i < rounds; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents();
  }
}

bool save(QWidget* widget, const QString& folder, const QString& name) {
  settle();
  const QString path = QDir(folder).filePath(name);
  const bool ok = widget->grab().save(path);
  std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
  return ok;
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

  OrvaneApp window;
  auto* screen = new PosScreen(controller);
  window.setHomeView(screen);
  window.resize(1366, 768);
  window.show();
  settle();

  int failures = 0;
  failures += !save(&window, out, QStringLiteral("01_login.png"));

  if (!controller.login(QStringLiteral("admin"), pin)) {
    std::fprintf(stderr, "could not sign in with the installation PIN\n");
    return 1;
  }
  settle();
  controller.setManualWeight(1.25);
  settle();
  const QList<Product> products = controller.products();
  for (int i = 0; i < std::min<int>(4, products.size()); ++i) {
    controller.addProduct(products[i * 3 % products.size()]);
  }
  settle();
  failures += !save(&window, out, QStringLiteral("02_selling_screen.png"));

  CompleteSaleDialog* complete = _showCompleteDialog(&window, controller);
  complete->choosePayment(QStringLiteral("cash"));
  settle();
  failures += !save(complete, out, QStringLiteral("03_complete_dialog.png"));
  complete->reject();

  controller.suspendInvoice();
  controller.addProduct(products.value(1));
  controller.suspendInvoice();
  settle();
  HeldInvoicesDialog* held = _showHeldInvoicesDialog(&window, controller);
  settle();
  failures += !save(held, out, QStringLiteral("04_held_invoices.png"));
  held->reject();

  controller.addProduct(products.value(2));
  screen->_openQuickSale();
  settle();
  failures += !save(&window, out, QStringLiteral("05_quick_sale.png"));

  return failures == 0 ? 0 : 1;
}
