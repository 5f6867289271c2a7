#pragma once
// Reaches the private opening and schema steps of AppDatabase from tests.
#include <QString>

#include "app_database/app_database.h"

struct AppDatabaseTestAccess {
  static QString lumoSupportPath(const QString& base) { return AppDatabase::_lumoSupportPath(base); }
  static void migrateLegacyDatabaseIfNeeded(const QString& base, const QString& databasePath) {
    AppDatabase::_migrateLegacyDatabaseIfNeeded(base, databasePath);
  }
  static void copyDatabaseBundle(const QString& source, const QString& target) {
    AppDatabase::_copyDatabaseBundle(source, target);
  }
  static void ensureScaleSchema(AppDatabase& d) { d._ensureScaleSchema(); }
  static void ensureRuntimeRows(AppDatabase& d) { d._ensureRuntimeRows(); }
  // The schema ensure steps of an open, without the seed and catalog steps.
  static void runSchemaSteps(AppDatabase& d) {
    d._ensureUserPermissionSchema();
    d._ensureManualCashSchema();
    d._ensureShortageSchema();
    d._ensureScaleSchema();
    d._ensureRuntimeRows();
  }
  static void runOpenSteps(AppDatabase& d) { d._runOpenSteps(); }
};
