#include "platform/process_group.h"

#include <QProcess>

#ifndef Q_OS_WIN
#include <signal.h>
#include <unistd.h>
#endif

namespace platform {

void startInOwnProcessGroup(QProcess& process) {
#ifndef Q_OS_WIN
  process.setChildProcessModifier([] { ::setpgid(0, 0); });
#else
  Q_UNUSED(process);
#endif
}

void killProcessGroup(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
#ifndef Q_OS_WIN
  const qint64 pid = process.processId();
  if (pid > 0) ::kill(-static_cast<pid_t>(pid), SIGKILL);
#endif
  process.kill();
}

}  // namespace platform
