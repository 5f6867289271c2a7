/*
 * Opens a serial port by name with 8 data bits, no parity, one stop bit and no flow control, using
 * one of two backends held in _fd, _sp and _termios. A path under /dev/pts/ is opened directly and
 * set up with termios. Any other path goes through libserialport, and its descriptor is then taken
 * for raw reads and writes. Close releases whichever backend is in use and resets the descriptor,
 * so Open, which begins with Close, can be called again. Before Open, SetBaudRate only records the
 * speed.
 */
#include "platform/serial_port.h"

#include <fcntl.h>
#include <libserialport.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace kvs::platform {

// "COM" in any case, followed by one to three digits naming n ≥ 1, maps to /dev/ttyS(n-1): "com3"
// gives "/dev/ttyS2". "COM0", "COM1234" and "COMx" come back unchanged. The three-digit limit
// keeps stoi within range.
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

// Only these rates have termios constants here. B0 stands for any other rate, and ApplyTermios
// refuses it.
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

// rfind at position 0 is a prefix test: "/dev/pts/3" matches, "/dev/ttyS0" does not.
bool IsPseudoTerminal(const std::string& path) { return path.rfind("/dev/pts/", 0) == 0; }

// The library's message is copied and then freed. When there is no message, the text reads
// "unknown error".
std::string SpError(const char* what) {
  char* msg = sp_last_error_message();
  std::string text = std::string(what) + ": " + (msg ? msg : "unknown error");
  if (msg) sp_free_error_message(msg);
  return text;
}

}  // namespace

SerialPort::~SerialPort() { Close(); }

void SerialPort::Open(const std::string& name, int baud) {
  Close();
  const std::string path = SerialDevicePath(name);
  if (path.empty()) throw SerialPortError("no serial port named");
  if (IsPseudoTerminal(path)) {
    // O_NONBLOCK is set at open, so reads and writes on the pseudo-terminal never block. isatty
    // rejects a path under /dev/pts/ that is not a terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw SerialPortError("cannot open " + path + ": " + std::strerror(errno));
    if (!isatty(fd)) {
      ::close(fd);
      throw SerialPortError(path + " is not a terminal");
    }
    _fd = fd;
    _termios = true;
    // _fd is already set at this point, so Close on a settings failure also closes the descriptor.
    try {
      ApplyTermios(baud);
    } catch (...) {
      Close();
      throw;
    }
    return;
  }

  if (sp_get_port_by_name(path.c_str(), &_sp) != SP_OK) {
    // Clearing _sp keeps Close from freeing a port that was never obtained.
    _sp = nullptr;
    throw SerialPortError(SpError(("cannot find " + path).c_str()));
  }
  if (sp_open(_sp, SP_MODE_READ_WRITE) != SP_OK) {
    const std::string err = SpError(("cannot open " + path).c_str());
    sp_free_port(_sp);
    _sp = nullptr;
    throw SerialPortError(err);
  }
  sp_port_config* cfg = nullptr;
  bool ok = sp_new_config(&cfg) == SP_OK;
  // The chain stops at the first failing setting. The config object is freed whether or not the
  // chain succeeded.
  ok = ok && sp_set_config_baudrate(cfg, baud) == SP_OK && sp_set_config_bits(cfg, 8) == SP_OK &&
       sp_set_config_parity(cfg, SP_PARITY_NONE) == SP_OK &&
       sp_set_config_stopbits(cfg, 1) == SP_OK &&
       sp_set_config_rts(cfg, SP_RTS_ON) == SP_OK && sp_set_config_dtr(cfg, SP_DTR_OFF) == SP_OK &&
       sp_set_config_cts(cfg, SP_CTS_IGNORE) == SP_OK &&
       sp_set_config_dsr(cfg, SP_DSR_IGNORE) == SP_OK &&
       sp_set_config_xon_xoff(cfg, SP_XONXOFF_DISABLED) == SP_OK &&
       sp_set_config(_sp, cfg) == SP_OK;
  if (cfg) sp_free_config(cfg);
  int fd = -1;
  // The descriptor is fetched only after every setting succeeded. On any failure the port is
  // closed and freed, leaving _fd at -1.
  ok = ok && sp_get_port_handle(_sp, &fd) == SP_OK && fd >= 0;
  if (!ok) {
    const std::string err = SpError(("cannot set up " + path).c_str());
    sp_close(_sp);
    sp_free_port(_sp);
    _sp = nullptr;
    throw SerialPortError(err);
  }
  _fd = fd;
  _baud = baud;
  // The link waits with poll(); reads and writes must never block.
  const int flags = fcntl(_fd, F_GETFL);
  // If F_GETFL fails, the flags are left as they are.
  if (flags >= 0) fcntl(_fd, F_SETFL, flags | O_NONBLOCK);
}

// Raw mode with 8 data bits, no parity, one stop bit, and neither hardware nor software flow
// control. CLOCAL ignores the modem lines. VMIN and VTIME of zero make read return at once with
// whatever is buffered. An unsupported rate throws before tcsetattr, so the port keeps its old
// settings.
void SerialPort::ApplyTermios(int baud) {
  termios t{};
  if (tcgetattr(_fd, &t) != 0)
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
  if (tcsetattr(_fd, TCSANOW, &t) != 0)
    throw SerialPortError(std::string("cannot set the port settings: ") + std::strerror(errno));
  _baud = baud;
}

// With no port open, only the stored rate changes. Otherwise the new rate goes to the backend that
// opened the port.
void SerialPort::SetBaudRate(int baud) {
  if (_fd < 0) {
    _baud = baud;
    return;
  }
  if (_termios) {
    ApplyTermios(baud);
    return;
  }
  if (sp_set_baudrate(_sp, baud) != SP_OK) throw SerialPortError(SpError("cannot set the speed"));
  _baud = baud;
}

// When libserialport owns the port, sp_close closes the descriptor, so it is not closed a second
// time.
void SerialPort::Close() {
  if (_sp) {
    sp_close(_sp);
    sp_free_port(_sp);
    _sp = nullptr;
  } else if (_fd >= 0) {
    ::close(_fd);
  }
  _fd = -1;
  _termios = false;
}

// With no port open, returns -1 with errno EBADF. Otherwise returns write's own result, including
// -1 with EAGAIN when the non-blocking descriptor has no room.
ssize_t SerialPort::Write(const uint8_t* data, std::size_t len) {
  if (_fd < 0) {
    errno = EBADF;
    return -1;
  }
  return ::write(_fd, data, len);
}

ssize_t SerialPort::Read(uint8_t* data, std::size_t len) {
  if (_fd < 0) {
    errno = EBADF;
    return -1;
  }
  return ::read(_fd, data, len);
}

void SerialPort::FlushInput() {
  if (_fd >= 0) tcflush(_fd, TCIFLUSH);
}

// TIOCOUTQ counts bytes still in the driver's output queue. A failing ioctl is reported as 0.
int SerialPort::OutputWaiting() const {
  if (_fd < 0) return 0;
  int n = 0;
  if (ioctl(_fd, TIOCOUTQ, &n) != 0) return 0;
  return n;
}

}  // namespace kvs::platform
