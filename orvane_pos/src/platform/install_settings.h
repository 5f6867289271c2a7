#pragma once
// Installation settings: values an installer ships beside the program (orvane_pos.ini) rather
// than in the code or the database. Some are secrets (the administrator PIN) and one decides
// what updates are trusted (the publisher's key): never log them.
//
// The file is read by a plain reader, not as an INI file: each line "key=value" gives the key
// (blanks around it dropped) and the value exactly as written after the first '=' up to the
// end of the line, so a PIN may hold , ; \ @ = and blanks. Lines starting with ';' or '#' are
// comments; keys belong to the section [install] (or stand before any section).
#include <QString>

namespace platform {

// Path of the file in use: orvane_pos.ini in the program's folder (platform::programFolder), or,
// in a test program that called honourInstallSettingsOverride, the file named by
// ORVANE_INSTALL_INI when it is set. Empty when the program's folder cannot be told: no file
// is read then.
QString installSettingsPath();
// The value of key, or an empty text when the file or the key is missing.
QString installSetting(const QString& key);

// Test programs (tests, benchmarks, the screenshot tool) call this once at start so that the
// environment variable ORVANE_INSTALL_INI names another file. The program never calls it: the
// file names the publisher's key, and nothing from outside may swap it.
void honourInstallSettingsOverride();

}  // namespace platform
