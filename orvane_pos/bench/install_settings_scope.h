#pragma once
// Points the installation settings at a file of the benchmark's own for the life of the
// object, then puts back what was there: a benchmark must leave no setting behind for the
// ones that run after it, whatever the filter selects.
#include <QString>

#include "scoped_env.h"

class InstallSettingsScope : public ScopedEnv {
 public:
  explicit InstallSettingsScope(const QString& path)
      : ScopedEnv("ORVANE_INSTALL_INI", path.toLocal8Bit()) {}

  // The settings file shipped with the program (administrator PIN 1234).
  static QString shipped() { return QStringLiteral(ORVANE_SOURCE_DIR "/orvane_pos.ini"); }
};
