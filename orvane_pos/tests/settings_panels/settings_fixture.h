#pragma once
// The settings panel inside the real selling screen on a temporary store, with the system's
// printers replaced by what a test says (a list, no print service, or a service that answers
// only when the test lets it).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "panels_fixture.h"
#include "screens/management_panels/scale_link_panel.h"
#include "screens/management_panels/settings_panel.h"
#include "screens/management_panels/settings_panel_printers.h"
#include "screens/management_panels/settings_panel_program.h"
#include "screens/management_panels/settings_panel_updates.h"
#include "screens/management_panels/settings_panel_users.h"

// A print service that answers only once released; the enumeration waits on its worker.
class HeldPrintService {
 public:
  PrinterEnumerator enumerator(std::optional<QStringList> answer) {
    auto state = state_;
    return [state, answer]() -> std::optional<QStringList> {
      std::unique_lock<std::mutex> lock(state->mutex);
      ++state->asked;
      state->cv.wait(lock, [&] { return state->released; });
      return answer;
    };
  }
  void release() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->released = true;
    state_->cv.notify_all();
  }
  int asked() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->asked;
  }
  ~HeldPrintService() { release(); }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    bool released = false;
    int asked = 0;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

class SettingsPanelTest : public PanelsTest {
 protected:
  void SetUp() override {
    PanelsTest::SetUp();
    saved_ = printerEnumerator();
    printers({});
  }
  void TearDown() override {
    PanelsTest::TearDown();
    // Enumerations still running finish before the next test replaces the enumerator.
    waitForPrinterEnumeration(3000);
    printerEnumerator() = saved_;
  }

  // The system's printers from now on; none: no print service.
  static void printers(std::optional<QStringList> names) {
    printerEnumerator() = [names] { return names; };
  }

  // A new window on a new controller over the same store, with the administrator signed in:
  // for what the controller reads only when it starts (the stored links and settings).
  void freshScreen() {
    window_.reset();
    settle();
    const bool setupDone =
        db().setting(QStringLiteral("setup_completed")) == QStringLiteral("true");
    makeController(!setupDone, !setupDone);
    if (setupDone) {
      EXPECT_TRUE(controller().login(QStringLiteral("admin"), QString::fromLatin1(kAdminPin)));
    }
    showScreen();
  }

  // The shown screen with the settings module open; waits for the printer lists.
  SettingsPanel* openSettings() {
    SettingsPanel* panel = openModule<SettingsPanel>(QStringLiteral("settings"));
    if (panel != nullptr) {
      waitUntil([panel] { return !panel->programSection()->loadingPrinters(); });
    }
    return panel;
  }

  qint64 roleId(const QString& name) {
    return db()._scalar("SELECT id FROM roles WHERE name = ?", {name}).toLongLong();
  }

  static bool waitUntil(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
      if (timer.elapsed() > ms) return done();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::usleep(500);
    }
    settle();
    return true;
  }

 private:
  PrinterEnumerator saved_;
};
