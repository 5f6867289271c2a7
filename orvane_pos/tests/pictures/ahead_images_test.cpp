// Pictures and icons made on a worker thread ahead of their first use must be, to the bit, those
// drawn in place, and must be taken where they are asked for.
#include "screens/pos_screen/ahead_images.h"

#include <gtest/gtest.h>

#include <QPixmapCache>

#include "screens/pos_screen/pos_widgets.h"
#include "screens/pos_screen/product_image.h"

namespace {

TEST(ImagesAhead, PicturesAndIconsMadeAheadAreThoseDrawnInPlace) {
  const QString background = QStringLiteral("asset:assets/products/vegetables.jpg");
  struct Case {
    std::function<QPixmap()> draw;
    std::function<ImageAhead()> ahead;
    const char* what;
  };
  std::vector<Case> cases;
  for (qreal dpr : {1.0, 2.0}) {
    for (int size : {38, 98}) {
      cases.push_back({[=] { return brandPicture(size, dpr); }, [=] { return brandPictureAhead(size, dpr); },
                       "brand"});
    }
    // Wider than the photo, narrower, and of its own size.
    for (QSize box : {QSize(1366, 700), QSize(796, 796), QSize(1280, 800)}) {
      cases.push_back({[=] { return productPicture(QString(), background, box, dpr); },
                       [=] { return productPictureAhead(QString(), background, box, dpr); }, "background"});
    }
    // An icon drawn from an emoji shape, one of lines, one with a stroke over its shape.
    for (PosIcon icon : {PosIcon::ShopFront, PosIcon::Login, PosIcon::EyeOff}) {
      cases.push_back({[=] { return posIconPixmap(icon, QColor(0xFF42D884), 18, dpr); },
                       [=] { return posIconAhead(icon, QColor(0xFF42D884), 18, dpr); }, "icon"});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QPixmapCache::clear();
    const QImage inPlace = c.draw().toImage();
    ASSERT_FALSE(inPlace.isNull());
    QPixmapCache::clear();
    const int waiting = _imagesAheadWaiting();
    makeImagesAhead({c.ahead()});
    EXPECT_EQ(_imagesAheadWaiting(), waiting + 1);
    const QPixmap ahead = c.draw();
    EXPECT_EQ(_imagesAheadWaiting(), waiting) << "not taken";
    EXPECT_EQ(ahead.toImage(), inPlace);
    EXPECT_EQ(ahead.devicePixelRatio(), c.draw().devicePixelRatio());
  }
}

TEST(ImagesAhead, AnUnreadablePictureMadeAheadShowsTheLeaf) {
  QPixmapCache::clear();
  const QString missing = QStringLiteral("asset:assets/products/nothing-here.jpg");
  makeImagesAhead({productPictureAhead(QString(), missing, QSize(40, 30), 1.0)});
  EXPECT_EQ(productPicture(QString(), missing, QSize(40, 30)).toImage(), _fallback(QSize(40, 30)).toImage());
}

}  // namespace
