/*
 * Builds an XLSX workbook of sales rows and puts it in the user's exports folder. exportDailyExcel
 * makes the folder, takes the store's recentSales, names the file from the clock's time and hands
 * both to writeSalesWorkbook. That method writes one heading row and one text row per sale with
 * libxlsxwriter into a scratch folder. It reads the result back and checks that the bytes end in a
 * whole zip end record; only then does it pass them to platform::writeWholeFile. totalText turns a
 * grand total into whole-number text, and removeWriterLeftovers clears what an interrupted
 * whole-file write left in the exports folder.
 */
#include "services/export_service.h"

#include <xlsxwriter.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>

#include "app_database/app_database.h"
#include "platform/clock.h"
#include "platform/user_folders.h"
#include "platform/whole_file.h"

namespace {

const QString kSheetName = QString::fromUtf8("تقرير اليوم");
// Headings of columns 0 to 4, in the same order as kColumns below.
const QString kHInvoice = QString::fromUtf8("رقم الفاتورة");
const QString kHTotal = QString::fromUtf8("الإجمالي");
const QString kHType = QString::fromUtf8("النوع");
const QString kHCashier = QString::fromUtf8("الكاشير");
const QString kHDate = QString::fromUtf8("التاريخ");

// Keys read from each sale; the value under kColumns[i] goes into the column headed headers[i].
const char* const kColumns[] = {"invoice_number", "grand_total", "sale_type", "cashier",
                                "created_at"};

// Missing and null values both become an empty text, so the cell is still written but blank.
QString textOf(const QVariant& v) { return v.isValid() && !v.isNull() ? v.toString() : QString(); }

// True when bytes end with a zip archive's end record (its comment, if any, after it): a writer
// that stopped part-way leaves none.
bool isWholeZip(const QByteArray& bytes) {
  // 22 bytes is the fixed part of the zip end record; its last two bytes hold the length of the
  // comment that follows it.
  constexpr qsizetype kEndRecord = 22;
  const qsizetype at = bytes.lastIndexOf(QByteArrayLiteral("PK\x05\x06"));
  // The record must lie wholly inside the bytes before end[20] and end[21] are read, so the length
  // bytes are never read past the buffer.
  if (bytes.size() < kEndRecord || at < 0 || at + kEndRecord > bytes.size()) return false;
  const auto* end = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
  // Little-endian length. For example, bytes 5 and 0 give a comment of 5, so a 100-byte file with
  // the record at 73 is whole because 73 + 22 + 5 = 100.
  const qsizetype comment = end[20] | (end[21] << 8);
  return at + kEndRecord + comment == bytes.size();
}

}  // namespace

ExportService::ExportService(AppDatabase& database, QString documentsFolder)
    : database_(database), documentsFolder_(std::move(documentsFolder)) {}

QString ExportService::totalText(const QVariant& grandTotal) {
  bool ok = false;
  // An invalid, null or non-numeric value leaves ok false and gives "0", as do NaN and the
  // infinities.
  const double value = grandTotal.isValid() && !grandTotal.isNull() ? grandTotal.toDouble(&ok) : 0;
  if (!ok || !std::isfinite(value)) return QStringLiteral("0");
  // From 9e18 up, llround's long long may not hold the value, and a double that large is already
  // whole, so it is printed with no decimals.
  if (std::fabs(value) >= 9.0e18) return QString::number(std::round(value), 'f', 0);
  // Halves go away from zero: 2.5 gives "3" and -2.5 gives "-3".
  return QString::number(static_cast<qlonglong>(std::llround(value)));
}

void ExportService::writeSalesWorkbook(const QList<QVariantMap>& sales, const QString& path) {
  // The workbook writer works on a file of its own: it is made in a private scratch folder,
  // read back, checked to be a whole zip archive, and only then written to path through the
  // program's one writer, which replaces path only once every byte is on the disk. A failed
  // export never leaves a partial or empty file where the user looks.
  QTemporaryDir scratch(QDir(QDir::tempPath()).filePath(QStringLiteral("orvane_export_XXXXXX")));
  if (!scratch.isValid()) {
    throw std::runtime_error("cannot make a scratch folder for the workbook " +
                             path.toStdString() + ": " + scratch.errorString().toStdString());
  }
  const QString scratchFile = scratch.filePath(QStringLiteral("daily_sales.xlsx"));
  // encodeName gives the path in the file system's encoding, which the C library takes as plain
  // bytes.
  const QByteArray tempPath = QFile::encodeName(scratchFile);

  lxw_workbook_options options{};
  options.constant_memory = LXW_FALSE;
  options.use_zip64 = LXW_FALSE;
  const QByteArray scratchFolder = QFile::encodeName(scratch.path());
  // The writer's own temporary files go into the scratch folder, which QTemporaryDir deletes when
  // this method returns or throws.
  options.tmpdir = const_cast<char*>(scratchFolder.constData());
  lxw_workbook* workbook = workbook_new_opt(tempPath.constData(), &options);
  if (!workbook) throw std::runtime_error("cannot start the workbook " + path.toStdString());

  // failure keeps the first error only. Once it is set, later writes are skipped, but the workbook
  // is still closed so that it is freed.
  std::string failure;
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, kSheetName.toUtf8().constData());
  // A null sheet sets failure before any write, so write returns at once and never hands the null
  // sheet to the library.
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
  // Row 0 holds the five headings, and sales start at row 1.
  for (lxw_col_t c = 0; c < 5; ++c) write(0, c, headers[c]);
  lxw_row_t row = 1;
  // Each sale becomes one row in list order. Every value is written as text, the total through
  // totalText so that it reads as a whole number.
  for (const QVariantMap& sale : sales) {
    write(row, 0, textOf(sale.value(QLatin1String(kColumns[0]))));
    write(row, 1, totalText(sale.value(QLatin1String(kColumns[1]))));
    write(row, 2, textOf(sale.value(QLatin1String(kColumns[2]))));
    write(row, 3, textOf(sale.value(QLatin1String(kColumns[3]))));
    write(row, 4, textOf(sale.value(QLatin1String(kColumns[4]))));
    ++row;
  }
  const lxw_error closed = workbook_close(workbook);  // also frees the workbook
  // An earlier write failure is kept over the close error, since it names the first thing that
  // went wrong.
  if (failure.empty() && closed != LXW_NO_ERROR) {
    failure = std::string("cannot save the workbook: ") + lxw_strerror(closed);
  }
  QByteArray bytes;
  if (failure.empty()) {
    QFile made(scratchFile);
    if (!made.open(QIODevice::ReadOnly)) {
      failure = "cannot read the workbook back: " + made.errorString().toStdString();
    } else {
      bytes = made.readAll();
      // A short read counts as a failure, so truncated bytes never reach path.
      if (bytes.size() != made.size()) failure = "cannot read the workbook back";
    }
  }
  if (failure.empty() && !isWholeZip(bytes)) failure = "the workbook writer produced no whole file";
  // Every failure throws here, before path is touched.
  if (!failure.empty()) throw std::runtime_error(failure + " (" + path.toStdString() + ")");
  platform::writeWholeFile(QFileInfo(path).absoluteFilePath(), bytes, 0600);
}

void ExportService::removeWriterLeftovers() const {
  platform::removeWholeFileLeftovers(
      platform::documentsFolderPath(documentsFolder_, QStringLiteral("exports")));
}

// The name carries local time to the second, so two exports in the same second share a name and
// the later one replaces the earlier.
QString ExportService::exportDailyExcel() {
  const QString folder =
      platform::makeDocumentsFolder(documentsFolder_, QStringLiteral("exports"));
  // The sales are read before the file is named; store errors pass through unchanged.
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
