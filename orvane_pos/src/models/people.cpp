/*
 * Builds customers, managed users, role options and permission options from rows through
 * RowReader. Each fromMap throws RowFormatError when a required column is missing or a column
 * holds the wrong type. Some columns, such as last_purchase_at, last_login_at and the permission
 * id, are validated and then dropped. UserSession maps stored role keys to labels.
 */
#include "models/people.h"

#include "models/row_reader.h"

Customer Customer::fromMap(const QVariantMap& row) {
  const models::RowReader r(row, "Customer");
  Customer c;
  c.id = r.requiredInteger("id");
  c.name = r.requiredText("name");
  // A missing or NULL phone gives an empty text; a non-text throws.
  c.phone = r.textOr("phone", QString());
  c.address = r.textOr("address", QString());
  c.debtLimit = r.doubleOr("debt_limit", 0);
  c.currentBalance = r.doubleOr("current_balance", 0);
  // Parsed only to reject a row whose last_purchase_at is present but not a date-time. The time
  // itself is not kept.
  r.optionalDateTime("last_purchase_at");
  return c;
}

// extraPermissions is taken by value and moved in, so a caller can hand over its set without a
// second copy.
ManagedUser ManagedUser::fromMap(const QVariantMap& row, QSet<QString> extraPermissions) {
  const models::RowReader r(row, "ManagedUser");
  ManagedUser u;
  u.id = r.requiredInteger("id");
  u.name = r.requiredText("name");
  u.username = r.textOr("username", QString());
  u.roleId = r.requiredInteger("role_id");
  u.roleName = r.textOr("role_name", QString());
  // Only exactly 1 counts as active, so 0, 2 or -1 give false and a missing column gives true. A
  // real such as 1.7 truncates to 1 and reads as active.
  u.isActive = r.integerOr("is_active", 1) == 1;
  u.extraPermissions = std::move(extraPermissions);
  // Checked only to be a text; it is not parsed as a date.
  r.checkText("last_login_at");
  return u;
}

RoleOption RoleOption::fromMap(const QVariantMap& row) {
  const models::RowReader r(row, "RoleOption");
  RoleOption o;
  o.id = r.requiredInteger("id");
  o.name = r.requiredText("name");
  // Falls back to name, which must already be read above for this to work.
  o.displayName = r.textOr("display_name", o.name);
  return o;
}

PermissionOption PermissionOption::fromMap(const QVariantMap& row) {
  const models::RowReader r(row, "PermissionOption");
  // The id is validated, but PermissionOption has no id field; its key is name.
  r.requiredInteger("id");
  PermissionOption o;
  o.name = r.requiredText("name");
  o.displayName = r.textOr("display_name", o.name);
  return o;
}

QString UserSession::roleLabel(const QString& storedRoleName) {
  static const QList<QPair<QString, QString>> labels{
      {QStringLiteral("super_admin"), QStringLiteral("Super Admin")},
      {QStringLiteral("manager"), QStringLiteral("مدير")},
      {QStringLiteral("cashier"), QStringLiteral("كاشير")},
      {QStringLiteral("inventory"), QStringLiteral("مخزون")},
      {QStringLiteral("purchasing"), QStringLiteral("مشتريات")},
      {QStringLiteral("accountant"), QStringLiteral("محاسب")},
      {QStringLiteral("reports"), QStringLiteral("موظف تقارير")},
  };
  // Linear, exact, case-sensitive match over the seven pairs, so "Manager" is shown as it is
  // stored.
  for (const auto& [name, label] : labels) {
    if (name == storedRoleName) return label;
  }
  return storedRoleName;
}
