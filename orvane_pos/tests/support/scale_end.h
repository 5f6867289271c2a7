#pragma once
// A scale for tests that play it at the pace of a real line: a serial scale on a
// pseudo-terminal or a network scale on 127.0.0.1, written to with plain writes (also from a
// thread of the test's own).

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "event_wait.h"
#include "models/settings.h"
#include "pty_scale.h"
#include "services/scale_service/scale_service.h"

namespace scale_test {

// The scale's end of a link as a plain descriptor: the master of a pseudo-terminal, or the
// accepted socket of a server on 127.0.0.1. Plain writes, so a thread can play a scale at the
// pace of a real line.
class ScaleEnd {
 public:
  enum class Kind { serial, network };

  explicit ScaleEnd(Kind kind) : kind_(kind) {
    if (kind == Kind::serial) {
      pty_ = std::make_unique<PtyScale>();
      return;
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 4) != 0) {
      return;
    }
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~ScaleEnd() {
    if (client_ >= 0) ::close(client_);
    if (listener_ >= 0) ::close(listener_);
  }

  ScaleConnectionSettings settings() const {
    ScaleConnectionSettings s;
    s.name = QStringLiteral("scale");
    if (kind_ == Kind::serial) {
      s.portName = pty_->path();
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
            const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
              if (client_ >= 0) ::close(client_);
              client_ = c;
              ++accepted_;
            }
            if (accepted_ < connections) return false;
          }
          return service.current().linkUp && service.current().activePort == portName();
        },
        5000);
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
  Kind kind_;
  std::unique_ptr<PtyScale> pty_;
  int listener_ = -1;
  int client_ = -1;
  int accepted_ = 0;
  quint16 port_ = 0;
  QByteArray received_;
};

}  // namespace scale_test
