// The scale the shop set up is the scale the point of sale reads: the port typed in the setup
// wizard is the link that opens after the finish and after a restart (a serial port at its
// speed, or a network scale), a link test gives the live link back, and a tile tap charges
// only a stable weight that is on the pan.
#include <QTcpServer>
#include <QTcpSocket>

#include "app_controller/controller_texts.h"
#include "controller_fixture.h"
#include "pty_scale.h"

namespace {

namespace texts = controller_texts;
using scale_test::PtyScale;

class ScaleLinks : public ControllerTest {
 protected:
  // Finishes the setup with the port typed in the wizard, then checks that the link opens, now
  // and after a restart.
  void finishWizardWith(const QString& typedPort, int baud, const QString& activePort,
                        const QString& protocol) {
    AppController& c = makeController();
    c.initialize();
    AppSettings settings = c.settings();
    settings.scalePort = typedPort;
    ASSERT_TRUE(c.completeSetup(settings, false, baud));
    ASSERT_TRUE(c.activeScaleSettings().has_value());
    EXPECT_EQ(c.activeScaleSettings()->portName, activePort);
    EXPECT_EQ(c.activeScaleSettings()->protocolType, protocol);
    EXPECT_EQ(c.activeScaleSettings()->baudRate, protocol == "serial" ? baud : 0);
    auto opened = [&] {
      const ScaleReading& r = controller().scaleReading();
      return r.linkUp && r.activePort == activePort;
    };
    EXPECT_TRUE(waitFor(opened, 5000));

    makeController().initialize();  // the next start of the program
    ASSERT_TRUE(controller().activeScaleSettings().has_value());
    EXPECT_EQ(controller().activeScaleSettings()->portName, activePort);
    EXPECT_TRUE(waitFor(opened, 5000));
    EXPECT_EQ(controller().scaleReading().baudRate, protocol == "serial" ? baud : 0);
  }
};

TEST_F(ScaleLinks, AWizardSerialPortOpensAfterFinishAndAfterARestart) {
  PtyScale pty;
  ASSERT_TRUE(pty.valid());
  finishWizardWith(QStringLiteral("  ") + pty.path() + QStringLiteral(" "), 4800, pty.path(),
                   QStringLiteral("serial"));
}

TEST_F(ScaleLinks, AWizardNetworkScaleOpensAfterFinishAndAfterARestart) {
  QTcpServer scale;
  ASSERT_TRUE(scale.listen(QHostAddress::LocalHost, 0));
  const QString address = QStringLiteral("127.0.0.1:%1").arg(scale.serverPort());
  finishWizardWith(address, 9600, QStringLiteral("tcp://") + address, QStringLiteral("network"));
}

TEST_F(ScaleLinks, TypedPortsNameTheirLink) {
  const struct {
    QString typed;
    QString port;
    QString protocol;
  } cases[] = {
      {" com3 ", "COM3", "serial"},
      {"COM3:", "COM3", "serial"},
      {"/dev/ttyUSB0", "/dev/ttyUSB0", "serial"},
      {"127.0.0.1:4001", "tcp://127.0.0.1:4001", "network"},
      {"TCP://127.0.0.1:4001", "tcp://127.0.0.1:4001", "network"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    const ScaleConnectionSettings link = AppController::scaleLinkForPort(c.typed, 19200);
    EXPECT_EQ(link.portName, c.port);
    EXPECT_EQ(link.protocolType, c.protocol);
    EXPECT_EQ(link.baudRate, c.protocol == "serial" ? 19200 : 0);
  }
}

// The live scale reads 0.905 kg; then it reads below zero. The stable weight is gone: a tap is
// refused until the pan holds a stable weight again, and a link test leaves the live scale
// reading.
TEST_F(ScaleLinks, ATapTakesOnlyTheStableWeightOnThePan) {
  markSetupCompleted();
  const Product tomato = insertProduct("Tomato", SaleType::weight, 1000, 600, 50);
  PtyScale pty;
  ASSERT_TRUE(pty.valid());
  AppController& c = makeController();
  c.initialize();
  ASSERT_TRUE(c.login("admin", kAdminPin));
  ScaleConnectionSettings link = AppController::serialScaleLink(pty.path(), 9600);
  ASSERT_TRUE(c.savePosScaleSettings(link, c.barcodeScaleSettings()));
  ASSERT_TRUE(waitFor([&] { return c.scaleReading().linkUp; }, 5000));

  pty.write("ST,GS,+  0.905kg\r\n");
  ASSERT_TRUE(waitFor([&] { return c.scaleReading().stable; }, 5000));
  ASSERT_TRUE(c.addProduct(tomato));
  pty.write("ST,GS,-  0.015kg\r\n");
  ASSERT_TRUE(waitFor([&] { return c.scaleReading().weight == 0; }, 5000));
  EXPECT_FALSE(c.addProduct(tomato));
  EXPECT_EQ(c.statusMessage(), texts::kWeightUnstable);
  pty.write("US,GS,+  1.200kg\r\n");
  pty.write("US,GS,+  1.200kg\r\n");
  pty.write("US,GS,+  1.200kg\r\n");
  ASSERT_TRUE(waitFor([&] { return c.scaleReading().weight > 1; }, 5000));
  EXPECT_FALSE(c.addProduct(tomato));
  ASSERT_EQ(c.cart().size(), 1);
  EXPECT_DOUBLE_EQ(c.cart()[0].quantity, 0.905);

  // A test of a scale that is not there: it fails, and the live scale comes back.
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  const QString nowhere = QStringLiteral("tcp://127.0.0.1:%1").arg(closed.serverPort());
  closed.close();
  std::optional<BarcodeScaleSyncResult> result;
  c.testPosScaleConnection(AppController::networkScaleLink(nowhere),
                           [&](const BarcodeScaleSyncResult& r) { result = r; });
  ASSERT_TRUE(waitFor([&] { return result.has_value(); }, 5000));
  EXPECT_FALSE(result->success);
  EXPECT_EQ(c.activeScaleSettings()->portName, pty.path());
  ASSERT_TRUE(waitFor(
      [&] { return c.scaleReading().linkUp && c.scaleReading().activePort == pty.path(); }, 5000));
  pty.write("ST,GS,+  1.100kg\r\n");
  ASSERT_TRUE(waitFor([&] { return c.scaleReading().stable; }, 5000));
  ASSERT_TRUE(c.addProduct(tomato));
  EXPECT_DOUBLE_EQ(c.cart()[1].quantity, 1.1);
}

}  // namespace
