/*
 * Tests the catalogue and selling models. It covers sale types, and products, categories and
 * discount rules read from rows given as QVariantMap, plus the totals of cart lines and held
 * invoices. The row readers convert whole-valued numbers between integer and real columns and fill
 * defaults for absent or NULL optional columns. They throw RowFormatError, naming the type and the
 * column, when a required column is missing or holds the wrong kind of value. productRow is a
 * complete valid row that the tests change one column at a time.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "models/models.h"

namespace {

// Uses the value types the store hands back: integers as qint64, prices and weights as double.
// unit_price is an integer, so reading it into a double is tested too.
QVariantMap productRow() {
  return {
      {"id", qint64(7)},
      {"uuid", QStringLiteral("4b1c5a0e-1d1f-4c1e-9a43-1f6f5b8f2c11")},
      {"name", QStringLiteral("Tomato")},
      {"category_id", qint64(2)},
      {"category_name", QStringLiteral("Vegetables")},
      {"image_token", QStringLiteral("asset:products/tomato.png")},
      {"sale_type", QStringLiteral("box")},
      {"purchase_price", 800.0},
      {"price_per_kg", 1000.0},
      {"unit_price", qint64(1500)},
      {"stock_kg", 40.5},
      {"stock_boxes", qint64(3)},
      {"box_weight_kg", 10.0},
      {"shelf_life_days", qint64(5)},
      {"is_active", qint64(1)},
      {"barcode", QStringLiteral("200000700000")},
  };
}

}  // namespace

// allSaleTypes must list the five types in this order. Stored texts must match exactly, so any
// other text, including a different case or a leading space, reads as weight.
TEST(SaleType, StoredTextsLabelsAndUnknowns) {
  struct Case {
    const char* db;
    SaleType type;
    QString label;
    bool perKg;
  } cases[] = {
      {"weight", SaleType::weight, QStringLiteral("وزن"), true},
      {"kilo", SaleType::kilo, QStringLiteral("كيلو"), true},
      {"unit", SaleType::unit, QStringLiteral("عدد"), false},
      {"box", SaleType::box, QStringLiteral("صندوق"), false},
      {"piece", SaleType::piece, QStringLiteral("قطعة"), false},
  };
  ASSERT_EQ(allSaleTypes.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(allSaleTypes[i], c.type) << "declaration order";
    EXPECT_EQ(saleTypeFromDb(QString::fromLatin1(c.db)), c.type) << c.db;
    EXPECT_EQ(toDb(c.type), QLatin1String(c.db));
    EXPECT_EQ(labelOf(c.type), c.label) << c.db;
    // Only weight and kilo are priced per kilogram.
    EXPECT_EQ(isPricedPerKg(c.type), c.perKg) << c.db;
  }
  for (const char* unknown : {"", "Weight", "BOX", " box", "kg"}) {
    EXPECT_EQ(saleTypeFromDb(QString::fromLatin1(unknown)), SaleType::weight) << unknown;
  }
  // toString gives the enum-qualified name, unlike toDb, which gives the stored text.
  EXPECT_EQ(toString(SaleType::box), "SaleType.box");
}

// For a box product, salePrice is the unit price (1500), not price_per_kg. The asset: prefix of
// the image token is stripped to give the asset path, and the file path stays empty.
TEST(ProductFromMap, ReadsEveryFieldConvertingNumbers) {
  const Product p = Product::fromMap(productRow());
  EXPECT_EQ(p.id, 7);
  EXPECT_EQ(p.name, "Tomato");
  EXPECT_EQ(p.categoryId, 2);
  EXPECT_EQ(p.categoryName, "Vegetables");
  EXPECT_EQ(p.saleType, SaleType::box);
  EXPECT_DOUBLE_EQ(p.purchasePrice, 800);
  EXPECT_DOUBLE_EQ(p.unitPrice, 1500);  // stored as an integer
  EXPECT_DOUBLE_EQ(p.stockBoxes, 3);
  EXPECT_DOUBLE_EQ(p.stockKg, 40.5);
  EXPECT_EQ(p.shelfLifeDays, 5);
  EXPECT_DOUBLE_EQ(p.salePrice(), 1500);  // per unit for boxes
  EXPECT_EQ(p.imageAssetPath(), "products/tomato.png");
  EXPECT_EQ(p.imageFilePath(), "");

  QVariantMap row = productRow();
  // A whole-valued real in an integer column becomes that integer: 9.0 reads as 9.
  row["id"] = 9.0;  // a real in an integer column is converted
  row["shelf_life_days"] = 2.0;
  EXPECT_EQ(Product::fromMap(row).id, 9);
  EXPECT_EQ(Product::fromMap(row).shelfLifeDays, 2);
}

// A NULL image token gets a default token, checked both as text and as its UTF-8 bytes. An unknown
// or absent sale type reads as weight, removed numeric columns read as 0, and a missing category
// name gets a default label.
TEST(ProductFromMap, MissingOptionalColumnsTakeTheirDefaults) {
  QVariantMap row = productRow();
  row["image_token"] = QVariant();  // NULL
  row["sale_type"] = QStringLiteral("crate");
  for (const char* c : {"category_name", "price_per_kg", "unit_price", "purchase_price", "stock_kg",
                        "stock_boxes", "box_weight_kg", "is_active", "barcode"}) {
    row.remove(QString::fromLatin1(c));
  }
  const Product p = Product::fromMap(row);
  EXPECT_EQ(p.imageToken, QStringLiteral("🥬"));
  EXPECT_EQ(p.imageToken.toUtf8().toHex(), "f09fa5ac");
  EXPECT_EQ(p.categoryName, QStringLiteral("أخرى"));
  EXPECT_EQ(p.saleType, SaleType::weight);
  EXPECT_EQ(p.pricePerKg, 0);
  EXPECT_EQ(p.unitPrice, 0);
  EXPECT_EQ(p.stockKg, 0);
  EXPECT_EQ(p.imageAssetPath(), "");
  row.remove("sale_type");
  EXPECT_EQ(Product::fromMap(row).saleType, SaleType::weight);
}

// Missing required columns, text in numeric columns, a number in a text column and an infinite id
// must all throw. Even a numeric text such as "7" is not converted. The error's type name, its
// column and its message must all identify the offending column.
TEST(ProductFromMap, DamagedRowsThrowNamingTheColumn) {
  struct Case {
    const char* column;
    QVariant value;  // invalid: remove the column
  } cases[] = {
      {"id", QVariant()},
      {"uuid", QVariant()},
      {"name", QVariant()},
      {"category_id", QVariant()},
      {"shelf_life_days", QVariant()},
      {"id", QStringLiteral("7")},
      {"name", qint64(5)},
      {"category_id", QStringLiteral("two")},
      {"price_per_kg", QStringLiteral("1000")},
      {"stock_kg", QStringLiteral("")},
      {"is_active", QStringLiteral("yes")},
      {"barcode", qint64(200000700000)},
      {"id", std::numeric_limits<double>::infinity()},
  };
  for (const auto& c : cases) {
    QVariantMap row = productRow();
    if (c.value.isValid()) {
      row[c.column] = c.value;
    } else {
      row.remove(c.column);
    }
    try {
      Product::fromMap(row);
      ADD_FAILURE() << "no error for " << c.column;
    } catch (const RowFormatError& e) {
      EXPECT_EQ(e.typeName(), "Product");
      EXPECT_EQ(e.column(), QLatin1String(c.column));
      EXPECT_NE(std::string(e.what()).find(c.column), std::string::npos) << e.what();
    }
  }
  // A NULL in a required column is as missing as an absent one.
  QVariantMap row = productRow();
  // A NULL in a required column is as missing as an absent one.
  row["name"] = QVariant();
  EXPECT_THROW(Product::fromMap(row), RowFormatError);
  // Callers that catch std::runtime_error also catch these row errors.
  static_assert(std::is_base_of_v<std::runtime_error, RowFormatError>);
}

// A category accepts a NULL icon and falls back to a default colour, but it requires a name. A
// discount rule needs id, product_id, starts_at and ends_at. Its other columns fall back to
// defaults, with discount type fixed_price.
TEST(ProductCategoryAndDiscountRule, DefaultsAndRequiredColumns) {
  const auto cat = ProductCategory::fromMap(
      {{"id", qint64(1)}, {"name", QStringLiteral("Fruit")}, {"icon", QVariant()}});
  EXPECT_EQ(cat.colorHex, "#2f8a3a");
  EXPECT_THROW(ProductCategory::fromMap({{"id", qint64(1)}}), RowFormatError);

  const QVariantMap rule{{"id", qint64(1)},
                         {"product_id", qint64(7)},
                         {"min_quantity", qint64(5)},
                         {"discount_type", QStringLiteral("percentage")},
                         {"value", 10.0},
                         {"starts_at", QStringLiteral("2026-01-01T00:00:00.000")},
                         {"ends_at", QStringLiteral("2026-12-31")},
                         {"is_active", qint64(1)}};
  const DiscountRule d = DiscountRule::fromMap(rule);
  EXPECT_DOUBLE_EQ(d.minQuantity, 5);
  EXPECT_EQ(d.discountType, "percentage");
  EXPECT_DOUBLE_EQ(d.value, 10);

  QVariantMap bare = rule;
  for (const char* c : {"min_quantity", "discount_type", "value", "is_active"}) bare.remove(c);
  EXPECT_EQ(DiscountRule::fromMap(bare), DiscountRule{});
  EXPECT_EQ(DiscountRule{}.discountType, "fixed_price");

  for (const char* column : {"id", "product_id", "starts_at", "ends_at"}) {
    QVariantMap row = rule;
    row.remove(column);
    EXPECT_THROW(DiscountRule::fromMap(row), RowFormatError) << column;
  }
  // Dates must be real, zero-padded and past year zero. Empty text, words, a thirtieth of
  // February, month 13, an unpadded month and letters inside the month are all refused.
  for (const char* bad : {"", "soon", "2026-02-30", "2026-13-01T00:00", "2026-2-09T10:00",
                          "0000-01-01", "2026-0a-01"}) {
    QVariantMap row = rule;
    row["ends_at"] = QString::fromLatin1(bad);
    EXPECT_THROW(DiscountRule::fromMap(row), RowFormatError) << bad;
  }
}

// A line total is quantity times price minus discount, clamped at zero. For example, 2.5 × 1000 −
// 3000 = −500, which becomes 0.
TEST(CartLine, TotalNeverBelowZero) {
  struct Case {
    double quantity, price, discount, total;
  } cases[] = {
      {2.5, 1000, 0, 2500}, {2.5, 1000, 500, 2000},
      {2.5, 1000, 2500, 0}, {2.5, 1000, 3000, 0},  // not -500
      {0, 1000, 0, 0},
  };
  for (const auto& c : cases) {
    const CartLine line = CartLine::create(Product{}, c.quantity, c.price, c.discount);
    EXPECT_DOUBLE_EQ(line.total(), c.total) << c.quantity << " " << c.price << " " << c.discount;
  }
}

// Every create and every copy gets a fresh 36-character version-4 UUID, with the version digit at
// index 14. Setting a copy's id back makes it equal to the original, so copy keeps every other
// field.
TEST(CartLine, FreshIdsForNewLinesAndCopies) {
  const CartLine a =
      CartLine::create(Product::fromMap(productRow()), 1, 1500, 0, QStringLiteral("rule"));
  const CartLine b = CartLine::create(a.product, 1, 1500);
  EXPECT_EQ(a.id.size(), 36);
  EXPECT_EQ(a.id.at(14), QLatin1Char('4')) << "version 4";
  EXPECT_NE(a.id, b.id);
  EXPECT_EQ(a.discountReason, "rule");
  EXPECT_FALSE(a.manualPriceReason.has_value());

  const CartLine c = a.copy();
  EXPECT_NE(c.id, a.id);
  CartLine sameId = c;
  sameId.id = a.id;
  EXPECT_EQ(sameId, a) << "a copy keeps everything but the id";
}

// The lines total 2.5 × 1000 = 2500, 3 × 1500 − 500 = 4000, and 1 × 100 − 900, clamped to 0. An
// empty invoice totals 0. labelFor puts the number after a fixed label.
TEST(HeldInvoice, TotalIsTheSumOfClampedLineTotalsAndLabelCarriesTheNumber) {
  HeldInvoice held;
  held.lines = {CartLine::create(Product{}, 2.5, 1000), CartLine::create(Product{}, 3, 1500, 500),
                CartLine::create(Product{}, 1, 100, 900)};
  EXPECT_DOUBLE_EQ(held.total(), 2500 + 4000 + 0);
  EXPECT_DOUBLE_EQ(HeldInvoice{}.total(), 0);
  EXPECT_EQ(HeldInvoice::labelFor(3), QStringLiteral("معلقة 3"));
}
