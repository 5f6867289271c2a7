/*
 * These tests cover font loading. The bundled Cairo files register as two families, and Arabic and
 * Latin text each draw from the family meant for them. Bad or absent files fail without stopping
 * the program, a load started ahead on a worker gives the same result, and the shipped TrueType
 * files equal the packaged WOFF files after conversion. Some tests depend on process state: once
 * Cairo is registered it stays registered, so the fallback test skips itself, and substitutions
 * made earlier persist.
 */
#include "app_fonts.h"
#include "app_theme.h"
#include "platform/fonts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QTemporaryDir>
#include <QTextLayout>

namespace {

// The families that actually draw each run of the text.
QStringList familiesDrawing(const QString& text) {
  // One line is laid out in the app font at 20 px so that Qt's font merging picks a family for
  // each run. Each glyph run reports the family that actually supplied its glyphs.
  QFont font(QString::fromLatin1(kAppFontFamily));
  font.setPixelSize(20);
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  QStringList families;
  for (const QGlyphRun& run : layout.glyphRuns()) {
    families << run.rawFont().familyName();
  }
  return families;
}

const QString kArabic = QStringLiteral(u"\u0637\u0645\u0627\u0637\u0629");  // a word of Arabic letters

TEST(AppFonts, CairoLoadsFromBesideTheProgram) {
  // With no folder argument, the default folder beside the program is read.
  const AppFontsResult result = loadAppFonts();
  ASSERT_TRUE(result.cairoAvailable) << "no Cairo in " << defaultAppFontsFolder().toStdString();
  EXPECT_TRUE(result.failedFiles.isEmpty()) << result.failedFiles.join(' ').toStdString();
  EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Cairo")));
  EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Cairo Latin")));
  // The weights the text roles ask for are there, not synthesised.
  for (const QString& family : {QStringLiteral("Cairo"), QStringLiteral("Cairo Latin")}) {
    QList<int> weights;
    for (const QString& style : QFontDatabase::styles(family)) {
      weights << QFontDatabase::weight(family, style);
    }
    for (int weight : {400, 600, 700, 800, 900}) {
      EXPECT_TRUE(weights.contains(weight)) << family.toStdString() << " " << weight;
    }
  }
  // QFontInfo reports the font Qt actually resolves, so this check fails if DemiBold is matched to
  // another family or to another weight.
  QFont semiBold(QStringLiteral("Cairo"));
  semiBold.setWeight(QFont::DemiBold);
  EXPECT_EQ(QFontInfo(semiBold).family(), QStringLiteral("Cairo"));
  EXPECT_EQ(QFontInfo(semiBold).weight(), 600);
  // Arabic letters come from the Arabic file, digits and Latin letters from the Latin one.
  EXPECT_EQ(familiesDrawing(kArabic), QStringList{QStringLiteral("Cairo")});
  // Digits alone form a single run drawn from the Latin family.
  EXPECT_EQ(familiesDrawing(QStringLiteral("1250")), QStringList{QStringLiteral("Cairo Latin")});
  // Mixed text may split into several runs, in either order. Each run only has to come from one of
  // the two Cairo families.
  for (const QString& family : familiesDrawing(QStringLiteral("Orvane Lumo ") + kArabic)) {
    EXPECT_TRUE(family.startsWith(QStringLiteral("Cairo"))) << family.toStdString();
  }
  // Loading twice registers nothing new.
  const AppFontsResult again = loadAppFonts();
  EXPECT_EQ(again.loadedFiles, result.loadedFiles);
}

TEST(AppFonts, WithoutCairoArabicFallsBackToNotoSansArabic) {
  // Families registered by an earlier test stay for the life of the process, so while Cairo is
  // present the fallback cannot be observed.
  if (QFontDatabase::families().contains(QStringLiteral("Cairo"))) {
    GTEST_SKIP() << "Cairo was registered earlier in this process";
  }
  QTemporaryDir empty;
  // The folder is empty, so nothing is loaded and Cairo is reported as unavailable.
  const AppFontsResult result = loadAppFonts(empty.path());
  EXPECT_FALSE(result.cairoAvailable);
  EXPECT_TRUE(result.loadedFiles.isEmpty());
  const QStringList families = familiesDrawing(kArabic);
  ASSERT_EQ(families.size(), 1);
  // The name is compared without case because the font database may keep family names in lower
  // case.
  EXPECT_EQ(families[0].compare(QStringLiteral("Noto Sans Arabic"), Qt::CaseInsensitive), 0)
      << families[0].toStdString();
}

TEST(AppFonts, ABadFontFileIsReportedNotFatal) {
  QTemporaryDir dir;
  // Both files carry names of the shipped kind, and each one is counted among the failed files.
  for (const char* name : {"cairo-arabic-400-normal.ttf", "cairo-latin-400-normal.ttf"}) {
    QFile f(QDir(dir.path()).filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not really a font");
  }
  const AppFontsResult result = loadAppFonts(dir.path());
  EXPECT_FALSE(result.cairoAvailable);
  EXPECT_EQ(result.failedFiles.size(), 2);
}

TEST(AppFonts, LoadedAheadOnAWorkerTheyAreTheSameFontsWithTheSameSubstitutes) {
  // The font configuration is read first. Cairo's substitutes left by earlier tests are then
  // cleared, so the size check below counts only what this load put in place.
  readFontConfigurationAhead();
  QFont::removeSubstitutions(QStringLiteral("Cairo"));
  loadAppFontsAhead();
  // The stand-ins are in place before the worker measures text, and loadAppFonts does not
  // write Qt's unguarded table again while the worker may read it (the same list, not a new one).
  const QStringList before = QFont::substitutes(QStringLiteral("Cairo"));
  ASSERT_EQ(before.size(), appFontFallbacks().size());
  const AppFontsResult ahead = loadAppFonts();
  // Comparing the data pointers shows that the list was not rebuilt. A rewrite would give a new
  // buffer even if the contents were equal.
  EXPECT_EQ(QFont::substitutes(QStringLiteral("Cairo")).constData(), before.constData());
  EXPECT_TRUE(ahead.cairoAvailable);
  EXPECT_TRUE(ahead.failedFiles.isEmpty());
  // One loaded file is expected for each cairo-* file in the default folder.
  EXPECT_EQ(ahead.loadedFiles.size(), QDir(defaultAppFontsFolder()).entryList({QStringLiteral("cairo-*")}).size());
  EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Cairo")));
  EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Cairo Latin")));
  QStringList fallbacks;  // the font database keeps family names in lower case
  for (const QString& family : appFontFallbacks()) fallbacks << family.toLower();
  EXPECT_EQ(QFont::substitutes(QStringLiteral("Cairo")), fallbacks);
  // Started for another folder, it is not taken as this folder's result.
  QTemporaryDir empty;
  // A load started for an empty folder must not be handed to a later call for the default folder,
  // which still reports the default folder's files.
  loadAppFontsAhead(empty.path());
  EXPECT_EQ(loadAppFonts().loadedFiles, ahead.loadedFiles);
}

TEST(AppFonts, TheShippedFontsAreThePackagesFilesUnpackedAndRenamed) {
  const QStringList shipped = QDir(defaultAppFontsFolder()).entryList({QStringLiteral("cairo-*")}, QDir::Files);
  // The count is fixed, so a file added or lost fails here, with the names listed in the message.
  ASSERT_EQ(shipped.size(), 12) << shipped.join(' ').toStdString();
  for (const QString& name : shipped) {
    SCOPED_TRACE(name.toStdString());
    ASSERT_TRUE(name.endsWith(QLatin1String(".ttf")));
    // chopped(4) drops the extension to give the name shared with the WOFF file. For example,
    // cairo-latin-600-normal.ttf becomes cairo-latin-600-normal.
    const QString base = name.chopped(4);
    QFile woff(platform::bundledFontFile(base + QStringLiteral(".woff")));
    ASSERT_TRUE(woff.open(QIODevice::ReadOnly));
    QFile ttf(QDir(defaultAppFontsFolder()).filePath(name));
    ASSERT_TRUE(ttf.open(QIODevice::ReadOnly));
    // The shipped file must equal, byte for byte, a fresh conversion renamed to the family that
    // appFontFamilyOf gives for that base name.
    EXPECT_TRUE(ttf.readAll() == woffToSfnt(woff.readAll(), appFontFamilyOf(base)));
  }
}

TEST(AppFonts, WoffUnpacksAndRenames) {
  QFile latin(platform::bundledFontFile(QStringLiteral("cairo-latin-600-normal.woff")));
  ASSERT_TRUE(latin.open(QIODevice::ReadOnly));
  const QByteArray woff = latin.readAll();

  // Without a family argument, the conversion keeps the package's own naming.
  const QByteArray plain = woffToSfnt(woff);
  ASSERT_FALSE(plain.isEmpty());
  QRawFont same(plain, 20);
  ASSERT_TRUE(same.isValid());
  EXPECT_EQ(same.familyName(), QStringLiteral("Cairo SemiBold"));  // as the package names it

  // Renaming replaces the family but keeps the style, so the weight still reads as SemiBold.
  QRawFont renamed(woffToSfnt(woff, QStringLiteral("Cairo Latin")), 20);
  ASSERT_TRUE(renamed.isValid());
  EXPECT_EQ(renamed.familyName(), QStringLiteral("Cairo Latin"));
  EXPECT_EQ(renamed.styleName(), QStringLiteral("SemiBold"));
  EXPECT_TRUE(renamed.supportsCharacter(QLatin1Char('7')));

  // Not WOFF, or cut short anywhere: refused, never read past the end.
  for (const QByteArray& bad : {QByteArray(), QByteArray("OTTO"), woff.left(44), woff.left(woff.size() / 2),
                                QByteArray("wOFF") + QByteArray(60, '\xff')}) {
    // Every case must give an empty array. The last case carries the right signature followed by
    // 60 bytes of 0xFF, so any length or offset read from its header points past its 64 bytes.
    EXPECT_TRUE(woffToSfnt(bad, QStringLiteral("X")).isEmpty());
  }
}

}  // namespace
