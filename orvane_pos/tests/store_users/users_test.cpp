/*
 * Tests the user store through sign-in, saving users, sessions, the manager password check, the
 * user, role and permission lists, and the audit call, all reached through the fixture's db().
 * Sign-in trims the user name but takes the password exactly as typed. A successful sign-in writes
 * one user_login audit row and stamps last_login_at; a failed one writes nothing. saveUser checks
 * its input in a fixed order and throws StoreArgumentError carrying a store_texts sentence, and a
 * refused save leaves users, user_permissions and audit_logs untouched. Later tests cover the
 * guard that keeps an active user manager, how extra grants are stored and audited, and the order
 * the lists come back in.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "app_database/store_users_texts.h"
#include "models/models.h"
#include "temp_store.h"

namespace {

class UsersTest : public TempStoreTest {
 protected:
  // Finds the seeded administrator by its exact user name; the tests use the result both as the
  // acting user and as the user being changed.
  qint64 adminId() { return db()._scalar("SELECT id FROM users WHERE username = 'admin'").toLongLong(); }
  // Returns the raw QVariant so that a column never written compares as invalid (see the inactive
  // user below) instead of as an empty string.
  QVariant lastLogin(qint64 id) {
    return db()._scalar("SELECT last_login_at FROM users WHERE id = ?", {id});
  }
};

TEST_F(UsersTest, AdminSignsInWithSpacesAroundTheNameAndOneLoginRowIsWritten) {
  const qint64 audits = count("audit_logs");
  // Fixing the clock lets the stored last_login_at be compared as a literal: 2026-05-09 11:30 is
  // read back as "2026-05-09T11:30:00.000", with milliseconds.
  setNow(2026, 5, 9, 11, 30);
  // The spaces around the name are ignored, so the name is trimmed before lookup; the password is
  // not trimmed, as the next test shows.
  const auto session = db().authenticateUser(" admin ", kAdminPin);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->id, adminId());
  EXPECT_EQ(session->roleName, QStringLiteral("Super Admin"));
  EXPECT_TRUE(session->can("sell"));
  EXPECT_EQ(count("audit_logs"), audits + 1);
  // new_value holds the user name without its spaces and old_value stays empty, so a login row
  // records who signed in, not what changed.
  const auto row = db()._queryOne(
      "SELECT user_id, entity_type, entity_id, new_value, old_value, device_id FROM audit_logs "
      "WHERE action = 'user_login'");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->value("user_id").toLongLong(), adminId());
  EXPECT_EQ(row->value("entity_type").toString(), "user");
  EXPECT_EQ(row->value("entity_id").toString(), QString::number(adminId()));
  EXPECT_EQ(row->value("new_value").toString(), "admin");
  EXPECT_EQ(row->value("old_value").toString(), "");
  EXPECT_FALSE(row->value("device_id").toString().isEmpty());
  EXPECT_EQ(lastLogin(adminId()).toString(), "2026-05-09T11:30:00.000");
}

TEST_F(UsersTest, FailedSignInsGiveNoneAndWriteNothing) {
  // The sleeper's password is correct, so only the inactive flag can refuse that case.
  const qint64 inactive = insertUser("sleeper", "pw1", "manager", false);
  const QVariant adminLogin = lastLogin(adminId());
  const qint64 audits = count("audit_logs");
  struct Case {
    const char* user;
    QString password;
  } cases[] = {
      {"admin", "9999"},                          // wrong password
      {"admin", QString(kAdminPin) + " "},        // a trailing space is part of the password
      {"ADMIN", kAdminPin},                       // user names are exact
      {"sleeper", "pw1"},                         // inactive user
      {"", kAdminPin},                            // blank user name
      {"   ", kAdminPin},
      {"admin", ""},                              // blank password
      {"admin", "   "},
      {"nobody", kAdminPin},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(db().authenticateUser(c.user, c.password)) << c.user << "/" << c.password.toStdString();
  }
  EXPECT_EQ(count("audit_logs"), audits);
  EXPECT_EQ(lastLogin(adminId()), adminLogin);
  // Even the right password never stamped a last login for the inactive user.
  EXPECT_FALSE(lastLogin(inactive).isValid());
}

TEST_F(UsersTest, SpacesInsideAndAroundAPasswordCount) {
  // The acting user is id 1; the hash is compared with digest() of the exact text, spaces
  // included.
  db().saveUser(std::nullopt, "Karim", "karim", " open sesame ", roleId("cashier"), true, {}, 1);
  EXPECT_EQ(db()._scalar("SELECT password_hash FROM users WHERE username = 'karim'").toString(),
            digest(" open sesame "));
  EXPECT_FALSE(db().authenticateUser("karim", "open sesame"));
  EXPECT_FALSE(db().authenticateUser("karim", " opensesame "));
  EXPECT_TRUE(db().authenticateUser("karim", " open sesame "));
}

TEST_F(UsersTest, BlankPasswordOnEditKeepsTheOldOne) {
  db().saveUser(std::nullopt, "Karim", "karim", "first", roleId("cashier"), true, {}, 1);
  const qint64 id = db()._scalar("SELECT id FROM users WHERE username = 'karim'").toLongLong();
  // A password of only spaces counts as blank on an edit, so the hash stays while the name and
  // role in the same save still change.
  db().saveUser(id, "Karim A.", "karim", "   ", roleId("manager"), true, {}, 1);
  EXPECT_TRUE(db().authenticateUser("karim", "first"));
  EXPECT_EQ(db()._scalar("SELECT name FROM users WHERE id = ?", {id}).toString(), "Karim A.");
  db().saveUser(id, "Karim A.", "karim", "second", roleId("manager"), true, {}, 1);
  EXPECT_FALSE(db().authenticateUser("karim", "first"));
  EXPECT_TRUE(db().authenticateUser("karim", "second"));
}

// The checks run in order: name, user name, role, password; role 0 counts as no role chosen, and
// an id with no row gives kRecordNotFound.
TEST_F(UsersTest, InvalidSavesAreRefusedWithTheirSentenceAndWriteNothing) {
  const qint64 admin = adminId();
  struct Case {
    std::optional<qint64> id;
    const char* name;
    const char* username;
    const char* password;
    qint64 role;
    const char* sentence;
  } cases[] = {
      {std::nullopt, "  ", "x", "pw", 1, store_texts::kEnterName},
      {std::nullopt, "X", " ", "pw", 1, store_texts::kEnterUsername},
      {std::nullopt, "X", "x", "pw", 0, store_texts::kChooseRole},
      {std::nullopt, "X", "x", "   ", 1, store_texts::kEnterPassword},
      {std::nullopt, "", "", "", 0, store_texts::kEnterName},  // the first failing check wins
      {admin + 1000, "X", "x", "pw", 1, store_texts::kRecordNotFound},  // stale id
  };
  const qint64 users = count("users"), audits = count("audit_logs"),
               grants = count("user_permissions");
  for (const auto& c : cases) {
    try {
      // The {"sell"} grant is passed so that a save wrongly accepted would also show up in the
      // user_permissions count.
      db().saveUser(c.id, c.name, c.username, c.password, c.role, true, {"sell"}, 1);
      ADD_FAILURE() << "saved: " << c.name << "/" << c.username;
    } catch (const StoreArgumentError& e) {
      EXPECT_EQ(e.sentence(), c.sentence);
      // what() is the sentence with the prefix "Invalid argument(s): " in front.
      EXPECT_EQ(std::string(e.what()), std::string("Invalid argument(s): ") + c.sentence);
    }
  }
  EXPECT_EQ(count("users"), users);
  EXPECT_EQ(count("audit_logs"), audits);
  EXPECT_EQ(count("user_permissions"), grants);
}

TEST_F(UsersTest, DuplicateUserNameIsRefusedInWordsAndWritesNothing) {
  db().saveUser(std::nullopt, "A", "ali", "pw", roleId("cashier"), true, {}, 1);
  db().saveUser(std::nullopt, "B", "badr", "pw", roleId("cashier"), true, {}, 1);
  const qint64 badr = db()._scalar("SELECT id FROM users WHERE username = 'badr'").toLongLong();
  const qint64 users = count("users"), audits = count("audit_logs");
  // A new user and a rename of another user onto the taken name.
  for (const std::optional<qint64> id : {std::optional<qint64>(), std::optional<qint64>(badr)}) {
    try {
      db().saveUser(id, "B", " ali ", "pw", roleId("cashier"), true, {"sell"}, 1);
      ADD_FAILURE() << "saved a second ali";
    } catch (const StoreArgumentError& e) {
      EXPECT_EQ(e.sentence(), store_texts::kUsernameTaken);
    }
  }
  EXPECT_EQ(count("users"), users);
  EXPECT_EQ(count("audit_logs"), audits);
  // Zero because the two earlier saves gave no grants and the refused ones never wrote their
  // "sell".
  EXPECT_EQ(count("user_permissions"), 0);
  EXPECT_EQ(db()._scalar("SELECT username FROM users WHERE id = ?", {badr}).toString(), "badr");
  // A user keeps its own name on an edit.
  db().saveUser(badr, "Badr", "badr", "", roleId("cashier"), true, {}, 1);
}

TEST_F(UsersTest, TheLastActiveUserManagerCannotBeSavedAway) {
  const qint64 admin = adminId();
  const qint64 superAdmin = roleId("super_admin");
  const qint64 cashier = roleId("cashier");
  const qint64 clerk = insertUser("clerk", "pw", "cashier");
  // Only the administrator holds manage_users: deactivating them or taking the role's right
  // away is refused and writes nothing.
  struct Case {
    const char* what;
    qint64 role;
    bool active;
  } refused[] = {{"deactivated", superAdmin, false}, {"demoted", cashier, true}};
  const qint64 audits = count("audit_logs");
  for (const Case& c : refused) {
    try {
      db().saveUser(admin, "admin name", "admin", "", c.role, c.active, {}, admin);
      ADD_FAILURE() << c.what;
    } catch (const StoreArgumentError& e) {
      EXPECT_EQ(e.sentence(), store_texts::kLastUserManager) << c.what;
    }
  }
  EXPECT_EQ(count("audit_logs"), audits);
  EXPECT_EQ(count("users", "username = 'admin' AND is_active = 1"), 1);
  EXPECT_EQ(db()._scalar("SELECT role_id FROM users WHERE id = ?", {admin}).toLongLong(),
            superAdmin);

  // A cashier given manage_users and manage_roles directly is a user manager too: this guard
  // lets the administrator go now; only his being the last super administrator holds him.
  db().saveUser(clerk, "Clerk", "clerk", "", cashier, true, {"manage_users", "manage_roles"},
                admin);
  // Now that the clerk holds both rights, the user-manager guard lets this pass, and the refusal
  // comes from the last-super-administrator guard instead.
  try {
    db().saveUser(admin, "admin name", "admin", "", cashier, false, {}, admin);
    ADD_FAILURE() << "the last super administrator went";
  } catch (const StoreArgumentError& e) {
    EXPECT_EQ(e.sentence(), store_texts::kLastSuperAdmin);
  }
  // A shop whose administrator an older release let go.
  db()._execute("UPDATE users SET is_active = 0, role_id = ? WHERE id = ?", {cashier, admin});
  // The direct UPDATE bypasses saveUser, so neither guard ran; the clerk is now the only active
  // user manager.
  EXPECT_EQ(count("users", "username = 'admin' AND is_active = 0"), 1);
  // ... and the clerk, now the last one, can neither drop the right nor be deactivated.
  for (const bool active : {true, false}) {
    const QStringList grants =
        active ? QStringList{"manage_users"} : QStringList{"manage_users", "manage_roles"};
    EXPECT_THROW(db().saveUser(clerk, "Clerk", "clerk", "", cashier, active, grants, clerk),
                 StoreArgumentError);
  }
  // Both grants survive the refused saves.
  EXPECT_EQ(count("user_permissions", "user_id = " + std::to_string(clerk)), 2);
  // Other users stay free to change.
  db().saveUser(std::nullopt, "Sami", "sami", "pw", cashier, false, {}, clerk);
}

// Name and user name are trimmed; the unknown permission gets no grant row but is still listed in
// the audit JSON, in the order given.
TEST_F(UsersTest, UnknownPermissionNamesAreIgnoredButAudited) {
  db().saveUser(std::nullopt, " Salma ", " salma ", "pw", roleId("cashier"), true,
                {"sell", "fly_to_moon"}, adminId());
  const qint64 id = db()._scalar("SELECT id FROM users WHERE username = 'salma'").toLongLong();
  const auto grants = db()._query(
      "SELECT p.name FROM user_permissions up JOIN permissions p ON p.id = up.permission_id "
      "WHERE up.user_id = ?",
      {id});
  ASSERT_EQ(grants.size(), 1);
  EXPECT_EQ(grants[0].value("name").toString(), "sell");
  const auto audit = db()._queryOne(
      "SELECT user_id, entity_id, old_value, new_value FROM audit_logs "
      "WHERE action = 'user_created'");
  ASSERT_TRUE(audit);
  EXPECT_EQ(audit->value("user_id").toLongLong(), adminId());
  EXPECT_EQ(audit->value("entity_id").toString(), QString::number(id));
  EXPECT_EQ(audit->value("old_value").toString(), "");
  EXPECT_EQ(audit->value("new_value").toString(),
            R"({"name":"Salma","username":"salma","permissions":["sell","fly_to_moon"]})");

  // Saving again replaces the extra grants and says so as an update.
  db().saveUser(id, "Salma", "salma", "", roleId("cashier"), false, {}, adminId());
  EXPECT_EQ(count("user_permissions"), 0);
  EXPECT_EQ(count("audit_logs", "action = 'user_updated'"), 1);
  EXPECT_EQ(db()._scalar("SELECT is_active FROM users WHERE id = ?", {id}).toLongLong(), 0);
}

TEST_F(UsersTest, SessionHoldsRoleGrantsAndOwnGrants) {
  db().saveUser(std::nullopt, "Hadi", "hadi", "pw", roleId("cashier"), true, {"edit_price"}, 1);
  const auto session = db().authenticateUser("hadi", "pw");
  ASSERT_TRUE(session);
  QSet<QString> expected{"edit_price"};
  // The session's permissions are the cashier role's grants plus the user's own edit_price, held
  // as one set.
  for (const char* p : kCashierGrants) expected.insert(p);
  EXPECT_EQ(session->permissions, expected);
  EXPECT_EQ(session->roleName, UserSession::roleLabel("cashier"));
  EXPECT_EQ(session->name, "Hadi");

  // The controller's session after saving a user is the same as sign-in gives, and records
  // nothing.
  const qint64 audits = count("audit_logs");
  // sessionForUser rebuilds the same session without writing an audit row, and gives none for an
  // id with no user.
  const auto again = db().sessionForUser(session->id);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *session);
  EXPECT_EQ(count("audit_logs"), audits);
  EXPECT_FALSE(db().sessionForUser(session->id + 1000));
}

TEST_F(UsersTest, ManagerPasswordCheckAcceptsActiveManagersOnly) {
  const qint64 boss = insertUser("boss", "boss-pw", "manager");
  insertUser("till", "till-pw", "cashier");
  insertUser("gone", "gone-pw", "manager", false);
  // The answer names the manager whose password it is.
  EXPECT_EQ(db().verifyPassword("boss-pw"), boss);
  EXPECT_TRUE(db().verifyPassword(kAdminPin));  // super_admin
  EXPECT_FALSE(db().verifyPassword("till-pw"));
  EXPECT_FALSE(db().verifyPassword("gone-pw"));
  EXPECT_FALSE(db().verifyPassword("boss-pw "));
  EXPECT_FALSE(db().verifyPassword(""));
}

TEST_F(UsersTest, UsersListPutsInactiveUsersLastWithTheirGrants) {
  const qint64 a = insertUser("aa", "pw", "cashier", false);
  const qint64 b = insertUser("bb", "pw", "manager");
  db()._execute(
      "INSERT INTO user_permissions (user_id, permission_id) "
      "SELECT ?, id FROM permissions WHERE name IN ('edit_price', 'manage_users')",
      {a});
  const auto users = db().managedUsers();
  // managedUsers returns active users first and the inactive user last, with its extra grants.
  ASSERT_GE(users.size(), 3);
  EXPECT_EQ(users.last().id, a);
  EXPECT_FALSE(users.last().isActive);
  EXPECT_EQ(users.last().extraPermissions, (QSet<QString>{"edit_price", "manage_users"}));
  // Every entry but the last must be active; ids are compared only among the active ones, for
  // example with admin, bb, aa: admin.id < bb.id is checked, while bb and aa are not compared.
  for (int i = 0; i + 1 < users.size(); ++i) {
    EXPECT_TRUE(users[i].isActive);
    if (i + 2 < users.size()) {
      EXPECT_LT(users[i].id, users[i + 1].id);
    }
  }
  const auto it = std::find_if(users.begin(), users.end(), [&](const auto& u) { return u.id == b; });
  ASSERT_NE(it, users.end());
  // roleName is the role's display_name, not its internal name.
  EXPECT_EQ(it->roleName,
            db()._scalar("SELECT display_name FROM roles WHERE name = 'manager'").toString());
  EXPECT_TRUE(it->extraPermissions.isEmpty());
}

TEST_F(UsersTest, RolesByIdAndPermissionsByDisplayName) {
  const auto roles = db().roles();
  ASSERT_FALSE(roles.isEmpty());
  for (int i = 0; i + 1 < roles.size(); ++i) EXPECT_LT(roles[i].id, roles[i + 1].id);
  const auto perms = db().permissions();
  ASSERT_FALSE(perms.isEmpty());
  for (int i = 0; i + 1 < perms.size(); ++i) {
    // Display names are compared as UTF-8 bytes and must not decrease; roles are checked for
    // strictly rising ids.
    EXPECT_LE(perms[i].displayName.toUtf8(), perms[i + 1].displayName.toUtf8());
  }
}

TEST_F(UsersTest, DefaultAdminNameIsTrimmedAndBlankIsIgnored) {
  // Surrounding spaces are trimmed, and an all-blank name leaves the stored name as it was.
  db().updateDefaultAdminName("  Abu Ali  ");
  EXPECT_EQ(db()._scalar("SELECT name FROM users WHERE username = 'admin'").toString(), "Abu Ali");
  db().updateDefaultAdminName("   ");
  EXPECT_EQ(db()._scalar("SELECT name FROM users WHERE username = 'admin'").toString(), "Abu Ali");
}

TEST_F(UsersTest, AuditWritesOneRowWithHostAndDefaultOldValue) {
  // Without a sixth argument old_value is stored as empty; rows are written with sync_status
  // pending and a device id.
  db().audit(1, "price_changed", "product", "7", "1200.0");
  db().audit(1, "price_changed", "product", "7", "1300.0", "1200.0");
  const auto rows = db()._query(
      "SELECT old_value, new_value, device_id, sync_status, created_at FROM audit_logs "
      "WHERE action = 'price_changed' ORDER BY id");
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].value("old_value").toString(), "");
  EXPECT_EQ(rows[1].value("old_value").toString(), "1200.0");
  EXPECT_EQ(rows[1].value("sync_status").toString(), "pending");
  // No setNow is called here, so this timestamp is the clock the fixture starts with.
  EXPECT_EQ(rows[0].value("created_at").toString(), "2026-05-09T10:00:00.000");
  EXPECT_FALSE(rows[0].value("device_id").toString().isEmpty());
}

}  // namespace
