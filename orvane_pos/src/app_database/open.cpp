#include "app_database/app_database.h"

// Opening the file and its on-open steps are filled in by the foundation work.
SQLite::Database& AppDatabase::db() {
  if (!db_) throw std::logic_error("AppDatabase: the database is not open");
  return *db_;
}

const QString& AppDatabase::dbPath() const { return dbPath_; }

void AppDatabase::open() { throw std::logic_error("AppDatabase::open is not built yet"); }
