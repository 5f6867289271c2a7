#pragma once
// Starting a program that outlives this process: an installer, or the script that applies a
// patch after the program has ended. The child runs in its own session with no terminal
// input, so closing the program does not take it down.
#include <QString>
#include <QStringList>

namespace platform {

struct DetachedStart {
  QString program;
  QStringList arguments;  // passed as separate arguments, never through a shell line
  QString workingDirectory;
  // Standard output and error are appended to this log, as appendLogEntry would append (a log
  // it refuses takes nothing); empty discards them.
  QString logFile;
};

// Starts the program; returns false when it could not be started. pid receives the child's
// process id when given.
bool startDetached(const DetachedStart& start, qint64* pid = nullptr);

}  // namespace platform
