#include "platform/process_group.h"

#include <QProcess>

#include "platform/path_trust.h"

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace platform {

void startCheckedProgram(QProcess& process, const CheckedProgram& program) {
  process.setProgram(program.startPath());
#ifndef Q_OS_WIN
  const int fd = program.descriptor();
  process.setChildProcessModifier([fd] {
    ::setpgid(0, 0);
    // Kept across the exec: a script's interpreter opens the program again by its name under
    // /proc, which only the still open descriptor gives. (Only async-signal-safe calls here.)
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
  });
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
