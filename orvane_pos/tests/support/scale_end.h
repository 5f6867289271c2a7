#pragma once
// A scale for tests that play it at the pace of a real line: a serial scale on a
// pseudo-terminal or a network scale on 127.0.0.1, written to with plain writes (also from a
// thread of the test's own).

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "event_wait.h"
#include "models/settings.h"
#include "pty_scale.h"
#include "services/scale_service/scale_service.h"
#include "services/scale_service/serial_backend.h"

namespace scale_test {

// The scale's end of a link as a plain descriptor: the master of a pseudo-terminal, or the
// accepted socket of a server on 127.0.0.1. Plain writes, so a thread can play a scale at the
// pace of a real line.
class ScaleEnd {
 public:
  enum class Kind { serial, network };

  // pluggable: a serial scale is named by a link to its device, as /dev/serial/by-id names a
  // USB adapter, so that it can be unplugged and plugged in again under the same name.
  explicit ScaleEnd(Kind kind, bool pluggable = false) : kind_(kind) {
    if (kind == Kind::serial) {
      pty_ = std::make_unique<PtyScale>();
      if (pluggable) {
        linkDir_ = std::make_unique<QTemporaryDir>();
        linkPath_ = linkDir_->filePath(QStringLiteral("usb-scale-if00-port0"));
        EXPECT_TRUE(QFile::link(pty_->path(), linkPath_));
      }
      return;
    }
    listen(0);
  }
  ~ScaleEnd() {
    if (client_ >= 0) ::close(client_);
    if (listener_ >= 0) ::close(listener_);
    if (lineEnd_ >= 0) ::close(lineEnd_);
  }

  ScaleConnectionSettings settings() const {
    ScaleConnectionSettings s;
    s.name = QStringLiteral("scale");
    if (kind_ == Kind::serial) {
      s.portName = linkPath_.isEmpty() ? pty_->path() : linkPath_;
      s.protocolType = QStringLiteral("serial");
    } else {
      s.portName = QStringLiteral("tcp://127.0.0.1:%1").arg(port_);
      s.protocolType = QStringLiteral("network");
      s.baudRate = 0;
    }
    return s;
  }
  QString portName() const { return settings().portName; }

  // Waits until the service has this link open; a network scale accepts the connection (the
  // connections-th since the scale was set up: a reopened link is a new connection). Then the
  // line stays quiet for longer than the frame gap, as a scale's does between frames: the text
  // that comes first on a link is read only when the link opened into a quiet line (else it
  // may be the tail of a frame).
  bool waitForService(ScaleService& service, int connections = 1, int quietMs = 250) {
    const bool open = waitForLink(service, connections);
    if (open) test_support::waitFor([] { return false; }, quietMs);
    return open;
  }
  // The same, without the quiet: the scale may write at once, as one that streams does.
  bool waitForLink(ScaleService& service, int connections = 1) {
    return test_support::waitFor(
        [&] {
          if (kind_ == Kind::network) {
            acceptPending();
            if (accepted_ < connections) return false;
          }
          return service.current().linkUp && service.current().activePort == portName();
        },
        5000);
  }
  // The program's end of the line opened as the service opens it, for a test of the line's
  // reader alone: the serial port configured at 9600 baud, or a socket connected to this
  // scale. None when it does not open.
  std::shared_ptr<LineBackend> openLine() {
    QString error;
    if (kind_ == Kind::serial) {
      std::shared_ptr<SerialBackend> port = makeSerialBackend(portName());
      if (!port->open(portName(), error) || !port->configure(SerialPortConfig{}, error)) {
        return nullptr;
      }
      return port;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port_);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      if (fd >= 0) ::close(fd);
      return nullptr;
    }
    if (!test_support::waitFor([&] { return acceptPending(); }, 5000)) {
      ::close(fd);
      return nullptr;
    }
    lineEnd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    return makeSocketBackend(fd);
  }
  // Whether bytes written by the scale wait in the line opened by openLine(), at most timeoutMs
  // after they were written (the system may hand them over a moment later).
  bool bytesWaitInLine(int timeoutMs) {
    pollfd p{kind_ == Kind::serial ? pty_->slave() : lineEnd_, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) == 1 && (p.revents & POLLIN) != 0;
  }
  // The scale goes away: a serial adapter unplugged (its device and the name that links to it
  // go), a network scale switched off (its connection ends and nothing answers at its address).
  void unplug() {
    if (kind_ == Kind::serial) {
      pty_->closeMaster();
      pty_->releaseSlave();
      QFile::remove(linkPath_);
      return;
    }
    if (client_ >= 0) ::close(client_);
    client_ = -1;
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
  }
  // ... and comes back under the same name or address, as a new device or server.
  void plugIn() {
    if (kind_ == Kind::serial) {
      pty_ = std::make_unique<PtyScale>();
      EXPECT_TRUE(QFile::link(pty_->path(), linkPath_));
      return;
    }
    received_.clear();
    listen(port_);
  }
  void write(const QByteArray& bytes) {
    if (kind_ == Kind::serial) {
      pty_->write(bytes);
    } else {
      ASSERT_EQ(::send(client_, bytes.constData(), bytes.size(), MSG_NOSIGNAL), bytes.size());
    }
  }
  // What the service sent so far (weight requests).
  QByteArray received() {
    if (kind_ == Kind::serial) return pty_->received();
    char buffer[256];
    for (;;) {
      const ssize_t n = ::recv(client_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) break;
      received_.append(buffer, n);
    }
    return received_;
  }
  // Writes the bytes one at a time at the pace of a 9600-baud line (ten bits a byte) from a
  // thread of its own, while the test runs the event loop.
  void writeAtLinePace(const QByteArray& bytes, std::atomic<bool>& done) {
    done = false;
    std::thread([this, bytes, &done] {
      for (char b : bytes) {
        write(QByteArray(1, b));
        std::this_thread::sleep_for(std::chrono::microseconds(1042));
      }
      done = true;
    }).detach();
  }

 private:
  // Listens on 127.0.0.1 at the port given (0: any free one).
  void listen(quint16 port) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // The port may still hold the connection this side closed (a scale switched off and on).
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 4) != 0) {
      ADD_FAILURE() << "no listener on 127.0.0.1:" << port;
      return;
    }
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  // Takes a connection waiting at the listener, if any: it replaces the one before.
  bool acceptPending() {
    if (listener_ < 0) return false;
    const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return false;
    if (client_ >= 0) ::close(client_);
    client_ = c;
    ++accepted_;
    return true;
  }

  Kind kind_;
  std::unique_ptr<PtyScale> pty_;
  std::unique_ptr<QTemporaryDir> linkDir_;
  QString linkPath_;  // the name a pluggable serial scale is reached by
  int listener_ = -1;
  int client_ = -1;
  int lineEnd_ = -1;  // a copy of the program's end of a line opened by openLine()
  int accepted_ = 0;
  quint16 port_ = 0;
  QByteArray received_;
};

}  // namespace scale_test
