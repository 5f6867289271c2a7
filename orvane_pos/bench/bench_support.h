#pragma once
// What the benchmarks of screens and scales share: the widget application dressed as the
// program dresses it, running posted events, a closed port for endpoints that must not answer,
// a serial scale played on a pseudo-terminal, and running the event loop until something has
// happened.
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTcpServer>

#include <cstdlib>
#include <functional>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "app_fonts.h"
#include "app_theme.h"

namespace bench {

// The benchmark program's widget application with the program's fonts, theme and direction;
// none when the program made no widget application.
inline QApplication* dressedApp() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app == nullptr) return nullptr;
  static const bool dressed = [app] {
    loadAppFonts();
    applyTheme(*app, false);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    return true;
  }();
  (void)dressed;
  return app;
}

// Events posted by the last action: the coalesced notification, then the paint.
inline void flush() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents();
}

// A port on this computer that nothing listens on.
inline quint16 closedPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

class Pty {
 public:
  Pty() {
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
    path_ = QString::fromLocal8Bit(name);
    termios tio{};
    ::tcgetattr(slave_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave_, TCSANOW, &tio);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~Pty() {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }
  bool valid() const { return master_ >= 0; }
  const QString& path() const { return path_; }
  void write(const QByteArray& b) {
    if (::write(master_, b.constData(), static_cast<size_t>(b.size())) < 0) std::abort();
  }
  void drain() {
    char buf[256];
    while (::read(master_, buf, sizeof buf) > 0) {
    }
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  QString path_;
};


inline bool runUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  }
  return true;
}

}  // namespace bench
