#pragma once
// Points the installation settings at a file of the benchmark's own for the life of the
// object, then puts back what was there: a benchmark must leave no setting behind for the
// ones that run after it, whatever the filter selects.
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

class InstallSettingsScope {
 public:
  explicit InstallSettingsScope(const QString& path) {
    if (qEnvironmentVariableIsSet(kName)) old_ = qgetenv(kName);
    qputenv(kName, path.toLocal8Bit());
  }
  ~InstallSettingsScope() {
    if (old_) {
      qputenv(kName, *old_);
    } else {
      qunsetenv(kName);
    }
  }
  InstallSettingsScope(const InstallSettingsScope&) = delete;
  InstallSettingsScope& operator=(const InstallSettingsScope&) = delete;

  // The settings file shipped with the program (administrator PIN 1234).
  static QString shipped() { return QStringLiteral(ORVANE_SOURCE_DIR "/orvane_pos.ini"); }

 private:
  static constexpr const char* kName = "ORVANE_INSTALL_INI";
  std::optional<QByteArray> old_;
};
