// The program's own fonts: the Cairo family, installed as TrueType files in the folder "fonts"
// beside the program, and its fallbacks.
//
// Cairo comes in subsets that share one family name: an Arabic file and a Latin file per weight,
// and names its weights as families of their own ("Cairo SemiBold"). Qt keeps one face per family
// and weight, so the build unpacks every WOFF file of the package and renames it
// (appFontFamilyOf): the Arabic files become the weights of "Cairo" and the Latin files those of
// "Cairo Latin", which stands first among the substitutes of "Cairo": text in "Cairo" then takes its
// Arabic letters from the Arabic file and its digits and Latin letters from the Latin one. When no
// Cairo file can be read, the substitutes are the usual system families and, last, Noto Sans
// Arabic.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "app_theme.h"
#include "woff_font.h"

struct AppFontsResult {
  QStringList loadedFiles;   // the files registered
  QStringList failedFiles;   // files found but not readable as a font
  bool cairoAvailable = false;  // at least one Arabic Cairo face is registered
};

inline constexpr const char* kAppFontLatinFamily = "Cairo Latin";

// The family a Cairo file of the package is renamed to: "Cairo Latin" for the Latin subset
// ("cairo-latin-600-normal.woff"), "Cairo" for the others.
inline bool isAppFontLatinFile(const QString& fileName) {
  return fileName.contains(QLatin1String("-latin-"));
}
inline QString appFontFamilyOf(const QString& fileName) {
  return QString::fromLatin1(isAppFontLatinFile(fileName) ? kAppFontLatinFamily : kAppFontFamily);
}

// The folder "fonts" beside the program.
QString defaultAppFontsFolder();

// Registers every Cairo file of the folder and installs the substitutes of "Cairo". Safe to call
// more than once (a file already registered is not added twice).
AppFontsResult loadAppFonts(const QString& folder = defaultAppFontsFolder());

// Start-up work moved ahead of need onto worker threads, so that it runs while the program does
// other work. readFontConfigurationAhead reads the system's font configuration; it may be called
// before the application object exists (at the start of main). loadAppFontsAhead starts
// loadAppFonts(folder)'s registration, and the reading of the system's font list, once the
// application object exists; the next loadAppFonts waits for it and, for the same folder, returns
// its result.
void readFontConfigurationAhead();
void loadAppFontsAhead(const QString& folder = defaultAppFontsFolder());

// The fallbacks that follow "Cairo", in order.
QStringList appFontFallbacks();
