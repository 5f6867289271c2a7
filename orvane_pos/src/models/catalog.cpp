/*
 * Maps each SaleType to its stored text and screen label through one table. Turns product,
 * category and discount-rule rows into values through RowReader, which throws RowFormatError when
 * a column is damaged. Some columns, such as uuid, is_active, barcode, id, product_id and the rule
 * dates, are only validated and then dropped. Product then picks its sale price by sale type and
 * splits its image token into an asset path or a file path.
 */
#include "models/catalog.h"

#include "models/row_reader.h"

namespace {

struct SaleTypeText {
  SaleType type;
  const char* db;
  QString label;
};

// Built once, on first use, as a function-local static. Its order matches allSaleTypes, and
// textsOf and saleTypeFromDb search it linearly.
const std::array<SaleTypeText, 5>& saleTypeTexts() {
  static const std::array<SaleTypeText, 5> t{{
      {SaleType::weight, "weight", QStringLiteral("وزن")},
      {SaleType::kilo, "kilo", QStringLiteral("كيلو")},
      {SaleType::unit, "unit", QStringLiteral("عدد")},
      {SaleType::box, "box", QStringLiteral("صندوق")},
      {SaleType::piece, "piece", QStringLiteral("قطعة")},
  }};
  return t;
}

const SaleTypeText& textsOf(SaleType type) {
  for (const auto& t : saleTypeTexts()) {
    if (t.type == type) return t;
  }
  // Reached only by a value outside the five enumerators, such as a cast integer, which then reads
  // as weight.
  return saleTypeTexts()[0];
}

}  // namespace

SaleType saleTypeFromDb(const QString& text) {
  for (const auto& t : saleTypeTexts()) {
    // The comparison is exact and case-sensitive, so "Box" or " box" falls through to weight.
    if (text == QLatin1String(t.db)) return t.type;
  }
  return SaleType::weight;
}

QString toDb(SaleType type) { return QString::fromLatin1(textsOf(type).db); }
QString labelOf(SaleType type) { return textsOf(type).label; }
// For example, SaleType::kilo gives "SaleType.kilo".
QString toString(SaleType type) { return QStringLiteral("SaleType.") + toDb(type); }
bool isPricedPerKg(SaleType type) { return type == SaleType::weight || type == SaleType::kilo; }

QString Product::defaultCategoryName() { return QStringLiteral("أخرى"); }
QString Product::defaultImageToken() { return QStringLiteral("🥬"); }

Product Product::fromMap(const QVariantMap& row) {
  const models::RowReader r(row, "Product");
  Product p;
  p.id = r.requiredInteger("id");
  // uuid must be present and a text, but it is not kept. is_active and barcode below are checked
  // only when present.
  r.checkText("uuid", true);
  p.name = r.requiredText("name");
  p.categoryId = r.requiredInteger("category_id");
  // A missing or NULL category_name gives the default "other" name; a non-text value still throws.
  p.categoryName = r.textOr("category_name", defaultCategoryName());
  p.imageToken = r.textOr("image_token", defaultImageToken());
  // enumText never throws, so a missing, NULL, non-text or unknown sale_type gives weight instead
  // of failing the row.
  p.saleType = saleTypeFromDb(r.enumText("sale_type"));
  // These columns accept an integer or a real. Missing or NULL gives 0, and a text throws.
  p.pricePerKg = r.doubleOr("price_per_kg", 0);
  p.unitPrice = r.doubleOr("unit_price", 0);
  p.purchasePrice = r.doubleOr("purchase_price", 0);
  p.stockKg = r.doubleOr("stock_kg", 0);
  p.stockBoxes = r.doubleOr("stock_boxes", 0);
  p.boxWeightKg = r.doubleOr("box_weight_kg", 0);
  // Also throws when the stored number does not fit an int.
  p.shelfLifeDays = r.requiredInt("shelf_life_days");
  r.checkNumber("is_active");
  r.checkText("barcode");
  return p;
}

// For example, a kilo product with pricePerKg 1500 and unitPrice 0 sells at 1500, while a box
// product sells at unitPrice.
double Product::salePrice() const { return isPricedPerKg(saleType) ? pricePerKg : unitPrice; }

QString Product::imageAssetPath() const {
  // mid(6) drops the six characters of "asset:", so "asset:veg/leek.png" gives "veg/leek.png". The
  // prefix test is case-sensitive.
  return imageToken.startsWith(QLatin1String("asset:")) ? imageToken.mid(6) : QString();
}

QString Product::imageFilePath() const {
  return imageToken.startsWith(QLatin1String("file:")) ? imageToken.mid(5) : QString();
}

ProductCategory ProductCategory::fromMap(const QVariantMap& row) {
  const models::RowReader r(row, "ProductCategory");
  ProductCategory c;
  c.id = r.requiredInteger("id");
  c.name = r.requiredText("name");
  // The default applies only when color_hex is missing or NULL. A present text is taken without
  // checking its hex form.
  c.colorHex = r.textOr("color_hex", QStringLiteral("#2f8a3a"));
  r.checkText("icon");
  return c;
}

DiscountRule DiscountRule::fromMap(const QVariantMap& row) {
  const models::RowReader r(row, "DiscountRule");
  // id and product_id must be present integers, but DiscountRule keeps neither.
  r.requiredInteger("id");
  r.requiredInteger("product_id");
  DiscountRule d;
  d.minQuantity = r.doubleOr("min_quantity", 0);
  d.discountType = r.textOr("discount_type", QStringLiteral("fixed_price"));
  d.value = r.doubleOr("value", 0);
  // Both times must parse or the row fails. The rule keeps neither, so the active period is not
  // applied here.
  r.requiredDateTime("starts_at");
  r.requiredDateTime("ends_at");
  r.checkNumber("is_active");
  return d;
}
