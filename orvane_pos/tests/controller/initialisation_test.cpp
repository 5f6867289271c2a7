// Start-up of the controller: setup state, help, bridge adoption, derived links, reloads and
// navigation.
#include <QDateTime>
#include <QFileInfo>

#include "app_controller/controller_texts.h"
#include "controller_fixture.h"
#include "platform/folders.h"
#include "scoped_env.h"

namespace {

using Initialisation = ControllerTest;

// A writer killed mid-write leaves its hidden file beside the target; start-up takes away the
// old ones in every folder the program writes whole files to (the updates folder's can be as
// large as a download), and leaves a fresh one, which a live writer may still be writing, and
// others' hidden files however old.
TEST_F(Initialisation, StartUpRemovesWhatKilledWritersLeftInTheProgramsFolders) {
  // APPDATA is set for this test only, before productFolder() is read below.
  ScopedEnv appData("APPDATA", dir_.filePath("appdata").toUtf8());
  const QString documents = documentsFolder() + QStringLiteral("/Orvane Lumo/");
  // One folder of each kind: the store's own, the product folder, the shortages and exports
  // folders under documents, and the updates folder.
  const QStringList folders = {QFileInfo(db().dbPath()).absolutePath(), platform::productFolder(),
                               documents + QStringLiteral("shortages"),
                               documents + QStringLiteral("exports"), updatesFolder()};
  QStringList old;
  QStringList kept;
  // The modification time, an hour back when aged, is what tells an abandoned partial file from
  // one a live writer may still be writing.
  const auto make = [](const QString& path, bool aged) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(64 * 1024, 'x'));
    if (aged) {
      const QDateTime anHourAgo = QDateTime::currentDateTime().addSecs(-3600);
      ASSERT_TRUE(f.setFileTime(anHourAgo, QFileDevice::FileModificationTime));
    }
  };
  for (const QString& folder : folders) {
    ASSERT_TRUE(QDir().mkpath(folder));
    // The program's own partial-file naming, aged: the only kind start-up must remove.
    const QString leftover = folder + QStringLiteral("/.Orvane_Lumo_Setup.exe.orvane-part-k3Jq9Z");
    make(leftover, true);
    old << leftover;
    // Same naming but just written, so it may belong to a live writer and must stay.
    const QString young = folder + QStringLiteral("/.window.ini.orvane-part-Aa0Bb1");
    make(young, false);
    kept << young;
    // Aged hidden files without the partial-file marker belong to others and must stay.
    for (const char* name : {".orvane_pos.sqlite.backup", ".notes.backup", ".prices.backup",
                             ".report.202412"}) {
      make(folder + QLatin1Char('/') + QLatin1String(name), true);
      kept << folder + QLatin1Char('/') + QLatin1String(name);
    }
  }
  // Lists the aged leftovers still present, for the wait and for the failure message.
  const auto left = [&] {
    QStringList out;
    for (const QString& path : old) {
      if (QFileInfo::exists(path)) out << path;
    }
    return out;
  };
  makeController().initialize();
  // Removal may finish after initialize returns, so the test waits for it instead of checking at
  // once.
  EXPECT_TRUE(waitFor([&] { return left().isEmpty(); })) << left().join(' ').toStdString();
  for (const QString& path : kept) EXPECT_TRUE(QFileInfo::exists(path)) << path;
}

TEST_F(Initialisation, FreshStoreWaitsForSetupThenHelpFollowsTheWizard) {
  AppController& c = makeController();
  int notifications = 0;
  QObject::connect(&c, &AppController::changed, [&] { ++notifications; });
  // A new controller counts as loading until initialize has run.
  ASSERT_TRUE(c.loading());
  c.initialize();
  EXPECT_FALSE(c.loading());
  EXPECT_FALSE(c.setupCompleted());
  EXPECT_TRUE(c.showHelp());
  EXPECT_FALSE(c.loggedIn());
  EXPECT_FALSE(c.categories().isEmpty());
  EXPECT_EQ(c.todayReport(), DashboardReport{});
  processEvents();
  // The notification is only counted after the event loop has run, since it is never sent from
  // inside initialize.
  EXPECT_GE(notifications, 1);

  // The wizard acts with the administrator's rights while nobody can sign in yet.
  EXPECT_TRUE(c.can("manage_settings"));
  AppSettings s = c.settings();
  s.marketName = "Souq Al-Khudar";
  s.ownerName = "   ";
  // With true, completion reports kSetupDoneWithDemo, and help stays shown for this start.
  ASSERT_TRUE(c.completeSetup(s, true));
  EXPECT_TRUE(c.setupCompleted());
  EXPECT_TRUE(c.showHelp());
  EXPECT_EQ(c.statusMessage(), controller_texts::kSetupDoneWithDemo);
  // A blank owner name gives the administrator the market's name.
  EXPECT_EQ(db()._scalar("SELECT name FROM users WHERE username = 'admin'").toString(),
            "Souq Al-Khudar");
  EXPECT_EQ(db().setting("setup_completed"), "true");
  // Once set up, nobody signed in holds no right.
  EXPECT_FALSE(c.can("manage_settings"));

  // A later start shows no help.
  AppController& again = makeController();
  again.initialize();
  EXPECT_TRUE(again.setupCompleted());
  EXPECT_FALSE(again.showHelp());
  EXPECT_EQ(again.settings().marketName, "Souq Al-Khudar");
}

// The products are read when first asked for, not before the sign-in face; a store failure then
// reaches the error hook, never a throw into the view that asked.
TEST_F(Initialisation, ProductsReadOnFirstUseSurviveAFailingStore) {
  AppController& c = makeController();
  c.initialize();
  QStringList errors;
  c.setErrorHook([&](const QString& message) { errors << message; });
  // With the table renamed, every products read fails until it is renamed back.
  db()._execute("ALTER TABLE products RENAME TO products_gone");
  EXPECT_TRUE(c.products().isEmpty());
  // The failing read gives an empty list and reaches the hook exactly once.
  EXPECT_EQ(errors.size(), 1);
  db()._execute("ALTER TABLE products_gone RENAME TO products");
  ASSERT_TRUE(c.reloadProducts());
  EXPECT_FALSE(c.products().isEmpty());
  // The successful reload adds no error.
  EXPECT_EQ(errors.size(), 1);
}

TEST_F(Initialisation, ChangesInOneTurnGiveOneNotification) {
  AppController& c = makeController();
  c.initialize();
  // The start-up update check is waited for so its own notification does not fall into the count
  // below.
  ASSERT_TRUE(waitFor([&] { return c.lastUpdateResult().has_value(); }));
  processEvents();
  int notifications = 0;
  int readings = 0;
  QObject::connect(&c, &AppController::changed, [&] { ++notifications; });
  QObject::connect(&c, &AppController::scaleReadingChanged, [&] { ++readings; });
  c.dismissHelp();
  c.selectModule("reports");
  c.cancelInvoice();
  EXPECT_EQ(notifications, 0);  // never from inside an operation
  processEvents();
  // Three changes in one turn give a single notification.
  EXPECT_EQ(notifications, 1);
  // A reading repaints the scale card only.
  c.setManualWeight(1.5);
  ASSERT_TRUE(waitFor([&] { return readings > 0; }));
  processEvents();
  // Still one: a new weight goes out through scaleReadingChanged alone.
  EXPECT_EQ(notifications, 1);
  EXPECT_DOUBLE_EQ(c.scaleReading().weight, 1.5);
}

TEST_F(Initialisation, BridgeProgramReplacesEveryStoredLinkAtEachStart) {
  ScaleConnectionSettings serial;
  serial.name = "old";
  serial.portName = "COM3";
  db().saveScaleSettings(serial);
  ScaleConnectionSettings net = serial;
  net.portName = "tcp://10.0.0.9:4001";
  net.protocolType = "network";
  // Two stored links, serial and network, both to be replaced by the bridge link.
  db().saveScaleSettings(net);
  BarcodeScaleSettings label = db().loadBarcodeScaleSettings();
  // The spaces around the address are dropped in both the derived link and the stored settings.
  label.ip = " 10.1.2.3 ";
  label.networkPort = "9100";
  label.type = "KALVOR_PRO";
  label.defaultScaleCode = "25";
  db().saveBarcodeScaleSettings(label);
  installBridgeProgram();

  AppController& c = makeController();
  c.initialize();

  // Only the bridge link is left, and it is stored, as its id shows.
  EXPECT_EQ(count("scale_settings"), 1);
  ASSERT_TRUE(c.activeScaleSettings());
  const ScaleConnectionSettings& link = *c.activeScaleSettings();
  EXPECT_EQ(link.protocolType, "helper");
  EXPECT_EQ(link.portName, "helper://10.1.2.3");
  EXPECT_EQ(link.name, controller_texts::kBridgeLinkName);
  EXPECT_EQ(link.baudRate, 0);
  EXPECT_TRUE(link.id.has_value());
  const BarcodeScaleSettings stored = db().loadBarcodeScaleSettings();
  // Adoption rewrites the label scale type and network port for the bridge but keeps the trimmed
  // address and the scale code.
  EXPECT_EQ(stored.type, "KALVOR_DLL");
  EXPECT_EQ(stored.networkPort, "4001");
  EXPECT_EQ(stored.ip, "10.1.2.3");
  EXPECT_EQ(stored.defaultScaleCode, "25");
  EXPECT_EQ(c.barcodeScaleSettings(), stored);
  // Adoption writes one info entry naming the new link.
  EXPECT_EQ(count("scale_logs"), 1);
  EXPECT_EQ(count("scale_logs", "level = 'info' AND port_name = 'helper://10.1.2.3'"), 1);
}

TEST_F(Initialisation, WithoutTheBridgeStoredLinksStay) {
  ScaleConnectionSettings serial;
  serial.name = "counter";
  serial.portName = "COM3";
  db().saveScaleSettings(serial);
  AppController& c = makeController();
  c.initialize();
  ASSERT_TRUE(c.activeScaleSettings());
  EXPECT_EQ(c.activeScaleSettings()->portName, "COM3");
  // Without the bridge nothing is adopted, so nothing is logged.
  EXPECT_EQ(count("scale_logs"), 0);
}

TEST(DerivedLink, FromLabelScaleSettings) {
  struct Case {
    QString type, ip, networkPort, comPort;
    QString name, port, protocol;
  };
  const QString prefix = controller_texts::kScaleNamePrefix;
  // A trimmed address gives a tcp link, with 4001 when the port text is not a number; a blank
  // address falls back to the trimmed COM port, and a blank one to COM4; the bridge type ignores
  // the typed address and gives its fixed helper link.
  const Case cases[] = {
      {"KALVOR_PRO", " 10.0.0.5 ", "abc", "COM4", prefix + "KALVOR_PRO", "tcp://10.0.0.5:4001",
       "network"},
      {"KALVOR_PRO", "10.0.0.5", " 502 ", "COM4", prefix + "KALVOR_PRO", "tcp://10.0.0.5:502",
       "network"},
      // The address is used as typed, not normalised, for a direct network link.
      {"X", "scale.local", "4001", "", prefix + "X", "tcp://scale.local:4001", "network"},
      {"KALVOR_PRO", "  ", "4001", " COM7 ", prefix + "KALVOR_PRO", "COM7", "serial"},
      {"KALVOR_PRO", "", "4001", "  ", prefix + "KALVOR_PRO", "COM4", "serial"},
      {"KALVOR_DLL", "bad address", "4001", "", controller_texts::kBridgeLinkName,
       "helper://192.168.1.87", "helper"},
  };
  for (const Case& k : cases) {
    BarcodeScaleSettings s;
    s.type = k.type;
    s.ip = k.ip;
    s.networkPort = k.networkPort;
    s.comPort = k.comPort;
    const ScaleConnectionSettings link = AppController::_scaleConnectionFromBarcode(s);
    SCOPED_TRACE(k.port.toStdString());
    EXPECT_EQ(link.name, k.name);
    EXPECT_EQ(link.portName, k.port);
    EXPECT_EQ(link.protocolType, k.protocol);
    // Serial and network links get 9600 baud, helper links 0.
    EXPECT_EQ(link.baudRate, k.protocol == "helper" ? 0 : 9600);
    EXPECT_EQ(link.weightRegex, defaultWeightPattern());
    EXPECT_FALSE(link.id.has_value());
    // A derived link counts as having succeeded and is not yet stored.
    EXPECT_TRUE(link.lastSuccessAt.has_value());
  }
}

TEST(DerivedLink, NetworkPortText) {
  // Only whole numbers from 1 to 65535 are taken, spaces allowed; 0, 65536, negatives, decimals,
  // empty text and overflowing text all give 4001.
  const std::pair<QString, int> cases[] = {
      {"65535", 65535}, {"65536", 4001}, {"0", 4001},    {" 502 ", 502},
      {"-5", 4001},     {"abc", 4001},   {"", 4001},     {"12.5", 4001},
      {"1", 1},         {"99999999999999999999", 4001},
  };
  for (const auto& [text, port] : cases) {
    EXPECT_EQ(AppController::_networkPort(text), port) << text.toStdString();
  }
}

TEST_F(Initialisation, ModulesReloadWhatTheyShow) {
  markSetupCompleted();
  AppController& c = makeController();
  c.initialize();
  ASSERT_TRUE(c.login("admin", kAdminPin));
  ASSERT_TRUE(c.managedUsers().isEmpty());
  db().saveDailyShortage(std::nullopt, "Abu Ali", "0770", QDateTime::currentDateTime(),
                         QDateTime::currentDateTime().addDays(1), ShortageStatus::fresh, "",
                         {DailyShortageItem{0, std::nullopt, "Tomato", ShortageUnit::kg, 5,
                                            DailyShortageItem::defaultQualityGrade(), ""}},
                         1);

  // The home module loads neither users nor shortages.
  c.selectModule("home");
  EXPECT_EQ(c.activeModule(), "home");
  EXPECT_TRUE(c.managedUsers().isEmpty());
  EXPECT_TRUE(c.dailyShortages().isEmpty());

  // reports loads users, roles, permissions and audit rows, but still no shortages.
  c.selectModule("reports");
  EXPECT_FALSE(c.managedUsers().isEmpty());
  EXPECT_FALSE(c.roles().isEmpty());
  EXPECT_FALSE(c.permissions().isEmpty());
  EXPECT_FALSE(c.auditRows().isEmpty());
  EXPECT_TRUE(c.dailyShortages().isEmpty());

  // purchases loads the shortages; the search keeps only those whose text matches, here part of
  // the shopper's name.
  c.selectModule("purchases");
  EXPECT_EQ(c.dailyShortages().size(), 1);
  c.setShortageSearch("nobody");
  EXPECT_TRUE(c.dailyShortages().isEmpty());
  c.setShortageSearch("Abu");
  EXPECT_EQ(c.dailyShortages().size(), 1);
}

TEST_F(Initialisation, FlagsAndPriceRights) {
  markSetupCompleted();
  // With both rows gone, the defaults show: discounts off, price editing on.
  db()._execute("DELETE FROM feature_flags WHERE key IN ('discounts', 'price_editing')");
  AppController& c = makeController();
  c.initialize();
  EXPECT_FALSE(c.featureEnabled("discounts"));
  // A missing price_editing row leaves editing on; nobody signed in may not edit.
  EXPECT_FALSE(c.canEditPrices());
  ASSERT_TRUE(c.login("admin", kAdminPin));
  EXPECT_TRUE(c.canEditPrices());
  EXPECT_TRUE(c.canSell());

  // The flags change in the store only; a new controller reads them at start-up.
  setFlag("price_editing", false);
  setFlag("discounts", true);
  AppController& again = makeController();
  again.initialize();
  ASSERT_TRUE(again.login("admin", kAdminPin));
  EXPECT_FALSE(again.canEditPrices());
  EXPECT_TRUE(again.featureEnabled("discounts"));
}

TEST_F(Initialisation, DarkThemeFollowsTheStoredSetting) {
  db().upsertSetting("theme_mode", QStringLiteral("dark"));
  AppController& c = makeController();
  c.initialize();
  EXPECT_TRUE(c.isDark());
}

TEST_F(Initialisation, DeletingTheSelectedCategoryShowsAllProducts) {
  markSetupCompleted();
  AppController& c = makeController();
  c.initialize();
  ASSERT_TRUE(c.login("admin", kAdminPin));
  ASSERT_TRUE(c.saveProductCategory(std::nullopt, "#123456", "Empty shelf"));
  ProductCategory added;
  for (const ProductCategory& cat : c.categories()) {
    if (cat.name == "Empty shelf") added = cat;
  }
  ASSERT_GT(added.id, 0);
  // An empty category filters the list down to nothing.
  c.setCategory(added.id);
  EXPECT_TRUE(c.products().isEmpty());
  ASSERT_TRUE(c.deleteProductCategory(added));
  // Deleting the selected category resets the selection to 0, which shows every product.
  EXPECT_EQ(c.selectedCategoryId(), 0);
  EXPECT_EQ(c.products(), db().products());
  EXPECT_EQ(c.statusMessage(), controller_texts::kCategoryDeleted);
}

}  // namespace
