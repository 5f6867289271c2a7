#pragma once
// Report and log values: DashboardReport, ScaleLogEntry.
#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

// Today's figures. The initial report, before the first load, is all zeros.
struct DashboardReport {
  int invoiceCount = 0;
  double salesTotal = 0;
  double cashSales = 0;
  double creditSales = 0;
  double manualIncome = 0;
  double discounts = 0;
  double expenses = 0;
  double dailyTotal = 0;
  double wasteCost = 0;
  double netProfit = 0;
  double totalDebts = 0;
  int pendingSync = 0;

  bool operator==(const DashboardReport&) const = default;
};

// One row of scale_logs.
struct ScaleLogEntry {
  std::optional<QString> level;
  std::optional<QString> portName;
  std::optional<QString> message;
  std::optional<QString> rawSample;
  QDateTime createdAt;  // local time; missing or unparseable: the time of reading

  static ScaleLogEntry fromMap(const QVariantMap& row);
  bool operator==(const ScaleLogEntry&) const = default;
};
