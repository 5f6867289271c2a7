#include "platform/detached_process.h"

#include <unistd.h>

#include <QProcess>

#include "platform/append_log.h"

namespace platform {

bool startDetached(const DetachedStart& start, qint64* pid) {
  QProcess process;
  process.setProgram(start.program);
  process.setArguments(start.arguments);
  if (!start.workingDirectory.isEmpty()) process.setWorkingDirectory(start.workingDirectory);
  process.setStandardInputFile(QProcess::nullDevice());
  // The log is opened and checked here, as the program's own writers open it (never through a
  // link, only in a folder no other account may write); Qt opens its output files by name, so
  // it is handed the file this descriptor holds, whatever now lies at the log's name. A log that
  // may not be written takes nothing.
  const int log = start.logFile.isEmpty() ? -1 : openLogForAppending(start.logFile);
  const QString out =
      log < 0 ? QProcess::nullDevice() : QStringLiteral("/proc/self/fd/%1").arg(log);
  process.setStandardOutputFile(out, QIODevice::Append);
  process.setStandardErrorFile(out, QIODevice::Append);
  qint64 childPid = 0;
  const bool started = process.startDetached(&childPid);
  if (log >= 0) ::close(log);
  if (started && pid) *pid = childPid;
  return started;
}

}  // namespace platform
