#include "screens/pos_screen/product_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QScopeGuard>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QSet>

#include <QDateTime>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <optional>
#include <utility>

#include "platform/path_trust.h"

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

// The back office's own, shorter keyword table (the product list and dialog); the boards' table
// above stays as it is.
const std::pair<QString, const char*> kPanelKeywordPictures[] = {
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
    {QStringLiteral(u"تفاح"), "apple"},
    {QStringLiteral(u"عنب"), "grapes"},
    {QStringLiteral(u"موز"), "banana"},
};

QString& baseFolderOverride() {
  static QString folder;
  return folder;
}

// How a picture fills its box: cropped to cover it, or scaled whole to fit inside it.
enum class Fill { cover, fit };

QString keywordPicture(const std::pair<QString, const char*>* begin,
                       const std::pair<QString, const char*>* end, const QString& productName) {
  for (auto it = begin; it != end; ++it) {
    if (productName.contains(it->first)) {
      return QStringLiteral("assets/products/%1.jpg").arg(QString::fromLatin1(it->second));
    }
  }
  return QStringLiteral("assets/products/vegetables.jpg");
}

// A picture is read only from a regular file of at most this size: a FIFO or a device named by a
// token would block the screen, and a huge file would stall it.
constexpr qint64 kMaxPictureBytes = 32 * 1024 * 1024;

// The bytes of a picture file, or none when it is not a regular file of a bounded size. Opened
// without waiting, so that a FIFO put in a file's place cannot block the screen.
std::optional<QByteArray> readPictureFile(const QString& filePath) {
  if (filePath.isEmpty()) return std::nullopt;
  const int fd = ::open(QFile::encodeName(filePath).constData(),
                        O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  const auto closeFd = qScopeGuard([fd] { ::close(fd); });
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxPictureBytes) {
    return std::nullopt;
  }
  QByteArray bytes;
  bytes.resize(static_cast<qsizetype>(st.st_size));
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  bytes.truncate(done);
  return bytes;
}

// Files that did not read as pictures, by cache key, so that a broken file is not read again on
// every paint. The key carries the file's time stamp: a repaired file is read afresh.
QSet<QString>& unreadablePictures() {
  static QSet<QString> keys;
  return keys;
}

// The cache key of a picture file drawn in a box. A file the user replaces shows its new
// content: its time stamp is part of the key.
QString pictureKey(const QString& filePath, QSize box, qreal dpr, Fill fill) {
  const QFileInfo info(filePath);
  return QStringLiteral("orvane-product:%1:%2:%3x%4@%5:%6")
      .arg(info.absoluteFilePath())
      .arg(info.exists() ? info.lastModified().toMSecsSinceEpoch() : -1)
      .arg(box.width())
      .arg(box.height())
      .arg(dpr)
      .arg(fill == Fill::cover ? 'c' : 'f');
}

// The picture in the file drawn for a box of `box` device-independent pixels; a null image when
// the file does not read as a picture. Large photos are decoded at the size they are drawn, not
// at full size. Touches no cache, so that any thread may call it.
QImage decodedImage(const QString& filePath, QSize box, qreal dpr, Fill fill) {
  const QSize target = (QSizeF(box) * dpr).toSize();
  std::optional<QByteArray> bytes = readPictureFile(filePath);
  if (!bytes) return {};
  QBuffer buffer(&*bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  const QSize full = reader.size();
  if (full.isValid() && full.width() > 2 * target.width() && full.height() > 2 * target.height()) {
    reader.setScaledSize(full.scaled(target * 2, fill == Fill::cover ? Qt::KeepAspectRatioByExpanding
                                                                     : Qt::KeepAspectRatio));
  }
  QImage image = reader.read();
  if (image.isNull()) return {};
  if (fill == Fill::cover && image.size() == target) {
    // Already of the box's size (the sign-in background at the window's size): scaling and
    // cropping it to itself would only copy it.
    return image;
  }
  if (fill == Fill::cover) {
    const QImage scaled = image.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return scaled.copy((scaled.width() - target.width()) / 2, (scaled.height() - target.height()) / 2,
                       target.width(), target.height());
  }
  return image.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The picture in the file drawn for a box of `box` device-independent pixels, decoded once per
// file version, box and fill; none when the file does not read as a picture.
std::optional<QPixmap> decodedPicture(const QString& filePath, QSize box, qreal dpr, Fill fill) {
  const QString key = pictureKey(filePath, box, dpr, fill);
  QPixmap pixmap;
  if (QPixmapCache::find(key, &pixmap)) return pixmap;
  if (unreadablePictures().contains(key)) return std::nullopt;
  QImage image = takeImageAheadOr(key, [&] { return decodedImage(filePath, box, dpr, fill); });
  if (image.isNull()) {
    unreadablePictures().insert(key);
    return std::nullopt;
  }
  pixmap = QPixmap::fromImage(std::move(image));
  pixmap.setDevicePixelRatio(dpr);
  QPixmapCache::insert(key, pixmap);
  return pixmap;
}

// The decoded picture, or the fallback drawn only when there is none: drawing it costs as much
// as a window-sized pixmap for the sign-in background.
QPixmap orFallback(std::optional<QPixmap> picture, QSize box, qreal dpr) {
  if (picture) return *std::move(picture);
  return _fallback(box, dpr);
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
  return keywordPicture(std::begin(kKeywordPictures), std::end(kKeywordPictures), productName);
}

QString _assetForProductName(const QString& productName) {
  return keywordPicture(std::begin(kPanelKeywordPictures), std::end(kPanelKeywordPictures),
                        productName);
}

QString productAssetsBaseFolder() {
  const QString& folder = baseFolderOverride();
  if (!folder.isEmpty()) return folder;
  // The program's own folder only: where it cannot be told (its name is not text) Qt names the
  // working folder instead, and pictures found there may be anyone's.
  return platform::programFolder().value_or(QString());
}

void setProductAssetsBaseFolder(const QString& folder) { baseFolderOverride() = folder; }

QString assetFilePath(const QString& assetPath) {
  // Only what lies inside the assets folder: a token such as "asset:../../x" names nothing.
  const QString folder = productAssetsBaseFolder();
  if (folder.isEmpty()) return {};
  const QDir base(folder);
  const QString assets = QDir::cleanPath(base.absoluteFilePath(QStringLiteral("assets")));
  const QString path = QDir::cleanPath(base.absoluteFilePath(assetPath));
  return path.startsWith(assets + QLatin1Char('/')) ? path : QString();
}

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
  return orFallback(decodedPicture(source.filePath, box, devicePixelRatio, Fill::cover), box,
                    devicePixelRatio);
}

QPixmap productThumbnail(const QString& productName, const QString& imageToken, QSize box,
                         qreal devicePixelRatio) {
  if (box.isEmpty()) {
    return {};
  }
  if (QString asset = _assetProductImagePath(imageToken); !asset.isEmpty()) {
    return orFallback(decodedPicture(assetFilePath(asset), box, devicePixelRatio, Fill::cover),
                      box, devicePixelRatio);
  }
  if (QString file = _customProductImagePath(imageToken); !file.isEmpty()) {
    // A chosen photo is shown whole; one that no longer reads gives way to the name's picture.
    if (auto own = decodedPicture(file, box, devicePixelRatio, Fill::fit)) return *own;
  }
  return orFallback(decodedPicture(assetFilePath(_assetForProductName(productName)), box,
                                   devicePixelRatio, Fill::cover),
                    box, devicePixelRatio);
}

QPixmap roundedProductPicture(const QString& productName, const QString& imageToken, QSize box,
                              qreal devicePixelRatio, qreal radius) {
  const QPixmap picture = productPicture(productName, imageToken, box, devicePixelRatio);
  QPixmap rounded((QSizeF(box) * devicePixelRatio).toSize());
  rounded.setDevicePixelRatio(devicePixelRatio);
  rounded.fill(Qt::transparent);
  QPainter p(&rounded);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(box)), radius, radius);
  p.setClipPath(clip);
  p.drawPixmap(0, 0, picture);
  return rounded;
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

namespace {

QString brandKey(int size, qreal devicePixelRatio) {
  return QStringLiteral("orvane-brand:%1@%2").arg(size).arg(devicePixelRatio);
}

// The brand picture as an image, on a worker or in place: decoded into the format a pixmap
// holds it in, then scaled: the pixels the brand has always shown.
QImage brandImage(int size, qreal devicePixelRatio) {
  QImage icon(assetFilePath(QStringLiteral("assets/brand/orvane_icon.png")));
  if (icon.isNull()) return icon;
  icon = icon.convertToFormat(icon.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                     : QImage::Format_RGB32);
  return icon.scaled(QSize(size, size) * devicePixelRatio, Qt::KeepAspectRatio,
                     Qt::SmoothTransformation);
}

}  // namespace

ImageAhead productPictureAhead(const QString& productName, const QString& imageToken, QSize box,
                               qreal devicePixelRatio) {
  const QString filePath = productImageSource(productName, imageToken).filePath;
  return {pictureKey(filePath, box, devicePixelRatio, Fill::cover),
          [=] { return decodedImage(filePath, box, devicePixelRatio, Fill::cover); }};
}

ImageAhead brandPictureAhead(int size, qreal devicePixelRatio) {
  return {brandKey(size, devicePixelRatio), [=] { return brandImage(size, devicePixelRatio); }};
}

QPixmap brandPicture(int size, qreal devicePixelRatio) {
  QImage image = takeImageAheadOr(brandKey(size, devicePixelRatio),
                                  [&] { return brandImage(size, devicePixelRatio); });
  if (image.isNull()) return {};
  QPixmap icon = QPixmap::fromImage(std::move(image));
  icon.setDevicePixelRatio(devicePixelRatio);
  return icon;
}
