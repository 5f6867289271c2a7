#pragma once
// One write unit on the store's connection: BEGIN IMMEDIATE when no transaction is open (so a
// second writer waits on the busy time-out at the start, never half-way), or a savepoint when
// the caller already holds one. Rolled back unless commit() is reached.
#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <atomic>
#include <string>

class WriteScope {
 public:
  explicit WriteScope(SQLite::Database& db) : db_(db) {
    nested_ = sqlite3_get_autocommit(db_.getHandle()) == 0;
    if (nested_) {
      static std::atomic<unsigned> counter{0};
      savepoint_ = "write_scope_" + std::to_string(++counter);
      db_.exec("SAVEPOINT " + savepoint_);
    } else {
      db_.exec("BEGIN IMMEDIATE");
    }
  }
  WriteScope(const WriteScope&) = delete;
  WriteScope& operator=(const WriteScope&) = delete;

  ~WriteScope() {
    if (done_) return;
    try {
      if (nested_) {
        db_.exec("ROLLBACK TO " + savepoint_);
        db_.exec("RELEASE " + savepoint_);
      } else {
        db_.exec("ROLLBACK");
      }
    } catch (...) {
      // A failed rollback leaves SQLite to roll back on its own; nothing more can be done here.
    }
  }

  void commit() {
    db_.exec(nested_ ? "RELEASE " + savepoint_ : std::string("COMMIT"));
    done_ = true;
  }

 private:
  SQLite::Database& db_;
  bool nested_ = false;
  bool done_ = false;
  std::string savepoint_;
};
