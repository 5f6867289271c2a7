/*
 * Helpers the benchmarks share to build a controller that stays on this machine: services rooted
 * in one folder, a one-time preparation of the shared year, sign-in with a password known to the
 * benchmark, a port where nothing listens, the thread's CPU time and percentile reporting.
 */
#include "bench_support.h"

#include <QCryptographicHash>
#include <QTcpServer>
#include <algorithm>
#include <ctime>

namespace bench {

AppController::Services localServices(AppDatabase& db, const QString& folder) {
  AppController::Services s;
  ScaleServiceOptions scale;
  scale.helpers.programDir = folder;
  scale.helpers.workingDir = folder;
  scale.helpers.helperFolder = folder;
  scale.keepOffSystemSerialPorts();
  s.scale = std::make_unique<ScaleService>(scale);
  s.receipt = std::make_unique<ReceiptService>(folder);
  s.exporter = std::make_unique<ExportService>(db, folder);
  UpdateService::Options options;
  // The update endpoint uses a port that was free a moment ago, so update checks get a refused
  // connection instead of going out to a network.
  options.endpoint = QStringLiteral("https://127.0.0.1:%1").arg(closedPort());
  options.updatesFolder = folder;
  s.update = std::make_unique<UpdateService>(options);
  return s;
}

YearFixture& preparedYear(benchmark::State& state) {
  YearFixture& f = YearFixture::shared();
  // The label-scale and setup settings are written once per process, but the build-time counter is
  // set on every call so that each benchmark reports it.
  static bool prepared = false;
  if (!prepared) {
    prepared = true;
    BarcodeScaleSettings label = f.db().loadBarcodeScaleSettings();
    label.ip = QStringLiteral("127.0.0.1");
    label.networkPort = QStringLiteral("9");
    f.db().saveBarcodeScaleSettings(label);
    f.db().upsertSetting(QStringLiteral("setup_completed"), QStringLiteral("true"),
                         QStringLiteral("bool"));
  }
  state.counters["fixture_build_s"] = f.secondsToBuild();
  return f;
}

std::unique_ptr<AppController> signedInController(AppDatabase& db, const QString& folder) {
  auto c = std::make_unique<AppController>(db, localServices(db, folder));
  c->setErrorHook([](const QString&) {});
  c->initialize();
  const QString password = QStringLiteral("bench-only");
  const QString digest = QString::fromLatin1(
      QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256).toHex());
  // Stores the hex SHA-256 digest of the password on user 1, then signs in as that user with the
  // plain password.
  db._execute("UPDATE users SET password_hash = ? WHERE id = 1", {digest});
  const QString username = db._scalar("SELECT username FROM users WHERE id = 1").toString();
  c->login(username, password);
  return c;
}

quint16 closedPort() {
  QTcpServer probe;
  // Port 0 lets the system choose a free port; closing the server right away leaves that port with
  // no listener.
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  // Seconds and nanoseconds are both converted to milliseconds, e.g. 2 s and 500000 ns give
  // 2000.5.
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void Medians::report(benchmark::State& state, const std::string& prefix) {
  if (samples_.empty()) return;
  std::sort(samples_.begin(), samples_.end());
  // Index size/2 takes the upper of the two middle values for even counts, e.g. the third of four;
  // index size*95/100 always stays below size, and is the last sample when there are 20.
  state.counters[prefix + "median_ms"] = samples_[samples_.size() / 2];
  state.counters[prefix + "p95_ms"] = samples_[samples_.size() * 95 / 100];
}

}  // namespace bench
