// The program's own fonts: the Cairo family, installed as WOFF files in the folder "fonts" beside
// the program, and its fallbacks.
//
// Cairo comes in subsets that share one family name: an Arabic file and a Latin file per weight,
// and names its weights as families of their own ("Cairo SemiBold"). Qt keeps one face per family
// and weight, so every file is unpacked and renamed in memory: the Arabic files become the weights
// of "Cairo" and the Latin files those of "Cairo Latin" and stand first among the substitutes of "Cairo": text in "Cairo" then takes its
// Arabic letters from the Arabic file and its digits and Latin letters from the Latin one. When no
// Cairo file can be read, the substitutes are the usual system families and, last, Noto Sans
// Arabic.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

struct AppFontsResult {
  QStringList loadedFiles;   // the files registered
  QStringList failedFiles;   // files found but not readable as a font
  bool cairoAvailable = false;  // at least one Arabic Cairo face is registered
};

inline constexpr const char* kAppFontLatinFamily = "Cairo Latin";

// The folder "fonts" beside the program.
QString defaultAppFontsFolder();

// Registers every Cairo file of the folder and installs the substitutes of "Cairo". Safe to call
// more than once (a file already registered is not added twice).
AppFontsResult loadAppFonts(const QString& folder = defaultAppFontsFolder());

// The fallbacks that follow "Cairo", in order.
QStringList appFontFallbacks();

// Unpacks a WOFF 1.0 file into a plain TrueType/OpenType font, and when newFamily is not empty
// names the font's family newFamily, moving a weight word of the old family name ("Cairo
// SemiBold") into the style name. Returns an empty array for data that is not a valid WOFF file.
QByteArray woffToSfnt(const QByteArray& woff, const QString& newFamily = QString());
