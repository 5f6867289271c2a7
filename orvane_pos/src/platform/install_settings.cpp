#include "platform/install_settings.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <optional>

#include "platform/path_trust.h"

namespace platform {

namespace {

std::atomic<bool> g_overrideHonoured{false};

// The value of `key` in the text of an installation settings file (see the header).
QString valueIn(const QByteArray& text, const QString& key) {
  QString value;
  bool inInstall = true;  // lines before any section count as [install]
  const QList<QByteArray> lines = text.split('\n');
  for (QByteArray line : lines) {
    if (line.endsWith('\r')) line.chop(1);  // a line ending, not part of the value
    const QByteArray head = line.trimmed();
    if (head.isEmpty() || head.startsWith(';') || head.startsWith('#')) continue;
    if (head.startsWith('[')) {
      inInstall = head.compare("[install]", Qt::CaseInsensitive) == 0;
      continue;
    }
    const qsizetype eq = line.indexOf('=');
    if (!inInstall || eq < 0) continue;
    if (QString::fromUtf8(line.left(eq)).trimmed() != key) continue;
    value = QString::fromUtf8(line.mid(eq + 1));  // a later line overrides an earlier one
  }
  return value;
}

}  // namespace

void honourInstallSettingsOverride() { g_overrideHonoured = true; }

QString installSettingsPath() {
  if (g_overrideHonoured) {
    const QByteArray env = qgetenv("ORVANE_INSTALL_INI");
    if (!env.isEmpty()) return QString::fromLocal8Bit(env);
  }
  // Only the program's own folder holds the installation's file: one found anywhere else (the
  // working folder, when the program's folder cannot be told) may be anyone's.
  const std::optional<QString> folder = programFolder();
  if (!folder) return {};
  return QDir(*folder).filePath(QStringLiteral("orvane_pos.ini"));
}

QString installSetting(const QString& key) {
  const QString path = installSettingsPath();
  if (path.isEmpty()) return {};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray text = file.readAll();
  if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);  // a byte-order mark from an editor
  return valueIn(text, key);
}

}  // namespace platform
