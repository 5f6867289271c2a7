// The scale the shop set up is the scale the point of sale reads: the port typed in the setup
// wizard is the link that opens after the finish and after a restart (a serial port at its
// speed, or a network scale), a link test gives the live link back, and a tile tap charges
// only a stable weight that is on the pan.
#include <QTcpServer>
#include <QTcpSocket>

#include <QTimer>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "app_controller/controller_texts.h"
#include "controller_fixture.h"
#include "pty_scale.h"
#include "scale_end.h"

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

  // A set-up shop's logged-in controller whose scale link is the pseudo-terminal, once the
  // link is up.
  void openOnPty(const PtyScale& pty) {
    markSetupCompleted();
    AppController& c = makeController();
    c.initialize();
    ASSERT_TRUE(c.login("admin", kAdminPin));
    ASSERT_TRUE(c.savePosScaleSettings(AppController::serialScaleLink(pty.path(), 9600),
                                       c.barcodeScaleSettings()));
    ASSERT_TRUE(waitFor([&] { return c.scaleReading().linkUp; }, 5000));
    // The line stays quiet for a while after the link opened, so that its first frame is known
    // to be whole.
    waitFor([] { return false; }, 250);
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
  const Product tomato = insertProduct("Tomato", SaleType::weight, 1000, 600, 50);
  PtyScale pty;
  ASSERT_TRUE(pty.valid());
  ASSERT_NO_FATAL_FAILURE(openOnPty(pty));
  AppController& c = controller();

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
  waitFor([] { return false; }, 250);
  pty.write("ST,GS,+  1.100kg\r\n");
  ASSERT_TRUE(waitFor([&] { return c.scaleReading().stable; }, 5000));
  ASSERT_TRUE(c.addProduct(tomato));
  EXPECT_DOUBLE_EQ(c.cart()[1].quantity, 1.1);
}

// A link set up as every link is (its stored pattern the one it is given) reads a count, a
// ratio or an over-capacity frame as no weight: none of them is ever published, and the tap
// after them charges the next weight that is one.
TEST_F(ScaleLinks, FramesThatAreNoWeightAreNeverCharged) {
  const Product tomato = insertProduct("Tomato", SaleType::weight, 1000, 600, 50);
  PtyScale pty;
  ASSERT_TRUE(pty.valid());
  ASSERT_NO_FATAL_FAILURE(openOnPty(pty));
  AppController& c = controller();
  std::vector<double> published;
  QObject::connect(&c, &AppController::scaleReadingChanged,
                   [&] { published.push_back(c.scaleReading().weight); });

  pty.write("ST,GS,+  0.905kg\r\n");
  ASSERT_TRUE(waitFor([&] { return c.scaleReading().stable; }, 5000));
  pty.write("ST,GS,+     12 pcs\r\nQT,+00000125  PC\r\nST,+00050.00   %\r\n"
            "\nO1G  ^^^^^^^^^^kg \r\n\x02+000450319\x03ST,GS,    ,500kg\r\n");
  pty.write("ST,GS,+  0.500kg\r\n");
  ASSERT_TRUE(waitFor([&] { return std::fabs(c.scaleReading().weight - 0.5) < 1e-9; }, 5000));
  for (const double kg : published) {
    EXPECT_TRUE(std::fabs(kg - 0.905) < 1e-9 || std::fabs(kg - 0.5) < 1e-9) << kg;
  }
  ASSERT_TRUE(c.addProduct(tomato));
  ASSERT_EQ(c.cart().size(), 1);
  EXPECT_DOUBLE_EQ(c.cart()[0].quantity, 0.5);
}

// A tap charges a weight only while frames that read keep coming, on a serial scale and on a
// network scale alike. The program's timings shrunk to two fifths: a weight stays chargeable
// for 1 s after its last frame that reads, and a silent scale is asked every 600 ms.
class FreshWeight : public ControllerTest,
                    public ::testing::WithParamInterface<scale_test::ScaleEnd::Kind> {
 protected:
  FreshWeight() : scale_(GetParam()) { scaleTimings = ScaleTimings{}.scaled(0.4); }

  // A signed-in controller reading the scale, and a product sold by weight.
  AppController& openScale() {
    markSetupCompleted();
    tomato_ = insertProduct("Tomato", SaleType::weight, 1000, 600, 500);
    AppController& c = makeController();
    c.initialize();
    EXPECT_TRUE(c.login("admin", kAdminPin));
    EXPECT_TRUE(c.savePosScaleSettings(scale_.settings(), c.barcodeScaleSettings()));
    EXPECT_TRUE(scale_.waitForService(c.scaleService()));
    return c;
  }
  bool waitForStable(AppController& c, double kg) {
    return waitFor(
        [&] { return c.scaleReading().stable && std::abs(c.scaleReading().weight - kg) < 1e-9; },
        5000);
  }
  // A tap refused for want of a stable weight: nothing in the cart changes.
  void expectRefusedAsUnstable(AppController& c) {
    const qsizetype lines = c.cart().size();
    EXPECT_FALSE(c.addProduct(tomato_));
    EXPECT_EQ(c.statusMessage(), texts::kWeightUnstable);
    EXPECT_EQ(c.cart().size(), lines);
  }

  scale_test::ScaleEnd scale_;
  Product tomato_;
};

INSTANTIATE_TEST_SUITE_P(Links, FreshWeight,
                         ::testing::Values(scale_test::ScaleEnd::Kind::serial,
                                           scale_test::ScaleEnd::Kind::network),
                         [](const auto& info) {
                           return info.param == scale_test::ScaleEnd::Kind::serial ? "serial"
                                                                                   : "network";
                         });

// After a stable 2.000 kg the scale sends only frames that do not read: the link stays up, the
// weight stays on the screen, but it is no longer stable and a tap is refused.
TEST_P(FreshWeight, UnreadableFramesAfterAStableWeightAreNotCharged) {
  AppController& c = openScale();
  scale_.write("ST,GS,+  2.000kg\r\n");
  ASSERT_TRUE(waitForStable(c, 2.0));
  QElapsedTimer since;
  since.start();
  QTimer noise;
  QObject::connect(&noise, &QTimer::timeout,
                   [&] { scale_.write(QByteArray("ST,GS,+  2.\xB3" "00kg\r\n")); });
  noise.start(50);
  ASSERT_TRUE(waitFor([&] { return !c.scaleReading().stable; }, 5000));
  EXPECT_LT(since.elapsed(), 2500);
  expectRefusedAsUnstable(c);
  EXPECT_TRUE(c.scaleReading().connected);
  EXPECT_DOUBLE_EQ(c.scaleReading().weight, 2.0);
  EXPECT_TRUE(c.cart().isEmpty());

  // The next frame that reads makes the weight chargeable again.
  noise.stop();
  scale_.write("ST,GS,+  2.000kg\r\n");
  ASSERT_TRUE(waitForStable(c, 2.0));
  ASSERT_TRUE(c.addProduct(tomato_));
  ASSERT_EQ(c.cart().size(), 1);
  EXPECT_DOUBLE_EQ(c.cart()[0].quantity, 2.0);
}

// A scale falls silent with 1.250 kg on the pan: once no frame has come for the limit the tap
// is refused, also when it comes before the reading that says so has reached the controller;
// the next frame brings the weight back.
TEST_P(FreshWeight, ASilentScaleIsNotChargedUntilItsNextFrame) {
  AppController& c = openScale();
  scale_.write("ST,GS,+  1.250kg\r\n");
  ASSERT_TRUE(waitForStable(c, 1.25));
  // Time passes without the event loop turning: the screen still says stable.
  QElapsedTimer waited;
  waited.start();
  while (c.scaleService().weightIsFresh() && waited.elapsed() < 5000) QThread::msleep(5);
  ASSERT_FALSE(c.scaleService().weightIsFresh());
  ASSERT_TRUE(c.scaleReading().stable);
  expectRefusedAsUnstable(c);
  // And the screen follows.
  ASSERT_TRUE(waitFor([&] { return !c.scaleReading().stable; }, 5000));
  expectRefusedAsUnstable(c);

  scale_.write("ST,GS,+  1.250kg\r\n");
  ASSERT_TRUE(waitForStable(c, 1.25));
  ASSERT_TRUE(c.addProduct(tomato_));
  ASSERT_EQ(c.cart().size(), 1);
  EXPECT_DOUBLE_EQ(c.cart()[0].quantity, 1.25);
}

// A scale that only answers requests, asked every 600 ms, keeps its weight chargeable for as
// long as it answers.
TEST_P(FreshWeight, AnAnswerOnlyScaleStaysChargeable) {
  AppController& c = openScale();
  qsizetype answered = 0;
  auto answer = [&] {
    const qsizetype asked = scale_.received().count("W\r\n");
    for (; answered < asked; ++answered) scale_.write("ST,GS,+  1.500kg\r\n");
  };
  ASSERT_TRUE(waitFor(
      [&] {
        answer();
        return c.scaleReading().stable;
      },
      5000));
  int taps = 0;
  bool everUnstable = false;
  QElapsedTimer sitting;
  sitting.start();
  QElapsedTimer sinceTap;
  sinceTap.start();
  while (sitting.elapsed() < 3000) {
    answer();
    processEvents(10);
    QThread::msleep(2);
    everUnstable = everUnstable || !c.scaleReading().stable;
    if (sinceTap.elapsed() >= 250) {
      EXPECT_TRUE(c.addProduct(tomato_)) << c.statusMessage().toStdString();
      ++taps;
      sinceTap.restart();
    }
  }
  EXPECT_FALSE(everUnstable);
  EXPECT_GE(answered, 4);
  EXPECT_EQ(c.cart().size(), taps);
  for (const CartLine& line : c.cart()) EXPECT_DOUBLE_EQ(line.quantity, 1.5);
}

// The cable is pulled half-way through a frame of a scale that ends its frames: the piece is
// never read, and the last weight stops being charged at the freshness limit (here 1 s).
TEST_P(FreshWeight, ACutFrameIsNeverCharged) {
  AppController& c = openScale();
  scale_.write("ST,GS,+0001.000kg\r\n");
  ASSERT_TRUE(waitForStable(c, 1.0));
  scale_.write("ST,GS,+0001.2");
  QElapsedTimer since;
  since.start();
  std::optional<qint64> firstRefused;
  while (since.elapsed() < 3000) {
    processEvents(10);
    QThread::msleep(40);
    EXPECT_FALSE(std::abs(c.scaleReading().weight - 1.2) < 1e-9);
    const qsizetype lines = c.cart().size();
    if (c.addProduct(tomato_)) {
      EXPECT_FALSE(firstRefused.has_value()) << "charged again after a refusal";
      EXPECT_DOUBLE_EQ(c.cart()[lines].quantity, 1.0);
    } else if (!firstRefused) {
      firstRefused = since.elapsed();
    }
  }
  ASSERT_TRUE(firstRefused.has_value());
  EXPECT_LE(*firstRefused, 1000 + 500);
}

// A scale that answers each request with its frame held 150 ms after "ST,GS,+0001.2", from the
// first answer of a new link on: 1.2 and 35 are never shown nor charged, 1.235 is.
TEST_P(FreshWeight, AnAnswerHeldHalfWayIsChargedWhole) {
  AppController& c = openScale();
  qsizetype answered = 0;
  std::optional<QElapsedTimer> held;
  int charged = 0;
  QElapsedTimer since;
  since.start();
  QElapsedTimer sinceTap;
  sinceTap.start();
  while (since.elapsed() < 3000) {
    if (!held && answered < scale_.received().count("W\r\n")) {
      ++answered;
      scale_.write("ST,GS,+0001.2");
      held.emplace();
      held->start();
    } else if (held && held->elapsed() >= 150) {
      scale_.write("35kg\r\n");
      held.reset();
    }
    processEvents(5);
    const double shown = c.scaleReading().weight;
    EXPECT_TRUE(shown == 0 || std::abs(shown - 1.235) < 1e-9) << shown;
    if (sinceTap.elapsed() >= 50) {
      const qsizetype lines = c.cart().size();
      if (c.addProduct(tomato_)) {
        ++charged;
        EXPECT_DOUBLE_EQ(c.cart()[lines].quantity, 1.235);
      }
      sinceTap.restart();
    }
  }
  EXPECT_GE(answered, 2);
  EXPECT_GT(charged, 0);
}

// A stray line end among frames that are never ended, and the pan emptied on the frame after
// it: half a second after the emptying frame no tap charges the weight that was removed.
TEST_P(FreshWeight, AnEmptiedPanAfterAStrayLineEndIsNotCharged) {
  AppController& c = openScale();
  QByteArray frame("ST,GS,+1.235kg");
  QTimer sender;
  std::optional<QElapsedTimer> sinceEmptied;
  QObject::connect(&sender, &QTimer::timeout, [&] {
    scale_.write(frame);
    if (frame.contains("0.000") && !sinceEmptied) {
      sinceEmptied.emplace();
      sinceEmptied->start();
    }
  });
  sender.start(200);
  ASSERT_TRUE(waitForStable(c, 1.235));
  ASSERT_TRUE(c.addProduct(tomato_));
  scale_.write("\r");
  frame = "ST,GS,+0.000kg";
  ASSERT_TRUE(waitFor([&] { return sinceEmptied && sinceEmptied->elapsed() >= 500; }, 5000));
  const qsizetype lines = c.cart().size();
  for (int tap = 0; tap < 10; ++tap) {
    EXPECT_FALSE(c.addProduct(tomato_));
    processEvents(20);
  }
  EXPECT_EQ(c.cart().size(), lines);
  EXPECT_EQ(c.scaleReading().weight, 0);
}

// Frames without line ends, two a second, each coming in two pieces 30 ms apart; the window's
// thread is busy for 150 or 400 ms once it has taken in a first piece. No piece (1.2 kg, 35 kg)
// is ever shown or charged: only the whole frame's 1.235 kg is.
//
// A round whose second piece the writer could only send past the gap (a loaded machine that
// left the writer asleep) is a frame really held up on the line, which may read as pieces: such
// a run proves nothing and is played again.
TEST_P(FreshWeight, PiecesOfAFrameTakenLateAreNeverCharged) {
  AppController& c = openScale();
  std::vector<double> shown;
  QObject::connect(&c, &AppController::scaleReadingChanged,
                   [&] { shown.push_back(c.scaleReading().weight); });
  for (int attempt = 0; attempt < 3; ++attempt) {
    shown.clear();
    std::atomic<int> firstPieces{0};
    std::atomic<bool> heldOnTheLine{false};
    std::thread writer([&] {
      for (int i = 0; i < 10; ++i) {
        scale_.write("ST,GS,+0001.2");
        const auto sent = std::chrono::steady_clock::now();
        ++firstPieces;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        if (std::chrono::steady_clock::now() - sent >= std::chrono::milliseconds(70)) {
          heldOnTheLine = true;
        }
        scale_.write("35kg");
        std::this_thread::sleep_for(std::chrono::milliseconds(470));
      }
    });
    int blockedAfter = 0;
    std::vector<double> charged;
    QElapsedTimer since;
    since.start();
    QElapsedTimer sinceTap;
    sinceTap.start();
    while (since.elapsed() < 5500) {
      processEvents(2);
      // The service has just taken in a first piece (its raw sample ends with ".2"): the
      // window's thread is held up while the rest of the frame comes.
      const int pieces = firstPieces.load();
      if (pieces > blockedAfter &&
          c.scaleService().current().rawSample.endsWith(QStringLiteral("2E 32"))) {
        blockedAfter = pieces;
        QThread::msleep(pieces % 2 == 1 ? 150 : 400);
      }
      const qsizetype lines = c.cart().size();
      if (sinceTap.elapsed() >= 40 && c.scaleReading().stable && c.addProduct(tomato_)) {
        charged.push_back(c.cart()[lines].quantity);
        sinceTap.restart();
      }
    }
    writer.join();
    if (heldOnTheLine) continue;
    EXPECT_GE(blockedAfter, 4);
    EXPECT_FALSE(charged.empty());
    for (const double kg : charged) EXPECT_DOUBLE_EQ(kg, 1.235);
    for (const double kg : shown) EXPECT_TRUE(kg == 0 || std::abs(kg - 1.235) < 1e-9) << kg;
    return;
  }
  GTEST_SKIP() << "the writer never sent a frame's pieces within the gap on this machine";
}

// The link opens into a stream of line-ended frames, two a second, at several bytes of a frame,
// and the window's thread is busy for 120 to 200 ms right after the opening (as at start-up).
// The rest of the frame the link opened into (1.235, .235, 235, 35, 5 kg) is never shown nor
// charged; the next whole frame is.
TEST_P(FreshWeight, OpeningIntoAStreamWhileBusyChargesNoTail) {
  AppController& c = openScale();
  std::vector<double> shown;
  QObject::connect(&c, &AppController::scaleReadingChanged,
                   [&] { shown.push_back(c.scaleReading().weight); });
  const QByteArray frame("ST,GS,+0001.235kg\r\n");
  int connections = 1;
  int busyMs = 120;
  for (const int from : {10, 11, 12, 13, 14}) {
    SCOPED_TRACE(frame.mid(from).toStdString());
    c.scaleService().start(true, scale_.settings());
    ASSERT_TRUE(scale_.waitForLink(c.scaleService(), ++connections));
    std::thread writer([&] {
      scale_.write(frame.mid(from));
      for (int i = 0; i < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        scale_.write(frame);
      }
    });
    QThread::msleep(static_cast<unsigned long>(busyMs));
    busyMs += 20;
    int charged = 0;
    QElapsedTimer since;
    since.start();
    while (since.elapsed() < 1300) {
      processEvents(40);
      const qsizetype lines = c.cart().size();
      if (c.scaleReading().stable && c.addProduct(tomato_)) {
        ++charged;
        EXPECT_DOUBLE_EQ(c.cart()[lines].quantity, 1.235);
      }
    }
    writer.join();
    EXPECT_GT(charged, 0);
  }
  for (const double kg : shown) EXPECT_TRUE(kg == 0 || std::abs(kg - 1.235) < 1e-9) << kg;
}

}  // namespace
