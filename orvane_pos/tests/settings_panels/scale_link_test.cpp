// The scale link panel: its fields' starting values, the status header, the approval stored
// through the controller, and a test that reads a real weight from the stand-in bridge program.
#include <QDir>
#include <QFile>
#include <QComboBox>
#include <QLineEdit>
#include <QTcpServer>

#include "app_controller/controller_texts.h"
#include "pty_scale.h"
#include "screens/management_panels/settings_texts.h"
#include "services/scale_service/helper_programs.h"
#include "services/scale_service/scale_texts.h"
#include "settings_fixture.h"

namespace {

namespace texts = settings_texts;

class ScaleLink : public SettingsPanelTest {
 protected:
  _BarcodeScaleSyncPanel* openScaleLink() {
    SettingsPanel* panel = openSettings();
    return panel != nullptr ? panel->scaleLinkPanel() : nullptr;
  }
  // The stand-in bridge where the scale service looks for it (beside the program), playing
  // the script.
  QString installBridge(const QString& script) {
    const QString folder = dir_.filePath(QStringLiteral("bin/kalvor_bridge"));
    QDir().mkpath(folder);
    const QString target = QDir(folder).filePath(kalvor_helper::bridgeProgramName());
    EXPECT_TRUE(QFile::copy(QStringLiteral(KALVOR_BRIDGE_FIXTURE), target));
    QFile::setPermissions(target, QFile::permissions(target) | QFile::ExeOwner);
    QFile f(QDir(folder).filePath(QStringLiteral("bridge_script.txt")));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(script.toUtf8());
    return folder;
  }
  static QStringList invocations(const QString& folder) {
    QFile f(QDir(folder).filePath(QStringLiteral("invocations.log")));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  static ScaleConnectionSettings link(const QString& port, const QString& protocol) {
    ScaleConnectionSettings s;
    s.name = QStringLiteral("stored");
    s.portName = port;
    s.protocolType = protocol;
    s.baudRate = 0;
    return s;
  }
};

TEST_F(ScaleLink, FieldsStartFromTheActiveLinkOrTheStoredAddress) {
  using Kind = _BarcodeScaleSyncPanel::LinkKind;
  ScaleConnectionSettings serial = link("COM5", "serial");
  serial.baudRate = 4800;
  struct Case {
    const char* what;
    std::optional<ScaleConnectionSettings> active;
    QString storedIp;
    QString expected;
    Kind kind = Kind::bridge;
  } cases[] = {
      // The screen opens the link it derives from the stored address, so every address here
      // is one of this machine's; "localhost" is a host name that no resolver is asked about.
      {"stored address", std::nullopt, "127.0.0.5", "127.0.0.5"},
      {"no address", std::nullopt, "", kalvor_helper::kDefaultKalvorIp},
      {"host name", std::nullopt, "localhost", kalvor_helper::kDefaultKalvorIp},
      {"helper link", link("helper://127.9.8.7", "helper"), "127.0.0.5", "127.9.8.7"},
      {"network link", link("TCP://127.0.0.2:9", "network"), "127.0.0.5", "127.0.0.2:9",
       Kind::network},
      {"serial link", serial, "127.0.0.5", "COM5", Kind::serial},
  };
  freshScreen();  // the first-run setup done (it stores the wizard's port as the link)
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db()._execute("DELETE FROM scale_settings");
    if (c.active) db().saveScaleSettings(*c.active);
    BarcodeScaleSettings label = db().loadBarcodeScaleSettings();
    label.ip = c.storedIp;
    label.defaultScaleCode = QStringLiteral("31");
    db().saveBarcodeScaleSettings(label);
    freshScreen();
    _BarcodeScaleSyncPanel* panel = openScaleLink();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->ipField()->text(), c.expected);
    EXPECT_EQ(panel->codeField()->text(), "31");
    EXPECT_EQ(panel->linkKind(), c.kind);
    EXPECT_EQ(panel->baudBox()->isVisibleTo(panel), c.kind == Kind::serial);
    if (c.kind == Kind::serial) {
      EXPECT_EQ(panel->baudBox()->currentData().toInt(), 4800);
    }
    // The label scale's address is still what the bridge kind offers.
    panel->setLinkKind(Kind::bridge);
    if (c.kind == Kind::network) {
      EXPECT_EQ(panel->ipField()->text(), "127.0.0.2");
    }
  }
}

// A serial scale (port and speed) and a network scale (address and port) are set up from the
// section like the label scale: approved, they are the stored link the service opens; the
// label scale's own settings keep all but the code.
TEST_F(ScaleLink, SerialAndNetworkScalesAreApprovedAsTheLinkThatOpens) {
  scale_test::PtyScale pty;
  ASSERT_TRUE(pty.valid());
  QTcpServer network;
  ASSERT_TRUE(network.listen(QHostAddress::LocalHost, 0));
  makeController();
  showScreen();
  _BarcodeScaleSyncPanel* panel = openScaleLink();
  ASSERT_NE(panel, nullptr);
  const BarcodeScaleSettings labelBefore = db().loadBarcodeScaleSettings();
  using Kind = _BarcodeScaleSyncPanel::LinkKind;
  const QString address = QStringLiteral("127.0.0.1:%1").arg(network.serverPort());
  const struct {
    Kind kind;
    QString typed;
    QString port;
    QString protocol;
    int baud;
  } cases[] = {
      {Kind::serial, pty.path(), pty.path(), "serial", 19200},
      {Kind::network, address, QStringLiteral("tcp://") + address, "network", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.protocol.toStdString());
    panel->setLinkKind(c.kind);
    panel->ipField()->setText(c.typed);
    panel->codeField()->setText(QStringLiteral("28"));
    if (c.baud) panel->baudBox()->setCurrentIndex(panel->baudBox()->findData(c.baud));
    panel->approveButton()->click();
    settle();
    const auto active = db().activeScaleSettings();
    ASSERT_TRUE(active);
    EXPECT_EQ(active->portName, c.port);
    EXPECT_EQ(active->protocolType, c.protocol);
    EXPECT_EQ(active->baudRate, c.baud);
    const BarcodeScaleSettings label = db().loadBarcodeScaleSettings();
    EXPECT_EQ(label.defaultScaleCode, "28");
    EXPECT_EQ(label.ip, labelBefore.ip);
    EXPECT_EQ(label.type, labelBefore.type);
    ASSERT_TRUE(waitUntil(
        [&] {
          const ScaleReading& r = controller().scaleReading();
          return r.linkUp && r.activePort == c.port;
        },
        5000));
  }
}

TEST_F(ScaleLink, TheHeaderFollowsTheLiveReading) {
  makeController();
  showScreen();
  _BarcodeScaleSyncPanel* panel = openScaleLink();
  ASSERT_NE(panel, nullptr);
  // Before any weight arrives.
  EXPECT_EQ(panel->weightLabel()->text(), QStringLiteral("0.000") + texts::kgSuffix);
  // Only the readings below: the controller's own link is closed, and its last reading (the
  // closed link) has reached the controller. A closed link publishes nothing more.
  ScaleService& service = controller().scaleService();
  service.stop();
  ASSERT_TRUE(waitUntil([&] { return controller().scaleReading() == service.current(); }, 5000));

  const auto reading = [](bool connected, bool stable, bool linkUp, const QString& port,
                          double weight) {
    ScaleReading r;
    r.connected = connected;
    r.stable = stable;
    r.linkUp = linkUp;
    r.activePort = port;
    r.weight = weight;
    r.statusText = QStringLiteral("status of ") + port;
    return r;
  };
  const QString port = QStringLiteral("helper://10.0.0.9");
  struct Case {
    ScaleReading reading;
    QString title;
    QString detail;
    QString weight;
  } cases[] = {
      {reading(true, true, true, port, 1.25), texts::connectedReady, "status of " + port, "1.250"},
      {reading(true, false, true, port, 0.0005), texts::connectedWaitingStable, "status of " + port,
       "0.001"},
      {reading(false, false, true, port, 0), texts::networkUpNoReading, "status of " + port, "0.000"},
      // The link that is up is named by its kind.
      {reading(false, false, true, "tcp://127.0.0.1:4001", 0), texts::networkUpNoReading,
       "status of tcp://127.0.0.1:4001", "0.000"},
      {reading(false, false, true, "COM3", 0), texts::serialUpNoReading, "status of COM3",
       "0.000"},
      {reading(false, false, true, "/dev/ttyUSB0", 0), texts::serialUpNoReading,
       "status of /dev/ttyUSB0", "0.000"},
      {reading(false, false, false, QString(), 0), texts::notConnected, texts::enterScaleIpHint,
       "0.000"},
  };
  for (const Case& c : cases) {
    publishReading(c.reading);
    EXPECT_EQ(panel->statusTitle()->text(), c.title);
    EXPECT_EQ(panel->statusDetail()->text(), c.detail);
    EXPECT_EQ(panel->weightLabel()->text(), c.weight + texts::kgSuffix);
  }
}

TEST_F(ScaleLink, ApprovalStoresTheBridgeLinkWithTheTypedCodeOrTheDefaults) {
  makeController();
  showScreen();
  _BarcodeScaleSyncPanel* panel = openScaleLink();
  ASSERT_NE(panel, nullptr);
  // The setup stored a serial port; the label scale is the other kind.
  EXPECT_EQ(panel->linkKind(), _BarcodeScaleSyncPanel::LinkKind::serial);
  panel->setLinkKind(_BarcodeScaleSyncPanel::LinkKind::bridge);
  struct Case {
    const char* ip;
    const char* code;
    QString storedIp;
    QString storedCode;
  } cases[] = {
      {" 127.0.0.7 ", "", "127.0.0.7", "27"},
      {"localhost", " 31 ", kalvor_helper::kDefaultKalvorIp, "31"},
      {"", "  ", kalvor_helper::kDefaultKalvorIp, "27"},
      {"300.1.1.1", "2", kalvor_helper::kDefaultKalvorIp, "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ip);
    panel->ipField()->setText(QString::fromLatin1(c.ip));
    panel->codeField()->setText(QString::fromLatin1(c.code));
    panel->approveButton()->click();
    settle();
    EXPECT_FALSE(panel->busy());
    EXPECT_TRUE(panel->approveButton()->isEnabled());
    const BarcodeScaleSettings label = db().loadBarcodeScaleSettings();
    EXPECT_EQ(label.ip, c.storedIp);
    EXPECT_EQ(label.defaultScaleCode, c.storedCode);
    EXPECT_EQ(label.networkPort, "4001");
    EXPECT_EQ(label.type, "KALVOR_DLL");
    EXPECT_EQ(label.comPort, "COM4");
    const auto active = db().activeScaleSettings();
    ASSERT_TRUE(active);
    EXPECT_EQ(active->portName, QStringLiteral("helper://") + c.storedIp);
    EXPECT_EQ(active->protocolType, "helper");
    EXPECT_EQ(active->name, controller_texts::kBridgeLinkName);
    EXPECT_EQ(active->baudRate, 0);
    EXPECT_EQ(controller().statusMessage(), controller_texts::kPosScaleLinked);
  }
}

TEST_F(ScaleLink, ATestReadsARealWeightAndASecondPressMeanwhileDoesNothing) {
  makeController();
  showScreen();
  _BarcodeScaleSyncPanel* panel = openScaleLink();
  ASSERT_NE(panel, nullptr);
  // The scale answers a moment after the bridge starts, so the test is still running when
  // the buttons are pressed again.
  const QString bridge = installBridge(QStringLiteral("sleep 400\nout 1.250\nhang\n"));
  panel->setLinkKind(_BarcodeScaleSyncPanel::LinkKind::bridge);
  const qint64 links = count("scale_settings");
  // The header shows what the test reads while it runs.
  QStringList shownWeights;
  QObject::connect(&controller(), &AppController::scaleReadingChanged, panel,
                   [&] { shownWeights.append(panel->weightLabel()->text()); });
  panel->ipField()->setText(QStringLiteral("127.0.0.1"));
  panel->testButton()->click();
  EXPECT_TRUE(panel->busy());
  EXPECT_FALSE(panel->testButton()->isEnabled());
  EXPECT_FALSE(panel->approveButton()->isEnabled());
  panel->test();
  panel->approve();
  settle();
  EXPECT_EQ(count("scale_settings"), links);

  ASSERT_TRUE(waitUntil([&] { return !panel->busy(); }, 8000));
  EXPECT_TRUE(panel->testButton()->isEnabled());
  EXPECT_TRUE(controller().statusMessage().startsWith(controller_texts::kProbeOkPrefix))
      << controller().statusMessage().toStdString();
  const QStringList runs = invocations(bridge);
  ASSERT_EQ(runs.size(), 1);
  EXPECT_TRUE(runs[0].endsWith(QStringLiteral("stdcall --ip 127.0.0.1 --stream --interval 120")));
  EXPECT_TRUE(shownWeights.contains(QStringLiteral("1.250") + texts::kgSuffix));
  // Then the live link comes back, and the header follows it.
  const QString tested = QStringLiteral("helper://127.0.0.1");
  ASSERT_TRUE(waitUntil([&] { return controller().scaleReading().activePort != tested; }, 5000));
  ASSERT_TRUE(waitUntil([&] { return invocations(bridge).size() == 1; }, 1000));
  settle();
  EXPECT_EQ(panel->statusDetail()->text(), ScaleLinkStatus::of(controller().scaleReading()).detail);
  EXPECT_FALSE(controller().activeScaleSettings() &&
               controller().activeScaleSettings()->protocolType == QStringLiteral("helper"));
}

TEST_F(ScaleLink, ButtonsComeBackWhenTheControllerRefuses) {
  makeController();
  showScreen();
  // A user manager opens the settings but may not change them.
  signInCashier();
  db()._execute(
      "INSERT INTO user_permissions (user_id, permission_id) SELECT u.id, p.id FROM users u, "
      "permissions p WHERE u.username = 'cashier1' AND p.name = 'manage_users'");
  controller().logout();
  ASSERT_TRUE(controller().login(QStringLiteral("cashier1"), QStringLiteral("1111")));
  _BarcodeScaleSyncPanel* panel = openScaleLink();
  ASSERT_NE(panel, nullptr);
  // A cashier sees the buttons disabled; pressed anyway, both are refused and come back.
  EXPECT_FALSE(panel->testButton()->isEnabled());
  EXPECT_FALSE(panel->approveButton()->isEnabled());
  const qint64 links = count("scale_settings");
  panel->test();
  EXPECT_TRUE(panel->busy());
  ASSERT_TRUE(waitUntil([&] { return !panel->busy(); }, 3000));
  panel->approve();
  EXPECT_FALSE(panel->busy());
  EXPECT_EQ(count("scale_settings"), links);
  EXPECT_EQ(controller().statusMessage(), controller_texts::kNoRight);
}

}  // namespace
