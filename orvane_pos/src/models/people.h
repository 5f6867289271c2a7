#pragma once
// People: Customer, ManagedUser, RoleOption, PermissionOption, UserSession.
#include <QSet>
#include <QString>
#include <QVariantMap>

struct Customer {
  qint64 id = 0;
  QString name;
  QString phone;
  QString address;
  double debtLimit = 0;  // 0 means no limit
  double currentBalance = 0;

  // Required: id, name; last_purchase_at, when present, must parse.
  static Customer fromMap(const QVariantMap& row);
  bool operator==(const Customer&) const = default;
};

// A user as the user management shows it.
struct ManagedUser {
  qint64 id = 0;
  QString name;
  QString username;
  qint64 roleId = 0;
  QString roleName;  // the role's display name
  bool isActive = true;
  QSet<QString> extraPermissions;  // granted to this user directly, apart from the role

  // Required: id, name, role_id. The permission names are loaded separately.
  static ManagedUser fromMap(const QVariantMap& row, QSet<QString> extraPermissions = {});
  bool operator==(const ManagedUser&) const = default;
};

struct RoleOption {
  qint64 id = 0;
  QString displayName;  // display_name, else name
  QString name;         // the role's key, e.g. "cashier"

  static RoleOption fromMap(const QVariantMap& row);
  bool operator==(const RoleOption&) const = default;
};

struct PermissionOption {
  QString name;         // the permission key, e.g. "sell"
  QString displayName;  // display_name, else name

  static PermissionOption fromMap(const QVariantMap& row);
  bool operator==(const PermissionOption&) const = default;
};

// The signed-in user.
struct UserSession {
  qint64 id = 0;
  QString name;      // display name
  QString roleName;  // roleLabel() of the stored role name
  QSet<QString> permissions;

  bool can(const QString& permission) const { return permissions.contains(permission); }

  // The label of the seven built-in role names; any other role shows its stored name.
  static QString roleLabel(const QString& storedRoleName);

  bool operator==(const UserSession&) const = default;
};
