#pragma once
// A serial scale for benchmarks: a pseudo-terminal pair whose slave the scale service opens by
// its path while the benchmark writes frames on the master; and running the event loop until
// something has happened.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <cstdlib>
#include <functional>

#include <unistd.h>

#include "raw_pty.h"

namespace bench {

class Pty {
 public:
  Pty() { raw_pty::open(master_, slave_, path_); }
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
