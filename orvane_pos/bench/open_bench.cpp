// Time of AppDatabase::open on a new file (create, schema, seed, catalog) and on an existing
// one (the configure and ensure steps of every start).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include "app_database/app_database.h"
#include "install_settings_scope.h"

namespace {

void BM_OpenNewFile(benchmark::State& state) {
  // A new file needs the administrator PIN: the shipped settings, whatever ran before.
  InstallSettingsScope settings(InstallSettingsScope::shipped());
  QTemporaryDir tmp;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const QString base = tmp.path() + "/new" + QString::number(n++);
    state.ResumeTiming();
    {
      AppDatabase store(base);
      store.open();
    }
    state.PauseTiming();
    QDir(base).removeRecursively();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenNewFile)->Unit(benchmark::kMillisecond);

void BM_OpenExistingFile(benchmark::State& state) {
  QTemporaryDir tmp;
  {
    AppDatabase first(tmp.path());
    first.open();
  }
  for (auto _ : state) {
    AppDatabase store(tmp.path());
    store.open();
    benchmark::DoNotOptimize(store.dbPath());
  }
}
BENCHMARK(BM_OpenExistingFile)->Unit(benchmark::kMillisecond);

}  // namespace
