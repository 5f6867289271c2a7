#pragma once
// One open line to a scale: a serial port or a connected TCP socket. Real serial ports go
// through libserialport; pseudo-terminals, which libserialport refuses, through a small termios
// backend with the same behaviour; sockets through their descriptor.
//
// A backend is used by one reader thread for reading and closing, while writes may come from
// the user-interface thread; SerialLink serialises writes against close.
#include <QByteArray>
#include <QString>

#include <memory>

struct SerialPortConfig {
  int baudRate = 9600;
  int dataBits = 8;
  int stopBits = 1;
  int parity = 0;  // libserialport's codes: 0 none, 1 odd, 2 even, 3 mark, 4 space
};

class LineBackend {
 public:
  enum class ReadStatus { data, timeout, ended, failed };

  virtual ~LineBackend() = default;
  // Waits at most timeoutMs for input (0: does not wait) and returns what is there (appended
  // to out). timeout means that nothing came for the whole wait.
  virtual ReadStatus read(QByteArray& out, int timeoutMs) = 0;
  // Writes without blocking; false when the bytes could not all be queued.
  virtual bool write(const QByteArray& bytes) = 0;
  virtual void close() = 0;
};

class SerialBackend : public LineBackend {
 public:
  // Opens the device for reading and writing; on failure returns false with a reason.
  virtual bool open(const QString& devicePath, QString& error) = 0;
  // Sets baud, data bits, stop bits and parity, no flow control, then flushes both directions.
  virtual bool configure(const SerialPortConfig& config, QString& error) = 0;
};

// A connected TCP socket, given as a descriptor that the backend owns from then on (POSIX).
std::unique_ptr<LineBackend> makeSocketBackend(int descriptor);

// The backend for a device path: termios for pseudo-terminals, libserialport otherwise.
std::unique_ptr<SerialBackend> makeSerialBackend(const QString& devicePath);

// libserialport's parity code for a parity word ("even" 2, "odd" 1, "mark" 3, "space" 4,
// anything else 0), compared in lower case.
int serialParityCode(const QString& parity);
