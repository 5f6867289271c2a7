#pragma once
// ExportService writes the sales export of the reports panel: an XLSX workbook of the newest
// sales (the store's recentSales, whatever their day), one text cell per value.
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class AppDatabase;

class ExportService {
 public:
  // documentsFolder: the user's documents folder to write under; empty asks the platform.
  explicit ExportService(AppDatabase& database, QString documentsFolder = {});

  // Writes documents/"Orvane Lumo"/exports/daily_sales_<yyyyMMdd_HHmmss>.xlsx (an existing
  // file of that name is replaced) and returns its path. Store errors pass through; a folder or
  // writer failure throws std::runtime_error and leaves no file behind.
  QString exportDailyExcel();
  // Removes what a workbook's writer killed mid-write left in the exports folder.
  void removeWriterLeftovers() const;

  // The workbook of the given sales rows (keys invoice_number, grand_total, sale_type,
  // created_at, cashier) written to path, replacing it only once the workbook is complete.
  static void writeSalesWorkbook(const QList<QVariantMap>& sales, const QString& path);

  // A grand total as the sheet shows it: a whole number, halves away from zero; 0 when missing.
  static QString totalText(const QVariant& grandTotal);

 private:
  AppDatabase& database_;
  QString documentsFolder_;
};
