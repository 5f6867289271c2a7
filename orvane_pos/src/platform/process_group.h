#pragma once
// Helper programs run in their own process group, so that stopping one also stops whatever it
// started (a shell wrapper, a child that holds the scale's socket).
class QProcess;

namespace platform {

// Makes the process, when started, the leader of a new process group.
void startInOwnProcessGroup(QProcess& process);

// Kills the process and every process of its group at once. Safe on a process that is not
// running.
void killProcessGroup(QProcess& process);

}  // namespace platform
