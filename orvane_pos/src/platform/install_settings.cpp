#include "platform/install_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

namespace platform {

QString installSettingsPath() {
  const QByteArray env = qgetenv("ORVANE_INSTALL_INI");
  if (!env.isEmpty()) return QString::fromLocal8Bit(env);
  const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                   : QDir::currentPath();
  return QDir(dir).filePath(QStringLiteral("orvane_pos.ini"));
}

QString installSetting(const QString& key) {
  QSettings ini(installSettingsPath(), QSettings::IniFormat);
  return ini.value(QStringLiteral("install/") + key).toString();
}

}  // namespace platform
