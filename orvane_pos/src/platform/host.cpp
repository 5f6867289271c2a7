/*
 * Looks up the host name once and returns that cached copy afterwards.
 */
#include "platform/host.h"

#include <QSysInfo>

namespace platform {
QString hostName() {
  static const QString name = QSysInfo::machineHostName();
  return name;
}
}  // namespace platform
