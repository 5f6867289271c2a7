// picture_gen <assets folder> [emoji font file]
// Writes every picture of the program below the assets folder. Run by the build.
#include "pictures.h"
#include "screens/pos_screen/pos_icon.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QSet>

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
  // Writes beside and renames, so that an interrupted build never leaves half a picture.
  auto write = [&](const QString& path, const QImage& image) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    const bool jpeg = path.endsWith(QLatin1String(".jpg"));
    const QString part = path + QStringLiteral(".part");
    if (image.isNull() || !image.save(part, jpeg ? "JPG" : "PNG", jpeg ? 92 : -1) ||
        !(QFile::remove(path) || !QFile::exists(path)) || !QFile::rename(part, path)) {
      std::fprintf(stderr, "picture_gen: cannot write %s\n", qPrintable(path));
      ++failures;
    }
  };
  for (const PictureJob& job : allPictures()) {
    write(root.filePath(job.path), job.render(job.size));
  }
  // The icons' emoji shapes, drawn by the program's own code; the program draws one itself only
  // when its file is missing. The paths below the program's folder start with "assets/".
  QSet<QString> drawn;
  for (int i = 0; i < kPosIconCount; ++i) {
    const QString emoji = posIconEmoji(static_cast<PosIcon>(i));
    if (emoji.isEmpty() || drawn.contains(emoji)) continue;
    drawn.insert(emoji);
    const QImage shape = drawEmojiShape(emoji);
    if (shape.isNull()) continue;
    write(root.filePath(emojiShapeAssetPath(emoji).mid(QStringLiteral("assets/").size())), shape);
  }
  return failures == 0 ? 0 : 1;
}
