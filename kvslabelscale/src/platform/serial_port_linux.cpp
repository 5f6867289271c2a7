/*
 * Implements SerialPort on Linux behind the Native struct, which holds the libserialport handle,
 * the descriptor and which backend opened it. Pseudo-terminals under /dev/pts/ are opened directly
 * and set up with termios; other paths go through libserialport, whose descriptor is then used for
 * plain read and write calls. IoResult turns those calls' errno into the kIo values of net.h, and
 * SerialFd hands the descriptor to the code that polls it. IsOpen looks only at the descriptor,
 * which is set once setup has fully succeeded.
 */
#include "platform/serial_port.h"

#include "platform/net.h"

#include <fcntl.h>
#include <libserialport.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace kvs::platform {

// For example, "Com12" gives "/dev/ttyS11". "COM0", "COM" alone and names with four or more digits
// fall through and are used as typed.
std::string SerialDevicePath(const std::string& name) {
  if (name.size() > 3 && std::toupper(static_cast<unsigned char>(name[0])) == 'C' &&
      std::toupper(static_cast<unsigned char>(name[1])) == 'O' &&
      std::toupper(static_cast<unsigned char>(name[2])) == 'M') {
    const std::string digits = name.substr(3);
    if (!digits.empty() && digits.size() <= 3 &&
        digits.find_first_not_of("0123456789") == std::string::npos) {
      const int n = std::stoi(digits);
      if (n >= 1) return "/dev/ttyS" + std::to_string(n - 1);
    }
  }
  return name;
}

namespace {

// Rates without a constant here map to B0, which ApplyTermios treats as unsupported.
speed_t SpeedOf(int baud) {
  switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B0;
  }
}

bool IsPseudoTerminal(const std::string& path) { return path.rfind("/dev/pts/", 0) == 0; }

// Copies libserialport's last error message after a caller-given prefix and frees the library's
// copy.
std::string SpError(const char* what) {
  char* msg = sp_last_error_message();
  std::string text = std::string(what) + ": " + (msg ? msg : "unknown error");
  if (msg) sp_free_error_message(msg);
  return text;
}

}  // namespace

namespace {

// Puts the descriptor in raw 8N1 mode without flow control. VMIN and VTIME of zero let read return
// at once. The rate is checked before tcsetattr, so an unsupported rate leaves the port's settings
// untouched.
void ApplyTermios(int fd, int baud) {
  termios t{};
  if (tcgetattr(fd, &t) != 0)
    throw SerialPortError(std::string("cannot read the port settings: ") + std::strerror(errno));
  cfmakeraw(&t);
  t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS | CSIZE);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  const speed_t s = SpeedOf(baud);
  if (s == B0) throw SerialPortError("unsupported serial speed " + std::to_string(baud));
  cfsetispeed(&t, s);
  cfsetospeed(&t, s);
  if (tcsetattr(fd, TCSANOW, &t) != 0)
    throw SerialPortError(std::string("cannot set the port settings: ") + std::strerror(errno));
}

}  // namespace

// sp is set only for ports opened through libserialport. fd is -1 while closed, and termios marks
// the direct pseudo-terminal backend.
struct SerialPort::Native {
  sp_port* sp = nullptr;
  int fd = -1;
  bool termios = false;
};

SerialPort::SerialPort() : _native(std::make_unique<Native>()) {}

SerialPort::~SerialPort() { Close(); }

bool SerialPort::IsOpen() const { return _native->fd >= 0; }

void SerialPort::Open(const std::string& name, int baud) {
  Close();
  const std::string path = SerialDevicePath(name);
  if (path.empty()) throw SerialPortError("no serial port named");
  if (IsPseudoTerminal(path)) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw SerialPortError("cannot open " + path + ": " + std::strerror(errno));
    if (!isatty(fd)) {
      ::close(fd);
      throw SerialPortError(path + " is not a terminal");
    }
    // The descriptor is stored before setup so that Close in the handler below releases it. _baud
    // changes only once the settings are applied.
    _native->fd = fd;
    _native->termios = true;
    try {
      ApplyTermios(fd, baud);
      _baud = baud;
    } catch (...) {
      Close();
      throw;
    }
    return;
  }

  if (sp_get_port_by_name(path.c_str(), &_native->sp) != SP_OK) {
    // The handle is reset so that Close does not free a port the lookup never returned.
    _native->sp = nullptr;
    throw SerialPortError(SpError(("cannot find " + path).c_str()));
  }
  if (sp_open(_native->sp, SP_MODE_READ_WRITE) != SP_OK) {
    const std::string err = SpError(("cannot open " + path).c_str());
    sp_free_port(_native->sp);
    _native->sp = nullptr;
    throw SerialPortError(err);
  }
  sp_port_config* cfg = nullptr;
  bool ok = sp_new_config(&cfg) == SP_OK;
  // The chain stops at the first failing call, and the config is freed either way. The settings
  // match the termios backend: 8N1, RTS on, DTR off, and no flow control.
  ok = ok && sp_set_config_baudrate(cfg, baud) == SP_OK && sp_set_config_bits(cfg, 8) == SP_OK &&
       sp_set_config_parity(cfg, SP_PARITY_NONE) == SP_OK &&
       sp_set_config_stopbits(cfg, 1) == SP_OK &&
       sp_set_config_rts(cfg, SP_RTS_ON) == SP_OK && sp_set_config_dtr(cfg, SP_DTR_OFF) == SP_OK &&
       sp_set_config_cts(cfg, SP_CTS_IGNORE) == SP_OK &&
       sp_set_config_dsr(cfg, SP_DSR_IGNORE) == SP_OK &&
       sp_set_config_xon_xoff(cfg, SP_XONXOFF_DISABLED) == SP_OK &&
       sp_set_config(_native->sp, cfg) == SP_OK;
  if (cfg) sp_free_config(cfg);
  int fd = -1;
  // The descriptor is taken only after all settings succeed, so a failed Open leaves IsOpen false.
  ok = ok && sp_get_port_handle(_native->sp, &fd) == SP_OK && fd >= 0;
  if (!ok) {
    const std::string err = SpError(("cannot set up " + path).c_str());
    sp_close(_native->sp);
    sp_free_port(_native->sp);
    _native->sp = nullptr;
    throw SerialPortError(err);
  }
  _native->fd = fd;
  _baud = baud;
  // The link waits with poll(); reads and writes must never block.
  const int flags = fcntl(_native->fd, F_GETFL);
  // If F_GETFL fails, the flags stay unchanged.
  if (flags >= 0) fcntl(_native->fd, F_SETFL, flags | O_NONBLOCK);
}

// With no port open, only _baud is stored for a later Open. Otherwise the rate goes to the backend
// recorded in Native, and _baud changes only after that backend accepted it.
void SerialPort::SetBaudRate(int baud) {
  if (_native->fd < 0) {
    _baud = baud;
    return;
  }
  if (_native->termios) {
    ApplyTermios(_native->fd, baud);
    _baud = baud;
    return;
  }
  if (sp_set_baudrate(_native->sp, baud) != SP_OK) throw SerialPortError(SpError("cannot set the speed"));
  _baud = baud;
}

// sp_close closes a libserialport descriptor itself, so ::close is used only for the termios
// backend.
void SerialPort::Close() {
  if (_native->sp) {
    sp_close(_native->sp);
    sp_free_port(_native->sp);
    _native->sp = nullptr;
  } else if (_native->fd >= 0) {
    ::close(_native->fd);
  }
  _native->fd = -1;
  _native->termios = false;
}

namespace {

// EINTR counts as "try again", like EAGAIN, so an interrupted call is simply retried by the link's
// wait loop.
long IoResult(ssize_t n) {
  if (n >= 0) return static_cast<long>(n);
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return kIoWouldBlock;
  // EIO: the other side of a terminal is gone (closed pseudo-terminal, adapter being
  // unplugged); reported as the end of input, as a read there gives.
  if (errno == EIO) return 0;
  return kIoFailed;
}

}  // namespace

// A closed port gives kIoFailed rather than touching descriptor -1.
long SerialPort::Write(const uint8_t* data, std::size_t len) {
  if (_native->fd < 0) return kIoFailed;
  return IoResult(::write(_native->fd, data, len));
}

long SerialPort::Read(uint8_t* data, std::size_t len) {
  if (_native->fd < 0) return kIoFailed;
  return IoResult(::read(_native->fd, data, len));
}

void SerialPort::FlushInput() {
  if (_native->fd >= 0) tcflush(_native->fd, TCIFLUSH);
}

// -1 always: on Linux this port does not count waiting input.
int SerialPort::InputWaiting() const { return -1; }

// TIOCOUTQ reports bytes not yet sent. An ioctl failure is reported as 0.
int SerialPort::OutputWaiting() const {
  if (_native->fd < 0) return 0;
  int n = 0;
  if (ioctl(_native->fd, TIOCOUTQ, &n) != 0) return 0;
  return n;
}

}  // namespace kvs::platform

namespace kvs::platform {

// The descriptor the waits poll (wake_event_linux.cpp).
int SerialFd(const SerialPort& port) { return port.native().fd; }

}  // namespace kvs::platform
