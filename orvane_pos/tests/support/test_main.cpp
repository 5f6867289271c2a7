// One QApplication for every test executable: widget, timer and socket tests need an event
// loop, and the offscreen platform makes them run without a display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QThread>
#include <QThreadPool>
#include <chrono>

#include "platform/install_settings.h"

namespace {

// Serial readers and background jobs of the scale service run on detached threads that end
// shortly after their link closes. LeakSanitizer's exit-time check crashes when it meets a
// thread in the middle of exiting, so the process waits (briefly) until those threads are gone.
void waitForOtherThreadsToEnd() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < deadline) {
    const int threads =
        static_cast<int>(QDir(QStringLiteral("/proc/self/task"))
                             .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                             .size());
    if (threads <= 1) return;
    QThread::msleep(10);
  }
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                  : qgetenv("QT_QPA_PLATFORM"));
  // Tests give each store an installation settings file of its own.
  platform::honourInstallSettingsOverride();
  int result = 0;
  {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
    QThreadPool::globalInstance()->waitForDone(2000);
  }
  waitForOtherThreadsToEnd();
  return result;
}
