#include "app_database/app_database.h"

// The seed rows and the built-in catalog are filled in by their own area of work.
void AppDatabase::_seed() {}

void AppDatabase::_ensurePermissions() {}

void AppDatabase::_ensureLumoCatalog() {}

void AppDatabase::_ensureBundledProductCatalog() {}

void AppDatabase::_ensureDefaultAdminPassword() {}
