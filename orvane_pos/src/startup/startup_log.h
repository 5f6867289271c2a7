#pragma once
// startup.log: the program's only log file. It receives every start-up failure and every
// error that escapes the rest of the program. UTF-8, only ever appended to, never trimmed.
#include <QByteArray>
#include <QString>

namespace startup {

// base folder/Orvane Lumo/logs/startup.log (base folder: platform::baseFolder()).
QString startupLogPath();

// One entry exactly as written: "[" time "]\n" message "\n" stack "\n\n".
QByteArray startupLogEntry(const QString& time, const QString& message, const QString& stack);

// Appends one entry stamped with the clock's now. Never fails: a folder that cannot be made
// or a file that cannot be written loses the entry silently. Whether the whole entry reached
// the disk is returned, so that the error screen does not send anyone to a log that lacks it.
bool _writeStartupLog(const QString& message, const QString& stack = {}) noexcept;

// The calling thread's stack, one frame a line ("#0      function (module+offset)").
QString currentStackTrace(int skipFrames = 0);

}  // namespace startup
