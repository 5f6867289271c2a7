// The back-office panels on the generated year, inside the selling screen at 1366 x 768 with
// the administrator signed in. Each figure runs up to the painted panel, as the user sees it:
// median_ms of single operations, and cpu_median_ms, the UI thread's own CPU time. Opening the
// reports panel with its reload (target under 60 ms), switching between any two panels (under
// 50 ms; split into the controller's reload and the screen's part), each panel's own build and
// paint, and a scale reading while a panel is open (under 1 ms, and no panel refresh at all).
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "bench_support.h"
#include "gui_shop.h"
#include "screens/management_panels/module_host.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/register_screens.h"
#include "startup/orvane_app.h"

namespace {

using bench::Medians;

// Times one call twice: wall time (median_ms) and the UI thread's CPU time (cpu_median_ms), the
// figure that leaves out waiting for a processor on a busy machine.
struct Timed {
  Medians wall;
  Medians cpu;
  template <typename F>
  void time(F&& f) {
    const double cpu0 = bench::threadCpuMs();
    wall.time(f);
    cpu.add(bench::threadCpuMs() - cpu0);
  }
  void report(benchmark::State& state, const std::string& prefix = {}) {
    wall.report(state, prefix);
    cpu.report(state, prefix + "cpu_");
  }
};

void BM_OpenReportsPanel(benchmark::State& state) {
  if (guiApp() == nullptr) return state.SkipWithError("no widget application");
  YearScreen s(state);
  Timed m;
  for (auto _ : state) {
    state.PauseTiming();
    s.select(QStringLiteral("home"));
    YearScreen::settle();
    state.ResumeTiming();
    m.time([&] { s.select(QStringLiteral("reports")); });
  }
  if (!s.shows(QStringLiteral("reports"))) state.SkipWithError("the reports panel is not shown");
  state.counters["audit_rows"] = static_cast<double>(s.controller->auditRows().size());
  m.report(state);
}
BENCHMARK(BM_OpenReportsPanel)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_SwitchBetweenPanels(benchmark::State& state) {
  if (guiApp() == nullptr) return state.SkipWithError("no widget application");
  YearScreen s(state);
  const QStringList keys = {QStringLiteral("sales"), QStringLiteral("customers"),
                            QStringLiteral("inventory"), QStringLiteral("reports"),
                            QStringLiteral("expenses")};
  // The whole switch, and its two parts: the controller's reload of the side data, then the
  // screen (the new panel built, the old one hidden, the window painted).
  Timed all, reload, screen;
  std::map<QString, Timed> into;
  s.select(keys.last());
  int next = 0;
  for (auto _ : state) {
    const QString key = keys[next++ % keys.size()];
    all.time([&] {
      into[key].time([&] {
        reload.time([&] { s.controller->selectModule(key); });
        screen.time([&] { flush(); });
      });
    });
    state.PauseTiming();
    YearScreen::settle();
    state.ResumeTiming();
  }
  all.report(state);
  reload.report(state, "reload_");
  screen.report(state, "screen_");
  for (auto& [key, m] : into) m.report(state, "to_" + key.toStdString() + "_");
}
BENCHMARK(BM_SwitchBetweenPanels)->Unit(benchmark::kMillisecond)->Iterations(100);

// A panel's own share: built on the loaded controller and painted, outside the window.
void BM_PanelBuildAndPaint(benchmark::State& state) {
  if (guiApp() == nullptr) return state.SkipWithError("no widget application");
  YearScreen s(state);
  s.controller->refreshSideData(true, true);
  std::map<QString, Timed> cost;
  for (auto _ : state) {
    for (const ModulePanelEntry& entry : modulePanelTable()) {
      if (entry.make == nullptr) continue;
      cost[entry.key].time([&] {
        ModulePanel panel(*s.controller, entry.key);
        panel.resize(800, 640);
        benchmark::DoNotOptimize(panel.grab());
      });
    }
  }
  for (auto& [key, m] : cost) m.report(state, key.toStdString() + "_");
}
BENCHMARK(BM_PanelBuildAndPaint)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ScaleReadingWithPanelOpen(benchmark::State& state) {
  if (guiApp() == nullptr) return state.SkipWithError("no widget application");
  YearScreen s(state);
  s.select(QStringLiteral("reports"));
  YearScreen::settle();
  int notifications = 0;
  QObject::connect(s.controller.get(), &AppController::changed, [&] { ++notifications; });
  ScaleReading reading;
  reading.connected = true;
  reading.linkUp = true;
  Timed m;
  int n = 0;
  for (auto _ : state) {
    reading.weight = 0.5 + (n++ % 100) * 0.013;
    reading.stable = n % 2 == 0;
    m.time([&] {
      Q_EMIT s.controller->scaleService().readingPublished(reading);
      flush();
    });
  }
  // A reading reaches the scale card only: the panel is never asked to refresh.
  state.counters["panel_refreshes"] = notifications;
  m.report(state);
}
BENCHMARK(BM_ScaleReadingWithPanelOpen)->Unit(benchmark::kMicrosecond)->Iterations(500);

}  // namespace
