/*
 * Holds the defaults and copy-with helpers of the settings values. It converts a scale link
 * between a scale_settings row and a map to store. fromMap gives every missing column a default
 * and reads the last success time leniently, so a missing or bad time never fails the row, though
 * a column of the wrong type still throws RowFormatError. toMap writes the fields back together
 * with a fixed calibration_factor and is_active and a fresh updated_at. Each copyWith copies the
 * value and replaces only the given fields.
 */
#include "models/settings.h"

#include "models/row_reader.h"

QString AppSettings::defaultMarketName() { return QStringLiteral("علوة الخضار"); }
QString AppSettings::defaultCurrency() { return QStringLiteral("د.ع"); }

AppSettings AppSettings::copyWith(const QString& newScalePort,
                                  const std::optional<QString>& newMarketName,
                                  const std::optional<QString>& newPhone,
                                  const std::optional<QString>& newPrinterName) const {
  AppSettings s = *this;
  // scalePort is always replaced. The optional fields keep their old values when none is passed.
  s.scalePort = newScalePort;
  if (newMarketName) s.marketName = *newMarketName;
  if (newPhone) s.phone = *newPhone;
  if (newPrinterName) s.printerName = *newPrinterName;
  return s;
}

QString defaultWeightPattern() {
  // Captures an optionally signed number, with spaces allowed after the sign and a dot or comma as
  // decimal separator, then an optional unit. For example, "+ 12,50 KG" captures "+ 12,50" and
  // "KG". The pattern lists upper-case units only.
  return QStringLiteral("([+-]?\\s*\\d+(?:[\\.,]\\d+)?)\\s*(KG|KGS|G|GM|LB)?");
}

ScaleConnectionSettings ScaleConnectionSettings::fromMap(const QVariantMap& row) {
  const models::RowReader r(row, "ScaleConnectionSettings");
  ScaleConnectionSettings s;
  // Stays none for a row without an id, and toMap then leaves the id out.
  s.id = r.optionalInteger("id");
  s.name = r.textOr("name", QStringLiteral("Scale"));
  s.portName = r.textOr("port_name", QString());
  // Throws for a non-number and also for a number outside the int range.
  s.baudRate = r.intOr("baud_rate", 9600);
  s.dataBits = r.intOr("data_bits", 8);
  s.parity = r.textOr("parity", QStringLiteral("none"));
  s.stopBits = r.intOr("stop_bits", 1);
  s.protocolType = r.textOr("protocol_type", QStringLiteral("serial"));
  s.weightRegex = r.textOr("weight_regex", defaultWeightPattern());
  s.unit = r.textOr("unit", QStringLiteral("kg"));
  // Lenient: an empty, non-text or unparseable value gives none instead of failing the row.
  s.lastSuccessAt = r.lenientDateTime("last_success_at");
  s.lastError = r.optionalText("last_error");
  s.rawSample = r.optionalText("raw_sample");
  return s;
}

QVariantMap ScaleConnectionSettings::toMap() const {
  const auto textOrNull = [](const std::optional<QString>& t) {
    return t ? QVariant(*t) : QVariant();
  };
  QVariantMap m;
  // A link without an id produces no id column at all, not a NULL one.
  if (id) m.insert(QStringLiteral("id"), *id);
  m.insert(QStringLiteral("name"), name);
  m.insert(QStringLiteral("port_name"), portName);
  m.insert(QStringLiteral("baud_rate"), baudRate);
  m.insert(QStringLiteral("data_bits"), dataBits);
  m.insert(QStringLiteral("parity"), parity);
  m.insert(QStringLiteral("stop_bits"), stopBits);
  m.insert(QStringLiteral("protocol_type"), protocolType);
  m.insert(QStringLiteral("weight_regex"), weightRegex);
  m.insert(QStringLiteral("unit"), unit);
  // calibration_factor and is_active are not fields of this value, so every map carries 1.0 and 1
  // whatever the row read had.
  m.insert(QStringLiteral("calibration_factor"), 1.0);
  m.insert(QStringLiteral("is_active"), 1);
  // Stored in isoText's local ISO form. None becomes a NULL QVariant.
  m.insert(QStringLiteral("last_success_at"),
           lastSuccessAt ? QVariant(models::isoText(*lastSuccessAt)) : QVariant());
  m.insert(QStringLiteral("last_error"), textOrNull(lastError));
  m.insert(QStringLiteral("raw_sample"), textOrNull(rawSample));
  // Stamped at each call, so two calls on the same value give different maps.
  m.insert(QStringLiteral("updated_at"), QString::fromStdString(platform::nowText()));
  return m;
}

ScaleConnectionSettings ScaleConnectionSettings::copyWith(const Changes& c) const {
  ScaleConnectionSettings s = *this;
  if (c.id) s.id = c.id;
  if (c.name) s.name = *c.name;
  if (c.portName) s.portName = *c.portName;
  if (c.baudRate) s.baudRate = *c.baudRate;
  if (c.dataBits) s.dataBits = *c.dataBits;
  if (c.parity) s.parity = *c.parity;
  if (c.stopBits) s.stopBits = *c.stopBits;
  if (c.protocolType) s.protocolType = *c.protocolType;
  if (c.weightRegex) s.weightRegex = *c.weightRegex;
  if (c.unit) s.unit = *c.unit;
  // Assigns the optional itself, which is known to hold a value here. None in Changes means keep,
  // so this path cannot clear a field.
  if (c.lastSuccessAt) s.lastSuccessAt = c.lastSuccessAt;
  if (c.lastError) s.lastError = c.lastError;
  if (c.rawSample) s.rawSample = c.rawSample;
  return s;
}

BarcodeScaleSettings BarcodeScaleSettings::copyWith(
    const QString& newIp, const QString& newNetworkPort, const QString& newType,
    const std::optional<QString>& newDefaultScaleCode,
    const std::optional<QString>& newComPort) const {
  BarcodeScaleSettings s = *this;
  // ip, networkPort and type are always replaced; the scale code and COM port change only when
  // given.
  s.ip = newIp;
  s.networkPort = newNetworkPort;
  s.type = newType;
  if (newDefaultScaleCode) s.defaultScaleCode = *newDefaultScaleCode;
  if (newComPort) s.comPort = *newComPort;
  return s;
}
