// The settings panel's UI-thread time on the selling screen: opening it from the rail (the
// controller's reload, the panel built, laid out and painted, the stored printer list read)
// and switching between its sections, with a print service that answers at once and with one
// that never answers; and a scale test on a pseudo-terminal, from the first weight frame the
// scale sends to the test's answer. Figures are median_ms and max_ms; the targets are 50 ms for
// opening and for each switch, and 1 s for the scale test.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "bench_pty.h"
#include "gui_shop.h"
#include "screens/management_panels/module_host.h"
#include "screens/management_panels/settings_panel.h"
#include "screens/management_panels/settings_panel_printers.h"
#include "screens/register_screens.h"

namespace {

template <typename F>
double millis(F&& f) {
  QElapsedTimer t;
  t.start();
  f();
  return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

void report(benchmark::State& state, std::vector<double> samples, const std::string& prefix = {}) {
  if (samples.empty()) return;
  std::sort(samples.begin(), samples.end());
  state.counters[prefix + "median_ms"] = samples[samples.size() / 2];
  state.counters[prefix + "max_ms"] = samples.back();
}

// The shop of the screen benchmarks with eight more users, the panels registered.
struct SettingsShop : GuiShop {
  SettingsShop() : GuiShop(60) {
    registerScreens();
    store->upsertSetting(QStringLiteral("printers_json"),
                         QStringLiteral("[\"XP-80C Receipt\",\"Kitchen-58\",\"Office Laser\"]"));
    for (int i = 0; i < 8; ++i) {
      const QString name = QStringLiteral("user%1").arg(i);
      controller->saveUser(std::nullopt, i % 3 != 0, name, QStringLiteral("pw"),
                           {QStringLiteral("sell")}, controller->roles().value(i % 2).id, name);
    }
    flush();
  }
  // The settings module chosen on the selling screen, as the rail chooses it, painted.
  SettingsPanel* openSettings() {
    controller->selectModule(QStringLiteral("settings"));
    flush();
    flush();
    auto* host = qobject_cast<ModulePanel*>(screen->productArea());
    return host != nullptr ? qobject_cast<SettingsPanel*>(host->panel()) : nullptr;
  }
  void goHome() {
    controller->selectModule(QStringLiteral("home"));
    flush();
    flush();
  }
};

// The print services the panel may meet: one with ten printers that answers at once, and one
// that hangs until the benchmark ends.
class PrintService {
 public:
  explicit PrintService(bool hangs) : saved_(printerEnumerator()) {
    auto state = state_;
    printerEnumerator() = [state, hangs]() -> std::optional<QStringList> {
      if (hangs) {
        std::unique_lock<std::mutex> lock(state->mutex);
        state->cv.wait(lock, [&] { return state->released; });
      }
      QStringList names;
      for (int i = 0; i < 10; ++i) names.append(QStringLiteral("Printer %1").arg(i));
      return names;
    };
  }
  ~PrintService() {
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      state_->released = true;
    }
    state_->cv.notify_all();
    waitForPrinterEnumeration(-1);
    flush();
    printerEnumerator() = saved_;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    bool released = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
  PrinterEnumerator saved_;
};

void BM_SettingsPanelOpen(benchmark::State& state) {
  if (guiApp() == nullptr) return state.SkipWithError("no widget application");
  SettingsShop shop;
  PrintService printers(state.range(0) == 1);
  std::vector<double> samples;
  for (auto _ : state) {
    SettingsPanel* panel = nullptr;
    samples.push_back(millis([&] { panel = shop.openSettings(); }));
    if (panel == nullptr) return state.SkipWithError("the settings panel did not open");
    state.PauseTiming();
    shop.goHome();
    state.ResumeTiming();
  }
  report(state, samples);
  state.SetLabel(state.range(0) == 1 ? "print service hangs" : "print service answers");
}
BENCHMARK(BM_SettingsPanelOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(30);

// Each switch to another section, the first visit to a section (which builds it) apart from
// the later ones.
void BM_SettingsSectionSwitch(benchmark::State& state) {
  if (guiApp() == nullptr) return state.SkipWithError("no widget application");
  SettingsShop shop;
  PrintService printers(state.range(0) == 1);
  std::vector<double> first, again;
  for (auto _ : state) {
    state.PauseTiming();
    SettingsPanel* panel = shop.openSettings();
    if (panel == nullptr) return state.SkipWithError("the settings panel did not open");
    state.ResumeTiming();
    for (int round = 0; round < 2; ++round) {
      for (const QString& key : {QStringLiteral("program"), QStringLiteral("users"),
                                 QStringLiteral("updates"), QStringLiteral("scale")}) {
        // The events that follow (layout, then the paint of what changed) as the loop runs them.
        const double ms = millis([&] {
          panel->selectSection(key);
          flush();
          flush();
        });
        (round == 0 ? first : again).push_back(ms);
      }
    }
    state.PauseTiming();
    shop.goHome();
    state.ResumeTiming();
  }
  report(state, first, "first_");
  report(state, again);
  state.SetLabel(state.range(0) == 1 ? "print service hangs" : "print service answers");
}
BENCHMARK(BM_SettingsSectionSwitch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

// The scale-link test as the panel runs it, on a serial scale played on a pseudo-terminal:
// from the first frame written once the port is open (and quiet) to the test's answer on this
// thread.
void BM_ScaleTestFirstFrameToAnswer(benchmark::State& state) {
  if (guiApp() == nullptr) return state.SkipWithError("no widget application");
  bench::Pty pty;
  if (!pty.valid()) return state.SkipWithError("no pseudo-terminal");
  SettingsShop shop;
  ScaleConnectionSettings link;
  link.portName = pty.path();
  link.protocolType = QStringLiteral("serial");
  std::vector<double> samples;
  for (auto _ : state) {
    std::optional<BarcodeScaleSyncResult> answer;
    shop.controller->testPosScaleConnection(link, [&](const BarcodeScaleSyncResult& r) { answer = r; });
    if (!bench::runUntil([&] { return shop.controller->scaleService().current().linkUp; }, 5000)) {
      return state.SkipWithError("the pseudo-terminal did not open");
    }
    // A scale's line is quiet between frames: the first frame after the opening is then known
    // to be whole (else it might be the tail of one) and reads.
    bench::runUntil([] { return false; }, 250);
    QElapsedTimer t;
    t.start();
    pty.write("ST,GS,+ 1.250kg\r\n");
    if (!bench::runUntil([&] { return answer.has_value(); }, 7000)) return state.SkipWithError("no answer");
    samples.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    if (!answer->success) return state.SkipWithError("the test failed");
    pty.drain();
  }
  report(state, samples);
  shop.controller->scaleService().stop();
}
BENCHMARK(BM_ScaleTestFirstFrameToAnswer)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
