// Network scales on 127.0.0.1: weight requests, frames, publish-on-change, label-scale packets,
// connection failures and reconnects, and one run on the real timers.
#include "qt_gtest_printers.h"
#include "scale_test_support.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace scale_test;
namespace texts = scale_texts;

bool near(double a, double b) { return std::abs(a - b) < 1e-9; }

// A network scale: accepts the service's connection and records what it is sent.
class TcpScale {
 public:
  TcpScale() {
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        ++connections;
        client_ = s;
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { received += s->readAll(); });
      }
    });
  }
  quint16 port() const { return server_.serverPort(); }
  QString portName(const QString& scheme = QStringLiteral("tcp://")) const {
    return scheme + QStringLiteral("127.0.0.1:") + QString::number(port());
  }
  bool waitForClient(int count = 1) {
    return waitFor([&] { return connections >= count && client_; }, 5000);
  }
  void send(const QByteArray& bytes) {
    ASSERT_TRUE(client_);
    client_->write(bytes);
    client_->flush();
  }
  void dropClient() {
    if (client_) client_->close();
  }

  QByteArray received;
  int connections = 0;

 private:
  QTcpServer server_;
  QPointer<QTcpSocket> client_;
};

ScaleConnectionSettings networkSettings(const QString& port) {
  ScaleConnectionSettings s;
  s.name = QStringLiteral("network scale");
  s.portName = port;
  s.protocolType = QStringLiteral("network");
  s.baudRate = 0;
  return s;
}

// Sends one chunk and waits until the service has taken it in (its raw sample shows it).
void deliver(TcpScale& scale, ScaleService& service, const QByteArray& chunk) {
  const QString before = service.current().rawSample;
  scale.send(chunk);
  ASSERT_TRUE(waitFor([&] { return service.current().rawSample != before; }, 3000));
}

TEST(NetworkScale, RequestsWeightsWhileSilentAndReconnectsAfterTheEnd) {
  TcpScale scale;
  ScaleServiceOptions options = fastOptions();
  // A request after a second without data, and no silence limit within the test: a stream of
  // chunks, each sent once the last was taken in, never pauses that long, even on a loaded
  // machine.
  options.timings.pollInterval = std::chrono::seconds(1);
  options.timings.silenceLimit = std::chrono::minutes(1);
  ScaleService service(options);
  Recorder rec(service);
  // "TCP://" in capitals is a network link too.
  const ScaleConnectionSettings settings = networkSettings(scale.portName(QStringLiteral("TCP://")));
  service.start(true, settings);
  ASSERT_TRUE(rec.waitForStatus(texts::kNetworkOpened));
  const ScaleReading& opened = rec.readings[rec.indexOfStatus(texts::kNetworkOpened)];
  EXPECT_TRUE(opened.linkUp);
  EXPECT_EQ(opened.activePort, settings.portName);
  EXPECT_EQ(opened.baudRate, 0);

  ASSERT_TRUE(scale.waitForClient());
  // At once on connect, then again while the scale stays silent.
  ASSERT_TRUE(waitFor([&] { return scale.received.count("W\r\n") >= 2; }, 5000));
  // A scale that keeps sending is not asked; one that falls silent is asked again.
  deliver(scale, service, "1.5kg\r\n");
  ASSERT_TRUE(rec.waitFor([](const ScaleReading& r) { return near(r.weight, 1.5) && r.stable; }));
  const qsizetype requests = scale.received.count("W\r\n");
  for (int i = 1; i <= 60; ++i) {
    // The same weight written in ways that differ, so that each chunk shows in the raw sample.
    deliver(scale, service, "1.5" + QByteArray(i % 5, '0') + "kg\r\n");
  }
  EXPECT_EQ(scale.received.count("W\r\n"), requests);
  ASSERT_TRUE(waitFor([&] { return scale.received.count("W\r\n") > requests; }, 5000));

  const size_t mark = rec.readings.size();
  scale.dropClient();
  ASSERT_TRUE(rec.waitForStatus(texts::kNetworkLost, 3000, mark));
  EXPECT_EQ(rec.readings[rec.indexOfStatus(texts::kNetworkLost, mark)].weight, 0);
  ASSERT_TRUE(rec.waitForStatus(texts::kNetworkOpened, 3000, mark));
  EXPECT_TRUE(scale.waitForClient(2));
}

TEST(NetworkScale, ConnectFailures) {
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const QString refusedPort = QStringLiteral("tcp://127.0.0.1:%1").arg(closed.serverPort());
  closed.close();

  struct Case {
    QString port;
    QString statusStart;
    bool autoReconnect;
    bool retried;
  };
  const Case cases[] = {
      {"tcp://127.0.0.1", texts::kBadNetworkAddress, true, false},
      {"tcp://127.0.0.1:1:2", texts::kBadNetworkAddress, true, false},
      {"tcp://127.0.0.1:abc", texts::kNetworkConnectFailedPrefix, true, false},
      {refusedPort, texts::kNetworkConnectFailedPrefix, false, false},
      {refusedPort, texts::kNetworkConnectFailedPrefix, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port.toStdString());
    ScaleService service(fastOptions());
    Recorder rec(service);
    service.start(c.autoReconnect, networkSettings(c.port));
    auto failed = [&](const ScaleReading& r) { return r.statusText.startsWith(c.statusStart); };
    ASSERT_TRUE(rec.waitFor(failed, 5000));
    const size_t first = rec.indexOf(failed);
    EXPECT_FALSE(rec.readings[first].connected);
    EXPECT_FALSE(rec.readings[first].stable);
    if (c.statusStart == texts::kNetworkConnectFailedPrefix) {
      EXPECT_GT(rec.readings[first].statusText.size(), c.statusStart.size());
    }
    if (c.retried) {
      EXPECT_TRUE(rec.waitFor(failed, 3000, first + 1));
    } else {
      spin(500);
      EXPECT_EQ(rec.indexOf(failed, first + 1), -1);
    }
  }
}

TEST(NetworkScale, PublishesOnlyWhatTheScreensShow) {
  TcpScale scale;
  ScaleService service(fastOptions());
  Recorder rec(service);
  service.start(true, networkSettings(scale.portName()));
  ASSERT_TRUE(rec.waitForStatus(texts::kNetworkOpened));
  ASSERT_TRUE(scale.waitForClient());

  struct Step {
    const char* frame;
    bool publishes;
  };
  const Step steps[] = {
      {"ST 0.000kg\r\n", false},  // first reading of an empty scale
      {"ST 1.000kg\r\n", true},
      {"ST 1.000kg\r\n", false},  // same weight and stability
      {"ST 1.0005kg\r\n", false},
      {"ST 1.002kg\r\n", true},
      {"ST 1.003kg\r\n", true},   // one gram
      {"US 1.003kg\r\n", true},   // in motion: never stable, however well the weights agree
      {"US 1.300kg\r\n", true},   // moved
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.frame);
    const size_t before = rec.readings.size();
    deliver(scale, service, step.frame);
    spin(20);
    EXPECT_EQ(rec.readings.size() > before, step.publishes);
  }
  EXPECT_FALSE(rec.last().stable);
  EXPECT_EQ(rec.last().statusText, texts::kUnstableWeight);
  EXPECT_TRUE(service.current().connected);
}

TEST(NetworkScale, LabelScalePacketsLatchBinaryMode) {
  const QByteArray marker("\x03\x08\x01\x01\x04\x02", 6);
  {
    TcpScale scale;
    ScaleService service(fastOptions());
    Recorder rec(service);
    service.start(true, networkSettings(scale.portName()));
    ASSERT_TRUE(scale.waitForClient());
    ASSERT_TRUE(rec.waitForStatus(texts::kNetworkOpened));

    // Eight bytes with the marker and no weight: binary mode, waiting for a weight.
    deliver(scale, service, marker + QByteArray("\x00\x00", 2));
    ASSERT_TRUE(rec.waitForStatus(texts::kLabelScaleWaiting));
    EXPECT_TRUE(rec.last().linkUp);
    EXPECT_FALSE(rec.last().connected);

    deliver(scale, service, QByteArray("\x00\x04\xD2", 3) + marker);
    ASSERT_TRUE(rec.waitFor([](const ScaleReading& r) { return near(r.weight, 1.234); }));
    // Text is no longer read as text on this link.
    deliver(scale, service, "2.5kg\r\n");
    spin(30);
    EXPECT_TRUE(near(service.current().weight, 1.234));
  }
  {
    TcpScale scale;
    ScaleService service(fastOptions());
    Recorder rec(service);
    service.start(true, networkSettings(scale.portName()));
    ASSERT_TRUE(scale.waitForClient());
    ASSERT_TRUE(rec.waitForStatus(texts::kNetworkOpened));
    // Seven bytes never switch to binary mode.
    deliver(scale, service, QByteArray("\x00", 1) + marker);
    deliver(scale, service, "\r\n2.5kg\r\n");
    ASSERT_TRUE(rec.waitFor([](const ScaleReading& r) { return near(r.weight, 2.5); }));
    EXPECT_EQ(rec.indexOfStatus(texts::kLabelScaleWaiting), -1);
  }
}

// The real timers: a silent network scale is asked at once and again about 1.5 s later.
TEST(NetworkScale, RealTimersSmoke) {
  TcpScale scale;
  ScaleServiceOptions options = fastOptions();
  options.timings = ScaleTimings{};
  ScaleService service(options);
  service.start(true, networkSettings(scale.portName()));
  ASSERT_TRUE(scale.waitForClient());
  ASSERT_TRUE(waitFor([&] { return scale.received.count("W\r\n") >= 1; }, 2000));
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(waitFor([&] { return scale.received.count("W\r\n") >= 2; }, 4000));
  EXPECT_GE(clock.elapsed(), 1200);
  EXPECT_LE(clock.elapsed(), 2500);
  service.stop();
}

}  // namespace

namespace {

// A listening socket whose accept queue is full: further connects get no answer at all.
class UnansweringPort {
 public:
  UnansweringPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 0) != 0) return;
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    for (int i = 0; i < 4; ++i) {
      const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
      fillers_.push_back(c);
    }
  }
  ~UnansweringPort() {
    for (int c : fillers_) ::close(c);
    if (fd_ >= 0) ::close(fd_);
  }
  quint16 port() const { return port_; }

 private:
  int fd_ = -1;
  quint16 port_ = 0;
  std::vector<int> fillers_;
};

TEST(NetworkScale, AConnectThatHangsGivesUp) {
  UnansweringPort port;
  ASSERT_NE(port.port(), 0);
  ScaleService service(fastOptions());  // 8 s become 400 ms
  Recorder rec(service);
  QElapsedTimer clock;
  clock.start();
  service.start(true, networkSettings(QStringLiteral("tcp://127.0.0.1:%1").arg(port.port())));
  const QString timedOut = texts::kNetworkConnectFailedPrefix + QStringLiteral("Connection timed out");
  ASSERT_TRUE(rec.waitForStatus(timedOut, 5000));
  EXPECT_GE(clock.elapsed(), 350);
  // ... and tries again.
  EXPECT_TRUE(rec.waitForStatus(timedOut, 5000, rec.indexOfStatus(timedOut) + 1));
}

}  // namespace
