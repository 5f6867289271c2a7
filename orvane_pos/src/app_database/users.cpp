// Users, roles and permissions, sign-in, the manager password check and audit rows.
#include <QCryptographicHash>
#include <QHash>
#include <QSet>
#include <nlohmann/json.hpp>

#include "app_database/app_database.h"
#include "app_database/store_users_texts.h"
#include "app_database/store_write.h"

namespace {

// Passwords are kept only as this digest (no salt: stored databases and the seed use the same
// form). The digest is always made of the text exactly as typed.
QString passwordDigest(const QString& password) {
  return QString::fromLatin1(
      QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256).toHex());
}

std::string utf8(const QString& s) { return s.toStdString(); }

}  // namespace

void AppDatabase::audit(std::optional<qint64> userId, const QString& action,
                        const QString& entityType, const QString& entityId,
                        const QString& newValue, const QString& oldValue) {
  if (userId) {
    _insertAudit(*userId, action, entityType, entityId, oldValue, newValue);
    return;
  }
  // A row that belongs to no account (a refused sign-in under a name nobody has).
  _execute(
      "INSERT INTO audit_logs (uuid, user_id, action, entity_type, entity_id, old_value, "
      "new_value, device_id, created_at, sync_status) VALUES (?, NULL, ?, ?, ?, ?, ?, ?, ?, "
      "'pending')",
      {_uuid(), action, entityType, entityId, oldValue, newValue, platform::hostName(), _now()});
}

std::optional<qint64> AppDatabase::userIdByUsername(const QString& username) {
  const QVariant id =
      _scalar("SELECT id FROM users WHERE username = ? LIMIT 1", {username.trimmed()});
  if (!id.isValid()) return std::nullopt;
  return id.toLongLong();
}

QList<ManagedUser> AppDatabase::managedUsers() {
  const auto rows = _query(
      "SELECT u.id, u.name, u.username, u.role_id, r.display_name AS role_name, u.is_active, "
      "u.last_login_at FROM users u LEFT JOIN roles r ON r.id = u.role_id "
      "ORDER BY u.is_active DESC, u.id ASC");
  QHash<qint64, QSet<QString>> extra;
  for (const auto& row : _query("SELECT up.user_id, p.name FROM user_permissions up "
                                "JOIN permissions p ON p.id = up.permission_id")) {
    extra[row.value("user_id").toLongLong()].insert(row.value("name").toString());
  }
  QList<ManagedUser> users;
  users.reserve(rows.size());
  for (const auto& row : rows) {
    users.push_back(ManagedUser::fromMap(row, extra.value(row.value("id").toLongLong())));
  }
  return users;
}

QList<RoleOption> AppDatabase::roles() {
  QList<RoleOption> out;
  for (const auto& row : _query("SELECT * FROM roles ORDER BY id")) {
    out.push_back(RoleOption::fromMap(row));
  }
  return out;
}

QList<PermissionOption> AppDatabase::permissions() {
  QList<PermissionOption> out;
  for (const auto& row : _query("SELECT * FROM permissions ORDER BY display_name ASC")) {
    out.push_back(PermissionOption::fromMap(row));
  }
  return out;
}

UserSession AppDatabase::_sessionFromUserRow(const QVariantMap& row) {
  const qint64 id = row.value("id").toLongLong();
  QSet<QString> names = _userRights(id);
  UserSession session;
  session.id = id;
  session.name = row.value("name").toString();
  session.roleName = UserSession::roleLabel(row.value("role_name").toString());
  session.permissions = std::move(names);
  return session;
}

std::optional<UserSession> AppDatabase::sessionForUser(qint64 userId) {
  const auto row = _queryOne(
      "SELECT u.id, u.name, r.name AS role_name FROM users u "
      "JOIN roles r ON r.id = u.role_id WHERE u.id = ?",
      {userId});
  if (!row) return std::nullopt;
  return _sessionFromUserRow(*row);
}

std::optional<UserSession> AppDatabase::authenticateUser(const QString& username,
                                                         const QString& password) {
  const QString user = username.trimmed();
  if (user.isEmpty() || password.trimmed().isEmpty()) return std::nullopt;
  const auto row = _queryOne(
      "SELECT u.id, u.name, r.name AS role_name FROM users u "
      "JOIN roles r ON r.id = u.role_id "
      "WHERE u.username = ? AND u.password_hash = ? AND u.is_active = 1 LIMIT 1",
      {user, passwordDigest(password)});
  if (!row) return std::nullopt;
  // Built before the sign-in is recorded, so a session that cannot be built records nothing.
  UserSession session = _sessionFromUserRow(*row);
  const qint64 id = row->value("id").toLongLong();
  store_write::WriteTransaction tx(db());
  const QString now = _now();
  _execute(
      "UPDATE users SET last_login_at = ?, updated_at = ?, sync_status = 'pending' WHERE id = ?",
      {now, now, id});
  _insertAudit(id, "user_login", "user", QString::number(id), QString(), user);
  tx.commit();
  return session;
}

std::optional<qint64> AppDatabase::verifyPassword(const QString& password) {
  const QVariant id = _scalar(
      "SELECT u.id FROM users u JOIN roles r ON r.id = u.role_id "
      "WHERE u.is_active = 1 AND r.name IN ('super_admin', 'manager') "
      "AND u.password_hash = ? ORDER BY u.id LIMIT 1",
      {passwordDigest(password)});
  if (!id.isValid()) return std::nullopt;
  return id.toLongLong();
}

void AppDatabase::saveUser(std::optional<qint64> userId, const QString& name,
                           const QString& username, const QString& password, qint64 roleId,
                           bool active, const QStringList& permissionNames,
                           qint64 actingUser) {
  const QString cleanName = name.trimmed();
  const QString cleanUsername = username.trimmed();
  if (cleanName.isEmpty()) throw StoreArgumentError(store_texts::kEnterName);
  if (cleanUsername.isEmpty()) throw StoreArgumentError(store_texts::kEnterUsername);
  if (roleId < 1) throw StoreArgumentError(store_texts::kChooseRole);
  const bool newPassword = !password.trimmed().isEmpty();
  if (!userId && !newPassword) throw StoreArgumentError(store_texts::kEnterPassword);

  // The names as given, each once, in the order given; the audit row lists them all.
  QStringList names;
  for (const auto& n : permissionNames) {
    if (!names.contains(n)) names.push_back(n);
  }
  QList<qint64> permissionIds;
  if (!names.isEmpty()) {
    std::string marks;
    Binds binds;
    for (const auto& n : names) {
      marks += marks.empty() ? "?" : ", ?";
      binds.emplace_back(n);
    }
    for (const auto& row :
         _query("SELECT id, name FROM permissions WHERE name IN (" + marks + ")", binds)) {
      permissionIds.push_back(row.value("id").toLongLong());
    }
  }

  store_write::WriteTransaction tx(db());
  // Login names are unique; say so in words rather than let the constraint's error through.
  if (_scalar("SELECT 1 FROM users WHERE username = ? AND id != ? LIMIT 1",
              {cleanUsername, userId.value_or(0)})
          .isValid()) {
    throw StoreArgumentError(store_texts::kUsernameTaken);
  }
  _checkUserSaveRights(userId, cleanName, cleanUsername,
                       newPassword ? passwordDigest(password) : QString(), roleId, active,
                       permissionIds, actingUser);
  const bool hadUserManager = _hasActiveUserManager();
  const bool hadSuperAdmin = _hasActiveSuperAdmin();
  const QString now = _now();
  qint64 id = 0;
  if (userId) {
    id = *userId;
    const int changed =
        newPassword
            ? _execute("UPDATE users SET name = ?, username = ?, role_id = ?, is_active = ?, "
                       "updated_at = ?, sync_status = 'pending', password_hash = ? WHERE id = ?",
                       {cleanName, cleanUsername, roleId, active ? 1 : 0, now,
                        passwordDigest(password), id})
            : _execute("UPDATE users SET name = ?, username = ?, role_id = ?, is_active = ?, "
                       "updated_at = ?, sync_status = 'pending' WHERE id = ?",
                       {cleanName, cleanUsername, roleId, active ? 1 : 0, now, id});
    // A stale id must not read as a successful save.
    if (changed == 0) throw StoreArgumentError(store_texts::kRecordNotFound);
  } else {
    _execute(
        "INSERT INTO users (uuid, name, username, password_hash, role_id, photo_path, "
        "is_active, last_login_at, created_at, updated_at, sync_status) "
        "VALUES (?, ?, ?, ?, ?, '', ?, NULL, ?, ?, 'pending')",
        {_uuid(), cleanName, cleanUsername, passwordDigest(password), roleId, active ? 1 : 0,
         now, now});
    id = _lastInsertId();
  }
  _execute("DELETE FROM user_permissions WHERE user_id = ?", {id});
  for (qint64 pid : permissionIds) {
    _execute("INSERT INTO user_permissions (user_id, permission_id) VALUES (?, ?)", {id, pid});
  }
  nlohmann::ordered_json value;
  value["name"] = utf8(cleanName);
  value["username"] = utf8(cleanUsername);
  value["permissions"] = nlohmann::ordered_json::array();
  for (const auto& n : names) value["permissions"].push_back(utf8(n));
  _insertAudit(actingUser, userId ? "user_updated" : "user_created", "user", QString::number(id),
               QString(), QString::fromStdString(value.dump()));
  // A shop must never lock itself out: no save may take the last active user who can manage
  // users away (deactivated, moved to a role without the right, or the direct right dropped).
  if (hadUserManager && !_hasActiveUserManager()) {
    throw StoreArgumentError(store_texts::kLastUserManager);
  }
  // Only a super administrator makes another: without one left, none could ever be made again.
  if (hadSuperAdmin && !_hasActiveSuperAdmin()) {
    throw StoreArgumentError(store_texts::kLastSuperAdmin);
  }
  tx.commit();
}

bool AppDatabase::_hasActiveUserManager() {
  // Both rights are needed to run the users section: adding a user or giving a role asks for
  // manage_roles as well as manage_users.
  return _cachedScalar(
             "SELECT 1 FROM users u WHERE u.is_active = 1 AND 2 = ("
             "SELECT COUNT(DISTINCT p.name) FROM permissions p WHERE p.name IN "
             "('manage_users', 'manage_roles') AND ("
             "p.id IN (SELECT rp.permission_id FROM role_permissions rp "
             "WHERE rp.role_id = u.role_id) OR "
             "p.id IN (SELECT up.permission_id FROM user_permissions up "
             "WHERE up.user_id = u.id))) LIMIT 1")
      .isValid();
}

bool AppDatabase::_hasActiveSuperAdmin() {
  return _cachedScalar(
             "SELECT 1 FROM users u JOIN roles r ON r.id = u.role_id "
             "WHERE u.is_active = 1 AND r.name = 'super_admin' LIMIT 1")
      .isValid();
}

QSet<QString> AppDatabase::_userRights(qint64 userId) {
  const QStringList names = _cachedTexts(
      "SELECT p.name FROM users u "
      "JOIN role_permissions rp ON rp.role_id = u.role_id "
      "JOIN permissions p ON p.id = rp.permission_id WHERE u.id = ? "
      "UNION "
      "SELECT p.name FROM user_permissions up "
      "JOIN permissions p ON p.id = up.permission_id "
      "WHERE up.user_id = ?",
      {userId, userId});
  return QSet<QString>(names.cbegin(), names.cend());
}

void AppDatabase::_checkUserSaveRights(std::optional<qint64> userId, const QString& name,
                                       const QString& username,
                                       const QString& newPasswordDigest, qint64 roleId,
                                       bool active, const QList<qint64>& permissionIds,
                                       qint64 actingUser) {
  const QString superAdmin = QStringLiteral("super_admin");
  const auto acting = _cachedQueryOne(
      "SELECT u.is_active, r.name AS role_name FROM users u "
      "LEFT JOIN roles r ON r.id = u.role_id WHERE u.id = ?",
      {actingUser});
  // A user who is gone or switched off holds nothing, whatever session is still open.
  const bool actingActive = acting && acting->value("is_active").toLongLong() == 1;
  const QSet<QString> actingRights = actingActive ? _userRights(actingUser) : QSet<QString>{};
  const bool actingIsSuper = actingActive && acting->value("role_name").toString() == superAdmin;

  // The rights the saved user will hold: the role's grants and the direct ones found.
  const QStringList roleGrants = _cachedTexts(
      "SELECT p.name FROM role_permissions rp "
      "JOIN permissions p ON p.id = rp.permission_id WHERE rp.role_id = ?",
      {roleId});
  QSet<QString> granted(roleGrants.cbegin(), roleGrants.cend());
  for (qint64 pid : permissionIds) {
    granted.insert(_cachedScalar("SELECT name FROM permissions WHERE id = ?", {pid}).toString());
  }
  const bool becomesSuper =
      _cachedScalar("SELECT name FROM roles WHERE id = ?", {roleId}).toString() == superAdmin;

  QSet<QString> held;
  bool wasSuper = false;
  if (userId) {
    const auto stored = _cachedQueryOne(
        "SELECT u.name, u.username, u.password_hash, u.role_id, u.is_active, "
        "r.name AS role_name "
        "FROM users u LEFT JOIN roles r ON r.id = u.role_id WHERE u.id = ?",
        {*userId});
    if (!stored) throw StoreArgumentError(store_texts::kRecordNotFound);
    // A user saving himself: his rights are already read.
    held = *userId == actingUser && actingActive ? actingRights : _userRights(*userId);
    wasSuper = stored->value("role_name").toString() == superAdmin;
    QSet<qint64> storedDirect;
    for (const QString& id : _cachedTexts(
             "SELECT permission_id FROM user_permissions WHERE user_id = ?", {*userId})) {
      storedDirect.insert(id.toLongLong());
    }
    const QSet<qint64> givenDirect(permissionIds.cbegin(), permissionIds.cend());
    // The name is part of the user too: who may not change a user may not rename him.
    const bool changesUser =
        stored->value("name").toString() != name ||
        stored->value("username").toString() != username ||
        (!newPasswordDigest.isEmpty() &&
         stored->value("password_hash").toString() != newPasswordDigest) ||
        (stored->value("is_active").toLongLong() == 1) != active ||
        stored->value("role_id").toLongLong() != roleId || storedDirect != givenDirect;
    // Whoever may reset a user's password can sign in as that user: only someone holding at
    // least that user's rights may change that user: name, how that user signs in or what that
    // user may do.
    if (changesUser && *userId != actingUser) {
      if (wasSuper && !actingIsSuper) throw StoreArgumentError(store_texts::kOnlySuperAdmin);
      if (!actingRights.contains(held)) throw StoreArgumentError(store_texts::kTargetHasMoreRights);
    }
  }
  if (becomesSuper && !wasSuper && !actingIsSuper) {
    throw StoreArgumentError(store_texts::kOnlySuperAdmin);
  }
  // Nobody hands out a right they do not hold themselves (themselves included).
  if (!actingRights.contains(granted - held)) {
    throw StoreArgumentError(store_texts::kGrantNotHeld);
  }
}

void AppDatabase::updateDefaultAdminName(const QString& name) {
  const QString clean = name.trimmed();
  if (clean.isEmpty()) return;
  _execute(
      "UPDATE users SET name = ?, updated_at = ?, sync_status = 'pending' "
      "WHERE username = 'admin'",
      {clean, _now()});
}
