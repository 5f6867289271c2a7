#pragma once
// Helper programs run in their own process group, so that stopping one also stops whatever it
// started (a shell wrapper, a child that holds the scale's socket).
class QProcess;

namespace platform {

class CheckedProgram;

// The process, when started, runs the checked program itself (through its open descriptor, so
// that no other file put under its name meanwhile can be run) as the leader of a new process
// group. The program must stay open until start() has returned.
void startCheckedProgram(QProcess& process, const CheckedProgram& program);

// Kills the process and every process of its group at once. Safe on a process that is not
// running.
void killProcessGroup(QProcess& process);

}  // namespace platform
