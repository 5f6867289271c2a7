// The controls every screen shares: the drop-down keeps its row's width and lets the wheel
// scroll past it, the switch shows its knob, a picker shows the days it refuses as disabled.
#include "screens/shared_controls.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app_theme.h"

namespace {

void settle() {
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

// Whether the widget took the wheel (an event it ignores goes on to its parents).
bool wheel(QWidget* widget, int steps) {
  const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
  QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120 * steps), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &event);
  return event.isAccepted();
}

}  // namespace

TEST(SharedControls, ALongEntryKeepsItsRowAndIsCutWithTheFullTextAsTooltip) {
  QWidget row;
  row.setLayoutDirection(Qt::RightToLeft);
  auto* line = new QHBoxLayout(&row);
  auto* menu = new DropDown(&row);
  menu->addItem(QStringLiteral("طماطة"));
  const QString longName = QString(QStringLiteral("خيار بلدي طازج ")).repeated(27).left(399);
  menu->addItem(longName);
  auto* note = new QLineEdit(&row);
  line->addWidget(menu, 3);
  line->addWidget(note, 2);
  row.resize(700, 60);
  row.show();
  settle();
  EXPECT_LE(menu->sizeHint().width(), 240);
  menu->setCurrentIndex(1);
  settle();
  // The row keeps its shares: the field beside the menu is not squeezed.
  EXPECT_GE(note->width(), 200);
  EXPECT_NE(menu->shownText(), longName);
  EXPECT_TRUE(menu->shownText().endsWith(QChar(0x2026)));
  menu->showPopup();
  settle();
  EXPECT_LE(menu->view()->window()->width(), menu->width());
  EXPECT_EQ(menu->itemData(1, Qt::ToolTipRole).toString(), longName);
  menu->hidePopup();
}

TEST(SharedControls, TheWheelOverAnUnfocusedDropDownScrollsTheListAroundIt) {
  QScrollArea area;
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  auto* menu = new DropDown(content);
  menu->addItems({QStringLiteral("كيلو"), QStringLiteral("صندوق"), QStringLiteral("كارتون")});
  menu->setCurrentIndex(1);
  column->addWidget(menu);
  column->addSpacing(2000);
  area.setWidget(content);
  area.setWidgetResizable(true);
  area.resize(400, 300);
  area.show();
  settle();
  area.setFocus();
  ASSERT_FALSE(menu->hasFocus());
  // Refused and left to the list around it (Qt passes an event a widget ignores to its
  // parents), with the choice unchanged; nor does the wheel give it the focus.
  EXPECT_FALSE(wheel(menu, 1));
  EXPECT_EQ(menu->currentIndex(), 1);
  EXPECT_NE(menu->focusPolicy(), Qt::WheelFocus);
  // The list itself scrolls with the wheel.
  EXPECT_TRUE(wheel(area.viewport(), 1));
  EXPECT_GT(area.verticalScrollBar()->value(), 0);

  // A drop-down the user is working in turns with the wheel as usual.
  menu->setFocus();
  area.activateWindow();
  QApplication::setActiveWindow(&area);
  settle();
  if (menu->hasFocus()) {
    wheel(menu, 1);
    EXPECT_NE(menu->currentIndex(), 1);
  }
}

TEST(SharedControls, TheSwitchMovesItsKnobAndTogglesOnAClick) {
  SwitchButton on(QStringLiteral("المستخدم فعال"));
  on.setLayoutDirection(Qt::RightToLeft);
  on.resize(on.sizeHint());
  on.show();
  settle();
  const QRect track = on.trackRect();
  const auto knobIsWhiteAt = [&](bool leftHalf) {
    const QImage image = on.grab().toImage();
    const QPoint at(leftHalf ? track.left() + track.height() / 2 : track.right() - track.height() / 2,
                    track.center().y());
    return image.pixelColor(at * image.devicePixelRatio()) == QColor(Qt::white);
  };
  EXPECT_FALSE(on.isChecked());
  // Off: the knob at the start (the right, in Arabic); on: toward the end.
  EXPECT_TRUE(knobIsWhiteAt(false));
  EXPECT_FALSE(knobIsWhiteAt(true));
  on.click();
  EXPECT_TRUE(on.isChecked());
  EXPECT_TRUE(knobIsWhiteAt(true));
  EXPECT_FALSE(knobIsWhiteAt(false));
}

TEST(SharedControls, DaysOutsideAPickersRangeAreDrawnDisabled) {
  QCalendarWidget calendar;
  const QDate today(2026, 12, 14);
  calendar.setDateRange(today, today.addDays(365));
  markUnpickableDays(&calendar);
  const QColor disabled = QColor::fromRgba(control_colors::disabledTone);
  EXPECT_EQ(calendar.dateTextFormat(today.addDays(-1)).foreground().color(), disabled);
  EXPECT_EQ(calendar.dateTextFormat(QDate(2026, 12, 1)).foreground().color(), disabled);
  EXPECT_EQ(calendar.dateTextFormat(today.addDays(366)).foreground().color(), disabled);
  EXPECT_FALSE(calendar.dateTextFormat(today).foreground().style() != Qt::NoBrush &&
               calendar.dateTextFormat(today).foreground().color() == disabled);
}
