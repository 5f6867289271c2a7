#include "startup/first_paint.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <cstdio>

namespace startup {
namespace {

// Watches every paint until one lands in the window; the line goes out once the event loop
// turns again, that is after the whole frame has been painted and flushed.
class FirstPaintWatch : public QObject {
 public:
  FirstPaintWatch(QWidget& window, std::function<void()> then)
      : QObject(&window), window_(&window), then_(std::move(then)) {
    qApp->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == window_) {
      seen_ = true;
      qApp->removeEventFilter(this);
      QMetaObject::invokeMethod(
          this,
          [this] {
            std::fputs("first paint\n", stdout);
            std::fflush(stdout);
            if (then_) then_();
          },
          Qt::QueuedConnection);
    }
    return false;
  }

 private:
  QPointer<QWidget> window_;
  std::function<void()> then_;
  bool seen_ = false;
};

}  // namespace

void reportFirstPaintWhenAsked(QWidget& window, std::function<void()> then) {
  if (qEnvironmentVariableIsEmpty("ORVANE_REPORT_FIRST_PAINT")) return;
  new FirstPaintWatch(window, std::move(then));
}

}  // namespace startup
