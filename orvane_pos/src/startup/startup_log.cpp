#include "startup/startup_log.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/append_log.h"
#include "platform/clock.h"
#include "platform/folders.h"

namespace startup {

QString startupLogPath() {
  return platform::productFolder() + QStringLiteral("/logs/startup.log");
}

QByteArray startupLogEntry(const QString& time, const QString& message, const QString& stack) {
  QByteArray entry;
  entry += '[';
  entry += time.toUtf8();
  entry += "]\n";
  entry += message.toUtf8();
  entry += '\n';
  entry += stack.toUtf8();
  entry += "\n\n";
  return entry;
}

bool _writeStartupLog(const QString& message, const QString& stack) noexcept {
  try {
    const QString path = startupLogPath();
    // The product folder and its logs folder are the shop's own: nothing is made or written in
    // one that another account made.
    const QString product = platform::productFolder();
    if (!platform::makeFolder(product + QStringLiteral("/logs"), nullptr, product)) return false;
    const QByteArray entry =
        startupLogEntry(QString::fromStdString(platform::nowText()), message, stack);
    // Entries of several processes go in whole, one after the other, each on lines of its own;
    // one that does not reach the disk (a full disk) leaves no empty log behind.
    return platform::appendLogEntry(path, entry);
  } catch (...) {
    // The log is best effort; the caller goes on.
    return false;
  }
}

QString currentStackTrace(int skipFrames) {
  void* frames[64];
  const int count = ::backtrace(frames, 64);
  std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, count),
                                                       &std::free);
  if (!symbols) return {};
  QString out;
  int index = 0;
  // Frame 0 is this function.
  for (int i = 1 + skipFrames; i < count; ++i) {
    // glibc writes "module(mangled+0xoff) [0xaddr]"; show the function demangled.
    QString line = QString::fromLocal8Bit(symbols.get()[i]);
    const qsizetype open = line.indexOf(QLatin1Char('('));
    const qsizetype plus = line.indexOf(QLatin1Char('+'), open);
    const qsizetype close = line.indexOf(QLatin1Char(')'), open);
    QString function = QStringLiteral("<unknown>");
    QString location = line;
    if (open >= 0 && close > open) {
      const qsizetype nameEnd = (plus > open && plus < close) ? plus : close;
      const QByteArray mangled = line.mid(open + 1, nameEnd - open - 1).toLocal8Bit();
      if (!mangled.isEmpty()) {
        int status = 0;
        std::unique_ptr<char, decltype(&std::free)> demangled(
            abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status), &std::free);
        function = status == 0 && demangled ? QString::fromLocal8Bit(demangled.get())
                                            : QString::fromLocal8Bit(mangled);
      }
      location = line.left(open) + line.mid(nameEnd, close - nameEnd);
    }
    out += QStringLiteral("#%1").arg(index++).leftJustified(8, QLatin1Char(' ')) + function +
           QStringLiteral(" (") + location + QStringLiteral(")\n");
  }
  return out;
}

}  // namespace startup
