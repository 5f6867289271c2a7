#pragma once
// The users section of the settings panel, and the user dialog: employee name, login name,
// password, role, active flag and the user's own permissions on top of the role's.
#include <QDialog>
#include <QList>
#include <QSet>
#include <optional>

#include "models/models.h"
#include "screens/management_panels/settings_panel_widgets.h"

class AppController;
class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

class UserDialog : public PanelDialog {
  Q_OBJECT
 public:
  UserDialog(AppController& controller, const std::optional<ManagedUser>& user,
             QWidget* parent = nullptr);

  void chooseRole(qint64 roleId);
  void setActive(bool active);
  void togglePermission(const QString& key, bool selected);

  qint64 chosenRoleId() const { return roleId_; }
  bool active() const { return active_; }
  const QSet<QString>& chosenPermissions() const { return permissions_; }

  QLineEdit* nameField() const { return name_; }
  QLineEdit* usernameField() const { return username_; }
  QLineEdit* passwordField() const { return password_; }
  QComboBox* roleBox() const { return roleBox_; }
  SwitchButton* activeSwitch() const { return activeSwitch_; }
  // One checkable chip per permission, in the controller's order (by display name).
  QList<QPushButton*> permissionChips() const { return chips_; }

 private:
  void showChoices();
  // The store's checks in its order: name, login name, role, a new user's password, a login
  // name no other user has. The rest (the last manager, rights the acting user lacks) are about
  // the role, the switch and the chips, nothing typed.
  QWidget* refusalField(const QString& sentence) const override;

  AppController& controller_;
  std::optional<ManagedUser> user_;
  QList<RoleOption> roles_;
  QList<PermissionOption> permissionOptions_;
  qint64 roleId_ = 0;
  bool active_ = true;
  QSet<QString> permissions_;

  QLineEdit* name_;
  QLineEdit* username_;
  QLineEdit* password_;
  QComboBox* roleBox_;
  SwitchButton* activeSwitch_;
  QList<QPushButton*> chips_;
};

// Opened, not run; deletes itself when closed. No user: a new one. Saving goes through the
// controller and closes; a refusal (a missing field, a taken login name, the last user
// manager) keeps the dialog open with its sentence.
UserDialog* _showUserDialog(QWidget* parent, AppController& controller,
                            const std::optional<ManagedUser>& user = std::nullopt);

// The grey line of a user's card: the login name, the role name and the number of the user's
// own permissions with its noun, each run isolated in its own direction.
QString userLineText(const ManagedUser& user);

class SettingsUsersSection : public _SettingsCard {
  Q_OBJECT
 public:
  SettingsUsersSection(AppController& controller, QWidget* parent = nullptr);

  // The controller's notification: the list follows the controller's users.
  void refresh();
  // "تحديث": reloads the users, roles and permissions.
  void reloadUsers();

  // The user cards in list order; each holds an edit button named "editUserButton".
  QList<QWidget*> userCards() const { return cards_; }
  QPushButton* refreshButton() const { return refresh_; }
  QPushButton* newUserButton() const { return newUser_; }

 private:
  void showUsers();

  AppController& controller_;
  QVBoxLayout* list_;
  QList<QWidget*> cards_;
  QList<ManagedUser> shown_;
  bool built_ = false;
  QPushButton* refresh_;
  QPushButton* newUser_;
};
