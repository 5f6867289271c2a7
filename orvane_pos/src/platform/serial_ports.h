#pragma once
// Serial port names as people type them and as the system lists them.
//
// On Windows a port is "COMn". Here a port is either a device path, kept as typed
// ("/dev/ttyUSB0", "/dev/serial/by-id/...", "/dev/pts/3"), or "COMn", which names the n-th
// on-board port "/dev/ttyS(n-1)". "com3:" reads as COM3.
#include <QString>
#include <QStringList>

namespace platform {

// A configured port name in its canonical form: a device path trimmed and kept as typed;
// anything else trimmed, upper-cased and without ":".
QString canonicalSerialPortName(const QString& typed);

// Whether a canonical name can be opened as a serial port: "COMn", or a device path on systems
// that have them.
bool isSerialPortCandidate(const QString& canonicalName);

// The path handed to the serial library for a canonical name.
QString serialDevicePath(const QString& canonicalName);

// The ports the system lists, in its order, as canonical names ("/dev/ttyS2" lists as COM3).
QStringList systemSerialPorts();

// Whether the port is on the system now: listed (canonical names), or, for a device path, its
// device file exists (a path under /dev/serial/by-id, or a pseudo-terminal, is never listed).
bool serialPortPresent(const QString& canonicalName, const QStringList& listed);

}  // namespace platform
