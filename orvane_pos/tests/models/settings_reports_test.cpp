/*
 * Tests the settings and report models. It covers application settings and barcode-scale settings
 * with their defaults and copyWith, scale connection settings read from and written to rows, scale
 * log entries, and the empty dashboard report. The local FixedClockScope freezes the program clock
 * wherever a time stamp is produced. That happens for updated_at when toMap writes a row, and for
 * createdAt when a log entry has no readable time.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <memory>

#include "models/models.h"

namespace {

// Unlike the scope in the shortage tests, this one keeps no handle, so the time cannot be moved
// during a test.
class FixedClockScope {
 public:
  explicit FixedClockScope(platform::TimePoint t) {
    platform::setClock(std::make_shared<platform::FixedClock>(t));
  }
  ~FixedClockScope() { platform::setClock(nullptr); }
};

}  // namespace

// copyWith takes the scale port first, then the market name, phone and printer name. Arguments
// left out, and fields it does not take such as owner and address, keep their values.
TEST(AppSettings, InitialValuesAndCopyWith) {
  const AppSettings initial;
  EXPECT_EQ(initial.marketName, QStringLiteral("علوة الخضار"));
  EXPECT_EQ(initial.currency, QStringLiteral("د.ع"));
  EXPECT_EQ(initial.scalePort, "COM1");
  EXPECT_EQ(initial.themeMode, "light");
  EXPECT_EQ(initial.ownerName, "");

  AppSettings stored = initial;
  stored.ownerName = QStringLiteral("Owner");
  stored.address = QStringLiteral("Street 1");
  const AppSettings onlyPort = stored.copyWith(QStringLiteral("COM3"));
  AppSettings expected = stored;
  expected.scalePort = QStringLiteral("COM3");
  EXPECT_EQ(onlyPort, expected);

  const AppSettings all = stored.copyWith(QStringLiteral("COM2"), QStringLiteral("Market"),
                                          QStringLiteral("0770"), QStringLiteral("Printer"));
  EXPECT_EQ(all.marketName, "Market");
  EXPECT_EQ(all.phone, "0770");
  EXPECT_EQ(all.printerName, "Printer");
  EXPECT_EQ(all.ownerName, "Owner");
  EXPECT_EQ(all.address, "Street 1");
}

TEST(BarcodeScaleSettings, DefaultsAndCopyWith) {
  const BarcodeScaleSettings d;
  EXPECT_EQ(d.defaultScaleCode, "27");
  EXPECT_EQ(d.ip, "192.168.1.87");
  EXPECT_EQ(d.networkPort, "4001");
  EXPECT_EQ(d.type, "KALVOR_PRO");
  EXPECT_EQ(d.comPort, "COM4");

  // Takes the network address, port and type. The scale code and serial port follow as optional
  // arguments and keep their values when left out.
  const auto c = d.copyWith("10.0.0.5", "5001", "KALVOR_DLL");
  EXPECT_EQ(c.ip, "10.0.0.5");
  EXPECT_EQ(c.networkPort, "5001");
  EXPECT_EQ(c.type, "KALVOR_DLL");
  EXPECT_EQ(c.defaultScaleCode, "27");
  EXPECT_EQ(c.comPort, "COM4");
  const auto c2 =
      c.copyWith(c.ip, c.networkPort, c.type, QStringLiteral("28"), QStringLiteral("COM7"));
  EXPECT_EQ(c2.defaultScaleCode, "28");
  EXPECT_EQ(c2.comPort, "COM7");
}

// A row without protocol_type, unit, weight_regex or the last-result columns reads as a serial
// link in kg, with the default pattern and no last result. An empty map equals default settings:
// 9600 baud, 8 data bits, no parity, 1 stop bit.
TEST(ScaleConnectionSettings, RowFromBeforeTheAddedColumnsReadsAsSerialLink) {
  const QVariantMap oldRow{{"id", qint64(1)},
                           {"name", QStringLiteral("Main")},
                           {"port_name", QStringLiteral("COM3")},
                           {"baud_rate", qint64(4800)},
                           {"data_bits", qint64(7)},
                           {"stop_bits", qint64(2)},
                           {"parity", QStringLiteral("even")},
                           {"calibration_factor", 1.0},
                           {"is_active", qint64(1)},
                           {"updated_at", QStringLiteral("2025-01-01T00:00:00.000")}};
  const auto s = ScaleConnectionSettings::fromMap(oldRow);
  EXPECT_EQ(s.id, 1);
  EXPECT_EQ(s.baudRate, 4800);
  EXPECT_EQ(s.dataBits, 7);
  EXPECT_EQ(s.stopBits, 2);
  EXPECT_EQ(s.protocolType, "serial");
  EXPECT_EQ(s.unit, "kg");
  EXPECT_EQ(s.weightRegex, defaultWeightPattern());
  EXPECT_FALSE(s.lastSuccessAt || s.lastError || s.rawSample);

  EXPECT_EQ(ScaleConnectionSettings::fromMap({}), ScaleConnectionSettings{});
  const ScaleConnectionSettings empty;
  EXPECT_FALSE(empty.id.has_value());
  EXPECT_EQ(empty.name, "Scale");
  EXPECT_EQ(empty.baudRate, 9600);
  EXPECT_EQ(empty.dataBits, 8);
  EXPECT_EQ(empty.parity, "none");
  EXPECT_EQ(empty.stopBits, 1);
}

// Group 1 is an optional sign, spaces, digits and an optional decimal part with a dot or comma.
// Group 2 is an optional unit. "ST,GS," holds no digit, so the match starts at the sign. The
// captured number keeps its inner spaces, so a reader must strip them before converting.
TEST(ScaleConnectionSettings, DefaultPatternReadsWeights) {
  EXPECT_EQ(defaultWeightPattern(), R"re(([+-]?\s*\d+(?:[\.,]\d+)?)\s*(KG|KGS|G|GM|LB)?)re");
  const QRegularExpression re(defaultWeightPattern());
  ASSERT_TRUE(re.isValid());
  const auto m = re.match(QStringLiteral("ST,GS,+  1.250KG"));
  ASSERT_TRUE(m.hasMatch());
  EXPECT_EQ(m.captured(1), "+  1.250");
  EXPECT_EQ(m.captured(2), "KG");
}

// Any unreadable last_success_at (NULL, empty, text or a number) becomes no value instead of
// throwing, unlike the required dates of other rows.
TEST(ScaleConnectionSettings, LastSuccessNeverFailsTheRead) {
  for (const QVariant& v : {QVariant(), QVariant(QStringLiteral("")),
                            QVariant(QStringLiteral("not a time")), QVariant(qint64(5))}) {
    EXPECT_FALSE(ScaleConnectionSettings::fromMap({{"last_success_at", v}}).lastSuccessAt)
        << v.toString().toStdString();
  }
  const auto s = ScaleConnectionSettings::fromMap(
      {{"last_success_at", QStringLiteral("2026-03-10T09:30:00.250")}});
  EXPECT_EQ(s.lastSuccessAt, QDateTime(QDate(2026, 3, 10), QTime(9, 30, 0, 250)));
}

// Without an id, no id key is written. All 15 other columns are always present: unset optionals
// are stored as an invalid QVariant, and updated_at comes from the clock with milliseconds.
TEST(ScaleConnectionSettings, ToMapStoresEveryColumnAndReadsBack) {
  FixedClockScope clock(platform::localTime(2026, 3, 10, 12, 0, 0));
  ScaleConnectionSettings s;
  s.portName = QStringLiteral("tcp://192.168.1.20:4001");
  s.protocolType = QStringLiteral("network");
  QVariantMap m = s.toMap();
  EXPECT_FALSE(m.contains("id"));
  const QStringList keys{"name",       "port_name",          "baud_rate",     "data_bits",
                         "parity",     "stop_bits",          "protocol_type", "weight_regex",
                         "unit",       "calibration_factor", "is_active",     "last_success_at",
                         "last_error", "raw_sample",         "updated_at"};
  EXPECT_EQ(QStringList(m.keys()).size(), keys.size());
  for (const auto& k : keys) EXPECT_TRUE(m.contains(k)) << k.toStdString();
  EXPECT_FALSE(m["last_success_at"].isValid());
  EXPECT_FALSE(m["last_error"].isValid());
  EXPECT_EQ(m["calibration_factor"].toDouble(), 1.0);
  EXPECT_EQ(m["is_active"].toInt(), 1);
  EXPECT_EQ(m["updated_at"].toString(), "2026-03-10T12:00:00.000");

  // Only the named fields change. Five milliseconds are written as .005, and reading the written
  // map back gives settings equal to the original.
  s = s.copyWith({.id = 4,
                  .baudRate = 19200,
                  .lastSuccessAt = QDateTime(QDate(2026, 3, 9), QTime(8, 0, 0, 5)),
                  .lastError = QStringLiteral("timeout"),
                  .rawSample = QStringLiteral("ST,GS,  1.250KG")});
  m = s.toMap();
  EXPECT_EQ(m["id"].toLongLong(), 4);
  EXPECT_EQ(m["last_success_at"].toString(), "2026-03-09T08:00:00.005");
  EXPECT_EQ(m["last_error"].toString(), "timeout");
  // What toMap writes, fromMap reads back as the same link.
  EXPECT_EQ(ScaleConnectionSettings::fromMap(m), s);
}

// copyWith replaces only the fields given. std::nullopt means not given, so it cannot clear
// lastError, and an empty change set returns an equal copy.
TEST(ScaleConnectionSettings, CopyWithReplacesOnlyWhatIsGiven) {
  ScaleConnectionSettings s;
  s.id = 2;
  s.lastError = QStringLiteral("no answer");
  const auto c = s.copyWith({.name = QStringLiteral("Back"), .unit = QStringLiteral("g")});
  ScaleConnectionSettings expected = s;
  expected.name = QStringLiteral("Back");
  expected.unit = QStringLiteral("g");
  EXPECT_EQ(c, expected);
  // Leaving an optional field out cannot clear it.
  EXPECT_EQ(s.copyWith({.lastError = std::nullopt}).lastError, "no answer");
  EXPECT_EQ(s.copyWith({}), s);
}

// A missing or unreadable created_at falls back to the clock's current time, while a readable one
// is parsed. A missing port name stays empty.
TEST(ScaleLogEntry, CreatedAtFallsBackToTheTimeOfReading) {
  FixedClockScope clock(platform::localTime(2026, 3, 10, 12, 0, 0));
  const auto e = ScaleLogEntry::fromMap({{"level", QStringLiteral("error")},
                                         {"message", QStringLiteral("port busy")},
                                         {"created_at", QStringLiteral("garbage")}});
  EXPECT_EQ(e.level, "error");
  EXPECT_FALSE(e.portName.has_value());
  EXPECT_EQ(e.createdAt, QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
  EXPECT_EQ(ScaleLogEntry::fromMap({}).createdAt, QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
  EXPECT_EQ(
      ScaleLogEntry::fromMap({{"created_at", QStringLiteral("2026-03-01T07:00:00.000")}}).createdAt,
      QDateTime(QDate(2026, 3, 1), QTime(7, 0)));
}

// A default report has every count and amount at zero.
TEST(DashboardReport, InitialReportIsAllZero) {
  const DashboardReport r;
  EXPECT_EQ(r.invoiceCount, 0);
  EXPECT_EQ(r.pendingSync, 0);
  for (double v : {r.salesTotal, r.cashSales, r.creditSales, r.manualIncome, r.discounts,
                   r.expenses, r.dailyTotal, r.wasteCost, r.netProfit, r.totalDebts}) {
    EXPECT_EQ(v, 0);
  }
}
