// The window opens within the screen's available area and remembers its size and state.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>

#include "scoped_env.h"
#include "startup/orvane_app.h"

TEST(WindowGeometry, OpensCentredOrMaximisedWhenItsSizeDoesNotFit) {
  struct Case {
    QSize wanted;
    QRect available;
    bool wasMaximized;
    QRect geometry;
    bool maximized;
  };
  const Case cases[] = {
      // A 1366 x 768 counter screen with a task bar: 1280 x 800 does not fit.
      {{1280, 800}, {0, 0, 1366, 728}, false, {43, 0, 1280, 728}, true},
      {{1280, 800}, {0, 0, 1920, 1040}, false, {320, 120, 1280, 800}, false},
      {{1280, 800}, {0, 0, 1920, 1040}, true, {320, 120, 1280, 800}, true},
      {{1200, 700}, {0, 0, 1366, 728}, false, {83, 14, 1200, 700}, false},
      // Nothing stored yet, or nonsense stored: the usual size.
      {{}, {0, 0, 1920, 1040}, false, {320, 120, 1280, 800}, false},
      {{1024, 600}, {1366, 0, 1024, 768}, false, {1366, 84, 1024, 600}, false},
  };
  for (const Case& c : cases) {
    const OrvaneApp::Placement p = OrvaneApp::placeIn(c.wanted, c.available, c.wasMaximized);
    EXPECT_EQ(p.geometry, c.geometry) << c.wanted.width() << "x" << c.wanted.height();
    EXPECT_EQ(p.maximized, c.maximized) << c.wanted.width() << "x" << c.wanted.height();
    EXPECT_TRUE(c.available.contains(p.geometry));
  }
}

TEST(WindowGeometry, TheSizeItWasClosedAtIsTheSizeItOpensAt) {
  QTemporaryDir dir;
  ScopedEnv appdata("APPDATA", dir.path().toLocal8Bit());
  {
    OrvaneApp window;
    window.resize(1000, 640);
    window.close();
  }
  QSettings stored(OrvaneApp::geometryFile(), QSettings::IniFormat);
  EXPECT_EQ(stored.value(QStringLiteral("window/size")).toSize(), QSize(1000, 640));
  EXPECT_FALSE(stored.value(QStringLiteral("window/maximized")).toBool());
  // Opened again on a screen where that size fits, it takes it; where it does not, it is
  // maximised within the screen.
  OrvaneApp again;
  again.showOnScreen();
  const QRect available = again.screen()->availableGeometry();
  if (available.width() >= 1000 && available.height() >= 640) {
    EXPECT_FALSE(again.isMaximized());
    EXPECT_EQ(again.size(), QSize(1000, 640));
  } else {
    EXPECT_TRUE(available.contains(again.normalGeometry()));
  }
  again.close();
}

TEST(WindowGeometry, TheHomeViewTakesTheSizePlannedBeforeTheWindowShows) {
  // Nothing stored (the usual size, maximised where it does not fit), and a size that fits.
  for (const QSize stored : {QSize(), QSize(420, 300)}) {
    QTemporaryDir dir;
    ScopedEnv appdata("APPDATA", dir.path().toLocal8Bit());
    if (stored.isValid()) {
      QSettings settings(OrvaneApp::geometryFile(), QSettings::IniFormat);
      settings.setValue(QStringLiteral("window/size"), stored);
    }
    OrvaneApp window;
    auto* home = new QWidget;
    window.setHomeView(home);
    const QSize planned = window.plannedViewSize();
    window.showOnScreen();
    QCoreApplication::processEvents();
    EXPECT_EQ(home->size(), planned) << stored.width() << "x" << stored.height();
    window.close();
  }
}
