// The weight published is the weight on the pan, on a serial scale (a pseudo-terminal) and on a
// network scale (127.0.0.1) alike: a reading below zero replaces a stable one, a frame counts
// only once it is complete (also when it arrives byte by byte at 9600 baud), a garbled frame is
// no weight, a frame in motion is never stable, a scale that only answers requests (or falls
// silent with a weight on the pan) stays connected, a link the watchdog or an outage closed reads
// as any other once open again, and a link test gives the live link back.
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
  // Plays a scale that only answers: each request on the link is answered with the frame for
  // its number on that link, until done holds (at most 5 s).
  static bool answerRequests(ScaleEnd& scale, const std::function<QByteArray(qsizetype)>& frame,
                             const std::function<bool()>& done) {
    qsizetype answered = 0;
    return waitFor(
        [&] {
          const qsizetype asked = scale.received().count("W\r\n");
          for (; answered < asked; ++answered) scale.write(frame(answered));
          return done();
        },
        5000);
  }
  // The answer to the first request 1.235 kg, to every later one 2 kg.
  static QByteArray firstAnswerApart(qsizetype n) {
    return n == 0 ? QByteArray("ST,GS,+0001.235kg\r\n") : QByteArray("ST,GS,+0002.000kg\r\n");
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

// A scale that never ends its frames: each frame is the text between two pauses, so the link
// reads from its second frame on (the first may be the tail of a frame it opened into). A frame
// with a line end reads at once; a frame held up half-way on a link that ends its frames is read
// whole at its end.
TEST_P(PanWeight, AScaleThatNeverEndsItsFramesGivesReadings) {
  ScaleEnd scale(GetParam());
  ScaleService service(fastOptions());
  Recorder rec(service);
  service.start(true, scale.settings());
  ASSERT_TRUE(scale.waitForLink(service));
  const size_t start = rec.readings.size();
  scale.write("ST,GS,+  1.235kg");
  spin(250);
  EXPECT_EQ(rec.indexOf([](const ScaleReading& r) { return r.connected; }, start), -1);
  scale.write("ST,GS,+  1.235kg");
  ASSERT_TRUE(rec.waitFor([](const ScaleReading& r) { return r.connected; }, 5000, start));
  EXPECT_TRUE(near(rec.readings[rec.indexOf([](const ScaleReading& r) { return r.connected; },
                                            start)]
                       .weight,
                   1.235));
  EXPECT_TRUE(service.current().stable);

  // The next frame after the pause is a frame of its own.
  spin(250);
  const size_t next = rec.readings.size();
  scale.write("ST,GS,+  2.480kg");
  ASSERT_TRUE(rec.waitFor([](const ScaleReading& r) { return near(r.weight, 2.48); }, 5000, next));
  spin(50);
  ASSERT_EQ(rec.readings.size(), next + 1);

  // The first frame with a line end reads at once, and so does the next.
  spin(250);
  scale.write("ST,GS,+  3.000kg\r\n");
  ASSERT_TRUE(rec.waitFor([](const ScaleReading& r) { return near(r.weight, 3.0); }));
  const size_t ended = rec.readings.size();
  scale.write("ST,GS,+  4.5");
  spin(300);
  EXPECT_EQ(rec.readings.size(), ended);
  EXPECT_TRUE(near(service.current().weight, 3.0));
  scale.write("00kg\r\n");
  EXPECT_TRUE(rec.waitFor([](const ScaleReading& r) { return near(r.weight, 4.5); }, 5000, ended));
}

// A stray line end among frames that are never ended: the frames after it read again from the
// second on, so the pan emptied on the frame after it reads well within half a second; and the
// first frame with a line end after unended ones reads at once.
TEST_P(PanWeight, AStrayLineEndAmongUnendedFramesPassesOver) {
  ScaleEnd scale(GetParam());
  ScaleService service(unhurriedOptions());
  Recorder rec(service);
  open(service, scale);
  QByteArray frame("ST,GS,+  1.235kg");
  QTimer sender;
  QElapsedTimer sinceEmptied;
  QObject::connect(&sender, &QTimer::timeout, [&] {
    scale.write(frame);
    if (frame.contains("0.000") && !sinceEmptied.isValid()) sinceEmptied.start();
  });
  sender.start(200);  // each frame followed by a pause twice the frame gap
  ASSERT_TRUE(rec.waitFor([](const ScaleReading& r) { return r.stable && near(r.weight, 1.235); }));

  const size_t mark = rec.readings.size();
  scale.write("\r");
  frame = "ST,GS,+  0.000kg";
  ASSERT_TRUE(rec.waitFor([](const ScaleReading& r) { return r.weight == 0; }, 5000, mark));
  EXPECT_LE(sinceEmptied.elapsed(), 500);
  sender.stop();

  // No frame follows it: it reads at its own line end.
  spin(300);
  const size_t lineEnded = rec.readings.size();
  scale.write("ST,GS,+  3.135kg\r\n");
  EXPECT_TRUE(rec.waitFor([](const ScaleReading& r) { return near(r.weight, 3.135); }, 5000,
                          lineEnded));
}

// A scale that sends one frame per weighing with a stray byte after its line end: every
// weighing reads, the first too when the link opened into a quiet line.
TEST_P(PanWeight, EveryWeighingReadsDespiteAByteAfterTheLineEnd) {
  ScaleEnd scale(GetParam());
  ScaleService service(unhurriedOptions());
  Recorder rec(service);
  open(service, scale);
  for (const char* weight : {"1.235", "1.500", "0.750", "2.000"}) {
    SCOPED_TRACE(weight);
    const double kg = QByteArray(weight).toDouble();
    const size_t mark = rec.readings.size();
    scale.write(QByteArray("ST,GS,+  ") + weight + "kg\r\nK");
    ASSERT_TRUE(rec.waitFor(
        [&](const ScaleReading& r) { return r.stable && near(r.weight, kg); }, 5000, mark));
    spin(400);  // the next weighing, well after the frame gap
  }
}

// Opening into a running stream (a scale that streams without pause, here at the pace of a
// 9600-baud line): the text before the first line end is not read, whatever piece of a frame it
// is, so the only weight ever published is the one on the pan.
TEST_P(PanWeight, OpeningIntoARunningStreamReadsNoTail) {
  for (const int from : {12, 13, 14}) {  // "235kg", "35kg", "5kg"
    SCOPED_TRACE(from);
    ScaleEnd scale(GetParam());
    // A long frame gap: the stream starts once the test has seen the link open, and however
    // late that is on a loaded machine, it must not look like a scale that was quiet.
    ScaleServiceOptions options = fastOptions();
    options.timings.frameGap = std::chrono::seconds(2);
    ScaleService service(options);
    Recorder rec(service);
    std::atomic<bool> stop{false};
    service.start(true, scale.settings());
    ASSERT_TRUE(scale.waitForLink(service));
    std::thread writer([&] {
      const QByteArray frame("ST,GS,+0001.235kg\r\n");
      const QByteArray stream = frame.mid(from) + frame.repeated(40);
      for (char b : stream) {
        if (stop) break;
        scale.write(QByteArray(1, b));
        std::this_thread::sleep_for(std::chrono::microseconds(1042));
      }
    });
    const bool read = rec.waitFor([](const ScaleReading& r) { return r.connected; }, 5000);
    stop = true;
    writer.join();
    ASSERT_TRUE(read);
    for (const ScaleReading& r : rec.readings) {
      if (r.connected) {
        EXPECT_TRUE(near(r.weight, 1.235)) << r.weight;
      }
    }
  }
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

// A scale switched on long after the link opened (here three silence limits, 3 s, carrying only
// data that reads as nothing): the link that never gave a reading is not closed as silent, and
// the scale's first frame reads.
TEST_P(PanWeight, AScaleSwitchedOnLateReadsItsFirstFrame) {
  ScaleEnd scale(GetParam());
  ScaleService service(fastOptions());
  Recorder rec(service);
  open(service, scale);
  QTimer noise;
  QObject::connect(&noise, &QTimer::timeout, [&] { scale.write("\x8F 47#11 \r\n"); });
  noise.start(50);
  spin(3000);
  noise.stop();
  EXPECT_EQ(rec.indexOfStatus(texts::kSilent), -1);
  EXPECT_EQ(rec.indexOf([](const ScaleReading& r) { return r.connected; }), -1);
  ASSERT_EQ(service.current().activePort, scale.portName());
  quietLine();
  // One frame and no other: the reading can only be the first frame's.
  scale.write("ST,GS,+  1.000kg\r\n");
  EXPECT_TRUE(rec.waitFor([](const ScaleReading& r) { return r.stable && near(r.weight, 1.0); }));
  EXPECT_EQ(rec.indexOfStatus(texts::kSilent), -1);
}

// A scale that sends one frame per weighing (a print key, or "send when stable") falls silent
// between customers: the watchdog closes the link and it opens again before the next weighing
// (weighings 60 s apart with the program's timings; here about 3 s, with a silence limit of 1 s).
// Every weighing reads, those after a reopening too: a reopened link frames like any other.
TEST_P(PanWeight, EveryWeighingReadsOnALinkTheWatchdogReopened) {
  ScaleEnd scale(GetParam());
  ScaleService service(fastOptions());
  Recorder rec(service);
  open(service, scale);
  int connections = 1;
  for (const char* weight : {"1.235", "0.500", "2.000"}) {
    SCOPED_TRACE(weight);
    const double kg = QByteArray(weight).toDouble();
    const size_t mark = rec.readings.size();
    scale.write(QByteArray("ST,GS,+000") + weight + "kg\r\n");
    ASSERT_TRUE(rec.waitFor(
        [&](const ScaleReading& r) { return r.stable && near(r.weight, kg); }, 5000, mark));
    // Silent until the next weighing: closed by the watchdog, then open again.
    ASSERT_TRUE(rec.waitForStatus(texts::kSilent, 5000, mark));
    ASSERT_TRUE(scale.waitForService(service, ++connections));
  }
}

// A scale that sends only when asked goes away (a network scale switched off, a serial adapter
// unplugged) and comes back under the same name while the program tries again: the answer to the
// first request on the link opened again is its first reading, as on a link opened the first time.
TEST_P(PanWeight, AnAnswerOnlyScaleBackAfterAnOutageReadsItsFirstAnswer) {
  const bool serial = GetParam() == ScaleEnd::Kind::serial;
  ScaleEnd scale(GetParam(), true);
  ScaleService service(unhurriedOptions());
  Recorder rec(service);
  service.start(true, scale.settings());
  ASSERT_TRUE(scale.waitForLink(service));
  ASSERT_TRUE(answerRequests(
      scale, [](qsizetype) { return QByteArray("ST,GS,+0000.500kg\r\n"); },
      [&] { return service.current().connected; }));

  const size_t away = rec.readings.size();
  scale.unplug();
  const QString lost = serial ? texts::kSerialLost : texts::kNetworkLost;
  const QString failed = serial ? texts::kConnectFailed : texts::kNetworkConnectFailedPrefix;
  ASSERT_TRUE(rec.waitForStatus(lost, 5000, away));
  // Tried again while the scale is away, in vain.
  ASSERT_TRUE(rec.waitFor([&](const ScaleReading& r) { return r.statusText.startsWith(failed); },
                          5000, away));
  const size_t back = rec.readings.size();
  scale.plugIn();
  ASSERT_TRUE(scale.waitForLink(service, 2));
  const auto connected = [](const ScaleReading& r) { return r.connected; };
  ASSERT_TRUE(answerRequests(scale, firstAnswerApart,
                             [&] { return rec.indexOf(connected, back) >= 0; }));
  const ScaleReading& first = rec.readings[rec.indexOf(connected, back)];
  EXPECT_TRUE(near(first.weight, 1.235)) << first.weight;
}

// A scale that sends a control byte (NUL, DEL, XON, SOH) alone 5 ms before each frame, which it
// begins with its line end, weighings 2 s apart at 9600 baud: every weighing reads, as it does
// without the byte.
TEST_P(PanWeight, AControlByteBeforeEachFrameLosesNoWeighing) {
  ScaleEnd scale(GetParam());
  ScaleService service(unhurriedOptions());
  Recorder rec(service);
  open(service, scale);
  struct Weighing {
    char byte;
    const char* weight;
  };
  const Weighing weighings[] = {{'\0', "1.235"}, {'\x7F', "0.500"}, {'\x11', "2.000"},
                                {'\x01', "0.750"}};
  QElapsedTimer pace;
  pace.start();
  for (int i = 0; i < 4; ++i) {
    const Weighing& w = weighings[i];
    SCOPED_TRACE(static_cast<int>(w.byte));
    // The scale's own pace: the next weighing 2 s after the one before.
    waitFor([&] { return pace.elapsed() >= 2000 * i; }, 2000 * i + 1000);
    const double kg = QByteArray(w.weight).toDouble();
    const size_t mark = rec.readings.size();
    std::thread scaleSide([&] {
      scale.write(QByteArray(1, w.byte));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      for (const char b : QByteArray("\r\nST,GS,+000") + w.weight + "kg") {
        scale.write(QByteArray(1, b));
        std::this_thread::sleep_for(std::chrono::microseconds(1042));
      }
    });
    const bool read = rec.waitFor(
        [&](const ScaleReading& r) { return r.stable && near(r.weight, kg); }, 5000, mark);
    scaleSide.join();
    ASSERT_TRUE(read);
  }
  for (const ScaleReading& r : rec.readings) {
    EXPECT_TRUE(r.weight == 0 || near(r.weight, 1.235) || near(r.weight, 0.5) ||
                near(r.weight, 2.0) || near(r.weight, 0.75))
        << r.weight;
  }
}

// A scale that puts its line end first, held up inside a frame for 150 or 300 ms
// (`CR LF ST,GS,+0001.2`, the pause, `35kg`): the frame reads whole, and nothing of its first
// piece is ever published.
TEST_P(PanWeight, AFrameLedByItsLineEndHeldUpInsideReadsWhole) {
  for (const int heldMs : {150, 300}) {
    SCOPED_TRACE(heldMs);
    ScaleEnd scale(GetParam());
    ScaleService service(unhurriedOptions());
    Recorder rec(service);
    open(service, scale);
    std::thread scaleSide([&] {
      scale.write("\r\nST,GS,+0001.2");
      std::this_thread::sleep_for(std::chrono::milliseconds(heldMs));
      scale.write("35kg");
    });
    const bool read = rec.waitFor([](const ScaleReading& r) { return r.weight > 0; }, 5000);
    scaleSide.join();
    ASSERT_TRUE(read);
    for (const ScaleReading& r : rec.readings) {
      EXPECT_TRUE(r.weight == 0 || near(r.weight, 1.235)) << r.weight;
    }
    EXPECT_TRUE(service.current().stable);
  }
}

// A reader that gets to its first read late (a loaded machine) while a scale streams into the
// line: what it finds was already waiting, so the text before its first line end may be the tail
// of a frame (76 of 1.276 kg) and is not read, however late the read. The line's reader alone,
// on the real line: the lateness is the 300 ms between the link's opening and its reader's start.
TEST_P(PanWeight, AFirstReadMadeLateReadsNoTail) {
  ScaleEnd scale(GetParam());
  const std::shared_ptr<LineBackend> line = scale.openLine();
  ASSERT_TRUE(line);
  const auto openedAt = std::chrono::steady_clock::now() - std::chrono::milliseconds(300);
  scale.write("76kg\r\nST,GS,+0001.276kg\r\n");
  ASSERT_TRUE(scale.bytesWaitInLine(5000));
  const auto reader =
      SerialLink::create(line, 80, LineFraming{openedAt, std::chrono::milliseconds(100)});
  reader->start(nullptr, nullptr, nullptr);
  // Once the first frame has read, the scale's next frame closes the stream.
  QStringList frames;
  bool closed = false;
  const bool read = waitFor(
      [&] {
        for (const LineRead& r : reader->takeMail()) frames += r.frames;
        if (!frames.isEmpty() && !closed) {
          scale.write("ST,GS,+0001.276kg\r\n");
          closed = true;
        }
        return frames.size() >= 2;
      },
      5000);
  reader->requestStop();
  EXPECT_TRUE(reader->finished()->waitFor(std::chrono::seconds(5)));
  ASSERT_TRUE(read) << frames.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(frames, QStringList({"ST,GS,+0001.276kg", "ST,GS,+0001.276kg"}));
}

// A scale that sends only when asked: its answer to the program's first request on a quiet line
// is a whole frame and reads; it is not taken for the tail of a frame.
TEST_P(PanWeight, TheAnswerToTheFirstRequestReads) {
  ScaleEnd scale(GetParam());
  ScaleService service(unhurriedOptions());
  Recorder rec(service);
  service.start(true, scale.settings());
  ASSERT_TRUE(scale.waitForLink(service));
  // Until the reading is published, not merely taken in: it reaches the listeners a turn of the
  // event loop later.
  const auto connected = [](const ScaleReading& r) { return r.connected; };
  ASSERT_TRUE(
      answerRequests(scale, firstAnswerApart, [&] { return rec.indexOf(connected) >= 0; }));
  const ScaleReading& first = rec.readings[rec.indexOf(connected)];
  EXPECT_TRUE(near(first.weight, 1.235)) << first.weight;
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
