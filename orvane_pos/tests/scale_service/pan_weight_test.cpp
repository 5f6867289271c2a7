// The weight published is the weight on the pan, on a serial scale (a pseudo-terminal) and on a
// network scale (127.0.0.1) alike: a reading below zero replaces a stable one, a frame counts
// only once it is complete (also when it arrives byte by byte at 9600 baud), a garbled frame is
// no weight, a frame in motion is never stable, a scale that only answers requests (or falls
// silent with a weight on the pan) stays connected, and a link test gives the live link back.
#include "qt_gtest_printers.h"
#include "scale_test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

using namespace scale_test;
namespace texts = scale_texts;

bool near(double a, double b) { return std::abs(a - b) < 1e-9; }

// The scale's end of a link as a plain descriptor: the master of a pseudo-terminal, or the
// accepted socket of a server on 127.0.0.1. Plain writes, so a thread can play a scale at the
// pace of a real line.
class ScaleEnd {
 public:
  enum class Kind { serial, network };

  explicit ScaleEnd(Kind kind) : kind_(kind) {
    if (kind == Kind::serial) {
      pty_ = std::make_unique<PtyScale>();
      return;
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 4) != 0) {
      return;
    }
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~ScaleEnd() {
    if (client_ >= 0) ::close(client_);
    if (listener_ >= 0) ::close(listener_);
  }

  ScaleConnectionSettings settings() const {
    ScaleConnectionSettings s;
    s.name = QStringLiteral("scale");
    if (kind_ == Kind::serial) {
      s.portName = pty_->path();
      s.protocolType = QStringLiteral("serial");
    } else {
      s.portName = QStringLiteral("tcp://127.0.0.1:%1").arg(port_);
      s.protocolType = QStringLiteral("network");
      s.baudRate = 0;
    }
    return s;
  }
  QString portName() const { return settings().portName; }

  // Waits until the service has this link open; a network scale accepts the connection (the
  // connections-th since the scale was set up: a reopened link is a new connection).
  bool waitForService(ScaleService& service, int connections = 1) {
    return waitFor(
        [&] {
          if (kind_ == Kind::network) {
            const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
              if (client_ >= 0) ::close(client_);
              client_ = c;
              ++accepted_;
            }
            if (accepted_ < connections) return false;
          }
          return service.current().linkUp && service.current().activePort == portName();
        },
        5000);
  }
  void write(const QByteArray& bytes) {
    if (kind_ == Kind::serial) {
      pty_->write(bytes);
    } else {
      ASSERT_EQ(::send(client_, bytes.constData(), bytes.size(), MSG_NOSIGNAL), bytes.size());
    }
  }
  // What the service sent so far (weight requests).
  QByteArray received() {
    if (kind_ == Kind::serial) return pty_->received();
    char buffer[256];
    for (;;) {
      const ssize_t n = ::recv(client_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) break;
      received_.append(buffer, n);
    }
    return received_;
  }
  // Writes the bytes one at a time at the pace of a 9600-baud line (ten bits a byte) from a
  // thread of its own, while the test runs the event loop.
  void writeAtLinePace(const QByteArray& bytes, std::atomic<bool>& done) {
    done = false;
    std::thread([this, bytes, &done] {
      for (char b : bytes) {
        write(QByteArray(1, b));
        std::this_thread::sleep_for(std::chrono::microseconds(1042));
      }
      done = true;
    }).detach();
  }

 private:
  Kind kind_;
  std::unique_ptr<PtyScale> pty_;
  int listener_ = -1;
  int client_ = -1;
  int accepted_ = 0;
  quint16 port_ = 0;
  QByteArray received_;
};

class PanWeight : public ::testing::TestWithParam<ScaleEnd::Kind> {
 protected:
  void open(ScaleService& service, ScaleEnd& scale) {
    service.start(true, scale.settings());
    ASSERT_TRUE(scale.waitForService(service));
  }
};

INSTANTIATE_TEST_SUITE_P(Links, PanWeight,
                         ::testing::Values(ScaleEnd::Kind::serial, ScaleEnd::Kind::network),
                         [](const auto& info) {
                           return info.param == ScaleEnd::Kind::serial ? "serial" : "network";
                         });

TEST_P(PanWeight, AReadingBelowZeroReplacesTheStableWeight) {
  ScaleEnd scale(GetParam());
  ScaleService service(fastOptions());
  Recorder rec(service);
  open(service, scale);
  scale.write("ST,GS,+  0.905kg\r\n");
  ASSERT_TRUE(rec.waitFor([](const ScaleReading& r) { return r.stable && near(r.weight, 0.905); }));
  const size_t mark = rec.readings.size();
  scale.write("ST,GS,-  0.015kg\r\n");
  ASSERT_TRUE(rec.waitFor([](const ScaleReading& r) { return r.weight == 0; }, 5000, mark));
  const ScaleReading& r = rec.last();
  EXPECT_EQ(r.weight, 0);
  EXPECT_FALSE(r.stable);
  EXPECT_TRUE(r.connected);
  EXPECT_FALSE(service.current().stable);
}

TEST_P(PanWeight, AFrameCountsOnlyOnceComplete) {
  ScaleEnd scale(GetParam());
  ScaleService service(fastOptions());
  Recorder rec(service);
  open(service, scale);
  const size_t start = rec.readings.size();
  auto weighed = [](const ScaleReading& r) { return r.connected; };

  // In two halves, 300 ms apart: nothing until the second half has come.
  scale.write("ST,GS,+  1.2");
  spin(300);
  EXPECT_EQ(rec.indexOf(weighed, start), -1);
  EXPECT_FALSE(service.current().connected);
  scale.write("35kg\r\n");
  ASSERT_TRUE(rec.waitFor(weighed, 5000, start));
  const long first = rec.indexOf(weighed, start);
  EXPECT_TRUE(near(rec.readings[first].weight, 1.235));
  EXPECT_TRUE(rec.readings[first].stable);

  // Byte by byte at 9600 baud: the only weight ever shown is the whole one, and a steady
  // weight sent again and again changes the screen once.
  const size_t paced = rec.readings.size();
  QByteArray frames;
  for (int i = 0; i < 8; ++i) frames += "ST,GS,+  2.480kg\r\n";
  std::atomic<bool> done{false};
  scale.writeAtLinePace(frames, done);
  ASSERT_TRUE(waitFor([&] { return done.load(); }, 10000));
  ASSERT_TRUE(rec.waitFor([](const ScaleReading& r) { return near(r.weight, 2.48); }, 5000, paced));
  spin(50);
  ASSERT_EQ(rec.readings.size(), paced + 1);
  EXPECT_TRUE(near(rec.readings[paced].weight, 2.48));
  EXPECT_TRUE(rec.readings[paced].stable);
}

TEST_P(PanWeight, AGarbledFrameIsNoWeight) {
  ScaleEnd scale(GetParam());
  ScaleService service(fastOptions());
  Recorder rec(service);
  open(service, scale);
  scale.write("ST,GS,+  1.000kg\r\n");
  ASSERT_TRUE(rec.waitFor([](const ScaleReading& r) { return r.stable && near(r.weight, 1.0); }));
  const size_t mark = rec.readings.size();
  scale.write(QByteArray("ST,GS,+  1.2\xB3" "5kg\r\n"));
  scale.write(QByteArray("\x8F\x12 4711 \xA0\r\n"));
  // Both are in the raw sample, and nothing else changed.
  ASSERT_TRUE(waitFor([&] { return service.current().rawSample.contains(QStringLiteral("4711")); },
                      5000));
  spin(50);
  EXPECT_EQ(rec.readings.size(), mark);
  EXPECT_TRUE(near(service.current().weight, 1.0));
  EXPECT_TRUE(service.current().stable);
}

TEST_P(PanWeight, FramesInMotionAreNeverStable) {
  ScaleEnd scale(GetParam());
  ScaleService service(fastOptions());
  Recorder rec(service);
  open(service, scale);
  // Weights that agree to a few grams, each frame taken in (the raw sample shows it) before
  // the next.
  for (int i = 0; i < 8; ++i) {
    const QString before = service.current().rawSample;
    scale.write("US,GS,+  1.70" + QByteArray::number(i) + "kg\r\n");
    ASSERT_TRUE(waitFor([&] { return service.current().rawSample != before; }, 5000));
  }
  ASSERT_TRUE(rec.waitFor([](const ScaleReading& r) { return near(r.weight, 1.707); }));
  spin(50);
  EXPECT_EQ(rec.indexOf([](const ScaleReading& r) { return r.stable; }), -1);
  EXPECT_TRUE(service.current().connected);
  EXPECT_EQ(service.current().statusText, texts::kUnstableWeight);
}

// A scale that sends only when asked, and one that sends its weight once and then only
// answers: both stay connected and stable while the weight sits on the pan, for what the
// program's timings make 60 s (here 3 s, with the silence limit 1 s).
TEST_P(PanWeight, ScalesThatAnswerStayConnected) {
  for (const bool sendsFirst : {false, true}) {
    SCOPED_TRACE(sendsFirst ? "sends once, then answers" : "answers only");
    ScaleEnd scale(GetParam());
    ScaleService service(fastOptions());
    Recorder rec(service);
    open(service, scale);
    const QByteArray frame("ST,GS,+  1.500kg\r\n");
    if (sendsFirst) scale.write(frame);
    qsizetype answered = 0;
    QElapsedTimer sitting;
    sitting.start();
    while (sitting.elapsed() < 3000) {
      const qsizetype asked = scale.received().count("W\r\n");
      for (; answered < asked; ++answered) scale.write(frame);
      spin(10);
    }
    EXPECT_GE(answered, 10);  // asked every 75 ms of quiet
    EXPECT_EQ(rec.indexOfStatus(texts::kSilent), -1);
    const ScaleReading now = service.current();
    EXPECT_TRUE(now.connected);
    EXPECT_TRUE(now.stable);
    EXPECT_TRUE(near(now.weight, 1.5));
    EXPECT_EQ(now.activePort, scale.portName());
  }
}

// A test of another link while the live scale reads: whatever the test finds, the live link
// comes back and reads again.
TEST_P(PanWeight, ALinkTestGivesTheLiveLinkBack) {
  ScaleEnd live(GetParam());
  ScaleService service(fastOptions(0.1));
  Recorder rec(service);
  open(service, live);
  live.write("ST,GS,+  1.000kg\r\n");
  ASSERT_TRUE(rec.waitFor([](const ScaleReading& r) { return r.stable; }));

  int liveConnections = 1;
  for (const bool succeeds : {false, true}) {
    SCOPED_TRACE(succeeds ? "the test reads a weight" : "the test finds nothing");
    ScaleEnd tested(ScaleEnd::Kind::network);
    std::optional<ScaleProbeResult> result;
    service.probe(tested.settings(), [&](const ScaleProbeResult& r) { result = r; });
    ASSERT_TRUE(tested.waitForService(service));
    if (succeeds) tested.write("ST,GS,+  3.000kg\r\n");
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }, 5000));
    EXPECT_EQ(result->success, succeeds);
    // The live link is open again and reads.
    const size_t mark = rec.readings.size();
    ASSERT_TRUE(live.waitForService(service, ++liveConnections));
    live.write("ST,GS,+  1.250kg\r\n");
    ASSERT_TRUE(rec.waitFor(
        [&](const ScaleReading& r) {
          return r.stable && near(r.weight, 1.25) && r.activePort == live.portName();
        },
        5000, mark));
  }
}

}  // namespace
