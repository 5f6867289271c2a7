// The settings panel's UI-thread time: opening it (built, laid out and painted, the stored
// printer list read) and switching between its sections, with a print service that answers at
// once and with one that never answers; and a scale test on a pseudo-terminal, from the first
// weight frame the scale sends to the test's answer. Figures are median_ms and max_ms; the
// targets are 50 ms for opening and for each switch, and 1 s for the scale test.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QVBoxLayout>
#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "app_controller/app_controller.h"
#include "app_database/app_database.h"
#include "bench_support.h"
#include "screens/management_panels/settings_panel.h"
#include "screens/management_panels/settings_panel_printers.h"

namespace {

using bench::closedPort;
using bench::dressedApp;
using bench::flush;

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

// A seeded shop whose scale and update endpoints are closed ports on this computer; setup not
// yet done, so the administrator's rights apply.
struct SettingsShop {
  QTemporaryDir dir;
  std::unique_ptr<AppDatabase> store;
  std::unique_ptr<AppController> controller;

  SettingsShop() {
    QFile ini(dir.filePath("install.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write("[install]\ninitialAdminPassword=2468\n");
    ini.close();
    qputenv("ORVANE_INSTALL_INI", dir.filePath("install.ini").toLocal8Bit());
    store = std::make_unique<AppDatabase>(dir.filePath("base"));
    store->open();
    BarcodeScaleSettings label = store->loadBarcodeScaleSettings();
    label.ip = QStringLiteral("127.0.0.1");
    label.networkPort = QString::number(closedPort());
    store->saveBarcodeScaleSettings(label);
    store->upsertSetting(QStringLiteral("printers_json"),
                         QStringLiteral("[\"XP-80C Receipt\",\"Kitchen-58\",\"Office Laser\"]"));
    AppController::Services services;
    ScaleServiceOptions scale;
    scale.listSerialPorts = [] { return QStringList(); };
    scale.helpers.programDir = dir.filePath("bin");
    scale.helpers.workingDir = dir.filePath("bin");
    scale.helpers.helperFolder = dir.filePath("helpers");
    services.scale = std::make_unique<ScaleService>(scale);
    services.receipt = std::make_unique<ReceiptService>(dir.filePath("documents"));
    services.exporter = std::make_unique<ExportService>(*store, dir.filePath("documents"));
    UpdateService::Options update;
    update.endpoint = QStringLiteral("https://127.0.0.1:%1").arg(closedPort());
    update.updatesFolder = dir.filePath("updates");
    services.update = std::make_unique<UpdateService>(update);
    controller = std::make_unique<AppController>(*store, std::move(services));
    controller->initialize();
    for (int i = 0; i < 8; ++i) {
      const QString name = QStringLiteral("user%1").arg(i);
      controller->saveUser(std::nullopt, i % 3 != 0, name, QStringLiteral("pw"), {QStringLiteral("sell")},
                           controller->roles().value(i % 2).id, name);
    }
    controller->refreshSideData(true);
    flush();
  }
  ~SettingsShop() {
    controller.reset();
    store.reset();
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

// The product area the panel fills, at the size it has in a 1366 x 768 window.
struct Host {
  QWidget widget;
  QVBoxLayout* layout;
  Host() : layout(new QVBoxLayout(&widget)) {
    widget.setLayoutDirection(Qt::RightToLeft);
    widget.resize(820, 640);
    layout->setContentsMargins(0, 0, 0, 0);
    widget.show();
    flush();
  }
  SettingsPanel* open(AppController& controller) {
    auto* panel = new SettingsPanel(controller, &widget);
    layout->addWidget(panel);
    flush();
    widget.repaint();
    return panel;
  }
};

void BM_SettingsPanelOpen(benchmark::State& state) {
  if (dressedApp() == nullptr) return state.SkipWithError("no widget application");
  SettingsShop shop;
  PrintService printers(state.range(0) == 1);
  Host host;
  std::vector<double> samples;
  for (auto _ : state) {
    SettingsPanel* panel = nullptr;
    samples.push_back(millis([&] { panel = host.open(*shop.controller); }));
    state.PauseTiming();
    delete panel;
    flush();
    state.ResumeTiming();
  }
  report(state, samples);
  state.SetLabel(state.range(0) == 1 ? "print service hangs" : "print service answers");
}
BENCHMARK(BM_SettingsPanelOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(30);

// Each switch to another section, the first visit to a section (which builds it) apart from
// the later ones.
void BM_SettingsSectionSwitch(benchmark::State& state) {
  if (dressedApp() == nullptr) return state.SkipWithError("no widget application");
  SettingsShop shop;
  PrintService printers(state.range(0) == 1);
  Host host;
  std::vector<double> first, again;
  for (auto _ : state) {
    state.PauseTiming();
    SettingsPanel* panel = host.open(*shop.controller);
    state.ResumeTiming();
    for (int round = 0; round < 2; ++round) {
      for (const QString& key : {QStringLiteral("program"), QStringLiteral("users"),
                                 QStringLiteral("updates"), QStringLiteral("scale")}) {
        const double ms = millis([&] {
          panel->selectSection(key);
          flush();
          host.widget.repaint();
        });
        (round == 0 ? first : again).push_back(ms);
      }
    }
    state.PauseTiming();
    delete panel;
    flush();
    state.ResumeTiming();
  }
  report(state, first, "first_");
  report(state, again);
  state.SetLabel(state.range(0) == 1 ? "print service hangs" : "print service answers");
}
BENCHMARK(BM_SettingsSectionSwitch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

// The scale-link test as the panel runs it, on a serial scale played on a pseudo-terminal:
// from the first frame written once the port is open to the test's answer on this thread.
void BM_ScaleTestFirstFrameToAnswer(benchmark::State& state) {
  if (dressedApp() == nullptr) return state.SkipWithError("no widget application");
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
