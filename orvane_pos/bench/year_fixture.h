#pragma once
// A generated year of shop data for benchmarks: a database made by AppDatabase::open in a
// temporary folder (so it carries the real schema, seed and catalog), then filled with direct
// SQL in one transaction: products up to `products` in total (each with its scale barcode,
// price row and stock batch), customers, and `sales` sales of `linesPerSale` lines spread over
// the 365 days that end today, each with its invoice, items, stock movements, payment, queue
// entry and audit row, and one in ten on debt with its customer debt.
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "app_database/app_database.h"

struct YearFixtureOptions {
  int products = 5000;
  int sales = 290000;
  int linesPerSale = 3;
  int customers = 300;
  unsigned seed = 20260509;
};

class YearFixture {
 public:
  explicit YearFixture(const YearFixtureOptions& options = {});
  ~YearFixture();
  YearFixture(const YearFixture&) = delete;
  YearFixture& operator=(const YearFixture&) = delete;

  // The default year, built on first use and kept for the life of the process.
  static YearFixture& shared();

  AppDatabase& db() { return *db_; }
  const QString& folder() const { return folder_; }
  // Ids of every product and customer, in id order.
  const QList<qint64>& productIds() const { return productIds_; }
  const QList<qint64>& customerIds() const { return customerIds_; }
  // Seconds the generation took (opening included).
  double secondsToBuild() const { return secondsToBuild_; }

 private:
  void generate(const YearFixtureOptions& options);

  QTemporaryDir dir_;
  QString folder_;
  std::unique_ptr<AppDatabase> db_;
  QList<qint64> productIds_;
  QList<qint64> customerIds_;
  double secondsToBuild_ = 0;
};
