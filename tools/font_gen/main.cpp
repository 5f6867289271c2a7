// font_gen <fonts folder> <WOFF files...>
// Unpacks each WOFF file of the Cairo package into a TrueType file of the same name in the
// fonts folder, renamed to the family the program knows it by. Run by the build.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <cstdio>

#include "app_fonts.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: font_gen <fonts folder> <WOFF files...>\n");
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (!QDir().mkpath(out.path())) {
    std::fprintf(stderr, "font_gen: cannot make %s\n", argv[1]);
    return 1;
  }
  int failures = 0;
  for (int i = 2; i < argc; ++i) {
    const QString source = QString::fromLocal8Bit(argv[i]);
    const QString name = QFileInfo(source).completeBaseName();
    QFile in(source);
    const QByteArray font =
        in.open(QIODevice::ReadOnly) ? woffToSfnt(in.readAll(), appFontFamilyOf(name)) : QByteArray();
    // Committed whole or not at all, so that an interrupted build never leaves half a font.
    QSaveFile ttf(out.filePath(name + QStringLiteral(".ttf")));
    const bool written = !font.isEmpty() && ttf.open(QIODevice::WriteOnly) &&
                         ttf.write(font) == font.size() && ttf.commit();
    if (!written) {
      std::fprintf(stderr, "font_gen: cannot unpack %s\n", argv[i]);
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
