// Key/value settings, feature flags, the label-scale settings, the scale links and their log.
#include <QJsonArray>
#include <QJsonDocument>

#include "app_database/app_database.h"
#include "app_database/store_users_texts.h"
#include "app_database/store_write.h"

namespace {

// The label-scale keys, in the order they are read and written, with their defaults.
struct BarcodeKey {
  // The app_settings key for this field.
  const char* key;
  // Text that loadBarcodeScaleSettings returns when the key has no row. A stored empty value is
  // returned as it is and is not replaced by this text.
  const char* fallback;
};
// Position matters. Index i is v[i] in loadBarcodeScaleSettings and values[i] in
// saveBarcodeScaleSettings: 0 default code, 1 ip, 2 network port, 3 type, 4 COM port. Reordering
// these entries swaps fields on both read and write.
constexpr BarcodeKey kBarcodeKeys[] = {
    {"barcode_scale_default_code", "27"},
    {"barcode_scale_ip", "192.168.1.87"},
    {"barcode_scale_network_port", "4001"},
    {"barcode_scale_type", "KALVOR_PRO"},
    {"barcode_scale_com_port", "COM4"},
};

// An empty optional becomes an invalid QVariant rather than an empty string, so an absent value
// stays distinct from empty text.
QVariant optionalText(const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(); }

// Same rule as optionalText; a present time is written with models::isoText.
QVariant optionalTime(const std::optional<QDateTime>& t) {
  return t ? QVariant(models::isoText(*t)) : QVariant();
}

}  // namespace

// Only an invalid result from _scalar, as for a key with no row, gives fallback. A row holding
// empty text returns that empty text.
QString AppDatabase::setting(const QString& key, const QString& fallback) {
  const QVariant v = _scalar("SELECT value FROM app_settings WHERE key = ?", {key});
  return v.isValid() ? v.toString() : fallback;
}

// INSERT OR REPLACE rewrites the whole row, so value, value_type and updated_at all come from this
// call. A nullopt value goes through optionalText.
void AppDatabase::upsertSetting(const QString& key, const std::optional<QString>& value,
                                const QString& type) {
  _execute(
      "INSERT OR REPLACE INTO app_settings (key, value, value_type, updated_at) "
      "VALUES (?, ?, ?, ?)",
      {key, optionalText(value), type, _now()});
}

// All pairs are written in one transaction. If the list names a key twice, the later pair's value
// is the one left stored.
void AppDatabase::upsertSettings(const QList<QPair<QString, QString>>& values) {
  store_write::WriteTransaction tx(db());
  for (const auto& [key, value] : values) upsertSetting(key, value);
  tx.commit();
}

// The setting and its audit row are written in one transaction, so either both are saved or
// neither is.
void AppDatabase::upsertSettingWithAudit(const QString& key, const QString& value,
                                         std::optional<qint64> userId, const QString& action,
                                         const QString& entityType, const QString& entityId,
                                         const QString& newValue) {
  store_write::WriteTransaction tx(db());
  upsertSetting(key, value);
  audit(userId, action, entityType, entityId, newValue);
  tx.commit();
}

void AppDatabase::deleteSetting(const QString& key) {
  _execute("DELETE FROM app_settings WHERE key = ?", {key});
}

// An empty prefix returns 0 and deletes nothing; otherwise substr(key, 1, 0) = '' would match
// every key. Otherwise the result is what _execute returns for the DELETE.
int AppDatabase::deleteSettingsWithPrefix(const QString& prefix) {
  if (prefix.isEmpty()) return 0;
  // substr, not LIKE: "_" and "%" in a key are characters, not patterns. SQLite counts a
  // text's length in characters.
  return _execute("DELETE FROM app_settings WHERE substr(key, 1, ?) = ?",
                  {static_cast<qint64>(prefix.toUcs4().size()), prefix});
}

// Writes exactly these eight keys. Every other setting is left as it was.
void AppDatabase::updateSettings(const AppSettings& s) {
  // One unit: a failure half-way must not leave a mix of old and new settings.
  store_write::WriteTransaction tx(db());
  upsertSetting("market_name", s.marketName);
  upsertSetting("owner_name", s.ownerName);
  upsertSetting("phone", s.phone);
  upsertSetting("address", s.address);
  upsertSetting("currency", s.currency);
  upsertSetting("printer_name", s.printerName);
  upsertSetting("scale_port", s.scalePort);
  upsertSetting("theme_mode", s.themeMode);
  tx.commit();
}

void AppDatabase::saveMainSettings(const AppSettings& s, const QStringList& printers) {
  // One unit: a kill part-way must not leave the new printer beside the old printer list.
  store_write::WriteTransaction tx(db());
  updateSettings(s);
  // The printers are stored as a compact JSON array, for example ["A","B"].
  upsertSetting("printers_json",
                QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(printers))
                                      .toJson(QJsonDocument::Compact)));
  // Each main-settings save resets scales_json to an empty array, whatever it held before.
  upsertSetting("scales_json", QStringLiteral("[]"));
  tx.commit();
}

AppSettings AppDatabase::loadSettings() {
  QHash<QString, QString> values;
  // Reads every setting in one query. Keys with no row read as empty text from the hash below.
  for (const auto& row : _query("SELECT key, value FROM app_settings")) {
    values.insert(row.value("key").toString(), row.value("value").toString());
  }
  AppSettings s;
  const QString market = values.value("market_name");
  // The market name falls back to the default both when its key is missing and when it is stored
  // empty.
  s.marketName = market.isEmpty() ? AppSettings::defaultMarketName() : market;
  s.ownerName = values.value("owner_name");
  s.phone = values.value("phone");
  s.address = values.value("address");
  s.printerName = values.value("printer_name");
  // For these three only a missing key gives the default; a stored empty text stays empty.
  s.currency = values.value("currency", AppSettings::defaultCurrency());
  s.scalePort = values.value("scale_port", QStringLiteral("COM1"));
  s.themeMode = values.value("theme_mode", QStringLiteral("light"));
  return s;
}

// One entry per feature_flags row. Any value other than 1, for example 0 or 2, reads as off.
QMap<QString, bool> AppDatabase::featureFlags() {
  QMap<QString, bool> flags;
  for (const auto& row : _query("SELECT key, is_enabled FROM feature_flags")) {
    const QVariant on = row.value("is_enabled");
    flags.insert(row.value("key").toString(), on.isValid() && on.toLongLong() == 1);
  }
  return flags;
}

// Five separate setting() reads, each with its own default from kBarcodeKeys.
BarcodeScaleSettings AppDatabase::loadBarcodeScaleSettings() {
  QString v[5];
  for (int i = 0; i < 5; ++i) {
    v[i] = setting(kBarcodeKeys[i].key, QString::fromUtf8(kBarcodeKeys[i].fallback));
  }
  BarcodeScaleSettings s;
  s.defaultScaleCode = v[0];
  s.ip = v[1];
  s.networkPort = v[2];
  s.type = v[3];
  s.comPort = v[4];
  return s;
}

void AppDatabase::saveBarcodeScaleSettings(const BarcodeScaleSettings& s) {
  const QString values[5] = {s.defaultScaleCode, s.ip, s.networkPort, s.type, s.comPort};
  store_write::WriteTransaction tx(db());
  // All five keys are written in one transaction, so a failure leaves none of them changed.
  for (int i = 0; i < 5; ++i) upsertSetting(kBarcodeKeys[i].key, values[i]);
  tx.commit();
}

// Returns nullopt when no link is active. Otherwise it picks the link that succeeded most
// recently, with ties broken by the latest update.
std::optional<ScaleConnectionSettings> AppDatabase::activeScaleSettings() {
  // Rows without a success time sort after those with one (NULL is last when descending).
  const auto row = _queryOne(
      "SELECT * FROM scale_settings WHERE is_active = 1 "
      "ORDER BY last_success_at DESC, updated_at DESC LIMIT 1");
  if (!row) return std::nullopt;
  return ScaleConnectionSettings::fromMap(*row);
}

namespace {

// The columns of one link as stored: always active, calibration 1.0.
AppDatabase::Binds linkValues(const ScaleConnectionSettings& s, const QString& now) {
  // Fifteen values in the column order of kInsertLink and of the SET list in saveScaleSettings.
  // is_active is always 1, so whatever link is written becomes active.
  return {s.name,         s.portName,   s.baudRate,
          s.dataBits,     s.parity,     s.stopBits,
          s.protocolType, s.weightRegex, s.unit,
          1.0,            1,            optionalTime(s.lastSuccessAt),
          optionalText(s.lastError),    optionalText(s.rawSample), now};
}

constexpr const char* kInsertLink =
    "INSERT INTO scale_settings (name, port_name, baud_rate, data_bits, parity, stop_bits, "
    "protocol_type, weight_regex, unit, calibration_factor, is_active, last_success_at, "
    "last_error, raw_sample, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

}  // namespace

// Returns the id of the saved link. On commit, that link is the only active row.
qint64 AppDatabase::saveScaleSettings(const ScaleConnectionSettings& s) {
  store_write::WriteTransaction tx(db());
  // An unknown id must neither read as saved nor switch every link off.
  if (s.id && !_scalar("SELECT 1 FROM scale_settings WHERE id = ?", {*s.id}).isValid()) {
    throw StoreArgumentError(store_texts::kRecordNotFound);
  }
  const QString now = _now();
  // Every link is switched off first, then linkValues turns the written one back on, leaving
  // exactly one active link.
  _execute("UPDATE scale_settings SET is_active = 0, updated_at = ?", {now});
  qint64 id = 0;
  if (s.id) {
    id = *s.id;
    Binds binds = linkValues(s, now);
    // The id goes last to fill the trailing WHERE id = ?.
    binds.emplace_back(id);
    _execute(
        "UPDATE scale_settings SET name = ?, port_name = ?, baud_rate = ?, data_bits = ?, "
        "parity = ?, stop_bits = ?, protocol_type = ?, weight_regex = ?, unit = ?, "
        "calibration_factor = ?, is_active = ?, last_success_at = ?, last_error = ?, "
        "raw_sample = ?, updated_at = ? WHERE id = ?",
        binds);
  } else {
    _execute(kInsertLink, linkValues(s, now));
    id = _lastInsertId();
  }
  tx.commit();
  return id;
}

// Drops every link, including their ids, and inserts this one as the single active link. Returns
// its new id.
qint64 AppDatabase::replaceScaleSettings(const ScaleConnectionSettings& s) {
  store_write::WriteTransaction tx(db());
  _execute("DELETE FROM scale_settings");
  _execute(kInsertLink, linkValues(s, _now()));
  const qint64 id = _lastInsertId();
  tx.commit();
  return id;
}

void AppDatabase::addScaleLog(const QString& level, const QString& message,
                              const QString& portName, const std::optional<QString>& rawSample) {
  _execute(
      "INSERT INTO scale_logs (level, port_name, message, raw_sample, created_at) "
      "VALUES (?, ?, ?, ?, ?)",
      {level, portName, message, optionalText(rawSample), _now()});
}

// The twenty newest entries by id, newest first.
QList<ScaleLogEntry> AppDatabase::recentScaleLogs() {
  QList<ScaleLogEntry> out;
  for (const auto& row : _query("SELECT * FROM scale_logs ORDER BY id DESC LIMIT 20")) {
    out.push_back(ScaleLogEntry::fromMap(row));
  }
  return out;
}
