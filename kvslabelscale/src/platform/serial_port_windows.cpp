// Serial ports through the Win32 communications API. Reads return at once with what the driver
// holds; writes give the driver what it takes within a short time, so that the link's waits
// (and a break) stay in charge.
#include <windows.h>

#include <cctype>

#include "platform/net.h"
#include "platform/serial_port.h"

namespace kvs::platform {

// "COM" in any case followed only by digits gains the device prefix: "COM12" gives "\\.\COM12",
// and "com3" gives "\\.\com3". "COM" alone and "COM1x" are returned as typed.
std::string SerialDevicePath(const std::string& name) {
  if (name.size() > 3 && std::toupper(static_cast<unsigned char>(name[0])) == 'C' &&
      std::toupper(static_cast<unsigned char>(name[1])) == 'O' &&
      std::toupper(static_cast<unsigned char>(name[2])) == 'M' &&
      name.find_first_not_of("0123456789", 3) == std::string::npos)
    return "\\\\.\\" + name;
  return name;
}

struct SerialPort::Native {
  HANDLE handle = INVALID_HANDLE_VALUE;
};

namespace {

// GetLastError is read at once, so callers build this text before any later call can replace the
// error code.
std::string LastError(const std::string& what) {
  return what + ": Windows error " + std::to_string(GetLastError());
}

// The current state is read first, so fields not set here keep the driver's values. fAbortOnError
// off keeps a line error from halting reads and writes until it is cleared.
bool Configure(HANDLE h, int baud) {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(h, &dcb)) return false;
  dcb.BaudRate = static_cast<DWORD>(baud);
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  return SetCommState(h, &dcb) != 0;
}

}  // namespace

SerialPort::SerialPort() : _native(std::make_unique<Native>()) {}

SerialPort::~SerialPort() { Close(); }

bool SerialPort::IsOpen() const { return _native->handle != INVALID_HANDLE_VALUE; }

void SerialPort::Open(const std::string& name, int baud) {
  Close();
  const std::string path = SerialDevicePath(name);
  if (path.empty()) throw SerialPortError("no serial port named");
  std::wstring wide(path.begin(), path.end());
  // Share mode 0 opens the port exclusively.
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw SerialPortError(LastError("cannot open " + path));
  COMMTIMEOUTS t{};
  // MAXDWORD here, together with zero total read timeouts, makes ReadFile return at once with what
  // the driver holds, possibly nothing. The write timeout caps each WriteFile at 50 ms whatever
  // its length.
  t.ReadIntervalTimeout = MAXDWORD;  // with the two zeros below: return at once
  t.ReadTotalTimeoutMultiplier = 0;
  t.ReadTotalTimeoutConstant = 0;
  t.WriteTotalTimeoutMultiplier = 0;
  t.WriteTotalTimeoutConstant = 50;
  if (!Configure(h, baud) || !SetCommTimeouts(h, &t)) {
    // The error text is built before CloseHandle, so it reports the failed setup call.
    const std::string err = LastError("cannot set up " + path);
    CloseHandle(h);
    throw SerialPortError(err);
  }
  // Discards bytes left in either direction from before the port was opened.
  PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
  _native->handle = h;
  _baud = baud;
}

// With no port open, only the stored rate changes. Otherwise _baud follows the driver only after
// Configure succeeds.
void SerialPort::SetBaudRate(int baud) {
  if (!IsOpen()) {
    _baud = baud;
    return;
  }
  if (!Configure(_native->handle, baud)) throw SerialPortError(LastError("cannot set the speed"));
  _baud = baud;
}

void SerialPort::Close() {
  if (IsOpen()) CloseHandle(_native->handle);
  _native->handle = INVALID_HANDLE_VALUE;
}

// A failure with nothing written is read as "try again" on a timeout and as failed otherwise. A
// success that wrote nothing within 50 ms is also "try again". A failure that wrote part of the
// data still returns the bytes written.
long SerialPort::Write(const uint8_t* data, std::size_t len) {
  if (!IsOpen()) return kIoFailed;
  DWORD done = 0;
  if (!WriteFile(_native->handle, data, static_cast<DWORD>(len), &done, nullptr) && done == 0)
    return GetLastError() == ERROR_TIMEOUT ? kIoWouldBlock : kIoFailed;
  return done == 0 ? kIoWouldBlock : static_cast<long>(done);
}

// An immediate-return read that found nothing gives kIoWouldBlock rather than 0.
long SerialPort::Read(uint8_t* data, std::size_t len) {
  if (!IsOpen()) return kIoFailed;
  DWORD done = 0;
  if (!ReadFile(_native->handle, data, static_cast<DWORD>(len), &done, nullptr)) return kIoFailed;
  return done == 0 ? kIoWouldBlock : static_cast<long>(done);
}

void SerialPort::FlushInput() {
  if (IsOpen()) PurgeComm(_native->handle, PURGE_RXCLEAR);
}

// ClearCommError also clears any pending line error. Its queue count is used as the number of
// bytes waiting, and a failure gives -1.
int SerialPort::InputWaiting() const {
  if (!IsOpen()) return -1;
  DWORD errors = 0;
  COMSTAT stat{};
  if (!ClearCommError(_native->handle, &errors, &stat)) return -1;
  return static_cast<int>(stat.cbInQue);
}

// Uses the same ClearCommError query. When the query fails, the count is given as 0.
int SerialPort::OutputWaiting() const {
  if (!IsOpen()) return 0;
  DWORD errors = 0;
  COMSTAT stat{};
  if (!ClearCommError(_native->handle, &errors, &stat)) return 0;
  return static_cast<int>(stat.cbOutQue);
}

}  // namespace kvs::platform
