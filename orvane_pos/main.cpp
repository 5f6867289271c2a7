#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QLabel window(QStringLiteral("Orvane Lumo"));
  window.setWindowTitle(QStringLiteral("Orvane Lumo"));
  window.show();
  return app.exec();
}
