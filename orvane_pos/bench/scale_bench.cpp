// The scale service's hot paths: parsing one text frame, the way from bytes written on a
// pseudo-terminal to the published reading, and how long the user-interface thread is held
// while links are opened, read and closed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "bench_pty.h"
#include "services/scale_service/scale_service.h"
#include "services/scale_service/weight_frames.h"

namespace {

using bench::Pty;
using bench::runUntil;

// The benchmarks share one executable with others; the first that needs an event loop makes
// the application object (a widget application, so that benchmarks of screens can share it).
void ensureApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "orvane_bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  new QApplication(argc, argv);  // lives for the whole run
}

ScaleServiceOptions benchOptions() {
  ScaleServiceOptions options;
  options.keepOffSystemSerialPorts();
  options.helpers.programDir = QStringLiteral("/nonexistent");
  options.helpers.workingDir = QStringLiteral("/nonexistent");
  options.helpers.helperFolder = QStringLiteral("/nonexistent");
  return options;
}

ScaleConnectionSettings ptySettings(const QString& path) {
  ScaleConnectionSettings s;
  s.portName = path;
  s.protocolType = QStringLiteral("serial");
  return s;
}

// The service started on the pseudo-terminal; false (the benchmark skipped) when it did not open.
bool openPtyLink(benchmark::State& state, const Pty& pty, ScaleService& service) {
  if (!pty.valid()) {
    state.SkipWithError("no pseudo-terminal");
    return false;
  }
  service.start(false, ptySettings(pty.path()));
  if (!runUntil([&] { return service.current().linkUp; }, 5000)) {
    state.SkipWithError("the pseudo-terminal did not open");
    return false;
  }
  return true;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
  return v[i];
}

void BM_ParseTextFrame(benchmark::State& state) {
  const QRegularExpression pattern = weight_frames::compileWeightPattern(QString());
  const QString line = QStringLiteral("ST,GS,+ 1.235kg");
  for (auto _ : state) {
    auto frame = weight_frames::parseWeight(line, pattern);
    benchmark::DoNotOptimize(frame);
  }
}
BENCHMARK(BM_ParseTextFrame)->Unit(benchmark::kMicrosecond);

// Bytes written on the scale's side of a pseudo-terminal until the reading is published on
// the user-interface thread.
void BM_PtyBytesToPublishedReading(benchmark::State& state) {
  ensureApplication();
  Pty pty;
  ScaleService service(benchOptions());
  int published = 0;
  QObject::connect(&service, &ScaleService::readingPublished, &service,
                   [&](const ScaleReading&) { ++published; });
  if (!openPtyLink(state, pty, service)) return;
  std::vector<double> latencies;
  int grams = 1000;
  for (auto _ : state) {
    grams = grams == 1000 ? 1500 : 1000;  // every frame changes the weight
    const QByteArray frame = "ST " + QByteArray::number(grams / 1000.0, 'f', 3) + "kg\r\n";
    const int before = published;
    QElapsedTimer t;
    t.start();
    pty.write(frame);
    if (!runUntil([&] { return published > before; }, 2000)) {
      state.SkipWithError("no reading published");
      return;
    }
    latencies.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
  }
  state.counters["median_ms"] = percentile(latencies, 0.5);
  state.counters["p99_ms"] = percentile(latencies, 0.99);
  service.stop();
  pty.drain();
}
BENCHMARK(BM_PtyBytesToPublishedReading)->Unit(benchmark::kMillisecond)->Iterations(300);

// A frame that arrives at the pace of a 9600-baud line, one byte every 1.04 ms: the time from
// the byte that completes it (its line end) to the published reading, and how often anything
// was published before that byte (never: half a frame is not a weight).
void BM_PacedFrameLastByteToPublishedReading(benchmark::State& state) {
  ensureApplication();
  Pty pty;
  ScaleService service(benchOptions());
  int published = 0;
  double lastPublishedWeight = 0;
  std::chrono::steady_clock::time_point publishedAt;
  QObject::connect(&service, &ScaleService::readingPublished, &service,
                   [&](const ScaleReading& reading) {
                     ++published;
                     lastPublishedWeight = reading.weight;
                     publishedAt = std::chrono::steady_clock::now();
                   });
  if (!openPtyLink(state, pty, service)) return;
  // A scale that ends its frames, as this one does, has shown it once before the frames that
  // are timed: until a link has seen a frame end, a pause (a writer thread held up on a loaded
  // machine) would end a frame too.
  pty.write("ST,GS,+  0.500kg\r\n");
  // Its reading, not one of the link's opening, is the last one published.
  if (!runUntil([&] { return lastPublishedWeight > 0; }, 2000)) {
    state.SkipWithError("no reading published");
    return;
  }
  std::vector<double> latencies;
  int early = 0;
  int grams = 1000;
  for (auto _ : state) {
    grams = grams == 1000 ? 1500 : 1000;
    const QByteArray frame =
        "ST,GS,+  " + QByteArray::number(grams / 1000.0, 'f', 3) + "kg\r\n";
    const int before = published;
    std::atomic<bool> lastWritten{false};
    const qsizetype end = frame.indexOf('\r');
    std::chrono::steady_clock::time_point lastByteAt;
    std::thread writer([&] {
      for (qsizetype i = 0; i < frame.size(); ++i) {
        if (i == end) lastByteAt = std::chrono::steady_clock::now();
        pty.write(frame.mid(i, 1));
        if (i + 1 < frame.size()) std::this_thread::sleep_for(std::chrono::microseconds(1042));
      }
      lastWritten = true;
    });
    const bool ok = runUntil([&] { return lastWritten.load() && published > before; }, 2000);
    writer.join();
    if (!ok) {
      state.SkipWithError("no reading published");
      return;
    }
    if (publishedAt < lastByteAt || published > before + 1) ++early;
    latencies.push_back(
        std::chrono::duration<double, std::milli>(publishedAt - lastByteAt).count());
  }
  state.counters["median_ms"] = percentile(latencies, 0.5);
  state.counters["p99_ms"] = percentile(latencies, 0.99);
  state.counters["max_ms"] = percentile(latencies, 1.0);
  state.counters["published_before_line_end"] = early;
  service.stop();
  pty.drain();
}
BENCHMARK(BM_PacedFrameLastByteToPublishedReading)->Unit(benchmark::kMillisecond)->Iterations(200);

// The longest stretch during which the user-interface thread did not get back to its event
// loop while a serial link is started, read and stopped again and again. A 1 ms timer marks
// every return to the loop.
void BM_UiThreadLongestBlock(benchmark::State& state) {
  ensureApplication();
  Pty pty;
  if (!pty.valid()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  ScaleService service(benchOptions());
  QElapsedTimer sinceTick;
  double longestGapMs = 0;
  double longestCallMs = 0;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    longestGapMs = std::max(longestGapMs, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
    sinceTick.restart();
  });
  auto timed = [&](const std::function<void()>& call) {
    QElapsedTimer t;
    t.start();
    call();
    longestCallMs = std::max(longestCallMs, static_cast<double>(t.nsecsElapsed()) / 1e6);
  };
  for (auto _ : state) {
    sinceTick.start();
    ticker.start(1);
    timed([&] { service.start(true, ptySettings(pty.path())); });
    runUntil([&] { return service.current().linkUp; }, 5000);
    for (int i = 0; i < 5; ++i) {
      pty.write("ST 2.000kg\r\n");
      runUntil([&] { return service.current().connected; }, 2000);
    }
    timed([&] { service.setManualWeight(1.0); });
    timed([&] { service.stop(); });
    runUntil([] { return false; }, 20);
    ticker.stop();
    pty.drain();
  }
  state.counters["longest_gap_ms"] = longestGapMs;
  state.counters["longest_call_ms"] = longestCallMs;
}
BENCHMARK(BM_UiThreadLongestBlock)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
