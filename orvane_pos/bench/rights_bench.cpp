// The rights checks that operations run before they act, on a generated year of data: the
// controller's test of the session's rights (every operation, every module opened) and what a
// user save adds inside its transaction: the check of who may change which user, and the guard
// that keeps an active user manager (asked before and after the write). Each reports the median
// of single calls (median_ms, for the save both together; check_ and guard_ apart); the target
// is under 0.05 ms each.
#include <benchmark/benchmark.h>

#include <QStringList>
#include <QTemporaryDir>

#include "app_controller/app_controller.h"
#include "app_database/store_write.h"
#include "bench_support.h"

namespace {

using bench::localServices;
using bench::Medians;
using bench::signedInController;

const QStringList kRights = {
    QStringLiteral("sell"),           QStringLiteral("cancel_invoice"),
    QStringLiteral("delete_invoice"), QStringLiteral("manage_users"),
    QStringLiteral("view_basic_reports"), QStringLiteral("daily_shortages.view")};
const QStringList kModules = {QStringLiteral("home"),     QStringLiteral("sales"),
                              QStringLiteral("reports"),  QStringLiteral("expenses"),
                              QStringLiteral("purchases"), QStringLiteral("settings")};

void BM_RightsCheck_Operation(benchmark::State& state) {
  YearFixture& f = bench::preparedYear(state);
  QTemporaryDir dir;
  auto c = signedInController(f.db(), dir.path());
  Medians m;
  int next = 0;
  for (auto _ : state) {
    const QString& right = kRights[next % kRights.size()];
    const QString& module = kModules[next % kModules.size()];
    ++next;
    bool allowed = false;
    m.time([&] { allowed = c->can(right) && c->canOpenModule(module); });
    benchmark::DoNotOptimize(allowed);
  }
  m.report(state);
}
BENCHMARK(BM_RightsCheck_Operation)->Unit(benchmark::kMicrosecond)->Iterations(20000);

void BM_RightsCheck_UserSave(benchmark::State& state) {
  YearFixture& f = bench::preparedYear(state);
  AppDatabase& db = f.db();
  const qint64 cashierRole =
      db._scalar("SELECT id FROM roles WHERE name = 'cashier'").toLongLong();
  const qint64 adminRole =
      db._scalar("SELECT id FROM roles WHERE name = 'super_admin'").toLongLong();
  const QString adminName = db._scalar("SELECT name FROM users WHERE id = 1").toString();
  const QList<qint64> direct = {
      db._scalar("SELECT id FROM permissions WHERE name = 'edit_price'").toLongLong()};
  Medians m;
  Medians check;
  Medians guard;
  int next = 0;
  bool kept = false;
  for (auto _ : state) {
    // The administrator editing himself, then a change of a cashier's rights.
    const bool self = (next++ % 2) == 0;
    // As in the save: inside its write transaction, which is not timed (nothing is written).
    store_write::WriteTransaction tx(db.db());
    m.time([&] {
      check.time([&] {
        db._checkUserSaveRights(1, adminName, QStringLiteral("admin"), QString(),
                                self ? adminRole : cashierRole, true,
                                self ? QList<qint64>{} : direct, 1);
      });
      guard.time([&] {
        kept = db._hasActiveUserManager() && db._hasActiveUserManager() &&
               db._hasActiveSuperAdmin() && db._hasActiveSuperAdmin();
      });
    });
    benchmark::DoNotOptimize(kept);
  }
  m.report(state);
  check.report(state, "check_");
  guard.report(state, "guard_");
}
BENCHMARK(BM_RightsCheck_UserSave)->Unit(benchmark::kMicrosecond)->Iterations(5000);

}  // namespace
