// The weight published is the weight on the pan, on a serial scale (a pseudo-terminal) and on a
// network scale (127.0.0.1) alike: a reading below zero replaces a stable one, a frame counts
// only once it is complete (also when it arrives byte by byte at 9600 baud), a garbled frame is
// no weight, a frame in motion is never stable, a scale that only answers requests (or falls
// silent with a weight on the pan) stays connected, and a link test gives the live link back.
#include "qt_gtest_printers.h"
#include "scale_end.h"
#include "scale_test_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <thread>

namespace {

using namespace scale_test;
namespace texts = scale_texts;

bool near(double a, double b) { return std::abs(a - b) < 1e-9; }

class PanWeight : public ::testing::TestWithParam<ScaleEnd::Kind> {
 protected:
  void open(ScaleService& service, ScaleEnd& scale) {
    service.start(true, scale.settings());
    ASSERT_TRUE(scale.waitForService(service));
  }
  // For frames that take seconds to read: the link is not closed as silent meanwhile.
  static ScaleServiceOptions unhurriedOptions() {
    ScaleServiceOptions options = fastOptions();
    options.timings.silenceLimit = std::chrono::minutes(1);
    return options;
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
  // The scale ends its frames, and the link has seen it do so.
  scale.write("ST,GS,+  0.500kg\r\n");
  ASSERT_TRUE(rec.waitFor([](const ScaleReading& r) { return near(r.weight, 0.5); }));
  const size_t start = rec.readings.size();
  auto weighed = [](const ScaleReading& r) { return !near(r.weight, 0.5); };

  // In two halves, 300 ms apart: nothing until the second half has come.
  scale.write("ST,GS,+  1.2");
  spin(300);
  EXPECT_EQ(rec.indexOf(weighed, start), -1);
  EXPECT_TRUE(near(service.current().weight, 0.5));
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

// A scale that never ends its frames: each frame is the text before a pause. Once the link has seen a frame end, only ended frames
// count again.
TEST_P(PanWeight, AScaleThatNeverEndsItsFramesGivesReadings) {
  ScaleEnd scale(GetParam());
  ScaleService service(fastOptions());
  Recorder rec(service);
  open(service, scale);
  const size_t start = rec.readings.size();
  scale.write("ST,GS,+  1.235kg");
  ASSERT_TRUE(rec.waitFor([](const ScaleReading& r) { return r.connected; }, 5000, start));
  EXPECT_TRUE(near(rec.readings[rec.indexOf([](const ScaleReading& r) { return r.connected; },
                                            start)]
                       .weight,
                   1.235));
  EXPECT_TRUE(service.current().stable);

  // The next frame after the pause is a frame of its own.
  const size_t next = rec.readings.size();
  scale.write("ST,GS,+  2.480kg");
  ASSERT_TRUE(rec.waitFor([](const ScaleReading& r) { return near(r.weight, 2.48); }, 5000, next));
  spin(50);
  ASSERT_EQ(rec.readings.size(), next + 1);

  // A frame end: from now on a frame counts only once it has ended. The text before the first
  // one follows a frame that a pause ended and may be its rest, so only the second reads.
  scale.write("ST,GS,+  3.000kg\r\nST,GS,+  3.000kg\r\n");
  ASSERT_TRUE(rec.waitFor([](const ScaleReading& r) { return near(r.weight, 3.0); }));
  const size_t ended = rec.readings.size();
  scale.write("ST,GS,+  4.5");
  spin(300);
  EXPECT_EQ(rec.readings.size(), ended);
  EXPECT_TRUE(near(service.current().weight, 3.0));
  scale.write("00kg\r\n");
  EXPECT_TRUE(rec.waitFor([](const ScaleReading& r) { return near(r.weight, 4.5); }, 5000, ended));
}

// A stray line end (line noise, a key on the scale) among frames that are never ended does not
// stop the scale for good: once text and pauses have kept coming without a frame end for the
// frame-end lapse, text followed by a quiet is a frame again. And after a frame that a pause
// ended, the text before the next line end may be the tail of that frame: it is not read.
TEST_P(PanWeight, AStrayLineEndAmongUnendedFramesPassesOver) {
  ScaleEnd scale(GetParam());
  ScaleService service(unhurriedOptions());
  Recorder rec(service);
  open(service, scale);
  QByteArray frame("ST,GS,+  1.000kg");
  QTimer sender;
  QObject::connect(&sender, &QTimer::timeout, [&] { scale.write(frame); });
  sender.start(200);  // each frame followed by a pause twice the frame gap
  ASSERT_TRUE(rec.waitFor([](const ScaleReading& r) { return r.stable && near(r.weight, 1.0); }));

  scale.write("\r");
  QElapsedTimer sinceLineEnd;
  sinceLineEnd.start();
  frame = "ST,GS,+  2.000kg";
  const size_t mark = rec.readings.size();
  auto twoKg = [](const ScaleReading& r) { return r.stable && near(r.weight, 2.0); };
  ASSERT_TRUE(rec.waitFor(twoKg, 15000, mark));
  EXPECT_LE(sinceLineEnd.elapsed(), ScaleTimings{}.frameEndLapse.count() + 2000);
  sender.stop();

  // A frame cut in two by a pause, on a link that reads pauses: the head may read, the tail
  // after it never does.
  spin(300);
  const size_t cut = rec.readings.size();
  scale.write("ST,GS,+  3.1");
  ASSERT_TRUE(rec.waitFor([](const ScaleReading& r) { return near(r.weight, 3.1); }, 5000, cut));
  scale.write("35kg\r\n");
  scale.write("ST,GS,+  3.135kg\r\n");
  ASSERT_TRUE(rec.waitFor([](const ScaleReading& r) { return near(r.weight, 3.135); }, 5000, cut));
  EXPECT_EQ(rec.indexOf([](const ScaleReading& r) { return near(r.weight, 35); }, cut), -1);
}

// A scale that never ends its frames and pauses too briefly between them (50 ms, under the frame
// gap) fills the text buffer; its last 512 characters are kept, so the quiet after the burst
// reads the last frame.
TEST_P(PanWeight, AnUnendedBurstReadsItsLastFrameAfterTheQuiet) {
  ScaleEnd scale(GetParam());
  ScaleService service(unhurriedOptions());
  Recorder rec(service);
  open(service, scale);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 60; ++i) {
      const int grams = i == 59 ? 2345 : 1000 + i;
      scale.write("ST,GS,+  " + QByteArray::number(grams / 1000.0, 'f', 3) + "kg");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    done = true;
  });
  const bool read = rec.waitFor(
      [](const ScaleReading& r) { return r.stable && near(r.weight, 2.345); }, 15000);
  writer.join();
  ASSERT_TRUE(read);
  EXPECT_TRUE(done);
  EXPECT_TRUE(near(service.current().weight, 2.345));
}

// A link that brings no frame that reads within the silence limit (here 1 s) is silent from the
// moment it opened, whatever else it carries, and is opened again.
TEST_P(PanWeight, ALinkWithoutReadingsIsSilentFromItsOpening) {
  ScaleEnd scale(GetParam());
  ScaleService service(fastOptions());
  Recorder rec(service);
  open(service, scale);
  QTimer noise;
  QObject::connect(&noise, &QTimer::timeout, [&] { scale.write("\x8F 47#11 \r\n"); });
  noise.start(50);
  ASSERT_TRUE(rec.waitForStatus(texts::kSilent, 10000));
  noise.stop();
  EXPECT_EQ(rec.indexOf([](const ScaleReading& r) { return r.connected; }), -1);
  const size_t mark = rec.readings.size();
  ASSERT_TRUE(scale.waitForService(service, 2));
  scale.write("ST,GS,+  1.000kg\r\n");
  EXPECT_TRUE(rec.waitFor([](const ScaleReading& r) { return r.stable; }, 5000, mark));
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
