/*
 * Provides the concrete line backends behind LineBackend and SerialBackend, and the factories that
 * choose among them. makeSerialBackend sends paths that resolve under /dev/pts/ to the termios
 * backend on POSIX, and everything else to libserialport. makeSocketBackend wraps a TCP descriptor
 * that it owns from then on. Callers open, then configure, then read in rounds with a timeout and
 * write. close can run more than once because the destructor calls it again. On POSIX, the termios
 * and socket backends share readAvailable, which polls once and then drains the descriptor.
 */
#include "services/scale_service/serial_backend.h"

#include <QFile>
#include <QFileInfo>

#include <libserialport.h>

#ifndef Q_OS_WIN
#include <errno.h>
#include <string.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

// Builds "what: message" from libserialport's last error and frees the message; when libserialport
// has no message, only `what` comes back.
QString lastSpError(const char* what) {
  char* message = sp_last_error_message();
  QString text = QString::fromLatin1(what);
  if (message != nullptr) {
    text += QLatin1String(": ") + QString::fromLocal8Bit(message);
    sp_free_error_message(message);
  }
  return text;
}

class LibSerialPortBackend final : public SerialBackend {
 public:
  ~LibSerialPortBackend() override { close(); }

  bool open(const QString& devicePath, QString& error) override {
    const QByteArray name = devicePath.toLocal8Bit();
    // port_ is reset by hand on failure, so close() later finds nothing to free.
    if (sp_get_port_by_name(name.constData(), &port_) != SP_OK) {
      port_ = nullptr;
      error = lastSpError("port not found");
      return false;
    }
    if (sp_open(port_, SP_MODE_READ_WRITE) != SP_OK) {
      error = lastSpError("open failed");
      // The port structure was allocated even though opening failed, so it is freed here and open_
      // stays false.
      sp_free_port(port_);
      port_ = nullptr;
      return false;
    }
    open_ = true;
    return true;
  }

  bool configure(const SerialPortConfig& c, QString& error) override {
    // Without an open port nothing is applied and error is left untouched.
    if (!open_) return false;
    // The || chain stops at the first failing setting, and the settings before it stay applied.
    // The parity cast works because SerialPortConfig stores libserialport's numeric codes. The
    // final flush drops anything queued before the new settings.
    if (sp_set_baudrate(port_, c.baudRate) != SP_OK || sp_set_bits(port_, c.dataBits) != SP_OK ||
        sp_set_stopbits(port_, c.stopBits) != SP_OK ||
        sp_set_parity(port_, static_cast<sp_parity>(c.parity)) != SP_OK ||
        sp_set_flowcontrol(port_, SP_FLOWCONTROL_NONE) != SP_OK ||
        sp_flush(port_, SP_BUF_BOTH) != SP_OK) {
      error = lastSpError("configure failed");
      return false;
    }
    return true;
  }

  ReadStatus read(QByteArray& out, int timeoutMs) override {
    if (!open_) return ReadStatus::failed;
    char buffer[1024];
    // libserialport reads a timeout of 0 as "wait for ever".
    const sp_return n =
        timeoutMs <= 0
            ? sp_nonblocking_read(port_, buffer, sizeof buffer)
            : sp_blocking_read_next(port_, buffer, sizeof buffer, static_cast<unsigned>(timeoutMs));
    // A negative sp_return is one of libserialport's error codes.
    if (n < 0) return ReadStatus::failed;
    if (n == 0) return ReadStatus::timeout;
    out.append(buffer, n);
    // Take whatever else is already waiting, so one frame arrives as one chunk.
    const sp_return more = sp_nonblocking_read(port_, buffer, sizeof buffer);
    if (more > 0) out.append(buffer, more);
    return ReadStatus::data;
  }

  bool write(const QByteArray& bytes) override {
    if (!open_) return false;
    // Returns false for a short count as well as an error, since only the full size compares
    // equal.
    return sp_nonblocking_write(port_, bytes.constData(), static_cast<size_t>(bytes.size())) ==
           bytes.size();
  }

  void close() override {
    if (port_ == nullptr) return;
    // sp_close only runs after sp_open succeeded; the port structure is freed either way.
    if (open_) sp_close(port_);
    sp_free_port(port_);
    port_ = nullptr;
    open_ = false;
  }

 private:
  sp_port* port_ = nullptr;
  bool open_ = false;
};

#ifndef Q_OS_WIN
// Rates outside the list set ok to false. For example, 14400 returns B0 with ok false, which
// configure reports as an unsupported baud rate.
speed_t speedFor(int baud, bool& ok) {
  ok = true;
  switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: ok = false; return B0;
  }
}

// Reads errno when called, so it must come right after the failing call.
QString errnoText(const char* what) {
  return QString::fromLatin1(what) + QLatin1String(": ") + QString::fromLocal8Bit(strerror(errno));
}

// Waits at most timeoutMs for input on a non-blocking descriptor and takes what is there, at most
// about 8 KB: a line that sends without pause is handed over in bounded chunks. readSome is one
// read(2)-like call.
template <typename ReadSome>
LineBackend::ReadStatus readAvailable(int fd, QByteArray& out, int timeoutMs, ReadSome readSome) {
  using ReadStatus = LineBackend::ReadStatus;
  pollfd p{fd, POLLIN, 0};
  const int ready = ::poll(&p, 1, timeoutMs);
  // A signal that cuts poll short counts as a timeout, and the caller simply reads again.
  if (ready < 0) return errno == EINTR ? ReadStatus::timeout : ReadStatus::failed;
  if (ready == 0) return ReadStatus::timeout;
  // Readiness without POLLIN means hangup, which gives ended, or an error condition, which gives
  // failed.
  if ((p.revents & POLLIN) == 0) {
    return (p.revents & POLLHUP) ? ReadStatus::ended : ReadStatus::failed;
  }
  char buffer[4096];
  bool got = false;
  for (;;) {
    const ssize_t n = readSome(buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<qsizetype>(n));
      got = true;
      // A short read means the descriptor is drained. A full 4096-byte read loops again until 8 KB
      // have been gathered, so two full reads give 8192 bytes and stop.
      if (static_cast<size_t>(n) < sizeof buffer || out.size() >= 8 * 1024) break;
      continue;
    }
    // Zero means the other side closed. Bytes already gathered are still returned as data, and the
    // next call sees the end.
    if (n == 0) return got ? ReadStatus::data : ReadStatus::ended;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) break;
    // A pseudo-terminal whose other side closed reads as EIO.
    return got ? ReadStatus::data : (errno == EIO ? ReadStatus::ended : ReadStatus::failed);
  }
  // Reached when EAGAIN shows nothing more is waiting, or when a chunk limit was hit.
  return got ? ReadStatus::data : ReadStatus::timeout;
}

// Pseudo-terminals and other character devices that libserialport does not list.
class TermiosBackend final : public SerialBackend {
 public:
  ~TermiosBackend() override { close(); }

  bool open(const QString& devicePath, QString& error) override {
    const QByteArray path = QFile::encodeName(devicePath);
    // O_NONBLOCK keeps read from blocking past the poll. O_NOCTTY keeps the device from becoming
    // the controlling terminal, and O_CLOEXEC keeps it out of child processes.
    fd_ = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
      error = errnoText("open failed");
      return false;
    }
    // close() also resets fd_ to -1, so later calls report failure.
    if (!::isatty(fd_)) {
      error = QStringLiteral("not a terminal device");
      close();
      return false;
    }
    return true;
  }

  bool configure(const SerialPortConfig& c, QString& error) override {
    if (fd_ < 0) return false;
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) {
      error = errnoText("tcgetattr failed");
      return false;
    }
    ::cfmakeraw(&tio);
    bool speedOk = false;
    const speed_t speed = speedFor(c.baudRate, speedOk);
    if (!speedOk) {
      error = QStringLiteral("unsupported baud rate %1").arg(c.baudRate);
      return false;
    }
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    // CSIZE is cleared first so that exactly one size flag ends up set.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE);
    switch (c.dataBits) {
      case 5: tio.c_cflag |= CS5; break;
      case 6: tio.c_cflag |= CS6; break;
      case 7: tio.c_cflag |= CS7; break;
      case 8: tio.c_cflag |= CS8; break;
      default: error = QStringLiteral("unsupported data bits %1").arg(c.dataBits); return false;
    }
    if (c.stopBits == 1) {
      tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
    } else if (c.stopBits == 2) {
      tio.c_cflag |= CSTOPB;
    } else {
      error = QStringLiteral("unsupported stop bits %1").arg(c.stopBits);
      return false;
    }
    // The codes match serialParityCode: 1 odd, 2 even, 3 mark (CMSPAR with PARODD), 4 space
    // (CMSPAR alone).
    tio.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CMSPAR);
    switch (c.parity) {
      case 0: break;
      case 1: tio.c_cflag |= PARENB | PARODD; break;
      case 2: tio.c_cflag |= PARENB; break;
      case 3: tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
      case 4: tio.c_cflag |= PARENB | CMSPAR; break;
      default: error = QStringLiteral("unsupported parity"); return false;
    }
    // CLOCAL ignores modem control lines and CREAD enables the receiver.
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // With VMIN and VTIME at zero, read returns at once; the waiting is done by poll in
    // readAvailable.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0) {
      // A pseudo-terminal carries no parity: the kernel drops the parity bit and may then
      // refuse the same request on a later open. Such a line still works without it.
      tio.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CMSPAR);
      // With no parity asked for, the retry would repeat the same request, so it fails at once.
      if (c.parity == 0 || ::tcsetattr(fd_, TCSANOW, &tio) != 0) {
        error = errnoText("tcsetattr failed");
        return false;
      }
    }
    ::tcflush(fd_, TCIOFLUSH);
    return true;
  }

  ReadStatus read(QByteArray& out, int timeoutMs) override {
    if (fd_ < 0) return ReadStatus::failed;
    return readAvailable(fd_, out, timeoutMs,
                         [this](char* buffer, size_t size) { return ::read(fd_, buffer, size); });
  }

  bool write(const QByteArray& bytes) override {
    if (fd_ < 0) return false;
    // The descriptor is non-blocking, so a full output queue gives a short count or -1, and either
    // one returns false.
    const ssize_t n = ::write(fd_, bytes.constData(), static_cast<size_t>(bytes.size()));
    return n == bytes.size();
  }

  void close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// A connected TCP socket.
class SocketBackend final : public LineBackend {
 public:
  // The descriptor is owned from here and closed by close() or the destructor.
  explicit SocketBackend(int fd) : fd_(fd) {}
  ~SocketBackend() override { close(); }

  ReadStatus read(QByteArray& out, int timeoutMs) override {
    if (fd_ < 0) return ReadStatus::failed;
    // MSG_DONTWAIT keeps recv from blocking whatever the descriptor's own flags are.
    return readAvailable(fd_, out, timeoutMs, [this](char* buffer, size_t size) {
      return ::recv(fd_, buffer, size, MSG_DONTWAIT);
    });
  }

  bool write(const QByteArray& bytes) override {
    if (fd_ < 0) return false;
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE.
    const ssize_t n = ::send(fd_, bytes.constData(), static_cast<size_t>(bytes.size()),
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    return n == bytes.size();
  }

  void close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

bool isPseudoTerminal(const QString& devicePath) {
  // Symbolic links are followed, so a link pointing at /dev/pts/3 picks termios. A path that does
  // not resolve gives an empty string, and the raw path is tested instead.
  const QString resolved = QFileInfo(devicePath).canonicalFilePath();
  const QString path = resolved.isEmpty() ? devicePath : resolved;
  return path.startsWith(QLatin1String("/dev/pts/"));
}
#endif

}  // namespace

std::unique_ptr<SerialBackend> makeSerialBackend(const QString& devicePath) {
#ifndef Q_OS_WIN
  if (isPseudoTerminal(devicePath)) return std::make_unique<TermiosBackend>();
#else
  Q_UNUSED(devicePath);
#endif
  return std::make_unique<LibSerialPortBackend>();
}

std::unique_ptr<LineBackend> makeSocketBackend(int descriptor) {
#ifndef Q_OS_WIN
  return std::make_unique<SocketBackend>(descriptor);
#else
  // A Windows build reads its network scales through Winsock's equivalents of these calls.
  Q_UNUSED(descriptor);
  // On Windows callers receive null and must check for it.
  return nullptr;
#endif
}

// Lower-casing first means "EVEN" also gives 2; "none", empty and unknown words give 0.
int serialParityCode(const QString& parity) {
  const QString p = parity.toLower();
  if (p == QLatin1String("even")) return 2;
  if (p == QLatin1String("odd")) return 1;
  if (p == QLatin1String("mark")) return 3;
  if (p == QLatin1String("space")) return 4;
  return 0;
}
