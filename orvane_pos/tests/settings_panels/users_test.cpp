// The users section and the user dialog, saving through the controller into the store.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QToolButton>

#include "app_database/store_users_texts.h"
#include "settings_fixture.h"

namespace {

class UsersSection : public SettingsPanelTest {
 protected:
  SettingsUsersSection* openUsers() {
    SettingsPanel* panel = openSettings();
    if (panel == nullptr) return nullptr;
    panel->selectSection(QStringLiteral("users"));
    settle();
    return panel->usersSection();
  }
  std::optional<ManagedUser> managed(const QString& username) {
    for (const ManagedUser& u : db().managedUsers()) {
      if (u.username == username) return u;
    }
    return std::nullopt;
  }
  // The grey line of a card as read, without the marks that keep each piece's direction.
  static QString userLine(QWidget* card) {
    QString text = card->findChild<ElidedLabel*>("userLine")->text();
    text.remove(QRegularExpression(QStringLiteral("[\u2066-\u2069]")));
    return text;
  }
  UserDialog* editDialog(SettingsUsersSection* section, int card) {
    section->userCards().at(card)->findChild<QToolButton*>("editUserButton")->click();
    settle();
    return openDialog<UserDialog>();
  }
  // Opens the card's dialog, switches the user off and saves; the dialog, or null when none
  // opened.
  UserDialog* saveSwitchedOff(SettingsUsersSection* section, int card) {
    UserDialog* dialog = editDialog(section, card);
    if (dialog != nullptr) {
      dialog->activeSwitch()->click();
      dialog->saveButton()->click();
      settle();
    }
    return dialog;
  }
  void chip(UserDialog* dialog, const QString& key, bool on) {
    for (QPushButton* c : dialog->permissionChips()) {
      if (c->property("permission").toString() == key && c->isChecked() != on) c->click();
    }
  }
  QSet<QString> grants(qint64 userId) {
    QSet<QString> names;
    for (const auto& row : db()._query("SELECT p.name FROM user_permissions up JOIN permissions p "
                                       "ON p.id = up.permission_id WHERE up.user_id = ?",
                                       {userId})) {
      names.insert(row.value("name").toString());
    }
    return names;
  }
};

TEST_F(UsersSection, ListsActiveUsersFirstWithTheirRoleAndCount) {
  makeController();
  insertUser(QStringLiteral("sleeper"), QStringLiteral("1"), QStringLiteral("cashier"));
  db()._execute("UPDATE users SET is_active = 0 WHERE username = 'sleeper'");
  insertUser(QStringLiteral("clerk"), QStringLiteral("2"), QStringLiteral("cashier"));
  showScreen();
  SettingsUsersSection* section = openUsers();
  ASSERT_NE(section, nullptr);
  // Selecting the module loads the users; the list follows without a press on "تحديث".
  const QList<QWidget*> cards = section->userCards();
  ASSERT_EQ(cards.size(), 3);
  const auto line = [](QWidget* card) { return userLine(card); };
  EXPECT_EQ(cards[0]->findChild<QLabel*>("userName")->text(), managed("admin")->name);
  EXPECT_TRUE(line(cards[1]).startsWith("clerk - "));
  EXPECT_TRUE(line(cards[1]).contains(QStringLiteral(" - 0 ")));
  EXPECT_NE(cards[1]->findChild<QLabel*>("activeUserBadge"), nullptr);
  EXPECT_TRUE(line(cards[2]).startsWith("sleeper - "));
  EXPECT_NE(cards[2]->findChild<QLabel*>("inactiveUserBadge"), nullptr);

  // A user stored elsewhere appears after "تحديث".
  insertUser(QStringLiteral("late"), QStringLiteral("3"), QStringLiteral("cashier"));
  section->refreshButton()->click();
  settle();
  EXPECT_EQ(section->userCards().size(), 4);
}

TEST_F(UsersSection, EditingKeepsABlankPasswordAndReplacesTheDirectPermissions) {
  makeController();
  const qint64 clerk = insertUser(QStringLiteral("clerk"), QStringLiteral("old-pin"),
                                  QStringLiteral("cashier"));
  ASSERT_TRUE(controller().saveUser(managed("clerk"), true, "Clerk", "", {"edit_price", "sell"},
                                    roleId("cashier"), "clerk"));
  const qint64 rolePermissions = count("role_permissions");
  showScreen();
  SettingsUsersSection* section = openUsers();
  ASSERT_NE(section, nullptr);
  EXPECT_TRUE(userLine(section->userCards()[1]).contains(
      QStringLiteral(" - 2 ")));

  // Cancel after toggling chips changes nothing.
  UserDialog* dialog = editDialog(section, 1);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->passwordField()->text().isEmpty());
  chip(dialog, "edit_price", false);
  chip(dialog, "manage_products", true);
  dialog->cancelButton()->click();
  settle();
  EXPECT_EQ(grants(clerk), (QSet<QString>{"edit_price", "sell"}));

  // Blanks in the password keep it; unselecting every chip removes every direct permission
  // and leaves the role's grants alone.
  dialog = editDialog(section, 1);
  ASSERT_NE(dialog, nullptr);
  dialog->passwordField()->setText(QStringLiteral("   "));
  dialog->nameField()->setText(QStringLiteral("Clerk Two"));
  chip(dialog, "edit_price", false);
  chip(dialog, "sell", false);
  EXPECT_TRUE(dialog->chosenPermissions().isEmpty());
  dialog->saveButton()->click();
  settle();
  EXPECT_EQ(openDialog<UserDialog>(), nullptr);
  EXPECT_TRUE(grants(clerk).isEmpty());
  EXPECT_EQ(count("role_permissions"), rolePermissions);
  EXPECT_EQ(db()._scalar("SELECT name FROM users WHERE id = ?", {clerk}).toString(), "Clerk Two");
  EXPECT_TRUE(db().authenticateUser("clerk", "old-pin"));
  EXPECT_TRUE(userLine(section->userCards()[1]).contains(
      QStringLiteral(" - 0 ")));
}

TEST_F(UsersSection, ChipsOfferOnlyRightsThatGateSomethingAndKeepStoredOnes) {
  makeController();
  const qint64 clerk = insertUser(QStringLiteral("clerk"), QStringLiteral("pin"),
                                  QStringLiteral("cashier"));
  ASSERT_TRUE(controller().saveUser(managed("clerk"), true, "Clerk", "",
                                    {"manage_whatsapp", "sell"}, roleId("cashier"), "clerk"));
  showScreen();
  SettingsUsersSection* section = openUsers();
  ASSERT_NE(section, nullptr);
  UserDialog* dialog = editDialog(section, 1);
  ASSERT_NE(dialog, nullptr);
  QStringList chips;
  for (QPushButton* c : dialog->permissionChips()) chips.append(c->property("permission").toString());
  // The program has no invoice printing, backups, synchronisation or WhatsApp sending.
  for (const char* idle : {"print_invoice", "manage_backups", "manage_sync", "manage_whatsapp"}) {
    EXPECT_FALSE(chips.contains(idle)) << idle;
  }
  EXPECT_EQ(chips.size() + 4, db().permissions().size());
  EXPECT_TRUE(chips.contains("sell"));

  // A right stored before stays stored through a save of the dialog.
  chip(dialog, "sell", false);
  dialog->saveButton()->click();
  settle();
  EXPECT_EQ(openDialog<UserDialog>(), nullptr);
  EXPECT_EQ(grants(clerk), QSet<QString>{"manage_whatsapp"});
}

TEST_F(UsersSection, ANewUserStartsAsACashierAndRefusalsKeepTheDialogWithTheirSentence) {
  makeController();
  insertUser(QStringLiteral("taken"), QStringLiteral("1"), QStringLiteral("cashier"));
  showScreen();
  SettingsUsersSection* section = openUsers();
  ASSERT_NE(section, nullptr);
  const qint64 users = count("users");
  section->newUserButton()->click();
  settle();
  UserDialog* dialog = openDialog<UserDialog>();
  ASSERT_NE(dialog, nullptr);
  ASSERT_FALSE(controller().roles().isEmpty());
  // The least-privileged role, not the first of the list (the super administrator).
  EXPECT_EQ(dialog->chosenRoleId(), roleId("cashier"));
  EXPECT_EQ(dialog->roleBox()->currentData().toLongLong(), roleId("cashier"));
  EXPECT_TRUE(dialog->activeSwitch()->isChecked());

  // No role: the menu shows none and the store refuses.
  dialog->chooseRole(0);
  EXPECT_EQ(dialog->roleBox()->currentIndex(), -1);
  dialog->nameField()->setText(QStringLiteral("Sara"));
  dialog->usernameField()->setText(QStringLiteral("taken"));
  dialog->passwordField()->setText(QStringLiteral("9"));
  dialog->saveButton()->click();
  settle();
  EXPECT_EQ(dialog->messageLabel()->text(), store_texts::kChooseRole);
  EXPECT_TRUE(dialog->isVisible());

  // A login name another user has is refused in words; what was typed stays.
  dialog->roleBox()->setCurrentIndex(0);
  Q_EMIT dialog->roleBox()->activated(0);
  dialog->saveButton()->click();
  settle();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->messageLabel()->text(), store_texts::kUsernameTaken);
  EXPECT_EQ(dialog->nameField()->text(), "Sara");
  EXPECT_EQ(count("users"), users);

  dialog->usernameField()->setText(QStringLiteral(" sara "));
  dialog->saveButton()->click();
  settle();
  EXPECT_EQ(openDialog<UserDialog>(), nullptr);
  ASSERT_TRUE(managed("sara"));
  EXPECT_TRUE(db().authenticateUser("sara", "9"));
  EXPECT_EQ(section->userCards().size(), users + 1);
}

// «إضافة مستخدم» typed with the keyboard alone: it opens in the employee's name, Tab leads on,
// and Enter saves the user as typed. A refusal puts the keyboard in the field it names.
TEST_F(UsersSection, ANewUserTypedAtOnceIsStoredAndARefusalLeadsToItsField) {
  makeController();
  showScreen();
  SettingsUsersSection* section = openUsers();
  ASSERT_NE(section, nullptr);
  section->newUserButton()->click();
  settle();
  QPointer<UserDialog> dialog(openDialog<UserDialog>());
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(becomesActive(dialog));
  EXPECT_EQ(QApplication::focusWidget(), dialog->nameField());
  // The empty fields' cursor stands at the right, where an Arabic name starts.
  for (QLineEdit* field : {dialog->nameField(), dialog->usernameField(), dialog->passwordField()}) {
    EXPECT_GT(field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x(),
              field->width() * 8 / 10)
        << field->objectName().toStdString();
  }
  typeAtKeyboard(QStringLiteral("Sara Ali"));
  pressAtKeyboard(Qt::Key_Tab);
  typeAtKeyboard(QStringLiteral("sara"));
  // Enter before the password: refused, and the keyboard goes to the password.
  pressAtKeyboard(Qt::Key_Return);
  ASSERT_TRUE(dialog && dialog->isVisible());
  EXPECT_EQ(dialog->messageLabel()->text(), store_texts::kEnterPassword);
  EXPECT_EQ(QApplication::focusWidget(), dialog->passwordField());
  typeAtKeyboard(QStringLiteral("9"));
  pressAtKeyboard(Qt::Key_Return);
  EXPECT_FALSE(dialog && dialog->isVisible());
  const std::optional<ManagedUser> sara = managed("sara");
  ASSERT_TRUE(sara);
  EXPECT_EQ(sara->name, QStringLiteral("Sara Ali"));
  EXPECT_EQ(sara->roleId, roleId("cashier"));
  EXPECT_TRUE(db().authenticateUser("sara", "9"));
}

// A login name that another user has is refused; the keyboard goes to the login name with it
// selected, not to the password typed last, so the name typed next replaces the taken one and
// the password stays as typed. In «إضافة مستخدم» and «تعديل مستخدم» alike.
TEST_F(UsersSection, ATakenLoginNameSendsTheKeyboardToTheLoginName) {
  insertUser(QStringLiteral("sara"), QStringLiteral("1111"), QStringLiteral("cashier"));
  insertUser(QStringLiteral("huda"), QStringLiteral("2222"), QStringLiteral("cashier"));
  makeController();
  showScreen();
  SettingsUsersSection* section = openUsers();
  ASSERT_NE(section, nullptr);
  struct Case {
    const char* dialog;
    QString editing;  // empty: a new user
    QString name, taken, password, mended;
  };
  const Case cases[] = {
      {"add", QString(), QStringLiteral("Sara B"), QStringLiteral("sara"), QStringLiteral("9"),
       QStringLiteral("sara2")},
      {"edit", QStringLiteral("huda"), QString(), QStringLiteral("sara2"), QStringLiteral("7"),
       QStringLiteral("huda2")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog);
    if (c.editing.isEmpty()) {
      section->newUserButton()->click();
      settle();
    } else {
      const QList<ManagedUser> users = controller().managedUsers();
      int card = 0;
      while (card < users.size() && users[card].username != c.editing) ++card;
      ASSERT_LT(card, users.size());
      ASSERT_NE(editDialog(section, card), nullptr);
    }
    QPointer<UserDialog> dialog(openDialog<UserDialog>());
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(becomesActive(dialog));
    ASSERT_EQ(QApplication::focusWidget(), dialog->nameField());
    if (!c.name.isEmpty()) typeAtKeyboard(c.name);
    pressAtKeyboard(Qt::Key_Tab);
    typeAtKeyboard(c.taken);
    pressAtKeyboard(Qt::Key_Tab);
    typeAtKeyboard(c.password);
    pressAtKeyboard(Qt::Key_Return);
    ASSERT_TRUE(dialog && dialog->isVisible());
    EXPECT_EQ(dialog->messageLabel()->text(), store_texts::kUsernameTaken);
    EXPECT_EQ(QApplication::focusWidget(), dialog->usernameField());
    EXPECT_EQ(dialog->usernameField()->selectedText(), c.taken);
    typeAtKeyboard(c.mended);
    pressAtKeyboard(Qt::Key_Return);
    EXPECT_FALSE(dialog && dialog->isVisible());
    const std::optional<ManagedUser> saved = managed(c.mended);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->name, c.name.isEmpty() ? c.editing + QStringLiteral(" name") : c.name);
    EXPECT_TRUE(db().authenticateUser(c.mended, c.password));
  }
  // The taken name still belongs to its own user alone.
  EXPECT_EQ(count("users", "username = 'sara'"), 1);
  EXPECT_EQ(count("users", "username = 'huda'"), 0);
}

TEST_F(UsersSection, TheLastUserManagerCannotBeDeactivatedOrDemoted) {
  makeController();
  showScreen();
  SettingsUsersSection* section = openUsers();
  ASSERT_NE(section, nullptr);
  UserDialog* dialog = editDialog(section, 0);
  ASSERT_NE(dialog, nullptr);
  dialog->activeSwitch()->click();
  EXPECT_FALSE(dialog->active());
  dialog->saveButton()->click();
  settle();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->messageLabel()->text(), store_texts::kLastUserManager);
  EXPECT_EQ(count("users", "username = 'admin' AND is_active = 1"), 1);
  EXPECT_TRUE(controller().can(QStringLiteral("manage_users")));

  // With a second manager this guard lets the administrator go, but he is the only super
  // administrator: the dialog stays with that sentence.
  dialog->reject();
  ASSERT_TRUE(controller().saveUser(std::nullopt, true, "Deputy", "5",
                                    {"manage_users", "manage_roles"}, roleId("cashier"),
                                    "deputy"));
  settle();
  dialog = saveSwitchedOff(section, 0);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->messageLabel()->text(), store_texts::kLastSuperAdmin);
  EXPECT_EQ(count("users", "username = 'admin' AND is_active = 1"), 1);

  // With a second super administrator he may step down.
  dialog->reject();
  ASSERT_TRUE(controller().saveUser(std::nullopt, true, "Owner", "6", {}, roleId("super_admin"),
                                    "owner"));
  settle();
  dialog = saveSwitchedOff(section, 0);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(openDialog<UserDialog>(), nullptr);
  EXPECT_EQ(count("users", "username = 'admin' AND is_active = 0"), 1);
}

TEST_F(UsersSection, ACashierCannotReachTheUsersList) {
  makeController();
  showScreen();
  signInCashier();
  EXPECT_EQ(openUsers(), nullptr);
  EXPECT_TRUE(controller().managedUsers().isEmpty());
}

TEST_F(UsersSection, AUserManagerWithoutSettingsRightsSeesTheUserActions) {
  makeController();
  showScreen();
  insertUser(QStringLiteral("clerk"), QStringLiteral("7"), QStringLiteral("cashier"));
  db()._execute(
      "INSERT INTO user_permissions (user_id, permission_id) SELECT u.id, p.id FROM users u, "
      "permissions p WHERE u.username = 'clerk' AND p.name = 'manage_users'");
  controller().logout();
  ASSERT_TRUE(controller().login(QStringLiteral("clerk"), QStringLiteral("7")));
  SettingsUsersSection* section = openUsers();
  ASSERT_NE(section, nullptr);
  EXPECT_FALSE(section->userCards().isEmpty());
  for (QWidget* card : section->userCards()) {
    EXPECT_TRUE(card->findChild<QToolButton*>("editUserButton")->isEnabled());
  }
}

}  // namespace
