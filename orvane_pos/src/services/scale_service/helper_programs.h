#pragma once
// The outside programs that read a Kalvor label scale for the point of sale: where they are
// looked for, how "helper://" port names carry the scale's address, and what their output
// lines mean.
#include <QString>
#include <QStringList>

#include <optional>

#include "platform/path_trust.h"

namespace kalvor_helper {

// The label scale's address wherever no valid one is given.
inline const QString kDefaultKalvorIp = QStringLiteral("192.168.1.87");

// Four dot-separated whole numbers from 0 to 255, after trimming.
bool looksLikeIpv4(const QString& text);
// The trimmed text when it looks like IPv4, else the default address.
QString normalizeKalvorIp(const QString& text);
// "helper://" followed by the normalised address.
QString helperPortForKalvorIp(const QString& address);
// The port name trimmed, without a leading "helper://" in any letter case.
QString helperPayload(const QString& portName);
// The last "|"-separated part of the payload that looks like IPv4, else the default address.
QString kalvorIpFromHelperPort(const QString& portName);
// A weight in kg from a helper's output: the whole text as a number, else "weight=<number>"
// anywhere; only 0 to 10000 kg.
std::optional<double> parseHelperWeight(const QString& text);

// Where helper programs are looked for. programDir is the running program's folder (empty when
// it cannot be told: then nothing is looked for beside the program, and no folder counts as the
// installation's), workingDir the process's current folder, helperFolder the shop's shared
// program folder (the installation setting "scaleHelperFolder").
struct HelperEnvironment {
  QString programDir;
  QString workingDir;
  QString helperFolder;

  static HelperEnvironment system();
};

// Program file names of the bridge (streams readings) and of the test program (one reading per
// run).
QString bridgeProgramName();
QString testProgramName();

// The candidate programs in the order they are tried, without repeats; a custom path (the first
// part of a helper payload) comes first unless it is blank, the word "kalvor" or an address.
QStringList helperCandidates(const QString& customPath, const HelperEnvironment& env);
// Whether another account of the computer could have put or changed the file: its path as
// written, every folder and link on it and on the links' targets, checked from the root down
// (platform::pathOpenToOthers); true when the path cannot be checked.
bool writableByOthers(const QString& path);

// The first candidate for the port name that exists as a file and may be run, checked
// (platform::checkProgram) to be started at once by its real path; none when no candidate may
// run. A candidate outside the program's folder and the helper folder (found through the working
// folder, or a custom path elsewhere) may run only when the walk of its path passes, and so may
// a script's interpreter outside them; one passed over for that is logged with the reason (once
// per path and reason).
std::optional<platform::CheckedProgram> checkScaleHelper(const QString& portName,
                                                         const HelperEnvironment& env);
// Whether the program is the streaming bridge (by its file name).
bool isStreamingBridge(const QString& program);
// Whether any candidate other than a custom path exists and may be run.
bool kalvorBridgeAvailable(const HelperEnvironment& env);

}  // namespace kalvor_helper
