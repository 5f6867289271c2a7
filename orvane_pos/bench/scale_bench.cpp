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

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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
  // The line stays quiet after the link opened, as a scale's does between frames: the first
  // frame is then known to be whole and reads (else it might be the tail of a frame).
  runUntil([] { return false; }, 250);
  return true;
}

// A timer on the user-interface thread that keeps time: the longest gap between two of its
// ticks is the longest the thread went without getting back to its event loop.
class TickGaps {
 public:
  TickGaps() {
    ticker_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker_, &QTimer::timeout, [this] {
      longestMs = std::max(longestMs, static_cast<double>(sinceTick_.nsecsElapsed()) / 1e6);
      sinceTick_.restart();
    });
  }
  void start(int intervalMs) {
    sinceTick_.start();
    ticker_.start(intervalMs);
  }
  void stop() { ticker_.stop(); }

  double longestMs = 0;

 private:
  QElapsedTimer sinceTick_;
  QTimer ticker_;
};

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
  TickGaps gaps;
  double longestCallMs = 0;
  auto timed = [&](const std::function<void()>& call) {
    QElapsedTimer t;
    t.start();
    call();
    longestCallMs = std::max(longestCallMs, static_cast<double>(t.nsecsElapsed()) / 1e6);
  };
  for (auto _ : state) {
    gaps.start(1);
    timed([&] { service.start(true, ptySettings(pty.path())); });
    runUntil([&] { return service.current().linkUp; }, 5000);
    for (int i = 0; i < 5; ++i) {
      pty.write("ST 2.000kg\r\n");
      runUntil([&] { return service.current().connected; }, 2000);
    }
    timed([&] { service.setManualWeight(1.0); });
    timed([&] { service.stop(); });
    runUntil([] { return false; }, 20);
    gaps.stop();
    pty.drain();
  }
  state.counters["longest_gap_ms"] = gaps.longestMs;
  state.counters["longest_call_ms"] = longestCallMs;
}
BENCHMARK(BM_UiThreadLongestBlock)->Unit(benchmark::kMillisecond)->Iterations(30);

// A "network scale" on 127.0.0.1 that sends without pause from the moment it is connected to:
// frames with line ends (arg 1) or without (arg 0), as fast as the socket takes them. A 5 ms
// timer on the user-interface thread keeps time meanwhile; its longest gap is how long the
// window went unserved.
void BM_TcpFloodLongestUiGap(benchmark::State& state) {
  ensureApplication();
  const bool lineEnds = state.range(0) != 0;
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    state.SkipWithError("no loopback listener");
    if (listener >= 0) ::close(listener);
    return;
  }
  QByteArray flood;
  const QByteArray frame = lineEnds ? QByteArray("ST,GS,+  1.235kg\r\n") : QByteArray("ST,GS,+  1.235kg");
  while (flood.size() < 256 * 1024) flood += frame;

  std::atomic<bool> stop{false};
  std::atomic<long long> sent{0};
  std::atomic<int> client{-1};
  std::thread scale([&] {
    pollfd p{listener, POLLIN, 0};
    while (!stop && ::poll(&p, 1, 50) == 0) {
    }
    if (stop) return;
    const int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    client = c;
    while (!stop && c >= 0) {
      const ssize_t n = ::send(c, flood.constData(), static_cast<size_t>(flood.size()), MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += n;
    }
  });

  ScaleService service(benchOptions());
  ScaleConnectionSettings settings;
  settings.portName = QStringLiteral("tcp://127.0.0.1:%1").arg(ntohs(a.sin_port));
  settings.protocolType = QStringLiteral("network");
  settings.baudRate = 0;

  TickGaps gaps;
  bool opened = true;
  for (auto _ : state) {
    service.start(false, settings);
    opened = runUntil([&] { return service.current().linkUp && client.load() >= 0; }, 5000);
    if (!opened) break;
    gaps.start(5);
    runUntil([] { return false; }, 3000);
    gaps.stop();
  }
  const bool read = service.current().rawSample.contains(QStringLiteral("1.235kg"));
  const bool connected = service.current().connected;
  service.stop();
  stop = true;
  if (client.load() >= 0) ::shutdown(client.load(), SHUT_RDWR);
  scale.join();
  if (client.load() >= 0) ::close(client.load());
  ::close(listener);
  if (!opened || !read) {
    state.SkipWithError(opened ? "the flood was not read" : "the link did not open");
    return;
  }
  state.counters["longest_gap_ms"] = gaps.longestMs;
  state.counters["MB_sent"] = static_cast<double>(sent.load()) / 1e6;
  state.counters["weight_read"] = connected ? 1 : 0;
}
BENCHMARK(BM_TcpFloodLongestUiGap)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
