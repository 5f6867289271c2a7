/*
 * Finds a font file for the PDF sheet. When WINDIR names a fonts folder, three fixed file names
 * are tried there. Otherwise fontconfig's candidates for a family are filtered to upright, regular
 * TrueType faces that cover a set of characters. The bundled Cairo file beside the program or in
 * the build's package folder comes last. documentFontFile drives this order, asking first for
 * Arabic plus printable ASCII, then Arabic alone. Every non-empty result is an existing file's
 * absolute path.
 */
#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>

#include <QDir>
#include <QFileInfo>
#include <QVector>
#include <optional>

#include "platform/path_trust.h"

namespace platform {
namespace {

QString existingFile(const QString& path) {
  // Folders and missing paths give an empty text, so callers only test isEmpty.
  return QFileInfo(path).isFile() ? QFileInfo(path).absoluteFilePath() : QString();
}

// The letters of the Arabic alphabet (hamza to yeh, without the rarer additions in between)
// and the printable ASCII range: what a sheet holds.
QString arabicLetters() {
  QString s;
  for (char16_t c = 0x0621; c <= 0x063A; ++c) s += QChar(c);
  for (char16_t c = 0x0641; c <= 0x064A; ++c) s += QChar(c);
  return s;
}
QString printableAscii() {
  QString s;
  for (char16_t c = 0x20; c <= 0x7E; ++c) s += QChar(c);
  return s;
}

}  // namespace

QString windowsFontsFolder() {
  const QString windir = qEnvironmentVariable("WINDIR");
  if (windir.isEmpty()) return {};
  const QString folder = QDir(windir).filePath(QStringLiteral("Fonts"));
  return QFileInfo(folder).isDir() ? folder : QString();
}

QString fontconfigFontFile(const QString& family, const QString& mustCover) {
  // A failed initialisation answers the same as no match: an empty text.
  if (!FcInit()) return {};
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return {};
  const QByteArray familyUtf8 = family.toUtf8();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(familyUtf8.constData()));
  FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  // Substitution fills in the fields fontconfig needs before sorting; with trim off, FcFontSort
  // returns every font ordered by closeness.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcFontSet* fonts = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
  // The pattern is not needed once the sorted set exists; the set itself is freed after the loop.
  FcPatternDestroy(pattern);
  if (!fonts) return {};

  QVector<FcChar32> needed;
  // toUcs4 makes each character outside the basic plane one code point to look up.
  for (const uint c : mustCover.toUcs4()) needed.append(c);
  QString found;
  for (int i = 0; i < fonts->nfont && found.isEmpty(); ++i) {
    FcPattern* font = fonts->fonts[i];
    FcChar8* file = nullptr;
    FcChar8* format = nullptr;
    FcCharSet* charset = nullptr;
    int weight = 0;
    int slant = 0;
    int index = 0;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch ||
        FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch ||
        FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch) {
      continue;
    }
    if (qstrcmp(reinterpret_cast<const char*>(format), "TrueType") != 0) continue;
    // A non-zero index is a later face inside a collection file; the returned path cannot name
    // that face.
    if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch && index != 0) continue;
    // A missing weight or slant is accepted; only a value that is present and out of range rejects
    // the font.
    if (FcPatternGetInteger(font, FC_WEIGHT, 0, &weight) == FcResultMatch &&
        (weight < FC_WEIGHT_BOOK || weight > FC_WEIGHT_MEDIUM)) {
      continue;
    }
    if (FcPatternGetInteger(font, FC_SLANT, 0, &slant) == FcResultMatch && slant != FC_SLANT_ROMAN) {
      continue;
    }
    bool covers = true;
    for (const FcChar32 c : needed) {
      if (!FcCharSetHasChar(charset, c)) {
        covers = false;
        break;
      }
    }
    // If the file no longer exists, found stays empty and the search moves on.
    if (covers) found = existingFile(QString::fromUtf8(reinterpret_cast<const char*>(file)));
  }
  FcFontSetDestroy(fonts);
  return found;
}

QString bundledFontFile(const QString& fileName) {
  QStringList folders;
  // Beside the program only when its folder can be told: never the working folder in its place.
  if (const std::optional<QString> program = programFolder()) {
    folders << QDir(*program).filePath(QStringLiteral("fonts"));
  }
  folders << QStringLiteral(ORVANE_NPM_DIR "/node_modules/@fontsource/cairo/files");
  for (const QString& folder : folders) {
    const QString file = existingFile(QDir(folder).filePath(fileName));
    if (!file.isEmpty()) return file;
  }
  return {};
}

QString documentFontFile() {
  const QString windowsFonts = windowsFontsFolder();
  if (!windowsFonts.isEmpty()) {
    for (const char* name : {"arial.ttf", "tahoma.ttf", "seguiemj.ttf"}) {
      const QString file = existingFile(QDir(windowsFonts).filePath(QString::fromLatin1(name)));
      if (!file.isEmpty()) return file;
    }
    // With a Windows fonts folder present, fontconfig and the bundled font are never asked.
    return {};
  }
  const QString family = QStringLiteral("Noto Sans Arabic");
  QString file = fontconfigFontFile(family, arabicLetters() + printableAscii());
  if (file.isEmpty()) file = fontconfigFontFile(family, arabicLetters());
  if (file.isEmpty()) file = bundledFontFile(QStringLiteral("cairo-arabic-400-normal.ttf"));
  return file;
}

}  // namespace platform
