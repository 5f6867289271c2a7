/*
 * Tests the settings the store keeps: key/value settings with their fallbacks, AppSettings and the
 * barcode scale settings built on them, feature flags, scale connection links and scale logs. Each
 * test calls the store's public methods on a temporary store. It then checks the tables with SQL
 * or reads the data back, sometimes after adding triggers that make writes fail. Failing writes
 * must leave every table as it was.
 */
#include <gtest/gtest.h>

#include "app_database/store_users_texts.h"
#include "models/models.h"
#include "temp_store.h"

namespace {

using SettingsTest = TempStoreTest;

// A stored empty string is a value and comes back as "". Only a missing key or a NULL value gives
// the fallback, and the fallback itself defaults to "". With no type given, the type is stored as
// "string". Writing a key again updates its one row and adds no second one.
TEST_F(SettingsTest, SettingGivesTheFallbackOnlyForMissingOrNullValues) {
  db().upsertSetting("k_null", std::nullopt);
  db().upsertSetting("k_empty", QString());
  db().upsertSetting("k_text", QStringLiteral("v"), "bool");
  EXPECT_EQ(db().setting("k_missing", "fb"), "fb");
  EXPECT_EQ(db().setting("k_missing"), "");
  EXPECT_EQ(db().setting("k_null", "fb"), "fb");
  EXPECT_EQ(db().setting("k_empty", "fb"), "");
  EXPECT_EQ(db().setting("k_text", "fb"), "v");
  EXPECT_EQ(db()._scalar("SELECT value_type FROM app_settings WHERE key = 'k_text'").toString(),
            "bool");
  EXPECT_EQ(db()._scalar("SELECT value_type FROM app_settings WHERE key = 'k_empty'").toString(),
            "string");
  db().upsertSetting("k_text", QStringLiteral("w"));
  EXPECT_EQ(count("app_settings", "key = 'k_text'"), 1);
  EXPECT_EQ(db().setting("k_text"), "w");
}

// The null-valued key must go too, so 3 rows are deleted. "pw.signXin:c" would match a LIKE
// pattern in which "_" stands for any character; that it survives shows the prefix is compared
// literally. An empty prefix deletes nothing instead of everything, and deleting a missing key
// does not throw.
TEST_F(SettingsTest, RowsGoByKeyOrByAPrefixTakenAsWritten) {
  for (const char* key : {"pw.sign_in:a", "pw.sign_in:b%", "pw.sign_inX", "pw.signXin:c",
                          "pw.sign_in", "other"}) {
    db().upsertSetting(key, QStringLiteral("1"));
  }
  db().upsertSetting("pw.sign_in:null", std::nullopt);
  // "_" and "%" are characters of the prefix, not patterns.
  EXPECT_EQ(db().deleteSettingsWithPrefix("pw.sign_in:"), 3);
  // What is left under "pw.": pw.sign_inX, pw.signXin:c and pw.sign_in.
  EXPECT_EQ(count("app_settings", "key LIKE 'pw.%'"), 3);
  EXPECT_EQ(db().deleteSettingsWithPrefix(QString()), 0);
  db().deleteSetting("pw.sign_inX");
  db().deleteSetting("no such key");
  EXPECT_EQ(count("app_settings", "key = 'pw.sign_inX'"), 0);
  EXPECT_EQ(count("app_settings", "key LIKE 'pw.%'"), 2);
  EXPECT_EQ(db().setting("other"), "1");
}

TEST_F(SettingsTest, LoadSettingsFallsBackPerKeyRule) {
  db()._execute("DELETE FROM app_settings");
  AppSettings missing = db().loadSettings();
  // With the table empty, every field must equal its AppSettings default.
  EXPECT_EQ(missing, AppSettings());

  // An empty shop name reads as the default; empty currency, port and theme stay empty.
  for (const char* key : {"market_name", "currency", "scale_port", "theme_mode", "phone"}) {
    db().upsertSetting(key, QString());
  }
  // A NULL owner name reads as "", not as any default.
  db().upsertSetting("owner_name", std::nullopt);
  const AppSettings empty = db().loadSettings();
  EXPECT_EQ(empty.marketName, AppSettings::defaultMarketName());
  EXPECT_EQ(empty.currency, "");
  EXPECT_EQ(empty.scalePort, "");
  EXPECT_EQ(empty.themeMode, "");
  EXPECT_EQ(empty.ownerName, "");
}

// Every field is written and read back unchanged. theme_mode is stored with the type "string".
TEST_F(SettingsTest, UpdateSettingsRoundTripsEveryField) {
  AppSettings s;
  s.marketName = "Souq";
  s.ownerName = "Owner";
  s.phone = "0770";
  s.address = "Street";
  s.currency = "IQD";
  s.printerName = "P1";
  s.scalePort = "/dev/ttyUSB0";
  s.themeMode = "dark";
  db().updateSettings(s);
  EXPECT_EQ(db().loadSettings(), s);
  EXPECT_EQ(db()._scalar("SELECT value_type FROM app_settings WHERE key = 'theme_mode'").toString(),
            "string");
}

// Only the theme_mode insert is refused, yet the market name must come back unchanged as well. All
// keys are written together, so one refused key undoes the rest.
TEST_F(SettingsTest, UpdateSettingsIsAllOrNothing) {
  AppSettings before = db().loadSettings();
  db()._execute(
      "CREATE TRIGGER refuse_theme BEFORE INSERT ON app_settings WHEN NEW.key = 'theme_mode' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  AppSettings s = before;
  s.marketName = "Changed";
  s.themeMode = "dark";
  EXPECT_ANY_THROW(db().updateSettings(s));
  EXPECT_EQ(db().loadSettings(), before);
}

// Only the value 1 means on: 0 and 2 both read as off.
TEST_F(SettingsTest, FeatureFlagsAreOnOnlyWhenEnabledIsOne) {
  db()._execute("DELETE FROM feature_flags");
  db()._execute(
      "INSERT INTO feature_flags (key, name, is_enabled, updated_at) VALUES "
      "('discounts', 'd', 1, 'x'), ('whatsapp', 'w', 0, 'x'), ('sync', 's', 2, 'x')");
  const auto flags = db().featureFlags();
  EXPECT_EQ(flags, (QMap<QString, bool>{{"discounts", true}, {"whatsapp", false}, {"sync", false}}));

  // A file whose table lets the flag be NULL (made outside this program): NULL counts as off.
  db()._execute("DROP TABLE feature_flags");
  // The table is rebuilt with a nullable is_enabled column, which the store's own schema does not
  // allow.
  db()._execute(
      "CREATE TABLE feature_flags (key TEXT PRIMARY KEY, name TEXT, is_enabled INTEGER, "
      "updated_at TEXT)");
  db()._execute(
      "INSERT INTO feature_flags (key, name, is_enabled, updated_at) VALUES "
      "('discounts', 'd', NULL, 'x'), ('sync', 's', 1, 'x')");
  EXPECT_EQ(db().featureFlags(), (QMap<QString, bool>{{"discounts", false}, {"sync", true}}));
}

// With no barcode_scale_ keys, the defaults come back. Saving writes five keys, and reading them
// gives the saved values back.
TEST_F(SettingsTest, BarcodeScaleSettingsUseDefaultsAndRoundTrip) {
  db()._execute("DELETE FROM app_settings WHERE key LIKE 'barcode_scale_%'");
  EXPECT_EQ(db().loadBarcodeScaleSettings(), BarcodeScaleSettings());
  BarcodeScaleSettings s;
  s.defaultScaleCode = "21";
  s.ip = "10.0.0.5";
  s.networkPort = "5001";
  s.type = "KALVOR_DLL";
  s.comPort = "COM7";
  db().saveBarcodeScaleSettings(s);
  EXPECT_EQ(db().loadBarcodeScaleSettings(), s);
  EXPECT_EQ(count("app_settings", "key LIKE 'barcode_scale_%'"), 5);
}

class ScaleLinksTest : public TempStoreTest {
 protected:
  // Every link has a baud rate of 4800 and even parity, so only the name and port tell links
  // apart.
  static ScaleConnectionSettings link(const QString& port) {
    ScaleConnectionSettings s;
    s.name = "Scale " + port;
    s.portName = port;
    s.baudRate = 4800;
    s.parity = "even";
    return s;
  }
  // The number of links flagged active. The tests expect it to be 1 after any save.
  qint64 active() { return count("scale_settings", "is_active = 1"); }
};

// A save without an id inserts a new link and makes it the only active one. A save with an
// existing id updates that row in place, so there are still two rows. An error that was never set
// reads back empty, and a calibration factor that was never set reads 1.0.
TEST_F(ScaleLinksTest, SavingLeavesExactlyOneActiveLink) {
  db()._execute("DELETE FROM scale_settings");
  const qint64 first = db().saveScaleSettings(link("COM1"));
  const qint64 second = db().saveScaleSettings(link("tcp://10.0.0.9:4001"));
  EXPECT_NE(first, second);
  EXPECT_EQ(active(), 1);
  auto current = db().activeScaleSettings();
  ASSERT_TRUE(current);
  EXPECT_EQ(current->id, second);
  EXPECT_EQ(current->portName, "tcp://10.0.0.9:4001");
  EXPECT_EQ(current->baudRate, 4800);
  EXPECT_EQ(current->parity, "even");

  // Updating the first by its id makes it the one active link again, in place.
  auto edited = link("COM3");
  edited.id = first;
  edited.lastSuccessAt = QDateTime(QDate(2026, 5, 8), QTime(9, 15));
  edited.rawSample = "ST,GS,+001.250kg";
  EXPECT_EQ(db().saveScaleSettings(edited), first);
  EXPECT_EQ(count("scale_settings"), 2);
  EXPECT_EQ(active(), 1);
  current = db().activeScaleSettings();
  ASSERT_TRUE(current);
  EXPECT_EQ(current->id, first);
  EXPECT_EQ(current->portName, "COM3");
  EXPECT_EQ(current->lastSuccessAt, edited.lastSuccessAt);
  EXPECT_EQ(current->rawSample, edited.rawSample);
  EXPECT_FALSE(current->lastError);
  EXPECT_EQ(db()._scalar("SELECT calibration_factor FROM scale_settings WHERE id = ?", {first})
                .toDouble(),
            1.0);
}

// An id with no row behind it is refused with the record-not-found sentence. The link that was
// active stays the only active one.
TEST_F(ScaleLinksTest, UnknownIdIsRefusedAndLeavesTheActiveLink) {
  db()._execute("DELETE FROM scale_settings");
  const qint64 id = db().saveScaleSettings(link("COM1"));
  auto ghost = link("COM9");
  ghost.id = id + 50;
  try {
    db().saveScaleSettings(ghost);
    ADD_FAILURE() << "saved a link that does not exist";
  } catch (const StoreArgumentError& e) {
    EXPECT_EQ(e.sentence(), store_texts::kRecordNotFound);
  }
  EXPECT_EQ(active(), 1);
  EXPECT_EQ(db().activeScaleSettings()->id, id);
}

// The trigger refuses every insert, so both save and replace throw. The old row and its active
// flag must remain, so the step that clears the active flags is rolled back too.
TEST_F(ScaleLinksTest, FailedSaveKeepsTheOldActiveLink) {
  db()._execute("DELETE FROM scale_settings");
  const qint64 id = db().saveScaleSettings(link("COM1"));
  db()._execute(
      "CREATE TRIGGER refuse_link BEFORE INSERT ON scale_settings "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_ANY_THROW(db().saveScaleSettings(link("COM2")));
  EXPECT_ANY_THROW(db().replaceScaleSettings(link("COM2")));
  EXPECT_EQ(count("scale_settings"), 1);
  EXPECT_EQ(active(), 1);
  EXPECT_EQ(db().activeScaleSettings()->id, id);
}

// Several links can be active when rows are edited by hand. The one with the latest
// last_success_at wins: "recent" (8 May) beats "old" (1 May), even though "never" was updated
// later. "off" is skipped although it has the latest success. With no successes left, the latest
// updated_at decides.
TEST_F(ScaleLinksTest, ActiveLinkPrefersTheLastSuccess) {
  db()._execute("DELETE FROM scale_settings");
  EXPECT_FALSE(db().activeScaleSettings());
  // Rows edited by hand: several active at once.
  db()._execute(
      "INSERT INTO scale_settings (name, port_name, is_active, last_success_at, updated_at) "
      "VALUES ('never', 'COM1', 1, NULL, '2026-05-09T09:00:00.000'), "
      "('old', 'COM2', 1, '2026-05-01T08:00:00.000', '2026-05-01T08:00:00.000'), "
      "('recent', 'COM3', 1, '2026-05-08T08:00:00.000', '2026-05-02T08:00:00.000'), "
      "('off', 'COM4', 0, '2026-05-09T08:00:00.000', '2026-05-09T08:00:00.000')");
  EXPECT_EQ(db().activeScaleSettings()->name, "recent");
  db()._execute("UPDATE scale_settings SET last_success_at = NULL");
  EXPECT_EQ(db().activeScaleSettings()->name, "never");  // then the newest update
}

// Replacing removes every link and inserts a single one. The new id comes from the insert, not
// from the id passed in.
TEST_F(ScaleLinksTest, ReplaceLeavesOneRow) {
  db().saveScaleSettings(link("COM1"));
  db().saveScaleSettings(link("COM2"));
  auto bridge = link("helper://192.168.1.87");
  bridge.protocolType = "helper";
  bridge.id = 12345;  // ignored: the new row gets its own id
  const qint64 id = db().replaceScaleSettings(bridge);
  EXPECT_EQ(count("scale_settings"), 1);
  const auto current = db().activeScaleSettings();
  ASSERT_TRUE(current);
  EXPECT_EQ(current->id, id);
  EXPECT_EQ(current->protocolType, "helper");
}

// Each log is one second later than the last, so the stamps differ. Odd steps log "info" without a
// raw sample; even steps log "error" with one. The newest twenty come first, from m25 down to m6.
// The 25th step lands at 10:00:25, twenty-five seconds after the fixture clock's 10:00.
TEST_F(ScaleLinksTest, RecentLogsAreTheNewestTwenty) {
  for (int i = 1; i <= 25; ++i) {
    clock().advance(std::chrono::seconds(1));
    if (i % 2) {
      db().addScaleLog("info", QStringLiteral("m%1").arg(i), "COM1");
    } else {
      db().addScaleLog("error", QStringLiteral("m%1").arg(i), "COM1", QStringLiteral("raw%1").arg(i));
    }
  }
  const auto logs = db().recentScaleLogs();
  ASSERT_EQ(logs.size(), 20);
  EXPECT_EQ(logs.first().message, "m25");
  EXPECT_EQ(logs.last().message, "m6");
  EXPECT_FALSE(logs.first().rawSample);
  EXPECT_EQ(logs[1].rawSample, "raw24");
  EXPECT_EQ(logs[1].level, "error");
  EXPECT_EQ(logs.first().createdAt, QDateTime(QDate(2026, 5, 9), QTime(10, 0, 25)));
}

}  // namespace
