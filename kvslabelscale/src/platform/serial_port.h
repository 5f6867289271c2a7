// A serial port opened by name for the link. Linux: libserialport for real ports, a small
// termios backend for pseudo-terminals (which libserialport refuses). Windows: the Win32
// communications API. Reads and writes never block; the link waits with WaitReady().
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace kvs::platform {

class SerialPortError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The system's name of a port. Linux: "COMn" (any letter case) names /dev/ttyS(n-1); every other
// name is a device path kept as typed ("/dev/ttyUSB0", "/dev/serial/by-id/...", "/dev/pts/3").
// Windows: "COMn" becomes "\\.\COMn" (the only form that reaches ports above COM9).
std::string SerialDevicePath(const std::string& name);

class SerialPort {
 public:
  SerialPort();
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // 8 data bits, no parity, 1 stop bit, no flow control, DTR off, RTS on, raw bytes.
  // Throws SerialPortError when the port cannot be opened or set up.
  void Open(const std::string& name, int baud);
  void Close();
  bool IsOpen() const;
  void SetBaudRate(int baud);
  int BaudRate() const { return _baud; }

  // Byte counts, or kIoWouldBlock / kIoFailed (net.h). Read gives 0 when the other side of a
  // terminal is gone.
  long Write(const uint8_t* data, std::size_t len);
  long Read(uint8_t* data, std::size_t len);
  // Drops bytes received and not read yet.
  void FlushInput();
  // Bytes received and not read yet (-1 when the system cannot tell without reading).
  int InputWaiting() const;
  // Bytes queued for sending and not yet on the line (0 when unknown).
  int OutputWaiting() const;

  struct Native;
  Native& native() const { return *_native; }

 private:
  std::unique_ptr<Native> _native;
  int _baud = 9600;
};

}  // namespace kvs::platform
