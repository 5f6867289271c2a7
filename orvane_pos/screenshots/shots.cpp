/*
 * Builds the temporary shop every area of shots runs on, and the two helpers they all use.
 * ShotShop makes its folders, opens the store, points the label scale at a closed local port,
 * records a rolled-back patch as the last update, then hands scale, receipt, export and update
 * services to an initialised controller; the destructor frees the controller before the store it
 * holds. ShotContext::save settles events, then writes either the widget's own picture or, in
 * composite mode, the dialog chain painted over its top window, counting each failed write.
 */
#include "shots.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QTcpServer>
#include <cstdio>

#include "app_controller/app_controller.h"
#include "app_database/app_database.h"

namespace {

// Takes a port the system reports free on this computer, then closes it so nothing listens there.
quint16 closedPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

}  // namespace

ShotShop::ShotShop(const QString& folder) {
  const QDir dir(folder);
  for (const char* sub : {"helpers", "bin", "documents", "updates"}) {
    dir.mkpath(QString::fromLatin1(sub));
  }
  store = std::make_unique<AppDatabase>(dir.filePath(QStringLiteral("base")));
  store->open();
  BarcodeScaleSettings label = store->loadBarcodeScaleSettings();
  label.ip = QStringLiteral("127.0.0.1");
  label.networkPort = QString::number(closedPort());
  store->saveBarcodeScaleSettings(label);
  // The updates section shows the last update tried: here a patch that was rolled back.
  store->upsertSetting(QStringLiteral("update_last_version"), QStringLiteral("1.0.41"));
  store->upsertSetting(QStringLiteral("update_last_sha256"), QString(64, QLatin1Char('0')));
  store->upsertSetting(QStringLiteral("update_last_kind"), QStringLiteral("patch"));
  store->upsertSetting(QStringLiteral("update_last_state"), QStringLiteral("not-applied"));
  store->upsertSetting(QStringLiteral("update_last_reason"), QStringLiteral("replace-failed"));

  AppController::Services services;
  ScaleServiceOptions scale;
  scale.helpers.programDir = dir.filePath(QStringLiteral("bin"));
  scale.helpers.workingDir = dir.filePath(QStringLiteral("bin"));
  scale.helpers.helperFolder = dir.filePath(QStringLiteral("helpers"));
  scale.keepOffSystemSerialPorts();
  services.scale = std::make_unique<ScaleService>(scale);
  services.receipt = std::make_unique<ReceiptService>(dir.filePath(QStringLiteral("documents")));
  services.exporter = std::make_unique<ExportService>(*store, dir.filePath(QStringLiteral("documents")));
  UpdateService::Options update;
  update.endpoint = QStringLiteral("https://127.0.0.1:%1").arg(closedPort());
  update.updatesFolder = dir.filePath(QStringLiteral("updates"));
  services.update = std::make_unique<UpdateService>(update);
  controller = std::make_unique<AppController>(*store, std::move(services));
  controller->initialize();
}

// The controller was built on *store, so it goes first.
ShotShop::~ShotShop() {
  controller.reset();
  store.reset();
}

// Each round runs events for up to 20 ms and then delivers posted ones; six rounds by default.
void ShotContext::settle(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents();
  }
}

QPixmap ShotContext::overWindow(QWidget* dialog, QWidget* window) {
  QPixmap canvas = window->grab();
  // The open windows from the window up to the dialog (a date picker over its dialog).
  QList<QWidget*> chain;
  // Climbs from the dialog through its parents' top-level windows until the base window;
  // prepending puts the lowest dialog first so it is painted under the ones above, and hidden
  // windows are left out.
  for (QWidget* w = dialog; w != nullptr && w != window; w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
    if (w->isVisible()) chain.prepend(w);
  }
  QPainter p(&canvas);
  // Places each window by its global position relative to the base window, e.g. window at (100,
  // 50) and dialog at (400, 250) draws at (300, 200).
  const QPoint origin = window->mapToGlobal(QPoint(0, 0));
  for (QWidget* w : chain) p.drawPixmap(w->mapToGlobal(QPoint(0, 0)) - origin, w->grab());
  return canvas;
}

bool ShotContext::save(QWidget* widget, const QString& name) {
  settle();
  const QString path = QDir(out).filePath(name);
  // A dialog's picture is taken over the window it was opened from.
  QWidget* home = nullptr;
  if (widget->isWindow()) {
    // Ends on the outermost top-level window above this one; it stays null for a window without a
    // parent, which is then grabbed alone.
    for (QWidget* w = widget; w->parentWidget() != nullptr;) home = w = w->parentWidget()->window();
  }
  const QPixmap picture = composite && home != nullptr ? overWindow(widget, home) : widget->grab();
  const bool ok = picture.save(path);
  std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
  // A write that fails is printed to stderr and counted, so main() returns 1.
  if (!ok) ++failures;
  return ok;
}
