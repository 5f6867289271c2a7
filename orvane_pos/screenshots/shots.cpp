#include "shots.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

void ShotContext::settle(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents();
  }
}

bool ShotContext::save(QWidget* widget, const QString& name) {
  settle();
  const QString path = QDir(out).filePath(name);
  const bool ok = widget->grab().save(path);
  std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
  if (!ok) ++failures;
  return ok;
}
