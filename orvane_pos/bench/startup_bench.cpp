// The program started as a process on the generated year, up to its first painted window, side
// by side in one run with a bare Qt Widgets window (one label) on the same display: median and
// 95th percentile of both and their ratio. Also the peak resident size of the program after
// start-up, and after every back-office panel has been opened once (the program as main()
// starts it, signed in and walked through the panels). Each program prints one line when it
// has painted (ORVANE_REPORT_FIRST_PAINT); its store is the year's file, whose scale links
// point at this computer.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench_support.h"

extern char** environ;

namespace {

using bench::Medians;

// The median of samples.
double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A program of the build running with the year as its store, its output read line by line.
class Child {
 public:
  Child(const char* program, const std::vector<std::string>& extraEnv) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    for (const std::string& add : extraEnv) env.push_back(add);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(program), nullptr};
    start_ = std::chrono::steady_clock::now();
    if (posix_spawn(&pid_, program, &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fds[0];
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Milliseconds from the start of the process to the line `expected`; negative when the
  // program ends, prints something else first or takes more than a minute.
  double msUntil(const std::string& expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;) {
      const size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        const std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        if (line != expected) return -1;
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                         start_)
            .count();
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (out_ < 0 || left.count() <= 0) return -1;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return -1;
      char chunk[256];
      const ssize_t n = read(out_, chunk, sizeof chunk);
      if (n <= 0) return -1;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  // The page faults the process has taken so far, all threads (minflt of /proc/PID/stat).
  double minorFaults() const {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid_));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray text = stat.readAll();
    // Fields after the name, which is in parentheses and may hold spaces: minflt is the 8th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 7 ? fields[7].toDouble() : -1;
  }

  // The process's peak resident size so far, in megabytes (VmHWM).
  double peakResidentMb() const {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid_));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (line.startsWith("VmHWM:")) {
        return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
      }
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
  std::chrono::steady_clock::time_point start_;
};

// The year as the program finds it on disk: its folders under the fixture's folder, the
// write-ahead log folded into the file as when the last program closed it.
std::vector<std::string> yearEnvironment(YearFixture& f) {
  f.db()._scalar("PRAGMA wal_checkpoint(TRUNCATE)");
  const std::string folder = f.folder().toStdString();
  return {"XDG_DATA_HOME=" + folder, "APPDATA=" + folder, "ORVANE_REPORT_FIRST_PAINT=1"};
}

void BM_StartToFirstPaint(benchmark::State& state) {
  YearFixture& f = bench::preparedYear(state);
  const std::vector<std::string> env = yearEnvironment(f);
  Medians program, anchor;
  std::vector<double> peak, faults, bareFaults;
  bool failed = false;
  // The first start of each reads the files from disk; the figures are of a warm machine.
  {
    Child warm(ORVANE_PROGRAM, env);
    Child warmBare(ORVANE_BARE_WINDOW, env);
    failed = warm.msUntil("first paint") < 0 || warmBare.msUntil("first paint") < 0;
  }
  for (auto _ : state) {
    if (failed) break;
    double ms = -1;
    {
      Child c(ORVANE_PROGRAM, env);
      ms = c.msUntil("first paint");
      peak.push_back(c.peakResidentMb());
      faults.push_back(c.minorFaults());
    }
    double bareMs = -1;
    {
      Child c(ORVANE_BARE_WINDOW, env);
      bareMs = c.msUntil("first paint");
      bareFaults.push_back(c.minorFaults());
    }
    failed = ms < 0 || bareMs < 0;
    program.add(ms);
    anchor.add(bareMs);
  }
  if (failed) return state.SkipWithError("a program did not report its first paint");
  program.report(state);
  anchor.report(state, "bare_");
  state.counters["peak_rss_mb"] = median(peak);
  state.counters["page_faults"] = median(faults);
  state.counters["bare_page_faults"] = median(bareFaults);
  for (const char* figure : {"median_ms", "p95_ms"}) {
    const double bare = state.counters[std::string("bare_") + figure];
    if (bare > 0) state.counters[std::string("ratio_") + figure] = state.counters[figure] / bare;
  }
}
BENCHMARK(BM_StartToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_PeakMemoryAfterEveryPanel(benchmark::State& state) {
  YearFixture& f = bench::preparedYear(state);
  std::vector<std::string> env = yearEnvironment(f);
  const QString password = QStringLiteral("bench-only");
  f.db()._execute("UPDATE users SET password_hash = ? WHERE id = 1",
                  {QString::fromLatin1(
                      QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256)
                          .toHex())});
  env.push_back("ORVANE_PROBE_USER=" +
                f.db()._scalar("SELECT username FROM users WHERE id = 1").toString().toStdString());
  env.push_back("ORVANE_PROBE_PASSWORD=" + password.toStdString());
  std::vector<double> started, panels;
  bool failed = false;
  for (auto _ : state) {
    Child c(ORVANE_PANELS_PROBE, env);
    failed = failed || c.msUntil("first paint") < 0;
    started.push_back(c.peakResidentMb());
    failed = failed || c.msUntil("panels opened") < 0;
    panels.push_back(c.peakResidentMb());
  }
  if (failed) return state.SkipWithError("the probe did not open every panel");
  state.counters["peak_rss_mb_started"] = median(started);
  state.counters["peak_rss_mb_every_panel"] = median(panels);
}
BENCHMARK(BM_PeakMemoryAfterEveryPanel)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
