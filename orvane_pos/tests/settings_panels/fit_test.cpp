// On a 1366 x 768 counter screen the settings panel shows its section menu, and the scale
// section its fields with both buttons pinned in sight under it; the users section its actions;
// the user dialog fits the screen with its role menu and its switch.
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>

#include "on_screen.h"
#include "screens/management_panels/painted_rows.h"
#include "settings_fixture.h"
#include "widget_ink.h"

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

TEST_F(SettingsFitTest, OnA1024ScreenNoSectionWidensTheWindowAndEveryControlIsReachable) {
  // An update that was rolled back: the updates section offers its retry.
  db().upsertSetting(QStringLiteral("update_last_version"), QStringLiteral("1.0.41"));
  db().upsertSetting(QStringLiteral("update_last_sha256"), QString(64, QLatin1Char('0')));
  db().upsertSetting(QStringLiteral("update_last_kind"), QStringLiteral("patch"));
  db().upsertSetting(QStringLiteral("update_last_state"), QStringLiteral("not-applied"));
  db().upsertSetting(QStringLiteral("update_last_reason"), QStringLiteral("replace-failed"));
  freshScreen();
  window_->resize(1024, 768);
  settle();
  SettingsPanel* panel = openSettings();
  ASSERT_NE(panel, nullptr);
  for (const QString& key : SettingsPanel::sectionKeys()) {
    panel->selectSection(key);
    settle();
    window_->resize(1024, 768);
    settle();
    EXPECT_EQ(window_->width(), 1024) << key.toStdString();
    EXPECT_TRUE(shownWhole(panel, window_.get())) << key.toStdString();
  }
  panel->selectSection(QStringLiteral("program"));
  settle();
  SettingsProgramSection* program = panel->programSection();
  for (QWidget* control : {static_cast<QWidget*>(program->phoneField()),
                           static_cast<QWidget*>(program->printerMenuButton()),
                           static_cast<QWidget*>(program->refreshPrintersButton()),
                           static_cast<QWidget*>(program->manualField()),
                           static_cast<QWidget*>(program->addButton())}) {
    scrollIntoView(control);
    settle();
    EXPECT_TRUE(shownWhole(control, panel));
  }

  // The updates section's buttons keep their whole labels, wrapping rather than squeezing.
  panel->selectSection(QStringLiteral("updates"));
  settle();
  for (QPushButton* button : {panel->updatesSection()->updatesCard()->retryButton(),
                              panel->updatesSection()->updatesCard()->checkButton()}) {
    scrollIntoView(button);
    settle();
    EXPECT_TRUE(shownWhole(button, panel));
    EXPECT_GE(button->width(), button->sizeHint().width());
  }
}

// On a 1024-wide window the menu gives up its words for its icons, so that each section is
// whole beside it with nothing to scroll sideways; with room again the full tiles come back.
TEST_F(SettingsFitTest, OnA1024ScreenTheMenuShrinksToIconsAndEverySectionIsWhole) {
  SettingsPanel* panel = openSettings();
  ASSERT_NE(panel, nullptr);
  auto* sideways = panel->findChild<QScrollArea*>(QStringLiteral("settingsBodyScroll"));
  ASSERT_NE(sideways, nullptr);
  const auto titleShown = [](SettingsMenuTile* tile) {
    for (QLabel* label : tile->findChildren<QLabel*>()) {
      if (label->text() == tile->accessibleName()) return label->isVisible();
    }
    return false;
  };
  for (const QSize size : {QSize(1024, 640), QSize(1024, 768), QSize(1366, 768)}) {
    window_->resize(size);
    settle();
    const bool narrow = size.width() == 1024;
    for (const QString& key : SettingsPanel::sectionKeys()) {
      panel->selectSection(key);
      settle();
      SCOPED_TRACE(key.toStdString() + " at " + std::to_string(size.width()) + "x" +
                   std::to_string(size.height()));
      EXPECT_EQ(window_->size(), size);
      EXPECT_TRUE(shownWhole(panel, window_.get()));
      EXPECT_TRUE(shownWhole(panel->currentSection(), panel));
      EXPECT_EQ(sideways->horizontalScrollBar()->maximum(), 0);
      EXPECT_GE(panel->currentSection()->width(), panel->currentSection()->minimumSizeHint().width());
      EXPECT_EQ(panel->menuCompact(), narrow);
      for (SettingsMenuTile* tile : panel->menuTiles()) {
        EXPECT_TRUE(shownWhole(tile, panel));
        EXPECT_FALSE(tile->accessibleName().isEmpty());
        EXPECT_EQ(titleShown(tile), !narrow);
        // Icons only, each says what it is on hover; the current one stays filled.
        EXPECT_EQ(tile->toolTip(), narrow ? tile->accessibleName() : QString());
        EXPECT_EQ(tile->current(), tile->property("sectionKey").toString() == key);
      }
    }
  }
  // The scale section's two buttons stay in sight at the lowest window.
  window_->resize(1024, 640);
  panel->selectSection(QStringLiteral("scale"));
  settle();
  EXPECT_TRUE(shownWhole(panel->scaleLinkPanel()->testButton(), panel));
  EXPECT_TRUE(shownWhole(panel->scaleLinkPanel()->approveButton(), panel));
}

// A user's grey line stays whole on a 1280 x 800 screen (on two lines where needed), and reads,
// right to left: login, role, then the count with its noun beside it, Latin names or not.
TEST_F(SettingsFitTest, UsersLineIsWholeAt1280AndKeepsTheCountBesideItsNoun) {
  for (const QSize size : {QSize(1366, 768), QSize(1280, 800)}) {
    window_->resize(size);
    settle();
    SettingsPanel* panel = openSettings();
    ASSERT_NE(panel, nullptr);
    panel->selectSection(QStringLiteral("users"));
    settle();
    const QList<QWidget*> cards = panel->usersSection()->userCards();
    ASSERT_FALSE(cards.isEmpty());
    auto* line = cards.first()->findChild<ElidedLabel*>(QStringLiteral("userLine"));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(shownWhole(line, panel)) << size.width();
    EXPECT_EQ(line->shownText().replace(QLatin1Char('\n'), QLatin1Char(' ')), line->text()) << size.width();
  }

  ManagedUser user;
  user.username = QStringLiteral("admin");
  user.roleName = QStringLiteral("Super Admin");
  for (int i = 0; i < 12; ++i) user.extraPermissions.insert(QString::number(i));
  const QString text = userLineText(user);
  QTextLayout layout(text, panelFont(13, 400));
  QTextOption option;
  option.setTextDirection(Qt::RightToLeft);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine laid = layout.createLine();
  laid.setLineWidth(2000);
  layout.endLayout();
  // Where the middle of each piece is drawn: further left for each later piece.
  const auto middle = [&](const QString& piece) {
    const int at = static_cast<int>(text.indexOf(piece));
    EXPECT_GE(at, 0) << piece.toStdString();
    return laid.cursorToX(at + static_cast<int>(piece.size()) / 2);
  };
  const double login = middle(QStringLiteral("admin"));
  const double role = middle(QStringLiteral("Super Admin"));
  const double count = middle(QStringLiteral("12"));
  const double noun = middle(QStringLiteral("صلاحية إضافية"));
  EXPECT_GT(login, role);
  EXPECT_GT(role, count);
  EXPECT_GT(count, noun);
}

// The settings' menus are the program's own drop-downs: the user dialog's role menu, and the
// printer menu, whose chevron stands inside its own field, over none of its text and clear of
// the refresh button beside it.
TEST_F(SettingsFitTest, TheRoleAndPrinterMenusAreTheSharedDropDownsWithTheirChevronInside) {
  UserDialog* dialog = _showUserDialog(window_.get(), controller());
  ASSERT_NE(dialog, nullptr);
  settle();
  const QList<QComboBox*> menus = dialog->findChildren<QComboBox*>();
  ASSERT_FALSE(menus.isEmpty());
  for (QComboBox* menu : menus) {
    auto* shared = qobject_cast<DropDown*>(menu);
    ASSERT_NE(shared, nullptr) << menu->objectName().toStdString();
    EXPECT_TRUE(QRectF(shared->rect()).contains(shared->chevronRect()));
    EXPECT_FALSE(QRectF(shared->textRect()).intersects(shared->chevronRect()));
  }
  dialog->reject();

  SettingsPanel* panel = openSettings();
  ASSERT_NE(panel, nullptr);
  panel->selectSection(QStringLiteral("program"));
  settle();
  SettingsProgramSection* program = panel->programSection();
  auto* button = qobject_cast<DropDownButton*>(program->printerMenuButton());
  ASSERT_NE(button, nullptr);
  const QRectF chevron = button->chevronRect();
  EXPECT_TRUE(QRectF(button->rect()).contains(chevron));
  // The text and its icon start at the right edge; the chevron stands past their end.
  const int textEnd = button->width() - 6 - button->iconSize().width() - 4 -
                      button->fontMetrics().horizontalAdvance(button->text());
  EXPECT_LT(chevron.right(), textEnd);
  const QRect refresh = program->refreshPrintersButton()->geometry();
  EXPECT_FALSE(QRectF(button->mapTo(program->refreshPrintersButton()->parentWidget(), chevron.topLeft().toPoint()),
                      chevron.size())
                   .intersects(refresh));
}

// Every scrolling column of the settings panel and of the user dialog ends below its last
// control with a margin: scrolled to the end, the last field, button or permission chip is
// whole and clear of the edge, at each of the shops' screen sizes.
TEST_F(SettingsFitTest, EveryScrollingColumnEndsBelowItsLastControl) {
  const auto columns = [](QWidget* in) {
    QList<QScrollArea*> found;
    for (QScrollArea* area : in->findChildren<QScrollArea*>()) {
      // Columns only: the rows that scroll sideways end with their last card or button.
      if (area->isVisible() && area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff &&
          area->widget() != nullptr) {
        found << area;
      }
    }
    return found;
  };
  for (const QSize size : {QSize(1366, 768), QSize(1280, 800), QSize(1024, 768)}) {
    window_->resize(size);
    settle();
    SettingsPanel* panel = openSettings();
    ASSERT_NE(panel, nullptr);
    std::optional<ManagedUser> admin;
    for (const ManagedUser& u : controller().managedUsers()) {
      if (u.username == QStringLiteral("admin")) admin = u;
    }
    ASSERT_TRUE(admin.has_value());
    for (const QString& key : SettingsPanel::sectionKeys()) {
      panel->selectSection(key);
      settle();
      SCOPED_TRACE(key.toStdString() + " at " + std::to_string(size.width()));
      const QList<QScrollArea*> areas = columns(panel);
      EXPECT_FALSE(areas.isEmpty());
      for (QScrollArea* area : areas) {
        EXPECT_TRUE(endsBelowItsLastControl(area, 12));
      }
    }
    for (const std::optional<ManagedUser>& user : {std::optional<ManagedUser>(), admin}) {
      SCOPED_TRACE(std::string(user ? "edit" : "new") + " user at " + std::to_string(size.width()));
      UserDialog* dialog = _showUserDialog(window_.get(), controller(), user);
      settle();
      const QList<QScrollArea*> areas = columns(dialog);
      ASSERT_EQ(areas.size(), 1);
      EXPECT_TRUE(endsBelowItsLastControl(areas.first(), 12));
      // Scrolled to the end, the last permission chip is whole in the dialog.
      QScrollArea* area = areas.first();
      area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
      settle();
      EXPECT_TRUE(shownWhole(dialog->findChildren<QPushButton*>(QStringLiteral("permissionChip")).last(), dialog));
      dialog->reject();
      settle();
    }
  }
}

// Whatever the scale's status says, on every common counter screen the scale section stays
// whole: the status title reads whole (on a second line where it is long), nothing scrolls
// sideways, the fields are whole and the serial port field shows its port.
TEST_F(SettingsFitTest, TheScaleSectionStaysWholeWhateverTheStatusSays) {
  SettingsPanel* panel = openSettings();
  ASSERT_NE(panel, nullptr);
  _BarcodeScaleSyncPanel* scale = panel->scaleLinkPanel();
  scale->setLinkKind(_BarcodeScaleSyncPanel::LinkKind::serial);
  scale->ipField()->setText(QStringLiteral("COM3"));
  auto* sideways = panel->findChild<QScrollArea*>(QStringLiteral("settingsBodyScroll"));
  ASSERT_NE(sideways, nullptr);
  const QString longStatus = QStringLiteral("المنفذ التسلسلي مفتوح لكن الميزان لا يرسل أي قراءة، تحقق من سرعة المنفذ ومن كابل الميزان");
  struct Case {
    bool connected;
    bool linkUp;
    QString port;
    QString status;
  } cases[] = {
      {false, true, QStringLiteral("COM3"), longStatus},
      {false, true, QStringLiteral("/dev/ttyUSB0"), QStringLiteral("بانتظار")},
      {true, true, QStringLiteral("COM3"), longStatus + longStatus},
      {false, false, QString(), QString()},
  };
  for (const QSize size : {QSize(1366, 768), QSize(1280, 800), QSize(1024, 768), QSize(1024, 640)}) {
    window_->resize(size);
    settle();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.port.toStdString() + " at " + std::to_string(size.width()) + "x" + std::to_string(size.height()));
      ScaleReading reading;
      reading.connected = c.connected;
      reading.linkUp = c.linkUp;
      reading.activePort = c.port;
      reading.statusText = c.status;
      publishReading(reading);
      settle();
      EXPECT_EQ(window_->size(), size);
      EXPECT_EQ(sideways->horizontalScrollBar()->maximum(), 0);
      EXPECT_TRUE(shownWhole(panel->currentSection(), panel));
      // The title: whole, on up to two lines.
      ElidedLabel* title = scale->statusTitle();
      scrollIntoView(title);
      settle();
      const QString shown = title->shownText();
      EXPECT_FALSE(title->isCut()) << shown.toStdString();
      EXPECT_EQ(QString(shown).replace(QLatin1Char('\n'), QLatin1Char(' ')), title->text());
      // The status under it may end in an ellipsis; hovering it then shows it whole.
      ElidedLabel* detail = scale->statusDetail();
      if (detail->isCut()) {
        EXPECT_EQ(detail->shownToolTip(), detail->text());
      }
      for (const QString& line : shown.split(QLatin1Char('\n'))) {
        EXPECT_LE(title->fontMetrics().horizontalAdvance(line), title->width()) << line.toStdString();
      }
      EXPECT_TRUE(shownWhole(title, panel));
      // Every field whole once scrolled to, wide enough for what it holds.
      for (QWidget* field : {static_cast<QWidget*>(scale->kindBox()), static_cast<QWidget*>(scale->ipField()),
                             static_cast<QWidget*>(scale->baudBox()), static_cast<QWidget*>(scale->codeField())}) {
        scrollIntoView(field);
        settle();
        EXPECT_TRUE(shownWhole(field, panel)) << field->objectName().toStdString();
      }
      EXPECT_EQ(scale->ipField()->text(), QStringLiteral("COM3"));
      EXPECT_GE(scale->ipField()->width(), scale->ipField()->fontMetrics().horizontalAdvance(QStringLiteral("COM3")) + 24);
      EXPECT_TRUE(shownWhole(scale->testButton(), panel));
      EXPECT_TRUE(shownWhole(scale->approveButton(), panel));
    }
  }
}

// The users list scrolls down when it is long and never sideways: at each of the shops' screen
// sizes, with the one administrator or a full shop of long names, it shows no sideways scroll
// bar, every card lies within the list's width, and each name starts at the right of its card
// (a Latin one too), whole or cut with an ellipsis that hovering shows whole.
TEST_F(SettingsFitTest, TheUsersListShowsNoSidewaysScrollBar) {
  SettingsPanel* panel = openSettings();
  ASSERT_NE(panel, nullptr);
  panel->selectSection(QStringLiteral("users"));
  settle();
  auto* list = panel->usersSection()->findChild<QScrollArea*>();
  ASSERT_NE(list, nullptr);
  const auto check = [&](const char* shop) {
    for (const QSize size : {QSize(1366, 768), QSize(1280, 800), QSize(1024, 768), QSize(1024, 640)}) {
      window_->resize(size);
      settle();
      SCOPED_TRACE(std::string(shop) + " at " + std::to_string(size.width()) + "x" +
                   std::to_string(size.height()));
      EXPECT_EQ(window_->size(), size);
      EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
      EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
      for (QWidget* card : panel->usersSection()->userCards()) {
        const int left = card->mapTo(list->viewport(), QPoint(0, 0)).x();
        EXPECT_GE(left, 0);
        EXPECT_LE(left + card->width(), list->viewport()->width());
        auto* name = card->findChild<ElidedLabel*>(QStringLiteral("userName"));
        ASSERT_NE(name, nullptr);
        if (name->isCut()) {
          EXPECT_EQ(name->shownToolTip(), name->text());
        } else {
          EXPECT_EQ(name->shownText(), name->text());
        }
        const auto [inkLeft, inkRight] = inkColumns(name);
        ASSERT_LT(inkLeft, inkRight) << name->text().toStdString();
        EXPECT_GE(inkRight, name->width() - 6) << name->text().toStdString();
      }
    }
  };
  check("the administrator");

  for (int i = 1; i <= 12; ++i) {
    insertUser(QStringLiteral("cashier.counter.%1@market").arg(i), QStringLiteral("pw"),
               QStringLiteral("cashier"));
  }
  db()._execute("UPDATE users SET name = ? WHERE username = ?",
                {QStringLiteral("عبد الرحمن محمد عبد الكريم الحسيني"), QStringLiteral("cashier.counter.1@market")});
  controller().refreshSideData(true);
  settle();
  ASSERT_GT(panel->usersSection()->userCards().size(), 12);
  ASSERT_GT(list->verticalScrollBar()->maximum(), 0) << "the list must be long enough to scroll down";
  check("thirteen users");
}
