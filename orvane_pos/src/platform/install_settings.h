#pragma once
// Installation settings: values an installer ships beside the program (orvane_pos.ini,
// section [install]) rather than in the code or the database. The environment variable
// ORVANE_INSTALL_INI names another file (tests use it). Values are secrets in some cases
// (the administrator PIN): never log them.
#include <QString>

namespace platform {

// Path of the file in use: $ORVANE_INSTALL_INI, else orvane_pos.ini in the program's folder.
QString installSettingsPath();
// The value of key in [install], or an empty text when the file or the key is missing.
QString installSetting(const QString& key);

}  // namespace platform
