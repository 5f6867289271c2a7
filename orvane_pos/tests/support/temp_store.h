/*
 * Each test gets a fresh store whose clock and installation settings are pinned in SetUp and
 * undone in reverse order in TearDown. SetUp writes the settings file, points the environment at
 * it and installs the fixed clock before it opens the store. The helpers then read and write rows
 * directly through the store's underscore-prefixed query calls. The clock that setNow moves is the
 * same object the platform reads, so every later timestamp follows it.
 */
#pragma once
// A store opened on a fresh file in a temporary folder, with a fixed clock and installation
// settings of its own. The roles, permissions and grants that the user tests rely on, and the
// administrator, are made sure of with insert-or-ignore, so the fixture gives the same start
// whether or not the seed already wrote them.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "app_database/app_database.h"
#include "platform/clock.h"
#include "qt_gtest_printers.h"
#include "scoped_env.h"

class TempStoreTest : public ::testing::Test {
 protected:
  static constexpr const char* kAdminPin = "2468";

  // The settings file and its variable must be in place before the store is built, and so must the
  // clock, so the open step sees the test's settings and the fixed time.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    const QString ini = dir_.filePath("install.ini");
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("[install]\ninitialAdminPassword=") + kAdminPin +
            "\nretiredAdminPassword=oldAdmin99\n");
    f.close();
    // The ScopedEnv is held in an optional so that TearDown can end it explicitly, after the store
    // is gone.
    installIni_.emplace("ORVANE_INSTALL_INI", ini.toLocal8Bit());
    clock_ = std::make_shared<platform::FixedClock>(platform::localTime(2026, 5, 9, 10, 0, 0));
    platform::setClock(clock_);
    store_ = std::make_unique<AppDatabase>(dir_.filePath("base"));
    store_->open();
    ensureUsersAndRights();
  }

  // Teardown runs in reverse order. The store closes first, while the clock and settings variable
  // are still set. Then the global clock is cleared and the settings variable is ended.
  void TearDown() override {
    store_.reset();
    platform::setClock(nullptr);
    installIni_.reset();
  }

  AppDatabase& db() { return *store_; }
  platform::FixedClock& clock() { return *clock_; }
  // This changes the shared clock in place, so no further call is needed. For example,
  // setNow(2026, 5, 10) moves to 10:00:00 on the day after the start time.
  void setNow(int y, int mo, int d, int h = 10, int mi = 0, int s = 0, int us = 0) {
    clock_->set(platform::localTime(y, mo, d, h, mi, s, us));
  }

  // This is the hex text of the SHA-256 of the UTF-8 password, the form that both insertUser and
  // the seeded administrator put in password_hash.
  static QString digest(const QString& password) {
    return QString::fromLatin1(
        QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256).toHex());
  }

  // The where text is pasted into the query as it is, so a caller writes a condition such as
  // "username = 'admin'". The default "1" counts every row.
  qint64 count(const std::string& table, const std::string& where = "1") {
    return db()._scalar("SELECT COUNT(*) FROM " + table + " WHERE " + where).toLongLong();
  }

  // The role is looked up by name on each call. ensureUsersAndRights makes sure the four role
  // names used by the tests exist.
  qint64 roleId(const QString& name) {
    return db()._scalar("SELECT id FROM roles WHERE name = ?", {name}).toLongLong();
  }

  // A user stored directly, bypassing saveUser.
  qint64 insertUser(const QString& username, const QString& password, const QString& role,
                    bool active = true) {
    // The display name is the username followed by " name". An inactive user is stored with
    // is_active 0.
    db()._execute(
        "INSERT INTO users (uuid, name, username, password_hash, role_id, photo_path, "
        "is_active, created_at, updated_at) VALUES (?, ?, ?, ?, ?, '', ?, ?, ?)",
        {AppDatabase::_uuid(), username + " name", username, digest(password), roleId(role),
         active ? 1 : 0, AppDatabase::_now(), AppDatabase::_now()});
    return db()._lastInsertId();
  }

  // These are the permissions granted to the cashier role. edit_price and manage_users are created
  // as permissions below but are not in this list.
  static inline const char* kCashierGrants[] = {"sell",           "hold_invoice",
                                                "scan_barcode",   "manage_customers",
                                                "manage_debts",   "print_invoice",
                                                "view_basic_reports"};

 private:
  void ensureUsersAndRights() {
    auto& d = db();
    const QString now = AppDatabase::_now();
    // Each insert is ignored when it conflicts with an existing row, so rows the seed already
    // wrote keep their own ids.
    for (const char* role : {"super_admin", "manager", "cashier", "purchasing"}) {
      d._execute(
          "INSERT OR IGNORE INTO roles (uuid, name, display_name, created_at, updated_at) "
          "VALUES (?, ?, ?, ?, ?)",
          {AppDatabase::_uuid(), QString(role), QString(role), now, now});
    }
    for (const char* p : {"sell", "hold_invoice", "scan_barcode", "manage_customers",
                          "manage_debts", "print_invoice", "view_basic_reports", "edit_price",
                          "manage_users"}) {
      d._execute(
          "INSERT OR IGNORE INTO permissions (uuid, name, display_name, created_at, updated_at) "
          "VALUES (?, ?, ?, ?, ?)",
          {AppDatabase::_uuid(), QString(p), QString(p), now, now});
    }
    // Each grant joins the cashier role to one permission by name. If either one is missing, the
    // SELECT yields no rows and nothing is inserted.
    for (const char* p : kCashierGrants) {
      d._execute(
          "INSERT OR IGNORE INTO role_permissions (role_id, permission_id) "
          "SELECT r.id, p.id FROM roles r, permissions p WHERE r.name = 'cashier' AND p.name = ?",
          {QString(p)});
    }
    // This statement has no permission filter. Both roles get every permission present at this
    // point, including any the seed made beyond the nine listed above.
    d._execute(
        "INSERT OR IGNORE INTO role_permissions (role_id, permission_id) "
        "SELECT r.id, p.id FROM roles r, permissions p WHERE r.name IN ('super_admin', 'manager')");
    // The administrator is only added when no user named admin exists, so a seeded administrator
    // keeps its own password hash instead of one made from the PIN.
    if (count("users", "username = 'admin'") == 0) {
      d._execute(
          "INSERT INTO users (uuid, name, username, password_hash, role_id, photo_path, "
          "is_active, created_at, updated_at) VALUES (?, 'admin name', 'admin', ?, ?, '', 1, ?, ?)",
          {AppDatabase::_uuid(), digest(kAdminPin), roleId("super_admin"), now, now});
    }
  }

  QTemporaryDir dir_;
  std::optional<ScopedEnv> installIni_;
  std::shared_ptr<platform::FixedClock> clock_;
  std::unique_ptr<AppDatabase> store_;
};
