#include "services/scale_service/helper_programs.h"

#include "platform/install_settings.h"
#include "platform/numbers.h"
#include "platform/path_trust.h"

#include <QDebug>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>

#include <charconv>
#include <cmath>
#include <string>

namespace kalvor_helper {

bool writableByOthers(const QString& path) {
  return platform::pathOpenToOthers(path).has_value();
}

namespace {

const QString kHelperScheme = QStringLiteral("helper://");

#ifdef Q_OS_WIN
const QString kExeSuffix = QStringLiteral(".exe");
const QString kDefaultHelperFolder = QStringLiteral("S:\\POS");
#else
const QString kExeSuffix;
const QString kDefaultHelperFolder = QStringLiteral("/opt/orvane_lumo/pos");
#endif

std::optional<double> parseNumber(QString text) {
  text.replace(QLatin1Char(','), QLatin1Char('.'));
  return platform::parseDecimalNumber(text);
}

bool inWeightRange(double kg) { return kg >= 0 && kg <= 10000; }

// Whether the path lies in a folder the installation chose: the program's own folder or the
// shop's helper folder. Anything else (the working folder, where the program happened to be
// started from, or a custom path elsewhere) is checked before it runs. When the program's own
// folder cannot be told, neither can the installation's choices: everything is checked.
bool inInstallationFolder(const QString& path, const HelperEnvironment& env) {
  if (env.programDir.isEmpty()) return false;
  const QString clean = QDir::cleanPath(path);
  for (const QString& folder : {env.programDir, env.helperFolder}) {
    if (!folder.isEmpty() && clean.startsWith(QDir::cleanPath(folder) + QLatin1Char('/'))) {
      return true;
    }
  }
  return false;
}

// Says once per process why a candidate was passed over, so that a shop whose bridge does not
// start can find the reason without the log filling at every reconnect.
void logSkipped(const QString& path, const QString& reason) {
  static QMutex mutex;
  static QSet<QString> said;
  {
    const QMutexLocker lock(&mutex);
    if (said.contains(path + QLatin1Char('\n') + reason)) return;
    said.insert(path + QLatin1Char('\n') + reason);
  }
  qWarning().noquote() << "scale helper skipped," << reason + QLatin1Char(':') << path;
}

// A candidate that exists and may be run, checked. One outside the installation's folders
// (found through the working folder, or a custom path elsewhere) runs only when no other
// account could have put it there or beside it: its path as written, links and their targets
// included, passes platform::pathOpenToOthers. The interpreter a script names is held to the
// same rule.
std::optional<platform::CheckedProgram> checkRunnable(const QString& path,
                                                      const HelperEnvironment& env) {
  // A candidate where nothing is, as most are, is passed over without a word.
  if (!QFileInfo(path).isFile()) return std::nullopt;
  QString reason;
  const platform::WalkRule outsideTheInstallation = [&env](const QString& file) {
    return !inInstallationFolder(file, env);
  };
  std::optional<platform::CheckedProgram> program =
      platform::checkProgram(path, outsideTheInstallation, &reason);
  if (!program) logSkipped(path, reason);
  return program;
}

}  // namespace

bool looksLikeIpv4(const QString& text) {
  const QStringList parts = text.trimmed().split(QLatin1Char('.'));
  if (parts.size() != 4) return false;
  for (const QString& part : parts) {
    if (part.isEmpty() || part.size() > 3) return false;
    int value = 0;
    for (QChar c : part) {
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
      value = value * 10 + (c.unicode() - u'0');
    }
    if (value > 255) return false;
  }
  return true;
}

QString normalizeKalvorIp(const QString& text) {
  return looksLikeIpv4(text) ? text.trimmed() : kDefaultKalvorIp;
}

QString helperPortForKalvorIp(const QString& address) {
  return kHelperScheme + normalizeKalvorIp(address);
}

QString helperPayload(const QString& portName) {
  QString payload = portName.trimmed();
  if (payload.startsWith(kHelperScheme, Qt::CaseInsensitive)) payload.remove(0, kHelperScheme.size());
  return payload;
}

QString kalvorIpFromHelperPort(const QString& portName) {
  const QStringList parts = helperPayload(portName).split(QLatin1Char('|'));
  for (auto it = parts.crbegin(); it != parts.crend(); ++it) {
    if (looksLikeIpv4(*it)) return it->trimmed();
  }
  return kDefaultKalvorIp;
}

std::optional<double> parseHelperWeight(const QString& rawText) {
  const QString text = rawText.trimmed();
  if (text.isEmpty()) return std::nullopt;
  if (const auto whole = parseNumber(text)) {
    if (inWeightRange(*whole)) return whole;
  }
  static const QRegularExpression weightField(
      QStringLiteral("\\bweight\\s*=\\s*([+-]?\\d+(?:[\\.,]\\d+)?)\\b"),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = weightField.match(text);
  if (m.hasMatch()) {
    const auto value = parseNumber(m.captured(1));
    if (value && inWeightRange(*value)) return value;
  }
  return std::nullopt;
}

HelperEnvironment HelperEnvironment::system() {
  HelperEnvironment env;
  env.programDir = platform::programFolder().value_or(QString());
  env.workingDir = QDir::currentPath();
  const QString configured = platform::installSetting(QStringLiteral("scaleHelperFolder")).trimmed();
  env.helperFolder = configured.isEmpty() ? kDefaultHelperFolder : configured;
  return env;
}

QString bridgeProgramName() { return QStringLiteral("KalvorWeightBridge") + kExeSuffix; }
QString testProgramName() { return QStringLiteral("KalvorWeightTest") + kExeSuffix; }

QStringList helperCandidates(const QString& customPath, const HelperEnvironment& env) {
  QStringList candidates;
  auto add = [&candidates](const QString& path) {
    const QString clean = QDir::cleanPath(path);
    if (!clean.isEmpty() && !candidates.contains(clean)) candidates.append(clean);
  };
  const QString custom = customPath.trimmed();
  if (!custom.isEmpty() && custom.compare(QLatin1String("kalvor"), Qt::CaseInsensitive) != 0 &&
      !looksLikeIpv4(custom)) {
    if (QDir::isAbsolutePath(custom)) {
      add(custom);
    } else {
      if (!env.programDir.isEmpty()) add(QDir(env.programDir).filePath(custom));
      add(QDir(env.workingDir).filePath(custom));
    }
  }
  // Without the program's folder nothing lies beside the program: an empty folder would make
  // these names relative, found in the working folder as if they were the installation's.
  if (!env.programDir.isEmpty()) {
    add(QDir(env.programDir).filePath(QStringLiteral("kalvor_bridge/") + bridgeProgramName()));
    add(QDir(env.programDir).filePath(bridgeProgramName()));
  }
  add(QDir(env.workingDir).filePath(QStringLiteral("assets/kalvor_bridge/") + bridgeProgramName()));
  if (!env.helperFolder.isEmpty()) {
    add(QDir(env.helperFolder).filePath(bridgeProgramName()));
    add(QDir(env.helperFolder).filePath(testProgramName()));
  }
  return candidates;
}

std::optional<platform::CheckedProgram> checkScaleHelper(const QString& portName,
                                                         const HelperEnvironment& env) {
  const QString firstPart = helperPayload(portName).split(QLatin1Char('|')).first().trimmed();
  for (const QString& path : helperCandidates(firstPart, env)) {
    if (std::optional<platform::CheckedProgram> program = checkRunnable(path, env)) return program;
  }
  return std::nullopt;
}

bool isStreamingBridge(const QString& program) {
  const QString name = QFileInfo(program).fileName().toLower();
  return name == QLatin1String("kalvorweightbridge.exe") ||
         name == bridgeProgramName().toLower();
}

bool kalvorBridgeAvailable(const HelperEnvironment& env) {
  for (const QString& path : helperCandidates(QString(), env)) {
    if (checkRunnable(path, env)) return true;
  }
  return false;
}

}  // namespace kalvor_helper
