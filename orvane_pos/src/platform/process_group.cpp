/*
 * Starts a checked program by its real path, in its own folder, as leader of a new process group,
 * so that one kill stops the whole group.
 */
#include "platform/process_group.h"

#include <QFileInfo>
#include <QProcess>

#include "platform/path_trust.h"

#ifndef Q_OS_WIN
#include <signal.h>
#include <unistd.h>
#endif

namespace platform {

void startCheckedProgram(QProcess& process, const CheckedProgram& program) {
  process.setProgram(program.realPath());
  process.setWorkingDirectory(QFileInfo(program.realPath()).absolutePath());
#ifndef Q_OS_WIN
  process.setChildProcessModifier([] { ::setpgid(0, 0); });
#endif
}

void killProcessGroup(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
#ifndef Q_OS_WIN
  const qint64 pid = process.processId();
  // A negative pid sends SIGKILL to every process in the group that setpgid made.
  if (pid > 0) ::kill(-static_cast<pid_t>(pid), SIGKILL);
#endif
  process.kill();
}

}  // namespace platform
