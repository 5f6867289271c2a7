#pragma once
// The real program started by the start-up tests (ORVANE_BINARY_DIR names the folder it is built
// in), with folders of its own, and waits on what it leaves on the disk.
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

namespace real_program {

inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 60000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QThread::msleep(20);
  }
  return true;
}

inline QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class Program {
 public:
  // The program built here, or the one at path; started in workingFolder when one is given.
  explicit Program(const QProcessEnvironment& env,
                   const QString& path = QStringLiteral(ORVANE_BINARY_DIR "/orvane_pos"),
                   const QString& workingFolder = QString()) {
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setStandardOutputFile(QProcess::nullDevice());
    if (!workingFolder.isEmpty()) process_.setWorkingDirectory(workingFolder);
    process_.start(path, {});
    process_.waitForStarted(30000);
  }
  ~Program() {
    process_.kill();
    process_.waitForFinished(10000);
  }
  bool running() { return process_.state() == QProcess::Running && !process_.waitForFinished(300); }
  void stop() {
    process_.kill();
    process_.waitForFinished(10000);
  }

 private:
  QProcess process_;
};

// The program's folders in a temporary folder of their own: the environment that points the
// program at them, and where its lock, log and database lie.
struct Shop {
  Shop() {
    env.insert("APPDATA", tmp.path() + "/appdata");
    env.remove("LOCALAPPDATA");
    env.insert("XDG_DATA_HOME", tmp.path() + "/data");
    env.insert("QT_QPA_PLATFORM", "offscreen");
  }
  QTemporaryDir tmp;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  const QString lock = tmp.path() + "/data/Orvane Lumo/orvane_lumo.lock";
  const QString log = tmp.path() + "/appdata/Orvane Lumo/logs/startup.log";
  const QString database = tmp.path() + "/data/Orvane Lumo/orvane_pos.sqlite";
};

}  // namespace real_program
