// The window opens within the screen's available area and remembers its size and state.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QMargins>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <string>

#include "scoped_env.h"
#include "startup/orvane_app.h"

TEST(WindowGeometry, OpensCentredOrMaximisedWhenItsSizeDoesNotFit) {
  struct Case {
    QSize wanted;
    QRect available;
    QMargins frame;
    bool wasMaximized;
    QRect geometry;
    bool maximized;
  };
  const QMargins none;
  const QMargins titleBar(0, 22, 0, 0);      // a window manager's title bar, no borders
  const QMargins windows(8, 31, 8, 8);       // a title bar and resizing borders
  const Case cases[] = {
      // A 1366 x 768 counter screen with a task bar: 1280 x 800 does not fit.
      {{1280, 800}, {0, 0, 1366, 728}, none, false, {43, 0, 1280, 728}, true},
      {{1280, 800}, {0, 0, 1920, 1040}, none, false, {320, 120, 1280, 800}, false},
      {{1280, 800}, {0, 0, 1920, 1040}, none, true, {320, 120, 1280, 800}, true},
      {{1200, 700}, {0, 0, 1366, 728}, none, false, {83, 14, 1200, 700}, false},
      // Nothing stored yet, or nonsense stored: the usual size.
      {{}, {0, 0, 1920, 1040}, none, false, {320, 120, 1280, 800}, false},
      // A size below the least is raised to it.
      {{1024, 600}, {1366, 0, 1024, 768}, none, false, {1366, 64, 1024, 640}, false},
      // 1280 x 800 fills a 1280 x 800 screen but its title bar does not: maximised, and when
      // it is restored its title bar is on the screen.
      {{1280, 800}, {0, 0, 1280, 800}, titleBar, false, {0, 22, 1280, 778}, true},
      {{}, {0, 0, 1366, 768}, titleBar, false, {43, 22, 1280, 746}, true},
      {{1200, 700}, {0, 0, 1366, 728}, titleBar, false, {83, 25, 1200, 700}, false},
      {{1200, 700}, {0, 0, 1366, 728}, windows, false, {83, 31, 1200, 689}, true},
      {{1280, 800}, {0, 0, 1920, 1040}, windows, false, {320, 131, 1280, 800}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.wanted.width()) + "x" + std::to_string(c.wanted.height()) + " in " +
                 std::to_string(c.available.width()) + "x" + std::to_string(c.available.height()) +
                 " under a title bar of " + std::to_string(c.frame.top()));
    const OrvaneApp::Placement p = OrvaneApp::placeIn(c.wanted, c.available, c.frame, c.wasMaximized);
    EXPECT_EQ(p.geometry, c.geometry);
    EXPECT_EQ(p.maximized, c.maximized);
    EXPECT_EQ(p.frame, p.geometry.marginsAdded(c.frame));
    EXPECT_TRUE(c.available.contains(p.frame));
  }
}

// Whatever the screen, its task bar and the frame, the whole frame (title bar and close button
// included) is inside the available area, at the wanted size when that and the frame fit and
// maximised otherwise.
TEST(WindowGeometry, TheWholeFrameIsInsideTheAvailableArea) {
  const QRect screens[] = {{0, 0, 1366, 768}, {0, 0, 1366, 728}, {0, 0, 1280, 800},
                           {0, 0, 1280, 760}, {0, 0, 1024, 768}, {0, 32, 1024, 736},
                           {1920, 0, 1366, 768}, {0, 0, 1920, 1040}};
  const QMargins frames[] = {{}, {0, 22, 0, 0}, {1, 22, 1, 1}, {8, 31, 8, 8}, OrvaneApp::kFrameEstimate};
  const QSize wanted[] = {{}, {1280, 800}, {1100, 680}, {1366, 768}, {2400, 1400}, {1000, 640}};
  for (const QRect& available : screens) {
    for (const QMargins& frame : frames) {
      for (const QSize& size : wanted) {
        const OrvaneApp::Placement p = OrvaneApp::placeIn(size, available, frame, false);
        const QSize asked = (size.isValid() ? size : OrvaneApp::kDefaultSize).expandedTo(OrvaneApp::kLeastSize);
        const bool fits = available.size().expandedTo(asked.grownBy(frame)) == available.size();
        SCOPED_TRACE(std::to_string(asked.width()) + "x" + std::to_string(asked.height()) + " at " +
                     std::to_string(available.x()) + "," + std::to_string(available.y()) + " " +
                     std::to_string(available.width()) + "x" + std::to_string(available.height()) +
                     " frame top " + std::to_string(frame.top()));
        EXPECT_TRUE(available.contains(p.frame));
        EXPECT_EQ(p.frame, p.geometry.marginsAdded(frame));
        EXPECT_EQ(p.maximized, !fits);
        if (fits) {
          EXPECT_EQ(p.geometry.size(), asked);
        }
      }
    }
  }
}

TEST(WindowGeometry, TheSizeItWasClosedAtIsTheSizeItOpensAt) {
  QTemporaryDir dir;
  ScopedEnv appdata("APPDATA", dir.path().toLocal8Bit());
  {
    OrvaneApp window;
    window.resize(1100, 700);
    window.close();
  }
  QSettings stored(OrvaneApp::geometryFile(), QSettings::IniFormat);
  EXPECT_EQ(stored.value(QStringLiteral("window/size")).toSize(), QSize(1100, 700));
  EXPECT_FALSE(stored.value(QStringLiteral("window/maximized")).toBool());
  // Opened again on a screen where that size and the frame fit, it takes it; where they do not,
  // it is maximised within the screen.
  OrvaneApp again;
  again.showOnScreen();
  const QRect available = again.screen()->availableGeometry();
  const QSize room = available.marginsRemoved(again.frameMargins()).size();
  if (room.width() >= 1100 && room.height() >= 700) {
    EXPECT_FALSE(again.isMaximized());
    EXPECT_EQ(again.size(), QSize(1100, 700));
  } else {
    EXPECT_TRUE(again.isMaximized());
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
