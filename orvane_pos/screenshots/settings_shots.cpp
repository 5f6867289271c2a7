// The settings panel: the scale link disconnected and connected, the program settings with
// printers, the users with the user dialog, and the updates.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <cstdio>
#include <functional>

#include "app_controller/app_controller.h"
#include "screens/management_panels/module_host.h"
#include "screens/management_panels/scale_link_panel.h"
#include "screens/management_panels/settings_panel.h"
#include "screens/management_panels/settings_panel_printers.h"
#include "screens/management_panels/settings_panel_program.h"
#include "screens/management_panels/settings_panel_users.h"
#include "screens/pos_screen/pos_screen.h"
#include "shots.h"
#include "startup/orvane_app.h"

namespace {

void waitUntil(const std::function<bool()>& done, int ms = 3000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Lets the menu's change of look (160 ms) finish.
void showSection(ShotContext& ctx, SettingsPanel* panel, const QString& key) {
  panel->selectSection(key);
  waitUntil([] { return false; }, 250);
  ctx.settle(12);
}

}  // namespace

void shootSettings(ShotContext& ctx) {
  // The back office opens from the selling screen, not over the quick-sale page.
  if (QuickSalePage* quick = ctx.screen.quickSalePage()) quick->close();
  // A shop with two printers installed and one more named by hand.
  const PrinterEnumerator systemPrinters = printerEnumerator();
  printerEnumerator() = [] {
    return std::optional<QStringList>(QStringList{QStringLiteral("XP-80C Receipt"),
                                                  QStringLiteral("HP LaserJet M110")});
  };
  ctx.controller.saveMainSettings(ctx.controller.settings().marketName, QStringLiteral("0770 123 4567"),
                                  QStringLiteral("XP-80C Receipt"),
                                  {QStringLiteral("XP-80C Receipt"), QStringLiteral("Kitchen-58")});
  ctx.controller.selectModule(QStringLiteral("settings"));
  ctx.settle();
  auto* host = qobject_cast<ModulePanel*>(ctx.screen.productArea());
  auto* panel = host != nullptr ? qobject_cast<SettingsPanel*>(host->panel()) : nullptr;
  if (panel == nullptr) {
    std::fprintf(stderr, "the settings panel did not open\n");
    ++ctx.failures;
    printerEnumerator() = systemPrinters;
    return;
  }
  ScaleReading off;
  Q_EMIT ctx.controller.scaleService().readingPublished(off);
  ctx.settle();
  ctx.save(&ctx.window, QStringLiteral("71_settings_scale_disconnected.png"));

  ScaleReading on;
  on.weight = 1.25;
  on.stable = true;
  on.connected = true;
  on.linkUp = true;
  on.activePort = QStringLiteral("helper://192.168.1.87");
  on.statusText = scale_texts::kConnectedStable;
  Q_EMIT ctx.controller.scaleService().readingPublished(on);
  ctx.settle();
  ctx.save(&ctx.window, QStringLiteral("72_settings_scale_connected.png"));

  // A serial scale: its port and speed in place of the label scale's address.
  if (_BarcodeScaleSyncPanel* scale = panel->scaleLinkPanel()) {
    scale->setLinkKind(_BarcodeScaleSyncPanel::LinkKind::serial);
    ctx.settle();
    ctx.save(&ctx.window, QStringLiteral("72b_settings_scale_serial.png"));
    // After "اختبار قراءة حقيقية": the port is open but no weight arrives, the longest state.
    scale->ipField()->setText(QStringLiteral("COM3"));
    ScaleReading up;
    up.linkUp = true;
    up.activePort = QStringLiteral("COM3");
    up.statusText = scale_texts::kConnectedEmpty;
    Q_EMIT ctx.controller.scaleService().readingPublished(up);
    ctx.settle();
    ctx.save(&ctx.window, QStringLiteral("72c_settings_scale_serial_up.png"));
    scale->setLinkKind(_BarcodeScaleSyncPanel::LinkKind::bridge);
  }

  showSection(ctx, panel, QStringLiteral("program"));
  waitUntil([panel] { return !panel->programSection()->loadingPrinters(); });
  ctx.settle(12);
  ctx.save(&ctx.window, QStringLiteral("73_settings_program.png"));

  showSection(ctx, panel, QStringLiteral("users"));
  ctx.save(&ctx.window, QStringLiteral("74_settings_users.png"));
  std::optional<ManagedUser> admin;
  for (const ManagedUser& u : ctx.controller.managedUsers()) {
    if (u.username == QStringLiteral("admin")) admin = u;
  }
  UserDialog* edit = _showUserDialog(&ctx.window, ctx.controller, admin);
  ctx.settle(12);
  ctx.save(edit, QStringLiteral("75_settings_user_dialog.png"));
  edit->reject();
  UserDialog* added = _showUserDialog(&ctx.window, ctx.controller);
  ctx.settle(12);
  ctx.save(added, QStringLiteral("76_settings_new_user_dialog.png"));
  added->reject();

  showSection(ctx, panel, QStringLiteral("updates"));
  ctx.save(&ctx.window, QStringLiteral("77_settings_updates.png"));

  // A shop of many users, one of them with a long name: the list scrolls down, never sideways.
  qint64 cashierRole = 0;
  for (const RoleOption& role : ctx.controller.roles()) {
    if (role.name == QStringLiteral("cashier")) cashierRole = role.id;
  }
  const QStringList staff = {QStringLiteral("عبد الرحمن محمد عبد الكريم الحسيني"), QStringLiteral("Mohammed Al-Saadi"),
                             QStringLiteral("علي حسين"), QStringLiteral("زينب كاظم"), QStringLiteral("مصطفى جاسم"),
                             QStringLiteral("نور الهدى"), QStringLiteral("حيدر عباس")};
  for (qsizetype i = 0; i < staff.size(); ++i) {
    ctx.controller.saveUser(std::nullopt, true, staff[i], QStringLiteral("2580"), {}, cashierRole,
                            QStringLiteral("counter%1").arg(i + 1));
  }
  showSection(ctx, panel, QStringLiteral("users"));
  ctx.settle(12);
  ctx.save(&ctx.window, QStringLiteral("74b_settings_users_many.png"));

  printerEnumerator() = systemPrinters;
  ctx.controller.selectModule(QStringLiteral("home"));
  ctx.settle();
}
