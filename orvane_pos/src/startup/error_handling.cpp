#include "startup/error_handling.h"

#include <QEvent>
#include <QMetaEnum>
#include <cstdlib>
#include <exception>

#include "startup/startup_log.h"

namespace startup {

OrvaneApplication::OrvaneApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool OrvaneApplication::notify(QObject* receiver, QEvent* event) {
  return deliverGuarded(receiver, event,
                        [&] { return QApplication::notify(receiver, event); });
}

QString currentExceptionText() {
  try {
    throw;
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

QString eventErrorDetails(const QString& error, QObject* receiver, QEvent* event) {
  QString details = error;
  if (event) {
    const char* type = QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
    details += QStringLiteral("\nwhile delivering the event %1")
                   .arg(type ? QString::fromLatin1(type) : QString::number(int(event->type())));
  }
  if (receiver) {
    details += QStringLiteral(" to %1").arg(QString::fromLatin1(receiver->metaObject()->className()));
    if (!receiver->objectName().isEmpty()) {
      details += QStringLiteral(" \"%1\"").arg(receiver->objectName());
    }
  }
  return details;
}

bool deliverGuarded(QObject* receiver, QEvent* event, const std::function<bool()>& deliver) {
  try {
    return deliver();
  } catch (...) {
    const QString details = eventErrorDetails(currentExceptionText(), receiver, event);
    qWarning("%s", qUtf8Printable(details));
    // The stack of the throw is gone once the exception is caught; the details name the
    // event and the object it was meant for.
    _writeStartupLog(details, {});
    return false;
  }
}

namespace {

[[noreturn]] void onUncaughtError() {
  // GCC calls terminate before unwinding when nothing catches, so this stack still shows
  // where the error was thrown.
  QString message = QStringLiteral("terminate called without an active exception");
  if (std::current_exception()) message = currentExceptionText();
  _writeStartupLog(message, currentStackTrace(1));
  std::abort();
}

}  // namespace

void installUncaughtErrorHandler() { std::set_terminate(&onUncaughtError); }

}  // namespace startup
