#include "services/export_service.h"

#include <xlsxwriter.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "app_database/app_database.h"
#include "platform/clock.h"
#include "platform/user_folders.h"

namespace {

const QString kSheetName = QString::fromUtf8("تقرير اليوم");
const QString kHInvoice = QString::fromUtf8("رقم الفاتورة");
const QString kHTotal = QString::fromUtf8("الإجمالي");
const QString kHType = QString::fromUtf8("النوع");
const QString kHCashier = QString::fromUtf8("الكاشير");
const QString kHDate = QString::fromUtf8("التاريخ");

const char* const kColumns[] = {"invoice_number", "grand_total", "sale_type", "cashier",
                                "created_at"};

QString textOf(const QVariant& v) { return v.isValid() && !v.isNull() ? v.toString() : QString(); }

}  // namespace

ExportService::ExportService(AppDatabase& database, QString documentsFolder)
    : database_(database), documentsFolder_(std::move(documentsFolder)) {}

QString ExportService::totalText(const QVariant& grandTotal) {
  bool ok = false;
  const double value = grandTotal.isValid() && !grandTotal.isNull() ? grandTotal.toDouble(&ok) : 0;
  if (!ok || !std::isfinite(value)) return QStringLiteral("0");
  if (std::fabs(value) >= 9.0e18) return QString::number(std::round(value), 'f', 0);
  return QString::number(static_cast<qlonglong>(std::llround(value)));
}

void ExportService::writeSalesWorkbook(const QList<QVariantMap>& sales, const QString& path) {
  const QFileInfo target(path);
  // The workbook is built under a temporary name beside the target and moved over it once
  // complete: a failed export never leaves a partial or empty file where the user looks.
  QTemporaryFile reserve(target.absoluteDir().filePath(QStringLiteral(".daily_sales_XXXXXX.part")));
  if (!reserve.open()) {
    throw std::runtime_error("cannot write in " + target.absolutePath().toStdString() + ": " +
                             reserve.errorString().toStdString());
  }
  const QByteArray tempPath = QFile::encodeName(reserve.fileName());
  reserve.close();

  lxw_workbook_options options{};
  options.constant_memory = LXW_FALSE;
  options.use_zip64 = LXW_FALSE;
  lxw_workbook* workbook = workbook_new_opt(tempPath.constData(), &options);
  if (!workbook) throw std::runtime_error("cannot start the workbook " + path.toStdString());

  std::string failure;
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, kSheetName.toUtf8().constData());
  if (!sheet) failure = "cannot add the sheet";
  const auto write = [&](lxw_row_t row, lxw_col_t col, const QString& text) {
    if (!failure.empty()) return;
    const lxw_error err = worksheet_write_string(sheet, row, col, text.toUtf8().constData(), nullptr);
    if (err != LXW_NO_ERROR) {
      failure = "cannot write cell " + std::to_string(row) + ":" + std::to_string(col) + ": " +
                lxw_strerror(err);
    }
  };
  const QString headers[] = {kHInvoice, kHTotal, kHType, kHCashier, kHDate};
  for (lxw_col_t c = 0; c < 5; ++c) write(0, c, headers[c]);
  lxw_row_t row = 1;
  for (const QVariantMap& sale : sales) {
    write(row, 0, textOf(sale.value(QLatin1String(kColumns[0]))));
    write(row, 1, totalText(sale.value(QLatin1String(kColumns[1]))));
    write(row, 2, textOf(sale.value(QLatin1String(kColumns[2]))));
    write(row, 3, textOf(sale.value(QLatin1String(kColumns[3]))));
    write(row, 4, textOf(sale.value(QLatin1String(kColumns[4]))));
    ++row;
  }
  const lxw_error closed = workbook_close(workbook);  // also frees the workbook
  if (failure.empty() && closed != LXW_NO_ERROR) {
    failure = std::string("cannot save the workbook: ") + lxw_strerror(closed);
  }
  if (failure.empty() && QFileInfo(reserve.fileName()).size() == 0) {
    failure = "the workbook writer produced an empty file";
  }
  if (!failure.empty()) {
    QFile::remove(reserve.fileName());
    throw std::runtime_error(failure + " (" + path.toStdString() + ")");
  }
  std::error_code ec;
  std::filesystem::rename(std::filesystem::path(tempPath.constData()),
                          std::filesystem::path(QFile::encodeName(target.absoluteFilePath()).constData()),
                          ec);
  if (ec) {
    QFile::remove(reserve.fileName());
    throw std::runtime_error("cannot write " + path.toStdString() + ": " + ec.message());
  }
  reserve.setAutoRemove(false);  // its name now belongs to the finished workbook
}

QString ExportService::exportDailyExcel() {
  const QString documents =
      documentsFolder_.isEmpty() ? platform::userDocumentsFolder() : documentsFolder_;
  const QString folder = platform::createFolderPath(
      QDir(documents).filePath(QString::fromUtf8(platform::kAppFolderName) +
                               QStringLiteral("/exports")));
  const QList<QVariantMap> sales = database_.recentSales();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      platform::clock().now().time_since_epoch())
                      .count();
  const QString stamp =
      QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyyMMdd_HHmmss"));
  const QString path =
      QDir(folder).filePath(QStringLiteral("daily_sales_") + stamp + QStringLiteral(".xlsx"));
  writeSalesWorkbook(sales, path);
  return path;
}
