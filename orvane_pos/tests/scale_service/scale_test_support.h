#pragma once
// Shared pieces of the scale service tests: a recorder of published readings, waiting on the
// event loop, a pseudo-terminal that plays a serial scale (pty_scale.h) and a folder with a
// helper program.
#include "event_wait.h"
#include "pty_scale.h"
#include "services/scale_service/scale_service.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace scale_test {

// Runs the event loop until pred holds or the time is up; returns pred's last value.
using test_support::waitFor;

// Runs the event loop for a while.
inline void spin(int ms) {
  waitFor([] { return false; }, ms);
}

// The scale's line stays quiet for longer than the frame gap, as a scale's does between frames,
// after its link opened: the text that comes first on a link is read only when the link opened
// into a quiet line (else it may be the tail of a frame).
inline void quietLine() { spin(250); }

class Recorder {
 public:
  explicit Recorder(ScaleService& service) {
    QObject::connect(&service, &ScaleService::readingPublished, &context_,
                     [this](const ScaleReading& r) { readings.push_back(r); });
  }
  bool waitForStatus(const QString& status, int timeoutMs = 5000, size_t from = 0) {
    return scale_test::waitFor([&] { return indexOfStatus(status, from) >= 0; }, timeoutMs);
  }
  bool waitFor(const std::function<bool(const ScaleReading&)>& pred, int timeoutMs = 5000,
               size_t from = 0) {
    return scale_test::waitFor([&] { return indexOf(pred, from) >= 0; }, timeoutMs);
  }
  long indexOfStatus(const QString& status, size_t from = 0) const {
    return indexOf([&](const ScaleReading& r) { return r.statusText == status; }, from);
  }
  long indexOf(const std::function<bool(const ScaleReading&)>& pred, size_t from = 0) const {
    for (size_t i = from; i < readings.size(); ++i) {
      if (pred(readings[i])) return static_cast<long>(i);
    }
    return -1;
  }
  const ScaleReading& last() const { return readings.back(); }

  std::vector<ScaleReading> readings;

 private:
  QObject context_;
};

// Options with every multi-second wait shrunk and no system serial ports. A weight stays
// chargeable for at least a second without a new frame: a test that checks a weight right after
// it came must not race a loaded machine.
inline ScaleServiceOptions fastOptions(double factor = 0.05) {
  ScaleServiceOptions options;
  options.timings = ScaleTimings{}.scaled(factor);
  options.timings.freshReadingLimit =
      std::max(options.timings.freshReadingLimit, ScaleTimings::ms(1000));
  options.keepOffSystemSerialPorts();
  options.helpers.programDir = QStringLiteral("/nonexistent/app");
  options.helpers.workingDir = QStringLiteral("/nonexistent/cwd");
  options.helpers.helperFolder = QStringLiteral("/nonexistent/shared");
  return options;
}

inline ScaleConnectionSettings serialSettings(const QString& port) {
  ScaleConnectionSettings s;
  s.name = QStringLiteral("test scale");
  s.portName = port;
  s.protocolType = QStringLiteral("serial");
  return s;
}

// The warnings of one scope: the helper look-up logs each candidate it passes over.
class CapturedWarnings {
 public:
  CapturedWarnings() {
    lines().clear();
    previous_ =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
          if (type == QtWarningMsg) lines().append(m);
        });
  }
  ~CapturedWarnings() { qInstallMessageHandler(previous_); }
  static QStringList& lines() {
    static QStringList captured;
    return captured;
  }

 private:
  QtMessageHandler previous_ = nullptr;
};

// A folder laid out like an installation, with the helper program copied where the service
// looks for it, and its script.
class HelperFolder {
 public:
  HelperFolder() {
    env.programDir = dir_.filePath(QStringLiteral("app"));
    env.workingDir = dir_.filePath(QStringLiteral("cwd"));
    env.helperFolder = dir_.filePath(QStringLiteral("shared"));
    QDir().mkpath(env.programDir);
    QDir().mkpath(env.workingDir);
    QDir().mkpath(env.helperFolder);
  }
  // Installs the stand-in program at path (relative to the temporary root) and returns its
  // folder.
  QString install(const QString& relativePath) {
    const QString target = dir_.filePath(relativePath);
    QDir().mkpath(QFileInfo(target).absolutePath());
    EXPECT_TRUE(QFile::copy(QStringLiteral(KALVOR_BRIDGE_FIXTURE), target));
    QFile::setPermissions(target, QFile::permissions(target) | QFile::ExeOwner);
    programFolder_ = QFileInfo(target).absolutePath();
    return programFolder_;
  }
  void script(const QString& text, int run = 0) {
    const QString name = run > 0 ? QStringLiteral("bridge_script.%1.txt").arg(run)
                                 : QStringLiteral("bridge_script.txt");
    QFile f(QDir(programFolder_).filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
  }
  QStringList invocations() const {
    QFile f(QDir(programFolder_).filePath(QStringLiteral("invocations.log")));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  QString file(const QString& name) const { return QDir(programFolder_).filePath(name); }
  QString root(const QString& relative) const { return dir_.filePath(relative); }

  kalvor_helper::HelperEnvironment env;

 private:
  QTemporaryDir dir_;
  QString programFolder_;
};

inline ScaleConnectionSettings helperSettings(const QString& address = QStringLiteral("10.0.0.9")) {
  ScaleConnectionSettings s;
  s.name = QStringLiteral("bridge");
  s.portName = kalvor_helper::helperPortForKalvorIp(address);
  s.protocolType = QStringLiteral("helper");
  s.baudRate = 0;
  return s;
}

}  // namespace scale_test
