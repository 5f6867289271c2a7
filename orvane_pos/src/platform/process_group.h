#pragma once
// Helper programs run in their own process group, so that stopping one also stops whatever it
// started (a shell wrapper, a child that holds the scale's socket).
class QProcess;

namespace platform {

class CheckedProgram;

// The process, when started, runs the checked program by its real path, in its own folder, as
// the leader of a new process group. Start it right after the check.
void startCheckedProgram(QProcess& process, const CheckedProgram& program);

// Kills the process and every process of its group at once. Safe on a process that is not
// running.
void killProcessGroup(QProcess& process);

}  // namespace platform
