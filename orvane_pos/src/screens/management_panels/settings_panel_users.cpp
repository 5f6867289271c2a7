/*
 * Lists the shop's users as cards and adds or edits one user in a dialog. SettingsUsersSection
 * rebuilds its cards from the controller's managedUsers when they differ from the list last shown,
 * and reapplies the manage_users gate to its buttons on every controller change. Each card's edit
 * button opens UserDialog with a copy of that user; the new-user button opens it with none. The
 * dialog keeps the role id, active flag and extra permission set in members: each control writes
 * into them, then showChoices pushes all of them back to the controls with signals blocked. The
 * save action sends those members and the text fields to controller.saveUser, and refusalField
 * names the first field that stops the save.
 */
#include "screens/management_panels/settings_panel_users.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app_controller/app_controller.h"
#include "screens/management_panels/panel_texts.h"
#include "screens/management_panels/settings_texts.h"
#include "screens/rights_gate.h"

namespace texts = settings_texts;

namespace {

QColor rgb(QRgb v) { return QColor::fromRgba(v); }

// Each piece of the line reads in its own direction and keeps its place in the Arabic order: a
// Latin login and role name would otherwise join the count after them into one left-to-right
// run, which puts the count at the far end, away from its noun.
QString isolated(const QString& text) { return QChar(0x2068) + text + QChar(0x2069); }

}  // namespace

// For a user with login "cashier1", role "cashier" and two extra permissions, the line is the
// isolated "cashier1", the separator, the isolated "cashier", the separator, and the isolated "2"
// plus the suffix.
QString userLineText(const ManagedUser& user) {
  return isolated(user.username) + texts::separator + isolated(user.roleName) + texts::separator +
         isolated(QString::number(user.extraPermissions.size()) + texts::extraPermissionsSuffix);
}

namespace {

// One card of the users list.
QWidget* userCard(const ManagedUser& user, bool canEdit, const std::function<void()>& edit,
                  QWidget* parent) {
  auto* card = new QWidget(parent);
  styleBox(card, QStringLiteral("userCard"),
           QStringLiteral("background: white; border: 1px solid #E3EEE9; border-radius: 14px;"));
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(12);
  auto* badge = new QLabel(card);
  // The object name tells an active user's badge from an inactive one's; the colours and icon
  // follow the same flag.
  badge->setObjectName(user.isActive ? QStringLiteral("activeUserBadge")
                                     : QStringLiteral("inactiveUserBadge"));
  badge->setFixedSize(42, 42);
  badge->setAlignment(Qt::AlignCenter);
  badge->setStyleSheet(user.isActive ? QStringLiteral("background: #E8FFF2; border-radius: 21px;")
                                     : QStringLiteral("background: #FFF1F1; border-radius: 21px;"));
  badge->setPixmap(posIconPixmap(user.isActive ? PosIcon::Person : PosIcon::PersonOff,
                                 rgb(user.isActive ? meaning_colors::good : meaning_colors::bad),
                                 22, card->devicePixelRatioF()));
  row->addWidget(badge);
  auto* words = new QVBoxLayout;
  words->setSpacing(0);
  // The name gives way to the list's width: a plain label would ask for its whole width, and one
  // long name would make the whole list scroll sideways. Cut, it shows whole on hover. It stands
  // at the start of the row, a Latin name too.
  auto* name = new ElidedLabel(user.name, card);
  name->setObjectName(QStringLiteral("userName"));
  name->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 900; color: #17313B; background: transparent;"));
  auto* line = new ElidedLabel(QString(), card);
  line->setObjectName(QStringLiteral("userLine"));
  line->setStyleSheet(QStringLiteral("font-size: 13px; color: #667A78; background: transparent;"));
  // Set after construction so the label holds the full text to cut and show on hover.
  line->setText(userLineText(user));
  // On a narrow section (1280 points) the line breaks between its pieces rather than lose its end.
  line->setMaxLines(2);
  words->addWidget(name);
  words->addWidget(line);
  row->addLayout(words, 1);
  auto* editButton = new QToolButton(card);
  editButton->setObjectName(QStringLiteral("editUserButton"));
  editButton->setToolTip(texts::edit);
  editButton->setIcon(posIcon(PosIcon::Pencil, rgb(meaning_colors::neutral), 20));
  editButton->setIconSize(QSize(20, 20));
  editButton->setAutoRaise(true);
  editButton->setCursor(Qt::PointingHandCursor);
  // canEdit is fixed when the card is built; SettingsUsersSection::refresh regates the button
  // later as rights change.
  editButton->setEnabled(canEdit);
  // With the card as context, the connection goes away with the card.
  QObject::connect(editButton, &QToolButton::clicked, card, edit);
  row->addWidget(editButton);
  return card;
}

}  // namespace

// ---- User dialog --------------------------------------------------------------------------

UserDialog::UserDialog(AppController& controller, const std::optional<ManagedUser>& user,
                       QWidget* parent)
    : PanelDialog(user ? texts::editUserTitle : texts::addUserTitle, 620, panel_texts::save, parent),
      controller_(controller),
      user_(user),
      roles_(controller.roles()),
      permissionOptions_(controller.permissions()) {
  setObjectName(QStringLiteral("userDialog"));
  // Editing starts from the user's saved role, state and permissions; a new user starts inactive,
  // since active_ keeps its default.
  if (user) {
    roleId_ = user->roleId;
    active_ = user->isActive;
    // A copy: the user's own set changes only when the save goes through.
    permissions_ = user->extraPermissions;
  } else {
    // A new user starts with the least: the cashier's role when the shop has it.
    roleId_ = roles_.isEmpty() ? 0 : roles_.first().id;
    for (const RoleOption& role : roles_) {
      if (role.name == QStringLiteral("cashier")) roleId_ = role.id;
    }
  }

  // Every control stands in one scrolling column, so that a shop with many permissions still
  // gets a dialog that fits on the counter's screen.
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 8, 0);
  column->setSpacing(6);
  // Reparents the control into the scrolling body and makes the caption its buddy, so the
  // caption's shortcut focuses that control.
  const auto labelled = [&](const QString& label, QWidget* control) {
    auto* caption = new QLabel(label, body);
    setTextRole(caption, TextRole::LabelLarge);
    caption->setBuddy(control);
    control->setParent(body);
    column->addWidget(caption);
    column->addWidget(control);
    column->addSpacing(4);
  };
  const auto field = [&](const QString& label, const QString& text, const QString& name) {
    auto* edit = new QLineEdit(text);
    edit->setObjectName(name);
    alignFieldWithRow(edit);
    labelled(label, edit);
    return edit;
  };
  name_ = field(texts::employeeName, user ? user->name : QString(), QStringLiteral("userNameField"));
  username_ = field(texts::loginName, user ? user->username : QString(),
                    QStringLiteral("userLoginField"));
  // The field always starts empty; when editing, the caption says a new password is optional, and
  // refusalField requires one only for a new user.
  password_ = field(user ? texts::newPasswordOptional : texts::password, QString(),
                    QStringLiteral("userPasswordField"));
  password_->setEchoMode(QLineEdit::Password);
  roleBox_ = new DropDown;
  roleBox_->setObjectName(QStringLiteral("userRoleBox"));
  roleBox_->setMinimumHeight(40);
  // The item data is the role id, which showChoices looks up with findData.
  for (const RoleOption& role : roles_) roleBox_->addItem(role.displayName, role.id);
  labelled(texts::role, roleBox_);

  activeSwitch_ = new SwitchButton(texts::userActive, body);
  activeSwitch_->setObjectName(QStringLiteral("userActiveSwitch"));
  column->addWidget(activeSwitch_);
  auto* divider = new QFrame(body);
  divider->setFrameShape(QFrame::HLine);
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background: #E3EEE9; border: none;"));
  column->addSpacing(6);
  column->addWidget(divider);
  column->addSpacing(6);
  auto* chipsHeading = new QLabel(texts::directPermissionsHeading, body);
  chipsHeading->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 900; color: #003B56;"));
  column->addWidget(chipsHeading);
  FlowLayout* flow = nullptr;
  column->addWidget(flowBox(body, &flow));
  for (const PermissionOption& p : permissionOptions_) {
    auto* chip = new QPushButton(p.displayName);
    chip->setObjectName(QStringLiteral("permissionChip"));
    // The permission key rides on the chip, so showChoices can match each chip against
    // permissions_.
    chip->setProperty("permission", p.name);
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setMinimumHeight(34);
    chip->setStyleSheet(QStringLiteral(
        "QPushButton { background: white; color: #17313B; border: 1px solid #D7EDE3;"
        " border-radius: 17px; padding: 0 14px; font-size: 13px; font-weight: 600; }"
        "QPushButton:checked { background: #E8FFF2; color: #1F9D5A; border: 1px solid #42D884;"
        " font-weight: 800; }"));
    const QString key = p.name;
    // Only the user's clicks reach togglePermission; showChoices blocks the chip's signals when it
    // sets it.
    connect(chip, &QPushButton::toggled, this,
            [this, key](bool on) { togglePermission(key, on); });
    flow->addWidget(chip);
    chips_.append(chip);
  }
  column->addStretch(1);
  auto* scroll = scrollingColumn(body, this);
  // As tall as the content, within the window that opened the dialog.
  const int room = parent != nullptr ? parent->window()->height() - 220 : 560;
  // The body's hint counts the chips at the flow's own hint height; this swaps that for the height
  // they take at 600 px wide. The result is clamped between 240 and the room, with the room never
  // below 240: a 700 px window gives room 480, and a window under 460 px leaves 240 for both
  // bounds.
  scroll->setMinimumHeight(std::clamp(body->sizeHint().height() + flow->heightForWidth(600) -
                                          flow->sizeHint().height(),
                                      240, std::max(240, room)));
  // The scroll area goes in with an empty caption; the loop below hides that caption.
  addLabelled(QString(), scroll);
  // The column carries its own captions; the frame's caption for it stays empty and hidden.
  for (QLabel* caption : findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
    if (caption->buddy() == scroll) caption->hide();
  }

  // The lambda reads the members and fields at save time, not when the dialog opens.
  setSaveAction([this] {
    return controller_.saveUser(user_, active_, name_->text(), password_->text(), permissions_,
                                roleId_, username_->text());
  });
  // activated fires only on the user's choice, not on showChoices' setCurrentIndex, so updating
  // the box does not call back into chooseRole.
  connect(roleBox_, &QComboBox::activated, this,
          [this](int index) { chooseRole(roleBox_->itemData(index).toLongLong()); });
  connect(activeSwitch_, &QAbstractButton::toggled, this, &UserDialog::setActive);
  showChoices();
}

// Checks in order: name, login, role, a password for a new user, then a unique login; the first
// failing field is returned, and nullptr means nothing stops the save. The argument is not used.
QWidget* UserDialog::refusalField(const QString&) const {
  if (name_->text().trimmed().isEmpty()) return name_;
  if (username_->text().trimmed().isEmpty()) return username_;
  if (roleId_ < 1) return roleBox_;
  if (!user_ && password_->text().trimmed().isEmpty()) return password_;
  // Then the login name, which no other user may have.
  const QString login = username_->text().trimmed();
  for (const ManagedUser& other : controller_.managedUsers()) {
    // The trimmed login is compared exactly, case included, with each stored login; the edited
    // user's own record is skipped by id.
    if (other.username == login && (!user_ || other.id != user_->id)) return username_;
  }
  return nullptr;
}

// Each of these setters changes one member and then redraws every control from the members.
void UserDialog::chooseRole(qint64 roleId) {
  roleId_ = roleId;
  showChoices();
}

void UserDialog::setActive(bool active) {
  active_ = active;
  showChoices();
}

void UserDialog::togglePermission(const QString& key, bool selected) {
  if (selected) {
    permissions_.insert(key);
  } else {
    permissions_.remove(key);
  }
  showChoices();
}

void UserDialog::showChoices() {
  // The menu shows no choice for a role id it does not list (0 among them).
  const int index = roleBox_->findData(roleId_);
  if (roleBox_->currentIndex() != index) roleBox_->setCurrentIndex(index);
  if (activeSwitch_->isChecked() != active_) {
    // Blocked so that setting the switch does not call setActive again.
    const QSignalBlocker block(activeSwitch_);
    activeSwitch_->setChecked(active_);
  }
  for (QPushButton* chip : chips_) {
    const bool on = permissions_.contains(chip->property("permission").toString());
    if (chip->isChecked() != on) {
      const QSignalBlocker block(chip);
      chip->setChecked(on);
    }
  }
}

UserDialog* _showUserDialog(QWidget* parent, AppController& controller,
                            const std::optional<ManagedUser>& user) {
  return openPanelDialog(new UserDialog(controller, user, parent));
}

// ---- Users section ------------------------------------------------------------------------

SettingsUsersSection::SettingsUsersSection(AppController& controller, QWidget* parent)
    : _SettingsCard(PosIcon::People, texts::usersSection, parent), controller_(controller) {
  setObjectName(QStringLiteral("settingsUsersSection"));
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  // The heading and its two buttons; on a narrow panel the buttons wrap under the heading.
  FlowLayout* heading = nullptr;
  column->addWidget(flowBox(body, &heading));
  auto* title = new QLabel(texts::manageUsersHeading, body);
  title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 900; color: #17313B;"));
  title->setMinimumHeight(42);
  heading->addWidget(title);
  refresh_ = new QPushButton(texts::refresh, body);
  refresh_->setObjectName(QStringLiteral("refreshUsersButton"));
  refresh_->setProperty("variant", QStringLiteral("outlined"));
  refresh_->setIcon(posIcon(PosIcon::Refresh, rgb(meaning_colors::neutral), 18));
  newUser_ = new QPushButton(texts::newUser, body);
  newUser_->setObjectName(QStringLiteral("newUserButton"));
  newUser_->setIcon(posIcon(PosIcon::PersonPlus, Qt::white, 18));
  for (QPushButton* b : {refresh_, newUser_}) {
    b->setIconSize(QSize(18, 18));
    b->setMinimumHeight(42);
    b->setCursor(Qt::PointingHandCursor);
    heading->addWidget(b);
  }

  auto* listBody = new QWidget;
  list_ = new QVBoxLayout(listBody);
  list_->setContentsMargins(0, 0, 6, 0);
  list_->setSpacing(8);
  // The stretch stays last: cards are inserted before it at count() - 1, so they pile up from the
  // top.
  list_->addStretch(1);
  column->addWidget(scrollingColumn(listBody, body), 1);
  setBody(body);

  connect(refresh_, &QPushButton::clicked, this, &SettingsUsersSection::reloadUsers);
  connect(newUser_, &QPushButton::clicked, this,
          [this] { _showUserDialog(window(), controller_); });
  connect(&controller_, &AppController::changed, this, &SettingsUsersSection::refresh);
  refresh();
}

// Rebuilds the cards even when the list is unchanged; self skips that rebuild if the section was
// destroyed during refreshSideData.
void SettingsUsersSection::reloadUsers() {
  QPointer<SettingsUsersSection> self(this);
  controller_.refreshSideData(true);
  if (self) showUsers();
}

void SettingsUsersSection::refresh() {
  gateByRights(newUser_, controller_, {QStringLiteral("manage_users")});
  // built_ forces the first build even for an empty list; after that cards are rebuilt only when
  // the users differ from shown_, the copy taken at the last build.
  if (!built_ || shown_ != controller_.managedUsers()) showUsers();
  // The edit buttons are regated on every change, since rights can change while the list stays the
  // same.
  for (QWidget* card : cards_) {
    if (auto* edit = card->findChild<QToolButton*>(QStringLiteral("editUserButton"))) {
      gateByRights(edit, controller_, {QStringLiteral("manage_users")});
    }
  }
}

void SettingsUsersSection::showUsers() {
  built_ = true;
  for (QWidget* card : cards_) {
    list_->removeWidget(card);
    // deleteLater leaves the destruction to the event loop instead of doing it inside this call.
    card->deleteLater();
  }
  cards_.clear();
  shown_ = controller_.managedUsers();
  // Rights are read once per rebuild; refresh regates the buttons after each later change.
  const bool allowed = controller_.can(QStringLiteral("manage_users"));
  QWidget* host = list_->parentWidget();
  for (const ManagedUser& user : shown_) {
    QWidget* card = userCard(
        user, allowed, [this, user] { _showUserDialog(window(), controller_, user); }, host);
    list_->insertWidget(list_->count() - 1, card);
    cards_.append(card);
  }
}
