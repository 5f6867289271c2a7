#include "startup/orvane_app.h"

#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QScreen>
#include <QSettings>

#include "platform/folders.h"

OrvaneApp::OrvaneApp(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("orvaneApp"));
  setWindowTitle(QStringLiteral("Orvane Lumo"));
  setLayoutDirection(Qt::RightToLeft);
  setLocale(QLocale(QLocale::Arabic));
  resize(kDefaultSize);
  auto* placeholder = new QLabel(QStringLiteral("Orvane Lumo"));
  placeholder->setObjectName(QStringLiteral("homePlaceholder"));
  placeholder->setAlignment(Qt::AlignCenter);
  setHomeView(placeholder);
}

void OrvaneApp::setHomeView(QWidget* home) { setCentralWidget(home); }

QString OrvaneApp::geometryFile() {
  return QDir(platform::productFolder()).filePath(QStringLiteral("window.ini"));
}

OrvaneApp::Placement OrvaneApp::placeIn(const QSize& wanted, const QRect& available,
                                        bool wasMaximized) {
  Placement p;
  QSize size = wanted.isValid() && !wanted.isEmpty() ? wanted : kDefaultSize;
  // A window larger than the screen would hide its edges (the sale buttons) until maximised.
  p.maximized = wasMaximized || size.width() > available.width() || size.height() > available.height();
  size = size.boundedTo(available.size());
  p.geometry = QRect(QPoint(0, 0), size);
  p.geometry.moveCenter(available.center());
  return p;
}

void OrvaneApp::showOnScreen() {
  QSettings stored(geometryFile(), QSettings::IniFormat);
  const QSize wanted = stored.value(QStringLiteral("window/size"), kDefaultSize).toSize();
  const bool wasMaximized = stored.value(QStringLiteral("window/maximized"), false).toBool();
  QScreen* where = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  const QRect available = where != nullptr ? where->availableGeometry() : QRect(QPoint(0, 0), kDefaultSize);
  const Placement p = placeIn(wanted, available, wasMaximized);
  setGeometry(p.geometry);
  if (p.maximized) {
    showMaximized();
  } else {
    show();
  }
}

void OrvaneApp::rememberGeometry() const {
  if (!platform::makeFolder(platform::productFolder())) return;
  QSettings stored(geometryFile(), QSettings::IniFormat);
  const bool maximized = isMaximized();
  stored.setValue(QStringLiteral("window/size"), maximized ? normalGeometry().size() : size());
  stored.setValue(QStringLiteral("window/maximized"), maximized);
}

void OrvaneApp::closeEvent(QCloseEvent* event) {
  rememberGeometry();
  QMainWindow::closeEvent(event);
}
