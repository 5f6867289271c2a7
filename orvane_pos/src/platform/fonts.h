#pragma once
// Font files for documents. The program was first written for Windows, where the PDF sheet
// embeds a font from the Windows fonts folder; elsewhere fontconfig names an installed
// TrueType font that writes Arabic, and the bundled Cairo font is the last resort.
#include <QString>
#include <QStringList>

namespace platform {

// The Windows fonts folder (%WINDIR%\Fonts) when it exists, else an empty text.
QString windowsFontsFolder();

// The first TrueType file, in fontconfig's order of closeness to family, that draws every
// character of mustCover in an upright, regular face; empty when none does (or when
// fontconfig is not available).
QString fontconfigFontFile(const QString& family, const QString& mustCover);

// A file of the bundled Cairo family (e.g. "cairo-arabic-400-normal.ttf"): beside the
// program under fonts/, else where the build installed the package; empty when missing.
QString bundledFontFile(const QString& fileName);

// The font file the PDF sheet embeds: the first of arial.ttf, tahoma.ttf and seguiemj.ttf in
// the Windows fonts folder; without that folder, an installed TrueType font that writes both
// Arabic and Latin text (one file for the whole sheet), else one that writes Arabic, else the
// bundled Cairo font. Empty when there is none: the writer's default font is then used.
QString documentFontFile();

}  // namespace platform
