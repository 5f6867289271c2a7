// Time to write the two documents as a user asks for them: the PDF sheet of a 40-item
// shortage record (font lookup, layout, embedding, file) and the workbook of 50 sales.
#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "services/export_service.h"
#include "services/receipt_service.h"

namespace {

// The PDF writer needs an application object; the benchmark main may not have made one.
void ensureApplication() {
  if (QCoreApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "orvane_bench";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);  // lives until the process ends
}

DailyShortage shortage(int items) {
  DailyShortage r;
  r.id = 1;
  r.recordNumber = QStringLiteral("DNS-20260509-001");
  r.shopperName = QStringLiteral("أبو علي");
  r.phone = QStringLiteral("07701234567");
  r.recordDate = QDateTime(QDate(2026, 5, 9), QTime(0, 0));
  r.requiredDate = QDateTime(QDate(2026, 5, 10), QTime(0, 0));
  r.status = ShortageStatus::preparing;
  r.notes = QStringLiteral("قبل الظهر");
  for (int i = 0; i < items; ++i) {
    DailyShortageItem item;
    item.productName = QStringLiteral("طماطم حمراء %1").arg(i + 1);
    item.unit = i % 3 == 0 ? ShortageUnit::kg : ShortageUnit::box;
    item.quantity = 2.5 + i;
    item.itemNotes = i % 2 ? QStringLiteral("من المزرعة") : QString();
    r.items.append(item);
  }
  r.itemsCount = items;
  return r;
}

void BM_ShortagePdf40Items(benchmark::State& state) {
  ensureApplication();
  QTemporaryDir dir;
  ReceiptService service(dir.path());
  const DailyShortage record = shortage(40);
  UserSession session;
  session.name = QStringLiteral("سارة");
  for (auto _ : state) {
    benchmark::DoNotOptimize(service.saveDailyShortagePdf(AppSettings(), record, session));
  }
}
BENCHMARK(BM_ShortagePdf40Items)->Unit(benchmark::kMillisecond);

void BM_SalesWorkbook50Sales(benchmark::State& state) {
  QTemporaryDir dir;
  QList<QVariantMap> sales;
  for (int i = 0; i < 50; ++i) {
    sales.append({{QStringLiteral("invoice_number"), QStringLiteral("INV-20260509-%1").arg(i)},
                  {QStringLiteral("grand_total"), 1250.5 * (i + 1)},
                  {QStringLiteral("sale_type"), i % 4 ? QStringLiteral("cash") : QStringLiteral("credit")},
                  {QStringLiteral("created_at"), QStringLiteral("2026-05-09T10:15:00.000")},
                  {QStringLiteral("cashier"), QStringLiteral("سارة")}});
  }
  const QString path = dir.filePath(QStringLiteral("daily_sales.xlsx"));
  for (auto _ : state) {
    ExportService::writeSalesWorkbook(sales, path);
  }
}
BENCHMARK(BM_SalesWorkbook50Sales)->Unit(benchmark::kMillisecond);

}  // namespace
