#pragma once
// Settings values: AppSettings, ScaleConnectionSettings, BarcodeScaleSettings.
#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

// The main settings, one app_settings key each (key in the comment). The initial values hold
// until the stored ones are loaded.
struct AppSettings {
  QString marketName = defaultMarketName();     // market_name
  QString ownerName;                            // owner_name
  QString phone;                                // phone
  QString address;                              // address
  QString currency = defaultCurrency();         // currency
  QString printerName;                          // printer_name
  QString scalePort = QStringLiteral("COM1");   // scale_port
  QString themeMode = QStringLiteral("light");  // theme_mode

  // A copy with a new scalePort and, when given, a new marketName, phone and printerName.
  AppSettings copyWith(const QString& scalePort,
                       const std::optional<QString>& marketName = std::nullopt,
                       const std::optional<QString>& phone = std::nullopt,
                       const std::optional<QString>& printerName = std::nullopt) const;

  static QString defaultMarketName();
  static QString defaultCurrency();

  bool operator==(const AppSettings&) const = default;
};

// The default weight pattern of a scale link; also the column default of weight_regex.
QString defaultWeightPattern();

// One row of scale_settings: one scale link. portName says which kind: a COM port (serial),
// "tcp://host:port" (network) or "helper://<label scale address>" (the bridge program), with
// protocolType "serial", "network" or "helper" to match.
struct ScaleConnectionSettings {
  std::optional<qint64> id;  // none: not stored yet
  QString name = QStringLiteral("Scale");
  QString portName;
  int baudRate = 9600;
  int dataBits = 8;
  QString parity = QStringLiteral("none");
  int stopBits = 1;
  QString protocolType = QStringLiteral("serial");
  QString weightRegex = defaultWeightPattern();
  QString unit = QStringLiteral("kg");
  std::optional<QDateTime> lastSuccessAt;  // local time
  std::optional<QString> lastError;
  std::optional<QString> rawSample;

  // Every column has a default; an empty or unparseable last_success_at reads as none.
  static ScaleConnectionSettings fromMap(const QVariantMap& row);

  // The columns to store: id only when set, calibration_factor 1.0, is_active 1, updated_at now.
  QVariantMap toMap() const;

  // New values by field name; a field left out keeps its value. Optional fields cannot be set
  // back to none this way.
  struct Changes {
    std::optional<qint64> id = std::nullopt;
    std::optional<QString> name = std::nullopt;
    std::optional<QString> portName = std::nullopt;
    std::optional<int> baudRate = std::nullopt;
    std::optional<int> dataBits = std::nullopt;
    std::optional<QString> parity = std::nullopt;
    std::optional<int> stopBits = std::nullopt;
    std::optional<QString> protocolType = std::nullopt;
    std::optional<QString> weightRegex = std::nullopt;
    std::optional<QString> unit = std::nullopt;
    std::optional<QDateTime> lastSuccessAt = std::nullopt;
    std::optional<QString> lastError = std::nullopt;
    std::optional<QString> rawSample = std::nullopt;
  };
  // e.g. s.copyWith({.portName = "COM3", .baudRate = 4800})
  ScaleConnectionSettings copyWith(const Changes& changes) const;

  bool operator==(const ScaleConnectionSettings&) const = default;
};

// The label-scale settings, five app_settings keys (key in the comment).
struct BarcodeScaleSettings {
  QString defaultScaleCode = QStringLiteral("27");  // barcode_scale_default_code
  QString ip = QStringLiteral("192.168.1.87");      // barcode_scale_ip
  QString networkPort = QStringLiteral("4001");     // barcode_scale_network_port
  QString type = QStringLiteral("KALVOR_PRO");      // barcode_scale_type, or "KALVOR_DLL"
  QString comPort = QStringLiteral("COM4");         // barcode_scale_com_port

  BarcodeScaleSettings copyWith(const QString& ip, const QString& networkPort, const QString& type,
                                const std::optional<QString>& defaultScaleCode = std::nullopt,
                                const std::optional<QString>& comPort = std::nullopt) const;

  bool operator==(const BarcodeScaleSettings&) const = default;
};
