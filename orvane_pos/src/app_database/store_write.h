#pragma once
// Small helpers shared by the store's write operations (catalog, seed, sales).
#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <QString>
#include <nlohmann/json.hpp>

#include "app_database/app_database.h"
#include "platform/clock.h"
#include "platform/host.h"

namespace store_write {

// One write transaction. Outside a transaction it takes the write lock at once (BEGIN
// IMMEDIATE), so a second connection makes it wait for the busy time-out instead of failing
// half-way; inside one (the create step of a new file) it is a savepoint of that transaction.
// Anything not committed is rolled back when the object goes away.
class WriteTransaction {
 public:
  explicit WriteTransaction(SQLite::Database& db)
      : db_(db), nested_(sqlite3_get_autocommit(db.getHandle()) == 0) {
    db_.exec(nested_ ? "SAVEPOINT store_write" : "BEGIN IMMEDIATE");
  }
  ~WriteTransaction() {
    if (done_) return;
    try {
      if (nested_) {
        db_.exec("ROLLBACK TO store_write");
        db_.exec("RELEASE store_write");
      } else {
        db_.exec("ROLLBACK");
      }
    } catch (...) {
      // The connection already rolled back (or is gone); nothing more to undo.
    }
  }
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;

  void commit() {
    db_.exec(nested_ ? "RELEASE store_write" : "COMMIT");
    done_ = true;
  }

 private:
  SQLite::Database& db_;
  bool nested_;
  bool done_ = false;
};

// One instant for every row of an operation, as a time point and as stored text.
struct Now {
  platform::TimePoint at = platform::clock().now();
  QString text = QString::fromStdString(platform::isoTimeText(at));
  QString plusSeconds(long long seconds) const {
    return QString::fromStdString(platform::isoTimeText(at + std::chrono::seconds(seconds)));
  }
};

// Compact JSON with keys in insertion order; doubles keep a fractional digit (1000.0).
inline QString compactJson(const nlohmann::ordered_json& value) {
  return QString::fromStdString(value.dump());
}

inline std::string utf8(const QString& text) { return text.toStdString(); }

// An audit row stamped with the operation's own time, inside its transaction. Nearly every
// write adds one, so its statement is prepared once per connection.
inline void insertAudit(AppDatabase& store, const Now& now, qint64 userId, const QString& action,
                        const QString& entityType, const QString& entityId,
                        const QString& oldValue, const QString& newValue) {
  store._cachedExecute(
      "INSERT INTO audit_logs (uuid, user_id, action, entity_type, entity_id, old_value, "
      "new_value, device_id, created_at, sync_status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "'pending')",
      {AppDatabase::_uuid(), userId, action, entityType, entityId, oldValue, newValue,
       platform::hostName(), now.text});
}

}  // namespace store_write
