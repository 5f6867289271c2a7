// The icons' emoji shapes the build draws beside the program must be the very shapes the program
// would draw from the font: a start that reads them shows the same icons, to the bit.
#include "screens/pos_screen/pos_icon.h"

#include <gtest/gtest.h>

#include <QSet>

#include "screens/pos_screen/product_image.h"

namespace {

TEST(IconShapesTest, EveryShippedShapeIsTheShapeDrawnFromTheFont) {
  QSet<QString> seen;
  for (int i = 0; i < kPosIconCount; ++i) {
    const QString emoji = posIconEmoji(static_cast<PosIcon>(i));
    if (emoji.isEmpty() || seen.contains(emoji)) continue;
    seen.insert(emoji);
    SCOPED_TRACE(emojiShapeAssetPath(emoji).toStdString());
    const QImage drawn = drawEmojiShape(emoji);
    ASSERT_FALSE(drawn.isNull()) << "the emoji font draws nothing for this icon";
    const QString file = assetFilePath(emojiShapeAssetPath(emoji));
    ASSERT_FALSE(file.isEmpty());
    QImage shipped(file, "PNG");
    ASSERT_FALSE(shipped.isNull()) << "no shape file";
    shipped = shipped.convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(shipped.size(), drawn.size());
    EXPECT_TRUE(shipped == drawn) << "the shipped shape differs from the drawn one";
  }
  // Icons drawn with lines only have no emoji; the emoji icons are many.
  EXPECT_GT(seen.size(), 30);
}

TEST(IconShapesTest, ShapeFileNamesSpellEveryCodePoint) {
  EXPECT_EQ(emojiShapeAssetPath(QStringLiteral(u"\U0001F3E0")),
            QStringLiteral("assets/icon_shapes/1f3e0.png"));
  EXPECT_EQ(emojiShapeAssetPath(QStringLiteral(u"\u2699\uFE0F")),
            QStringLiteral("assets/icon_shapes/2699-fe0f.png"));
}

}  // namespace
