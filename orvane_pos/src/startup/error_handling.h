#pragma once
// No exception may cross the Qt event loop. Errors thrown while an event is delivered (view
// building, painting, slots, timers) are caught at QApplication::notify, shown on the console
// and appended to startup.log; the window goes on. Errors that escape everything else (a
// worker thread, code outside the event loop) reach one terminate handler, which writes them
// to startup.log with the stack where they were thrown before the process ends.
#include <QApplication>
#include <functional>

namespace startup {

class OrvaneApplication : public QApplication {
  Q_OBJECT
 public:
  OrvaneApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// Runs deliver(); an exception it throws is printed, logged and answered with false.
bool deliverGuarded(QObject* receiver, QEvent* event, const std::function<bool()>& deliver);

// The text logged for an error caught while delivering an event.
QString eventErrorDetails(const QString& error, QObject* receiver, QEvent* event);

// The text of the exception being handled ("Unknown error" for one that is no std::exception).
QString currentExceptionText();

// Installs the process-wide handler for errors that nothing caught.
void installUncaughtErrorHandler();

}  // namespace startup
