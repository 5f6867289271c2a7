// On a 1366 x 768 counter screen the settings panel shows its section menu, and the scale
// section its fields with both buttons pinned in sight under it; the users section its actions;
// the user dialog fits the screen with its role menu and its switch.
#include <QScrollArea>

#include "on_screen.h"
#include "settings_fixture.h"

class SettingsFitTest : public SettingsPanelTest {
 protected:
  void SetUp() override {
    SettingsPanelTest::SetUp();
    makeController();
    showScreen();
    ASSERT_EQ(window_->size(), QSize(1366, 768));
  }
};

TEST_F(SettingsFitTest, ScaleSectionKeepsItsTwoButtonsInSightAndItsFieldsReachable) {
  SettingsPanel* panel = openSettings();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(shownWhole(panel, window_.get()));
  for (SettingsMenuTile* tile : panel->menuTiles()) EXPECT_TRUE(shownWhole(tile, panel));
  _BarcodeScaleSyncPanel* scale = panel->scaleLinkPanel();
  EXPECT_TRUE(shownWhole(scale->testButton(), panel));
  EXPECT_TRUE(shownWhole(scale->approveButton(), panel));
  // The fields are in the scrolling part: scrolled to, they are shown whole, and the buttons
  // stay where they were.
  auto* scroll = panel->scaleSection()->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  for (QWidget* field : {static_cast<QWidget*>(scale->ipField()), static_cast<QWidget*>(scale->codeField())}) {
    // Scroll to the whole field: ensureWidgetVisible() on a line edit only brings its text
    // cursor into view, which leaves the lower part of the field under the edge.
    const QRect whole(field->mapTo(scroll->widget(), QPoint(0, 0)), field->size());
    scroll->ensureVisible(whole.center().x(), whole.center().y(), 0, whole.height() / 2 + 1);
    settle();
    EXPECT_TRUE(shownWhole(field, panel));
    EXPECT_TRUE(shownWhole(scale->approveButton(), panel));
  }
  // The hint under "غير متصل" is whole on two lines rather than cut.
  EXPECT_EQ(scale->statusDetail()->shownText().remove(QLatin1Char('\n')).remove(QLatin1Char(' ')),
            scale->statusDetail()->text().remove(QLatin1Char(' ')));
}

TEST_F(SettingsFitTest, UsersSectionAndTheUserDialogFitTheScreen) {
  SettingsPanel* panel = openSettings();
  ASSERT_NE(panel, nullptr);
  panel->selectSection(QStringLiteral("users"));
  settle();
  SettingsUsersSection* users = panel->usersSection();
  ASSERT_NE(users, nullptr);
  EXPECT_TRUE(shownWhole(users->newUserButton(), panel));
  EXPECT_TRUE(shownWhole(users->refreshButton(), panel));
  UserDialog* dialog = _showUserDialog(window_.get(), controller());
  settle();
  EXPECT_LE(dialog->height(), 768);
  EXPECT_TRUE(shownWhole(dialog->saveButton(), dialog));
  EXPECT_TRUE(shownWhole(dialog->roleBox(), dialog));
  EXPECT_TRUE(shownWhole(dialog->activeSwitch(), dialog));
  dialog->reject();
}
