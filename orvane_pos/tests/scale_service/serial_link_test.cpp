// Serial scales end to end, on a pseudo-terminal pair: opening, weight requests, frames,
// silence, disconnects, reconnects, cool-downs, link changes and the manual weight.
#include "platform/serial_ports.h"
#include "qt_gtest_printers.h"
#include "scale_test_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include <memory>
#include <mutex>

namespace {

using namespace scale_test;
namespace texts = scale_texts;

QString openedStatus(const QString& port, int baud, const QString& parity) {
  return texts::kOpenedPrefix + port + QStringLiteral(" / ") + QString::number(baud) +
         QStringLiteral(" / ") + parity + texts::kOpenedSuffix;
}

bool near(double a, double b) { return std::abs(a - b) < 1e-9; }

TEST(SerialPortNames, CanonicalNamesAndCandidates) {
  using namespace platform;
  EXPECT_EQ(canonicalSerialPortName(QStringLiteral(" com3: ")), QStringLiteral("COM3"));
  EXPECT_EQ(canonicalSerialPortName(QStringLiteral("/dev/ttyUSB0")), QStringLiteral("/dev/ttyUSB0"));
  EXPECT_EQ(canonicalSerialPortName(QStringLiteral("usb1")), QStringLiteral("USB1"));
  EXPECT_TRUE(isSerialPortCandidate(QStringLiteral("COM3")));
  EXPECT_TRUE(isSerialPortCandidate(QStringLiteral("/dev/pts/4")));
  EXPECT_FALSE(isSerialPortCandidate(QStringLiteral("USB1")));
  EXPECT_FALSE(isSerialPortCandidate(QStringLiteral("COM")));
  EXPECT_FALSE(isSerialPortCandidate(QString()));
  EXPECT_EQ(serialDevicePath(QStringLiteral("COM1")), QStringLiteral("/dev/ttyS0"));
  EXPECT_EQ(serialDevicePath(QStringLiteral("COM12")), QStringLiteral("/dev/ttyS11"));
  EXPECT_EQ(serialDevicePath(QStringLiteral("/dev/pts/4")), QStringLiteral("/dev/pts/4"));
}

// A scale that is asked for a weight, sends a frame in two pieces, falls silent, is closed by
// the watchdog and found again once its cool-down has passed.
TEST(SerialScale, StreamsThenFallsSilentAndIsReconnected) {
  PtyScale scale;
  ASSERT_TRUE(scale.valid());
  ScaleService service(fastOptions());
  Recorder rec(service);

  ScaleConnectionSettings settings = serialSettings(scale.path());
  settings.baudRate = 4800;
  settings.parity = QStringLiteral("odd");
  service.start(true, settings);

  ASSERT_TRUE(rec.waitForStatus(texts::kConnecting));
  const QString opened = openedStatus(scale.path(), 4800, QStringLiteral("odd"));
  ASSERT_TRUE(rec.waitForStatus(opened));
  const ScaleReading& open = rec.readings[rec.indexOfStatus(opened)];
  EXPECT_TRUE(open.linkUp);
  EXPECT_FALSE(open.connected);
  EXPECT_EQ(open.activePort, scale.path());
  EXPECT_EQ(open.baudRate, 4800);

  // A silent scale is asked for a weight.
  ASSERT_TRUE(waitFor([&] { return scale.received().contains("W\r\n"); }, 3000));

  quietLine();
  scale.write("ST,GS,+ 1.2");
  scale.write("35kg\r\n");
  ASSERT_TRUE(rec.waitFor([](const ScaleReading& r) {
    return near(r.weight, 1.235) && r.stable && r.statusText == scale_texts::kConnectedStable;
  }));
  EXPECT_TRUE(rec.last().rawSample.contains(QStringLiteral("35kg\\r\\n HEX:")));
  EXPECT_TRUE(rec.last().rawSample.endsWith(QStringLiteral("33 35 6B 67 0D 0A")));

  // Silence after a first reading closes the link.
  const size_t mark = rec.readings.size();
  ASSERT_TRUE(rec.waitForStatus(texts::kSilent, 3000, mark));
  const ScaleReading& silent = rec.readings[rec.indexOfStatus(texts::kSilent, mark)];
  EXPECT_FALSE(silent.connected);
  EXPECT_FALSE(silent.linkUp);
  EXPECT_EQ(silent.weight, 0);
  EXPECT_TRUE(silent.activePort.isEmpty());

  // While the port cools down the reconnect finds nothing; afterwards it opens it again.
  const size_t afterSilent = rec.indexOfStatus(texts::kSilent, mark);
  ASSERT_TRUE(rec.waitForStatus(texts::kConnectFailed, 3000, afterSilent));
  ASSERT_TRUE(rec.waitForStatus(opened, 3000, afterSilent));
  quietLine();
  // A link opened again frames as any opening: on a quiet line the first frame reads.
  scale.write("0.500kg\r\n");
  ASSERT_TRUE(rec.waitFor([](const ScaleReading& r) { return near(r.weight, 0.5) && r.stable; },
                          3000, afterSilent));
}

TEST(SerialScale, EndOfDataDisconnectsAndRetries) {
  auto scale = std::make_unique<PtyScale>();
  ASSERT_TRUE(scale->valid());
  const QString path = scale->path();
  ScaleService service(fastOptions());
  Recorder rec(service);
  service.start(true, serialSettings(path));
  ASSERT_TRUE(rec.waitForStatus(openedStatus(path, 9600, QStringLiteral("none"))));
  quietLine();
  scale->write("2.000kg\r\n");
  ASSERT_TRUE(rec.waitFor([](const ScaleReading& r) { return r.stable; }));

  scale.reset();  // unplugged
  ASSERT_TRUE(rec.waitForStatus(texts::kSerialLost));
  const size_t lost = rec.indexOfStatus(texts::kSerialLost);
  EXPECT_EQ(rec.readings[lost].weight, 0);
  EXPECT_FALSE(rec.readings[lost].stable);
  // The reconnect keeps trying, and keeps failing while the device is gone.
  ASSERT_TRUE(rec.waitForStatus(texts::kConnectFailed, 3000, lost));
  const size_t failed = rec.indexOfStatus(texts::kConnectFailed, lost);
  ASSERT_TRUE(rec.waitForStatus(texts::kConnectFailed, 3000, failed + 1));
  service.stop();
}

TEST(SerialScale, NoPortAtAllIsNotRetried) {
  ScaleService service(fastOptions());
  Recorder rec(service);
  service.start(true, serialSettings(QStringLiteral("USB1")));
  ASSERT_TRUE(rec.waitForStatus(texts::kNoComPort));
  EXPECT_FALSE(rec.last().linkUp);
  const size_t count = rec.readings.size();
  spin(500);  // several reconnect delays
  EXPECT_EQ(rec.readings.size(), count);
}

TEST(SerialScale, ExitDoesNotWaitForAConnectThatHangs) {
  // The port search of a connect blocks (a driver that never answers) until the test lets go.
  PtyScale scale;
  ASSERT_TRUE(scale.valid());
  auto release = std::make_shared<Latch>();
  auto searching = std::make_shared<Latch>();
  ScaleServiceOptions options = fastOptions();
  options.listSerialPorts = [release, searching, path = scale.path()] {
    searching->set();
    release->waitFor(std::chrono::seconds(60));
    return QStringList{path};
  };
  QElapsedTimer timer;
  {
    ScaleService service(options);
    service.start(true, serialSettings(QStringLiteral("USB1")));
    ASSERT_TRUE(searching->waitFor(std::chrono::seconds(10)));
    timer.start();
  }
  EXPECT_LT(timer.elapsed(), 5000);
  // The abandoned connect ends later: it opens the port for a service that has gone, and its
  // outcome is dropped (and the port closed) instead of reaching a destroyed object.
  release->set();
  spin(300);
}

TEST(SerialScale, ListedPortsAreCandidatesWhenTheConfiguredOneIsNot) {
  PtyScale scale;
  ASSERT_TRUE(scale.valid());
  ScaleServiceOptions options = fastOptions();
  const QString path = scale.path();
  options.listSerialPorts = [path] { return QStringList{path}; };
  ScaleService service(options);
  Recorder rec(service);
  service.start(true, serialSettings(QStringLiteral("USB1")));
  ASSERT_TRUE(rec.waitForStatus(openedStatus(path, 9600, QStringLiteral("none"))));
}

namespace {

// The serial ports COM1 and COM7 of a computer whose scale is configured as COM7, as the system
// lists them: the test plugs and unplugs them while the service lists the ports from its
// background threads. Which of them carries the scale is the test's choice.
class TwoPorts {
 public:
  TwoPorts() {
    com1_ = std::make_shared<PtyScale>();
    com7_ = std::make_shared<PtyScale>();
  }
  bool valid() const { return com1_->valid() && com7_->valid(); }
  PtyScale& com1() { return *com1_; }
  PtyScale& com7() { return *com7_; }
  void plug(const QString& port, bool plugged) {
    std::lock_guard lock(state_->mutex);
    (port == QLatin1String("COM1") ? state_->com1Plugged : state_->com7Plugged) = plugged;
  }
  ScaleServiceOptions options() const {
    ScaleServiceOptions options = fastOptions();
    options.listSerialPorts = [state = state_] {
      std::lock_guard lock(state->mutex);
      QStringList listed;
      if (state->com1Plugged) listed.append(QStringLiteral("COM1"));
      if (state->com7Plugged) listed.append(QStringLiteral("COM7"));
      return listed;
    };
    // An unplugged port does not open.
    options.serialDevicePath = [state = state_, com1 = com1_->path(),
                                com7 = com7_->path()](const QString& port) {
      std::lock_guard lock(state->mutex);
      if (port == QLatin1String("COM1") && state->com1Plugged) return com1;
      if (port == QLatin1String("COM7") && state->com7Plugged) return com7;
      return QStringLiteral("/nonexistent/ttyUSB7");
    };
    return options;
  }

 private:
  struct State {
    std::mutex mutex;
    bool com1Plugged = true;
    bool com7Plugged = true;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::shared_ptr<PtyScale> com1_;
  std::shared_ptr<PtyScale> com7_;
};

bool onPort(const ScaleReading& r, const char* port) {
  return r.activePort == QLatin1String(port);
}

}  // namespace

// The scale on COM7 falls silent while the device on COM1 talks on: the reconnects try COM7
// only, and the program is on COM7 when the scale speaks again. Nothing from COM1 is ever read.
TEST(SerialScale, ASilentScaleIsNotReplacedByAnotherPort) {
  TwoPorts ports;
  ASSERT_TRUE(ports.valid());
  ScaleService service(ports.options());
  Recorder rec(service);
  service.start(true, serialSettings(QStringLiteral("com7")));
  ASSERT_TRUE(rec.waitForStatus(openedStatus("COM7", 9600, QStringLiteral("none"))));
  quietLine();
  ports.com7().write("ST,GS,+  1.000kg\r\n");
  ASSERT_TRUE(rec.waitFor([](const ScaleReading& r) { return r.stable && onPort(r, "COM7"); }));

  QTimer chatter;
  QObject::connect(&chatter, &QTimer::timeout,
                   [&] { ports.com1().write("ST,GS,+  9.999kg\r\n"); });
  chatter.start(50);
  const size_t mark = rec.readings.size();
  ASSERT_TRUE(rec.waitForStatus(texts::kSilent, 5000, mark));
  const size_t silent = rec.indexOfStatus(texts::kSilent, mark);
  // COM7 cools down, and no other port stands in for it meanwhile.
  ASSERT_TRUE(rec.waitForStatus(texts::kConnectFailed, 5000, silent));
  ASSERT_TRUE(rec.waitForStatus(openedStatus("COM7", 9600, QStringLiteral("none")), 5000, silent));
  quietLine();
  // The link opened again into a quiet line: the scale's first frame reads.
  ports.com7().write("ST,GS,+  6.066kg\r\n");
  ASSERT_TRUE(rec.waitFor(
      [](const ScaleReading& r) { return near(r.weight, 6.066) && onPort(r, "COM7"); }, 5000,
      silent));
  chatter.stop();
  spin(100);
  EXPECT_EQ(rec.indexOf([](const ScaleReading& r) { return onPort(r, "COM1"); }), -1);
  EXPECT_EQ(rec.indexOf([](const ScaleReading& r) { return near(r.weight, 9.999); }), -1);
  EXPECT_TRUE(onPort(service.current(), "COM7"));
}

// With the scale's adapter unplugged another listed port is tried; once COM7 is back, the
// program leaves that port, which has brought no frame that reads, for it. (A silence limit of
// a minute: leaving is the plug's doing, not the silence's.)
TEST(SerialScale, AnotherPortServesOnlyWhileTheConfiguredOneIsMissing) {
  TwoPorts ports;
  ASSERT_TRUE(ports.valid());
  ports.plug("COM7", false);
  ScaleServiceOptions options = ports.options();
  options.timings.silenceLimit = std::chrono::minutes(1);
  ScaleService service(options);
  Recorder rec(service);
  service.start(true, serialSettings(QStringLiteral("COM7")));
  ASSERT_TRUE(rec.waitForStatus(openedStatus("COM1", 9600, QStringLiteral("none"))));
  const size_t onOther = rec.readings.size();
  ports.plug("COM7", true);
  ASSERT_TRUE(rec.waitFor([](const ScaleReading& r) { return r.linkUp && onPort(r, "COM7"); },
                          5000, onOther));
  quietLine();
  ports.com7().write("ST,GS,+  7.077kg\r\n");
  ASSERT_TRUE(rec.waitFor(
      [](const ScaleReading& r) { return near(r.weight, 7.077) && onPort(r, "COM7"); }, 5000,
      onOther));
  EXPECT_TRUE(onPort(service.current(), "COM7"));
}

// The configured COM7 is missing and the scale is found on COM1. Another device, plugged in
// later, takes the name COM7 and sends nothing: the program stays on COM1 for as long as COM1
// brings frames that read, and goes to COM7 once COM1 no longer brings them (its data has not
// read for the silence limit, here 1 s) or has gone.
TEST(SerialScale, APortThatBringsFramesIsKeptWhenTheConfiguredOneAppears) {
  for (const bool gone : {false, true}) {
    SCOPED_TRACE(gone ? "COM1 goes" : "COM1's data stops reading");
    TwoPorts ports;
    ASSERT_TRUE(ports.valid());
    ports.plug("COM7", false);
    ScaleService service(ports.options());
    Recorder rec(service);
    service.start(true, serialSettings(QStringLiteral("COM7")));
    ASSERT_TRUE(rec.waitForStatus(openedStatus("COM1", 9600, QStringLiteral("none"))));
    QByteArray frame("ST,GS,+  1.500kg\r\n");
    QTimer sender;
    QObject::connect(&sender, &QTimer::timeout, [&] { ports.com1().write(frame); });
    sender.start(50);
    ASSERT_TRUE(rec.waitFor([](const ScaleReading& r) { return r.stable && onPort(r, "COM1"); }));

    ports.plug("COM7", true);
    spin(2500);  // ten watchdog rounds, two and a half silence limits
    EXPECT_EQ(rec.indexOf([](const ScaleReading& r) { return onPort(r, "COM7"); }), -1);
    EXPECT_TRUE(onPort(service.current(), "COM1"));
    EXPECT_TRUE(service.current().stable);

    const size_t mark = rec.readings.size();
    if (gone) {
      sender.stop();
      ports.plug("COM1", false);
      ports.com1().closeMaster();
      ports.com1().releaseSlave();
    } else {
      frame = "\x8F 47#11 \r\n";  // data that keeps the link up and reads as nothing
    }
    EXPECT_TRUE(rec.waitFor([](const ScaleReading& r) { return r.linkUp && onPort(r, "COM7"); },
                            10000, mark));
    sender.stop();
  }
}

TEST(SerialScale, EventsOfAReplacedLinkAreDropped) {
  PtyScale first;
  PtyScale second;
  ASSERT_TRUE(first.valid() && second.valid());
  ScaleService service(fastOptions());
  Recorder rec(service);

  // A start while the first serial connect runs replaces it.
  service.start(true, serialSettings(first.path()));
  service.start(true, serialSettings(second.path()));
  ASSERT_TRUE(rec.waitForStatus(openedStatus(second.path(), 9600, QStringLiteral("none"))));
  spin(50);
  EXPECT_EQ(rec.indexOf([&](const ScaleReading& r) { return r.activePort == first.path(); }), -1);

  quietLine();
  first.write("1.500kg\r\n");
  second.write("2.500kg\r\n");
  ASSERT_TRUE(rec.waitFor([](const ScaleReading& r) { return near(r.weight, 2.5); }));
  spin(100);
  EXPECT_EQ(rec.indexOf([](const ScaleReading& r) { return near(r.weight, 1.5); }), -1);
  EXPECT_EQ(service.current().activePort, second.path());
}

TEST(SerialScale, StopAndStartPublishTheResetReading) {
  PtyScale scale;
  ASSERT_TRUE(scale.valid());
  ScaleService service(fastOptions());
  Recorder rec(service);
  service.start(true, serialSettings(scale.path()));
  ASSERT_TRUE(rec.waitForStatus(openedStatus(scale.path(), 9600, QStringLiteral("none"))));
  quietLine();
  scale.write("ST 3.000kg\r\n");
  ASSERT_TRUE(rec.waitFor([](const ScaleReading& r) { return r.stable; }));

  service.stop();
  ASSERT_TRUE(waitFor([&] { return rec.last().statusText == texts::kNotConnected; }, 2000));
  const ScaleReading reset = rec.last();
  EXPECT_EQ(reset.weight, 0);
  EXPECT_FALSE(reset.stable);
  EXPECT_FALSE(reset.connected);
  EXPECT_FALSE(reset.linkUp);
  EXPECT_TRUE(reset.activePort.isEmpty());
  EXPECT_EQ(reset.baudRate, 0);

  // A new start publishes the reset reading before it connects.
  const size_t restart = rec.readings.size();
  service.start(true, serialSettings(scale.path()));
  ASSERT_TRUE(rec.waitForStatus(openedStatus(scale.path(), 9600, QStringLiteral("none")), 5000,
                                restart));
  quietLine();
  scale.write("ST 3.000kg\r\n");
  ASSERT_TRUE(rec.waitFor([](const ScaleReading& r) { return r.stable; }, 5000, restart));
  const size_t before = rec.readings.size();
  service.start(true, serialSettings(QStringLiteral("USB1")));
  ASSERT_TRUE(waitFor([&] { return rec.readings.size() > before; }, 2000));
  EXPECT_EQ(rec.readings[before].statusText, texts::kNotConnected);
  EXPECT_EQ(rec.readings[before].weight, 0);
}

TEST(ManualWeight, TypedWeights) {
  ScaleService service(fastOptions());
  Recorder rec(service);
  const struct {
    double kg;
    double weight;
    bool stable;
  } cases[] = {{-1, 0, false}, {0, 0, true}, {2.5, 2.5, true}, {NAN, 0, false}};
  for (const auto& c : cases) {
    service.setManualWeight(c.kg);
    const ScaleReading r = service.current();
    EXPECT_EQ(r.weight, c.weight) << c.kg;
    EXPECT_EQ(r.stable, c.stable) << c.kg;
    EXPECT_TRUE(r.connected);
    EXPECT_TRUE(r.linkUp);
    EXPECT_TRUE(r.manual);
    EXPECT_EQ(r.statusText, texts::kManualWeight);
    EXPECT_TRUE(r.activePort.isEmpty());
    EXPECT_TRUE(r.lastDataAt.has_value());
  }
  ASSERT_TRUE(waitFor([&] { return rec.readings.size() == 4; }, 2000));
}

// The link behind a typed weight goes on: its next reading replaces the typed one, and a scale
// that falls silent is still closed and reconnected.
TEST(ManualWeight, TheLinkBehindItIsStillWatched) {
  PtyScale scale;
  ASSERT_TRUE(scale.valid());
  ScaleService service(fastOptions());
  Recorder rec(service);
  service.start(true, serialSettings(scale.path()));
  const QString opened = openedStatus(scale.path(), 9600, QStringLiteral("none"));
  ASSERT_TRUE(rec.waitForStatus(opened));
  quietLine();
  scale.write("1.000kg\r\n");
  ASSERT_TRUE(rec.waitFor([](const ScaleReading& r) { return near(r.weight, 1.0); }));

  service.setManualWeight(4);
  EXPECT_TRUE(service.current().manual);
  scale.write("1.500kg\r\n");
  ASSERT_TRUE(rec.waitFor([](const ScaleReading& r) { return near(r.weight, 1.5) && !r.manual; }));
  EXPECT_EQ(service.current().activePort, scale.path());

  service.setManualWeight(4);
  const size_t mark = rec.readings.size();
  scale.clearReceived();
  // The scale falls silent: the watchdog closes the link and reopens it, and the reopened link
  // asks for a weight again; the typed weight stays on the screen meanwhile.
  ASSERT_TRUE(waitFor([&] { return scale.received().contains("W\r\n"); }, 3000));
  EXPECT_TRUE(service.current().manual);
  EXPECT_EQ(service.current().weight, 4);
  quietLine();
  scale.write("2.000kg\r\n");
  ASSERT_TRUE(rec.waitFor([](const ScaleReading& r) { return near(r.weight, 2.0) && !r.manual; },
                          3000, mark));
}

}  // namespace
