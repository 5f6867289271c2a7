#pragma once
// Catalog values: SaleType, Product, ProductCategory, DiscountRule.
#include <QString>
#include <QVariantMap>
#include <array>

// How a product is sold. Stored as its name ("weight", "kilo", "unit", "box", "piece"); weight
// and kilo are priced per kg and their quantities are kilograms, the others per unit.
enum class SaleType { weight, kilo, unit, box, piece };

// Every value in the order used wherever they are listed.
inline constexpr std::array<SaleType, 5> allSaleTypes{
    SaleType::weight, SaleType::kilo, SaleType::unit, SaleType::box, SaleType::piece};
// The stored text; an unknown or empty text reads as weight. Never fails.
SaleType saleTypeFromDb(const QString& text);
QString toDb(SaleType type);
// The label the screens show.
QString labelOf(SaleType type);
// For messages and logs: "SaleType.box".
QString toString(SaleType type);
bool isPricedPerKg(SaleType type);

struct Product {
  qint64 id = 0;
  QString name;
  qint64 categoryId = 0;
  QString categoryName = defaultCategoryName();
  // "asset:<path>" a picture among the program's assets, "file:<path>" a local image file;
  // anything else (the default leaf) means no picture.
  QString imageToken = defaultImageToken();
  SaleType saleType = SaleType::weight;
  double pricePerKg = 0;
  double unitPrice = 0;
  double purchasePrice = 0;
  double stockKg = 0;
  double stockBoxes = 0;
  double boxWeightKg = 0;
  int shelfLifeDays = 3;

  // A row of the product queries: every column of products plus category_name and barcode.
  // Required: id, uuid, name, category_id, shelf_life_days. Throws RowFormatError.
  static Product fromMap(const QVariantMap& row);

  // pricePerKg for weight and kilo, unitPrice for the others.
  double salePrice() const;
  // The path after "asset:" / "file:", or an empty text when the token is not of that kind.
  QString imageAssetPath() const;
  QString imageFilePath() const;

  static QString defaultCategoryName();  // the "other" category
  static QString defaultImageToken();    // the leaf character

  bool operator==(const Product&) const = default;
};

struct ProductCategory {
  qint64 id = 0;
  QString name;
  // "#" followed by six or eight hex digits.
  QString colorHex = QStringLiteral("#2f8a3a");

  static ProductCategory fromMap(const QVariantMap& row);
  bool operator==(const ProductCategory&) const = default;
};

// An automatic discount of one product. The controller applies discountType: "fixed_price" sets
// the unit price to value, "percentage" discounts quantity x price x value / 100, anything else
// discounts value.
struct DiscountRule {
  double minQuantity = 0;
  QString discountType = QStringLiteral("fixed_price");
  double value = 0;

  // Required: id, product_id, and starts_at / ends_at as parsable date-times.
  static DiscountRule fromMap(const QVariantMap& row);
  bool operator==(const DiscountRule&) const = default;
};
