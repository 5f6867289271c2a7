#include "screens/pos_screen/product_image.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <QDateTime>

#include <algorithm>
#include <utility>

namespace {

const QString kAssetPrefix = QStringLiteral("asset:");
const QString kFilePrefix = QStringLiteral("file:");

// Keywords in the order they are tested; the first one found in the name wins.
const std::pair<QString, const char*> kKeywordPictures[] = {
    {QStringLiteral(u"طماطم"), "tomato"},
    {QStringLiteral(u"طماطة"), "tomato"},
    {QStringLiteral(u"خيار"), "cucumber"},
    {QStringLiteral(u"بطاطا"), "potato"},
    {QStringLiteral(u"بصل"), "onion"},
    {QStringLiteral(u"ثوم"), "garlic"},
    {QStringLiteral(u"باذنجان"), "eggplant"},
    {QStringLiteral(u"فليفلة"), "pepper"},
    {QStringLiteral(u"فلفل"), "pepper"},
    {QStringLiteral(u"ليمون"), "lemon"},
    {QStringLiteral(u"جزر"), "carrot"},
    {QStringLiteral(u"خس"), "lettuce"},
    {QStringLiteral(u"بقدونس"), "parsley"},
    {QStringLiteral(u"كزبرة"), "parsley"},
    {QStringLiteral(u"جرجير"), "parsley"},
    {QStringLiteral(u"نعناع"), "mint"},
    {QStringLiteral(u"ملفوف"), "cabbage"},
    {QStringLiteral(u"تفاح"), "apple"},
    {QStringLiteral(u"عنب"), "grapes"},
    {QStringLiteral(u"موز"), "banana"},
    {QStringLiteral(u"خوخ"), "peach"},
    {QStringLiteral(u"تمر"), "dates"},
    {QStringLiteral(u"بروكلي"), "broccoli"},
    {QStringLiteral(u"قرنابيط"), "cauliflower"},
    {QStringLiteral(u"زهرة"), "cauliflower"},
    {QStringLiteral(u"زنجبيل"), "ginger"},
    {QStringLiteral(u"بطيخ"), "watermelon"},
    {QStringLiteral(u"رقي"), "watermelon"},
    {QStringLiteral(u"مانجو"), "mango"},
    {QStringLiteral(u"أناناس"), "pineapple"},
    {QStringLiteral(u"اناناس"), "pineapple"},
    {QStringLiteral(u"ذرة"), "corn"},
    {QStringLiteral(u"فطر"), "mushroom"},
    {QStringLiteral(u"مشروم"), "mushroom"},
    {QStringLiteral(u"قرع"), "pumpkin"},
    {QStringLiteral(u"يقطين"), "pumpkin"},
    {QStringLiteral(u"برتقال"), "lemon"},
    {QStringLiteral(u"لالنكي"), "lemon"},
    {QStringLiteral(u"تاريخ"), "lemon"},
    {QStringLiteral(u"رمان"), "apple"},
    {QStringLiteral(u"كيوي"), "peach"},
    {QStringLiteral(u"فراولة"), "peach"},
    {QStringLiteral(u"باقلاء"), "vegetables"},
    {QStringLiteral(u"فاصوليا"), "vegetables"},
    {QStringLiteral(u"بامية"), "vegetables"},
    {QStringLiteral(u"شلغم"), "onion"},
    {QStringLiteral(u"شمندر"), "onion"},
    {QStringLiteral(u"شجر"), "celery"},
    {QStringLiteral(u"سبانخ"), "spinach"},
    {QStringLiteral(u"سبيناغ"), "spinach"},
    {QStringLiteral(u"كرفس"), "celery"},
};

QString& baseFolderOverride() {
  static QString folder;
  return folder;
}

QPixmap coverScaled(const QImage& image, QSize box, qreal dpr) {
  const QSize target = (QSizeF(box) * dpr).toSize();
  const QImage scaled = image.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  const QImage cropped = scaled.copy((scaled.width() - target.width()) / 2,
                                     (scaled.height() - target.height()) / 2, target.width(), target.height());
  QPixmap pixmap = QPixmap::fromImage(cropped);
  pixmap.setDevicePixelRatio(dpr);
  return pixmap;
}

}  // namespace

QString _assetProductImagePath(const QString& imageToken) {
  if (imageToken.startsWith(kAssetPrefix) && imageToken.size() > kAssetPrefix.size()) {
    return imageToken.mid(kAssetPrefix.size());
  }
  return {};
}

QString _customProductImagePath(const QString& imageToken) {
  if (imageToken.startsWith(kFilePrefix) && imageToken.size() > kFilePrefix.size()) {
    const QString path = imageToken.mid(kFilePrefix.size());
    if (QFileInfo(path).isFile()) {
      return path;
    }
  }
  return {};
}

QString _productImageFor(const QString& productName) {
  for (const auto& [keyword, picture] : kKeywordPictures) {
    if (productName.contains(keyword)) {
      return QStringLiteral("assets/products/%1.jpg").arg(QString::fromLatin1(picture));
    }
  }
  return QStringLiteral("assets/products/vegetables.jpg");
}

QString productAssetsBaseFolder() {
  const QString& folder = baseFolderOverride();
  return folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
}

void setProductAssetsBaseFolder(const QString& folder) { baseFolderOverride() = folder; }

QString assetFilePath(const QString& assetPath) { return QDir(productAssetsBaseFolder()).filePath(assetPath); }

ProductImageSource productImageSource(const QString& productName, const QString& imageToken) {
  if (QString asset = _assetProductImagePath(imageToken); !asset.isEmpty()) {
    return {ProductImageSource::Kind::Asset, asset, assetFilePath(asset)};
  }
  if (QString file = _customProductImagePath(imageToken); !file.isEmpty()) {
    return {ProductImageSource::Kind::File, file, file};
  }
  const QString keyword = _productImageFor(productName);
  return {ProductImageSource::Kind::Keyword, keyword, assetFilePath(keyword)};
}

QPixmap productPicture(const QString& productName, const QString& imageToken, QSize box, qreal devicePixelRatio) {
  if (box.isEmpty()) {
    return {};
  }
  const ProductImageSource source = productImageSource(productName, imageToken);
  const QFileInfo info(source.filePath);
  // A file the user replaces shows its new content: its time stamp is part of the key.
  const QString key = QStringLiteral("orvane-product:%1:%2:%3x%4@%5")
                          .arg(info.absoluteFilePath())
                          .arg(info.exists() ? info.lastModified().toMSecsSinceEpoch() : -1)
                          .arg(box.width())
                          .arg(box.height())
                          .arg(devicePixelRatio);
  QPixmap pixmap;
  if (QPixmapCache::find(key, &pixmap)) {
    return pixmap;
  }
  QImageReader reader(source.filePath);
  reader.setAutoTransform(true);
  const QImage image = reader.read();
  pixmap = image.isNull() ? _fallback(box, devicePixelRatio) : coverScaled(image, box, devicePixelRatio);
  QPixmapCache::insert(key, pixmap);
  return pixmap;
}

QPixmap _fallback(QSize box, qreal devicePixelRatio) {
  QPixmap pixmap((QSizeF(box) * devicePixelRatio).toSize());
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(QColor(0xFFE8FFF2));
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const double side = std::min(box.width(), box.height()) * 0.42;
  p.translate(box.width() / 2.0, box.height() / 2.0);
  p.rotate(45);
  QPainterPath leaf;
  leaf.moveTo(0, side / 2);
  leaf.cubicTo(side * 0.45, side * 0.2, side * 0.4, -side * 0.3, 0, -side / 2);
  leaf.cubicTo(-side * 0.4, -side * 0.3, -side * 0.45, side * 0.2, 0, side / 2);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xFF42D884));
  p.drawPath(leaf);
  p.setPen(QPen(QColor(0xFFE8FFF2), std::max(1.0, side * 0.05), Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(0, side * 0.42), QPointF(0, -side * 0.36));
  return pixmap;
}

QPixmap brandPicture(int size, qreal devicePixelRatio) {
  QPixmap icon(assetFilePath(QStringLiteral("assets/brand/orvane_icon.png")));
  if (icon.isNull()) return icon;
  icon = icon.scaled(QSize(size, size) * devicePixelRatio, Qt::KeepAspectRatio,
                     Qt::SmoothTransformation);
  icon.setDevicePixelRatio(devicePixelRatio);
  return icon;
}
