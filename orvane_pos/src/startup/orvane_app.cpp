#include "startup/orvane_app.h"

#include <QLabel>
#include <QLocale>

OrvaneApp::OrvaneApp(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("orvaneApp"));
  setWindowTitle(QStringLiteral("Orvane Lumo"));
  setLayoutDirection(Qt::RightToLeft);
  setLocale(QLocale(QLocale::Arabic));
  resize(1280, 800);
  auto* placeholder = new QLabel(QStringLiteral("Orvane Lumo"));
  placeholder->setObjectName(QStringLiteral("homePlaceholder"));
  placeholder->setAlignment(Qt::AlignCenter);
  setHomeView(placeholder);
}

void OrvaneApp::setHomeView(QWidget* home) { setCentralWidget(home); }
