/*
 * Typed port names and the names the system lists are brought to one canonical form, COMn or a
 * device path, so that they compare as plain strings. A canonical COMn becomes /dev/ttyS(n-1) only
 * when it is handed to the serial library.
 */
#include "platform/serial_ports.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <libserialport.h>

namespace platform {
namespace {

const QRegularExpression& comPattern() {
  static const QRegularExpression re(QStringLiteral("^COM(\\d+)$"));
  return re;
}

bool isDevicePath(const QString& name) {
#ifdef Q_OS_WIN
  Q_UNUSED(name);
  return false;
#else
  return name.startsWith(QLatin1Char('/'));
#endif
}

}  // namespace

QString canonicalSerialPortName(const QString& typed) {
  const QString trimmed = typed.trimmed();
  // Device paths keep their case, since Unix file names are case-sensitive; " com3: " becomes
  // "COM3".
  if (isDevicePath(trimmed)) return trimmed;
  QString name = trimmed.toUpper();
  name.remove(QLatin1Char(':'));
  return name;
}

bool isSerialPortCandidate(const QString& canonicalName) {
  // A lone "/" is not a port.
  if (isDevicePath(canonicalName)) return canonicalName.size() > 1;
  return comPattern().match(canonicalName).hasMatch();
}

QString serialDevicePath(const QString& canonicalName) {
#ifdef Q_OS_WIN
  return canonicalName;
#else
  const QRegularExpressionMatch m = comPattern().match(canonicalName);
  if (m.hasMatch()) {
    bool ok = false;
    const int n = m.captured(1).toInt(&ok);
    // COM1 gives /dev/ttyS0; COM0, or a number too large for int, fails this check and is passed
    // on unchanged.
    if (ok && n >= 1) return QStringLiteral("/dev/ttyS%1").arg(n - 1);
  }
  return canonicalName;
#endif
}

QStringList systemSerialPorts() {
  QStringList names;
  sp_port** ports = nullptr;
  if (sp_list_ports(&ports) != SP_OK || ports == nullptr) return names;
  static const QRegularExpression onBoard(QStringLiteral("^/dev/ttyS(\\d+)$"));
  for (sp_port** p = ports; *p != nullptr; ++p) {
    const char* raw = sp_get_port_name(*p);
    if (raw == nullptr) continue;
    QString name = QString::fromLocal8Bit(raw).trimmed();
    const QRegularExpressionMatch m = onBoard.match(name);
    if (m.hasMatch()) {
      // The inverse of serialDevicePath: /dev/ttyS2 lists as COM3.
      name = QStringLiteral("COM%1").arg(m.captured(1).toInt() + 1);
    } else {
      name = canonicalSerialPortName(name);
    }
    // A name that two entries map to is kept once, at its first place in the system's order.
    if (isSerialPortCandidate(name) && !names.contains(name)) names.append(name);
  }
  sp_free_port_list(ports);
  return names;
}

bool serialPortPresent(const QString& canonicalName, const QStringList& listed) {
  if (listed.contains(canonicalName)) return true;
  return isDevicePath(canonicalName) && QFileInfo::exists(canonicalName);
}

}  // namespace platform
