// A serial port opened by name for the link: libserialport for real ports, a small termios
// backend for pseudo-terminals (which libserialport refuses). Both hand out a file descriptor
// so that the link can wait on it with poll().
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <sys/types.h>

struct sp_port;

namespace kvs::platform {

class SerialPortError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "COMn" (any letter case) names /dev/ttyS(n-1); every other name is a device path kept as
// typed ("/dev/ttyUSB0", "/dev/serial/by-id/...", "/dev/pts/3").
std::string SerialDevicePath(const std::string& name);

class SerialPort {
 public:
  SerialPort() = default;
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // 8 data bits, no parity, 1 stop bit, no flow control, DTR off, RTS on, raw bytes.
  // Throws SerialPortError when the port cannot be opened or set up.
  void Open(const std::string& name, int baud);
  void Close();
  bool IsOpen() const { return _fd >= 0; }
  void SetBaudRate(int baud);
  int BaudRate() const { return _baud; }
  int Fd() const { return _fd; }

  // Non-blocking; return what read(2)/write(2) return.
  ssize_t Write(const uint8_t* data, std::size_t len);
  ssize_t Read(uint8_t* data, std::size_t len);
  // Drops bytes received and not read yet.
  void FlushInput();
  // Bytes queued for sending and not yet on the line (0 when unknown).
  int OutputWaiting() const;

 private:
  void ApplyTermios(int baud);

  sp_port* _sp = nullptr;
  int _fd = -1;
  int _baud = 9600;
  bool _termios = false;
};

}  // namespace kvs::platform
