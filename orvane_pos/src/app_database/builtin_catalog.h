#pragma once
// Built-in data that a new database starts with (seed.cpp writes it). Texts are UTF-8.
#include <vector>

namespace builtin_catalog {

struct NamedRow {
  const char* key;    // stored name or key
  const char* value;  // display name, setting value or flag name
};

struct CategoryRow {
  const char* key;  // seed key: all, vegetables, fruits, greens, other
  const char* name;
  const char* icon;
  const char* colorHex;
};

struct ProductRow {
  const char* categoryKey;
  const char* name;
  const char* imageToken;
  const char* saleType;  // stored text of the sale type
  double purchasePrice;
  double price;  // price per kg and unit price alike
};

extern const std::vector<NamedRow> kRoles;        // name -> display name, seeding order
extern const std::vector<NamedRow> kPermissions;  // name -> display name, seeding order
extern const std::vector<const char*> kCashierGrants;
extern const std::vector<CategoryRow> kCategories;  // sort order = position
extern const std::vector<NamedRow> kSettings;       // key -> value
extern const std::vector<NamedRow> kFeatureFlags;   // key -> name
extern const std::vector<ProductRow> kProducts;     // the 64 products in catalog order

extern const char* const kAdminName;
extern const char* const kSeedPriceReason;     // price-history reason of the first seed
extern const char* const kInstallPriceReason;  // price-history reason of a later install
extern const char* const kSeedAuditText;       // new_value of the "system_seeded" audit row

// The seven permissions of the daily shortage register, also granted to purchasing.
inline constexpr const char* kShortagePermissionPrefix = "daily_shortages.";

}  // namespace builtin_catalog
