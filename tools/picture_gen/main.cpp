// picture_gen <assets folder> [emoji font file]
// Writes every picture of the program below the assets folder. Run by the build.
#include "pictures.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: picture_gen <assets folder> [emoji font file]\n");
    return 2;
  }
  if (args.size() >= 3 && QFontDatabase::addApplicationFont(args.at(2)) < 0) {
    std::fprintf(stderr, "picture_gen: cannot load %s\n", qPrintable(args.at(2)));
    return 1;
  }
  if (!QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji"))) {
    std::fprintf(stderr, "picture_gen: the font Noto Color Emoji is not installed\n");
    return 1;
  }
  const QDir root(args.at(1));
  int failures = 0;
  for (const PictureJob& job : allPictures()) {
    const QString path = root.filePath(job.path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QImage image = job.render(job.size);
    const bool jpeg = path.endsWith(QLatin1String(".jpg"));
    // Write beside and rename, so that an interrupted build never leaves half a picture.
    const QString part = path + QStringLiteral(".part");
    if (image.isNull() || !image.save(part, jpeg ? "JPG" : "PNG", jpeg ? 92 : -1) ||
        !(QFile::remove(path) || !QFile::exists(path)) || !QFile::rename(part, path)) {
      std::fprintf(stderr, "picture_gen: cannot write %s\n", qPrintable(path));
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
