#pragma once
// A controller on a real store in a temporary folder, with installation settings, folders and
// services of its own: no bridge program unless a test puts one in place, documents under the
// temporary folder, and an update endpoint on 127.0.0.1 that nothing answers unless a test
// starts a server there.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <memory>

#include "app_controller/app_controller.h"
#include "app_database/app_database.h"
#include "platform/clock.h"
#include "qt_gtest_printers.h"
#include "scoped_env.h"

// Failure messages show the error of an operation.
inline std::ostream& operator<<(std::ostream& os, const ActionResult& r) {
  return os << (r.ok ? "ok" : (r.refused ? "refused: " : "failed: ")) << r.errorText.toStdString();
}
inline void PrintTo(const ActionResult& r, std::ostream* os) { *os << r; }

// Every reading of the clock moves it on by one millisecond, so that two sales in one test
// never share a time (and an invoice number) while the day stays fixed.
class SteppingClock final : public platform::Clock {
 public:
  explicit SteppingClock(platform::TimePoint start) : t_(start) {}
  platform::TimePoint now() const override {
    t_ += std::chrono::milliseconds(1);
    return t_;
  }
  void advance(std::chrono::milliseconds d) { t_ += d; }

 private:
  mutable platform::TimePoint t_;
};

class ControllerTest : public ::testing::Test {
 protected:
  static constexpr const char* kAdminPin = "2468";

  void SetUp() override;
  void TearDown() override;

  // The folders the services of the test controller use.
  QString binFolder() const { return dir_.filePath("bin"); }
  QString helperFolder() const { return dir_.filePath("helpers"); }
  QString documentsFolder() const { return dir_.filePath("documents"); }
  QString updatesFolder() const { return dir_.filePath("updates"); }

  // The update endpoint the test controller asks (nothing listens unless a test starts it).
  QString updateEndpoint() const { return QStringLiteral("https://127.0.0.1:%1").arg(updatePort_); }
  quint16 updatePort() const { return updatePort_; }

  AppController::Services makeServices();
  // A new controller on the store; initialize() is the test's to call.
  AppController& makeController();
  AppController& controller() { return *controller_; }
  AppDatabase& db() { return *store_; }

  // Puts the bridge program where the scale service looks for it.
  void installBridgeProgram();

  // Lets queued work (notifications, readings) run.
  static void processEvents(int ms = 0);
  // Runs the event loop until pred holds or the time is up.
  static bool waitFor(const std::function<bool()>& pred, int timeoutMs = 3000);

  qint64 count(const std::string& table, const std::string& where = "1");
  qint64 roleId(const QString& name);
  // A user stored directly, with the role's grants.
  qint64 insertUser(const QString& username, const QString& password, const QString& role);
  static QString digest(const QString& password);

  // Marks the first-run setup done without going through the wizard.
  void markSetupCompleted();
  void setFlag(const QString& key, bool enabled);
  // A product stored directly; returns it as the store reads it.
  Product insertProduct(const QString& name, SaleType type, double price, double purchasePrice,
                        double stockKg = 100, double boxWeightKg = 0);
  void insertDiscount(qint64 productId, double minQuantity, const QString& type, double value);

  // The waits of the next controller's scale service: the program's shrunk twenty times, but a
  // weight stays chargeable for a second without a new frame, so that a tap right after a
  // reading does not race a loaded machine.
  ScaleTimings scaleTimings = [] {
    ScaleTimings t = ScaleTimings{}.scaled(0.05);
    t.freshReadingLimit = std::chrono::seconds(1);
    return t;
  }();

  QTemporaryDir dir_;
  std::optional<ScopedEnv> installSettings_;
  std::shared_ptr<SteppingClock> clock_;
  std::unique_ptr<AppDatabase> store_;
  std::unique_ptr<AppController> controller_;
  quint16 updatePort_ = 0;
};

// A controller started on a store whose first-run setup is done, for tests that act as the
// users of a shop.
class StartedControllerTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    markSetupCompleted();
    makeController().initialize();
    processEvents();
  }
  // Signs in a new user of the role, with extra direct rights.
  qint64 signInAs(const QString& role, const QStringList& extra = {}) {
    const QString username = role + "_user" + QString::number(++users_);
    const qint64 id = insertUser(username, "9999", role);
    for (const QString& right : extra) {
      db()._execute(
          "INSERT INTO user_permissions (user_id, permission_id) "
          "SELECT ?, id FROM permissions WHERE name = ?",
          {id, right});
    }
    controller().logout();
    EXPECT_TRUE(controller().login(username, "9999"));
    return id;
  }
  // A customer and a daily shortage list of one line in the store, so that the lists a right
  // guards have rows to show.
  void storeCustomerAndShortage() {
    db().addCustomer("Umm Ali", "0770", "", 0, 1);
    const QDateTime today = QDateTime::currentDateTime();
    db().saveDailyShortage(std::nullopt, "Abu Ali", "0770", today, today.addDays(1),
                           ShortageStatus::fresh, "",
                           {DailyShortageItem{0, std::nullopt, "Tomato", ShortageUnit::kg, 5,
                                              DailyShortageItem::defaultQualityGrade(), ""}},
                           1);
  }

 private:
  int users_ = 0;
};
