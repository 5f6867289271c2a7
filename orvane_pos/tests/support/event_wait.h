#pragma once
// Waiting on the event loop, for tests whose objects answer through queued signals and
// timers while a pseudo-terminal or a socket is written to from outside.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace test_support {

// Runs the event loop until pred holds or the time is up; returns pred's last value.
inline bool waitFor(const std::function<bool()>& pred, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!pred()) {
    if (timer.elapsed() > timeoutMs) return pred();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::usleep(500);
  }
  return true;
}

}  // namespace test_support
