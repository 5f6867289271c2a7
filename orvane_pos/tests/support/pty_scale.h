#pragma once
// A serial scale for tests: a pseudo-terminal pair whose slave a scale link opens by its path,
// while the test plays the scale on the master.
#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <unistd.h>

#include "raw_pty.h"

namespace scale_test {

// A pseudo-terminal pair: the service opens the slave by its path, the test plays the scale on
// the master.
class PtyScale {
 public:
  PtyScale() { raw_pty::open(master_, slave_, path_); }
  ~PtyScale() {
    closeMaster();
    if (slave_ >= 0) ::close(slave_);
  }
  PtyScale(const PtyScale&) = delete;
  PtyScale& operator=(const PtyScale&) = delete;

  bool valid() const { return master_ >= 0 && !path_.isEmpty(); }
  const QString& path() const { return path_; }
  // The test's own descriptor of the service's side (-1 once released): it shares the line's
  // input with every other opening of the device.
  int slave() const { return slave_; }
  void write(const QByteArray& bytes) {
    ASSERT_EQ(::write(master_, bytes.constData(), bytes.size()), bytes.size());
  }
  // Everything the service has written so far.
  const QByteArray& received() {
    char buffer[256];
    for (;;) {
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      received_.append(buffer, n);
    }
    return received_;
  }
  void clearReceived() {
    received();
    received_.clear();
  }
  // The scale goes away: the service's side reads the end of the data.
  void closeMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  // Closes the test's own slave descriptor so that the master's close ends the service's reads.
  void releaseSlave() {
    if (slave_ >= 0) ::close(slave_);
    slave_ = -1;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  QString path_;
  QByteArray received_;
};

}  // namespace scale_test
