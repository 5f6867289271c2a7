// The anchor of the start-up benchmark: the smallest Qt Widgets program with a window (one
// label), dressed as the real program is (right to left), reporting its first paint the same way.
#include <QApplication>
#include <QLabel>

#include "startup/first_paint.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setLayoutDirection(Qt::RightToLeft);
  QLabel label(QStringLiteral("Orvane Lumo"));
  startup::reportFirstPaintWhenAsked(label);
  label.show();
  return app.exec();
}
