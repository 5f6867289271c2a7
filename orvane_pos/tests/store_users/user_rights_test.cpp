// Who may change whom: a user save is refused when the acting user would reach rights of
// someone who holds more, and the shop always keeps somebody who can manage users and roles.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>

#include "app_database/store_users_texts.h"
#include "temp_store.h"

namespace {

class UserRights : public TempStoreTest {
 protected:
  qint64 adminId() {
    return db()._scalar("SELECT id FROM users WHERE username = 'admin'").toLongLong();
  }
  QString hashOf(qint64 id) {
    return db()._scalar("SELECT password_hash FROM users WHERE id = ?", {id}).toString();
  }
  // The sentence of the refusal, or empty when the save went through.
  QString refusal(const std::function<void()>& save) {
    try {
      save();
    } catch (const StoreArgumentError& e) {
      return QString::fromStdString(e.sentence());
    }
    return {};
  }

  // The administrator, a cashier who may manage users (clerk), a manager (boss) and a plain
  // cashier (till): someone on each side of every rule about who may change whom.
  struct Staff {
    qint64 admin, cashier, manager, superAdmin, clerk, boss, till;
  };
  Staff hireStaff() {
    const qint64 admin = adminId();
    const qint64 cashier = roleId("cashier");
    const qint64 manager = roleId("manager");
    const qint64 superAdmin = roleId("super_admin");
    const qint64 clerk = insertUser("clerk", "pw", "cashier");
    db().saveUser(clerk, "Clerk", "clerk", "", cashier, true, {"manage_users"}, admin);
    const qint64 boss = insertUser("boss", "boss-pw", "manager");
    const qint64 till = insertUser("till", "till-pw", "cashier");
    return {admin, cashier, manager, superAdmin, clerk, boss, till};
  }

  struct Refused {
    const char* what;
    std::function<void()> save;
    const char* sentence;
  };
  template <std::size_t N>
  void expectRefused(const Refused (&cases)[N]) {
    for (const Refused& c : cases) {
      EXPECT_EQ(refusal(c.save), QString::fromUtf8(c.sentence)) << c.what;
    }
  }
};

TEST_F(UserRights, AUserManagerCannotTakeOverTheAdministratorOrAnyoneAbove) {
  const auto [admin, cashier, manager, superAdmin, clerk, boss, till] = hireStaff();
  const QString adminHash = hashOf(admin);
  const qint64 audits = count("audit_logs");

  const Refused refused[] = {
      {"admin's password",
       [&] { db().saveUser(admin, "admin name", "admin", "1111", superAdmin, true, {}, clerk); },
       store_texts::kOnlySuperAdmin},
      {"admin deactivated",
       [&] { db().saveUser(admin, "admin name", "admin", "", superAdmin, false, {}, clerk); },
       store_texts::kOnlySuperAdmin},
      {"admin's login",
       [&] { db().saveUser(admin, "admin name", "root", "", superAdmin, true, {}, clerk); },
       store_texts::kOnlySuperAdmin},
      {"manager's password",
       [&] { db().saveUser(boss, "boss name", "boss", "1111", manager, true, {}, clerk); },
       store_texts::kTargetHasMoreRights},
      {"a new super admin by the clerk",
       [&] { db().saveUser(std::nullopt, "X", "x", "pw", superAdmin, true, {}, clerk); },
       store_texts::kOnlySuperAdmin},
      {"a new super admin by a manager",
       [&] { db().saveUser(std::nullopt, "X", "x", "pw", superAdmin, true, {}, boss); },
       store_texts::kOnlySuperAdmin},
      {"a right the clerk lacks given to himself",
       [&] {
         db().saveUser(clerk, "Clerk", "clerk", "", cashier, true,
                       {"manage_users", "edit_price"}, clerk);
       },
       store_texts::kGrantNotHeld},
      {"a right the clerk lacks given to a cashier",
       [&] { db().saveUser(till, "till name", "till", "", cashier, true, {"edit_price"}, clerk); },
       store_texts::kGrantNotHeld},
  };
  expectRefused(refused);
  EXPECT_EQ(hashOf(admin), adminHash);
  EXPECT_EQ(count("users", "username = 'admin' AND is_active = 1"), 1);
  EXPECT_EQ(count("users"), 4);
  EXPECT_EQ(count("audit_logs"), audits);
  EXPECT_FALSE(db().authenticateUser("admin", "1111"));

  // What stays allowed: a user with fewer rights, oneself, and the administrator over anyone.
  EXPECT_EQ(refusal([&] {
              db().saveUser(till, "till name", "till", "new-pw", cashier, true, {}, clerk);
            }),
            QString());
  EXPECT_EQ(refusal([&] {
              db().saveUser(clerk, "Clerk", "clerk", "mine", cashier, true, {"manage_users"},
                            clerk);
            }),
            QString());
  EXPECT_EQ(refusal([&] {
              db().saveUser(boss, "boss name", "boss", "1111", manager, true, {}, admin);
            }),
            QString());
  EXPECT_TRUE(db().authenticateUser("till", "new-pw"));
}

TEST_F(UserRights, TheShopKeepsSomeoneWhoManagesBothUsersAndRoles) {
  const qint64 admin = adminId();
  const qint64 cashier = roleId("cashier");
  const qint64 deputy = insertUser("deputy", "pw", "cashier");
  db()._execute(
      "INSERT OR IGNORE INTO permissions (uuid, name, display_name, created_at, updated_at) "
      "VALUES (?, 'manage_roles', 'manage_roles', ?, ?)",
      {AppDatabase::_uuid(), AppDatabase::_now(), AppDatabase::_now()});
  db()._execute(
      "INSERT OR IGNORE INTO role_permissions (role_id, permission_id) "
      "SELECT r.id, p.id FROM roles r, permissions p "
      "WHERE r.name = 'super_admin' AND p.name = 'manage_roles'");
  // A deputy with manage_users alone cannot add users or give roles: the administrator moving
  // himself to the cashier role would leave nobody who can.
  db().saveUser(deputy, "Deputy", "deputy", "", cashier, true, {"manage_users"}, admin);
  const qint64 audits = count("audit_logs");
  EXPECT_EQ(refusal([&] {
              db().saveUser(admin, "admin name", "admin", "", cashier, true, {}, admin);
            }),
            QString::fromUtf8(store_texts::kLastUserManager));
  EXPECT_EQ(db()._scalar("SELECT role_id FROM users WHERE id = ?", {admin}).toLongLong(),
            roleId("super_admin"));
  EXPECT_EQ(count("audit_logs"), audits);

  // With both rights the deputy can take over the users section; the administrator may go once
  // another super administrator is there too (below).
  db().saveUser(deputy, "Deputy", "deputy", "", cashier, true, {"manage_users", "manage_roles"},
                admin);
  EXPECT_EQ(refusal([&] {
              db().saveUser(admin, "admin name", "admin", "", cashier, true, {}, admin);
            }),
            QString::fromUtf8(store_texts::kLastSuperAdmin));
  insertUser("owner", "owner-pw", "super_admin");
  EXPECT_EQ(refusal([&] {
              db().saveUser(admin, "admin name", "admin", "", cashier, true, {}, admin);
            }),
            QString());
}

TEST_F(UserRights, TheShopKeepsAnActiveSuperAdministrator) {
  const qint64 admin = adminId();
  const qint64 manager = roleId("manager");
  const qint64 superAdmin = roleId("super_admin");
  const QString name = db()._scalar("SELECT name FROM users WHERE id = ?", {admin}).toString();
  // A manager keeps the users section in hand, so only this guard stands in the way of the
  // only super administrator, by his own hand.
  insertUser("boss", "boss-pw", "manager");
  const qint64 audits = count("audit_logs");
  struct Case {
    const char* what;
    std::function<void()> save;
  };
  const Case refused[] = {
      {"moved to the manager role",
       [&] { db().saveUser(admin, name, "admin", "", manager, true, {}, admin); }},
      {"switched off",
       [&] { db().saveUser(admin, name, "admin", "", superAdmin, false, {}, admin); }},
      {"moved and switched off",
       [&] { db().saveUser(admin, name, "admin", "", manager, false, {}, admin); }},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(refusal(c.save), QString::fromUtf8(store_texts::kLastSuperAdmin)) << c.what;
  }
  EXPECT_EQ(count("users", "id = " + std::to_string(admin) + " AND is_active = 1 AND role_id = " +
                               std::to_string(superAdmin)),
            1);
  EXPECT_EQ(count("audit_logs"), audits);

  // With a second one, either may step down; then the one left stays.
  const qint64 owner = insertUser("owner", "owner-pw", "super_admin");
  EXPECT_EQ(refusal([&] { db().saveUser(admin, name, "admin", "", manager, true, {}, admin); }),
            QString());
  EXPECT_EQ(refusal([&] {
              db().saveUser(owner, "owner name", "owner", "", manager, true, {}, owner);
            }),
            QString::fromUtf8(store_texts::kLastSuperAdmin));
  EXPECT_EQ(count("users u JOIN roles r ON r.id = u.role_id",
                  "r.name = 'super_admin' AND u.is_active = 1"),
            1);
}

TEST_F(UserRights, ANameIsPartOfTheUserUnderTheSameRule) {
  const auto [admin, cashier, manager, superAdmin, clerk, boss, till] = hireStaff();
  const QString adminName =
      db()._scalar("SELECT name FROM users WHERE id = ?", {admin}).toString();
  const qint64 audits = count("audit_logs");
  const Refused refused[] = {
      {"the super administrator renamed by a holder of manage_users",
       [&] { db().saveUser(admin, "Thief", "admin", "", superAdmin, true, {}, clerk); },
       store_texts::kOnlySuperAdmin},
      {"the super administrator renamed by a manager",
       [&] { db().saveUser(admin, "Thief", "admin", "", superAdmin, true, {}, boss); },
       store_texts::kOnlySuperAdmin},
      {"a manager renamed by a holder of manage_users",
       [&] { db().saveUser(boss, "Thief", "boss", "", manager, true, {}, clerk); },
       store_texts::kTargetHasMoreRights},
  };
  expectRefused(refused);
  EXPECT_EQ(db()._scalar("SELECT name FROM users WHERE id = ?", {admin}).toString(), adminName);
  EXPECT_EQ(db()._scalar("SELECT name FROM users WHERE id = ?", {boss}).toString(), "boss name");
  EXPECT_EQ(count("audit_logs"), audits);

  // Allowed: a user with fewer rights, oneself, and the super administrator over anyone.
  EXPECT_EQ(refusal([&] { db().saveUser(till, "Till", "till", "", cashier, true, {}, clerk); }),
            QString());
  EXPECT_EQ(refusal([&] {
              db().saveUser(clerk, "Clerk K.", "clerk", "", cashier, true, {"manage_users"},
                            clerk);
            }),
            QString());
  EXPECT_EQ(refusal([&] { db().saveUser(boss, "Boss", "boss", "", manager, true, {}, admin); }),
            QString());
  EXPECT_EQ(db()._scalar("SELECT name FROM users WHERE id = ?", {till}).toString(), "Till");
}

}  // namespace
