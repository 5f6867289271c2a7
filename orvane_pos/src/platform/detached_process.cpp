#include "platform/detached_process.h"

#include <QProcess>

namespace platform {

bool startDetached(const DetachedStart& start, qint64* pid) {
  QProcess process;
  process.setProgram(start.program);
  process.setArguments(start.arguments);
  if (!start.workingDirectory.isEmpty()) process.setWorkingDirectory(start.workingDirectory);
  process.setStandardInputFile(QProcess::nullDevice());
  const QString out = start.logFile.isEmpty() ? QProcess::nullDevice() : start.logFile;
  process.setStandardOutputFile(out, QIODevice::Append);
  process.setStandardErrorFile(out, QIODevice::Append);
  qint64 childPid = 0;
  const bool started = process.startDetached(&childPid);
  if (started && pid) *pid = childPid;
  return started;
}

}  // namespace platform
