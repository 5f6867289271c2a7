/*
 * Checks how a product's picture token and name become a picture: names are matched against
 * keywords, "asset:" and "file:" tokens are resolved with a fallback to the name's keyword
 * picture, every catalog and keyword picture must load, and drawn pictures take the asked size
 * with a leaf placeholder when the source cannot be read. The helpers `picture` and
 * `isPlaceholder` turn expected names into paths and recognise the placeholder by its colours. The
 * last test points the assets base folder at a temporary tree; that setting is process-wide, so it
 * is reset on exit.
 */
#include "screens/pos_screen/product_image.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QScopeGuard>

#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>

namespace {

// The built-in catalog: every product's name and its picture token.
const std::pair<QString, const char*> kCatalog[] = {
    {QStringLiteral(u"طماطة"), "asset:assets/product_images/vegetables/tomato.png"},
    {QStringLiteral(u"خيار"), "asset:assets/product_images/vegetables/cucumber.png"},
    {QStringLiteral(u"بطاطة"), "asset:assets/product_images/vegetables/potato.png"},
    {QStringLiteral(u"بصل"), "asset:assets/product_images/vegetables/onion.png"},
    {QStringLiteral(u"بصل أحمر"), "asset:assets/product_images/vegetables/red_onion.png"},
    {QStringLiteral(u"ثوم"), "asset:assets/product_images/vegetables/garlic.png"},
    {QStringLiteral(u"باذنجان"), "asset:assets/product_images/vegetables/eggplant.png"},
    {QStringLiteral(u"فلفل بارد"), "asset:assets/product_images/vegetables/green_pepper.png"},
    {QStringLiteral(u"فلفل حار"), "asset:assets/product_images/vegetables/hot_pepper.png"},
    {QStringLiteral(u"جزر"), "asset:assets/product_images/vegetables/carrot.png"},
    {QStringLiteral(u"خس"), "asset:assets/product_images/vegetables/lettuce.png"},
    {QStringLiteral(u"سبانخ"), "asset:assets/product_images/vegetables/spinach.png"},
    {QStringLiteral(u"فجل"), "asset:assets/product_images/vegetables/radish.png"},
    {QStringLiteral(u"شلغم"), "asset:assets/product_images/vegetables/turnip.png"},
    {QStringLiteral(u"شوندر"), "asset:assets/product_images/vegetables/beetroot.png"},
    {QStringLiteral(u"لوبية"), "asset:assets/product_images/vegetables/green_beans.png"},
    {QStringLiteral(u"ذرة"), "asset:assets/product_images/vegetables/corn.png"},
    {QStringLiteral(u"بروكلي"), "asset:assets/product_images/vegetables/broccoli.png"},
    {QStringLiteral(u"فطر"), "asset:assets/product_images/vegetables/mushroom.png"},
    {QStringLiteral(u"زنجبيل"), "asset:assets/product_images/vegetables/ginger.png"},
    {QStringLiteral(u"بطاطة حلوة"), "asset:assets/product_images/vegetables/sweet_potato.png"},
    {QStringLiteral(u"باميا"), "asset:assets/product_images/vegetables/okra.png"},
    {QStringLiteral(u"ليمون"), "asset:assets/product_images/vegetables/lemon.png"},
    {QStringLiteral(u"فلفل ملون"), "asset:assets/product_images/vegetables/mixed_pepper.png"},
    {QStringLiteral(u"أفوكادو"), "asset:assets/product_images/vegetables/avocado.png"},
    {QStringLiteral(u"تفاح"), "asset:assets/product_images/fruits/apple.png"},
    {QStringLiteral(u"موز"), "asset:assets/product_images/fruits/banana.png"},
    {QStringLiteral(u"برتقال"), "asset:assets/product_images/fruits/orange.png"},
    {QStringLiteral(u"لالنكي"), "asset:assets/product_images/fruits/mandarin.png"},
    {QStringLiteral(u"نارنج"), "asset:assets/product_images/fruits/bitter_orange.png"},
    {QStringLiteral(u"رمان"), "asset:assets/product_images/fruits/pomegranate.png"},
    {QStringLiteral(u"عنب"), "asset:assets/product_images/fruits/grapes.png"},
    {QStringLiteral(u"بطيخ"), "asset:assets/product_images/fruits/watermelon.png"},
    {QStringLiteral(u"ركي"), "asset:assets/product_images/fruits/melon.png"},
    {QStringLiteral(u"كيوي"), "asset:assets/product_images/fruits/kiwi.png"},
    {QStringLiteral(u"أناناس"), "asset:assets/product_images/fruits/pineapple.png"},
    {QStringLiteral(u"فراولة"), "asset:assets/product_images/fruits/strawberry.png"},
    {QStringLiteral(u"خوخ"), "asset:assets/product_images/fruits/peach.png"},
    {QStringLiteral(u"مشمش"), "asset:assets/product_images/fruits/apricot.png"},
    {QStringLiteral(u"كرز"), "asset:assets/product_images/fruits/cherry.png"},
    {QStringLiteral(u"تين"), "asset:assets/product_images/fruits/fig.png"},
    {QStringLiteral(u"تمر"), "asset:assets/product_images/fruits/dates.png"},
    {QStringLiteral(u"جوز الهند"), "asset:assets/product_images/fruits/coconut.png"},
    {QStringLiteral(u"مانجو"), "asset:assets/product_images/fruits/mango.png"},
    {QStringLiteral(u"كاكي"), "asset:assets/product_images/fruits/persimmon.png"},
    {QStringLiteral(u"كوجة"), "asset:assets/product_images/fruits/guava.png"},
    {QStringLiteral(u"توت"), "asset:assets/product_images/fruits/blueberry.png"},
    {QStringLiteral(u"توت أسود"), "asset:assets/product_images/fruits/blackberry.png"},
    {QStringLiteral(u"توت أبيض"), "asset:assets/product_images/fruits/white_berries.png"},
    {QStringLiteral(u"جريب فروت"), "asset:assets/product_images/fruits/grapefruit.png"},
    {QStringLiteral(u"سبانخ"), "asset:assets/product_images/leafy/leafy_01_spinach.png"},
    {QStringLiteral(u"جرجير"), "asset:assets/product_images/leafy/leafy_02_arugula.png"},
    {QStringLiteral(u"معدنوس"), "asset:assets/product_images/leafy/leafy_03_parsley.png"},
    {QStringLiteral(u"كرفس"), "asset:assets/product_images/leafy/leafy_04_celery.png"},
    {QStringLiteral(u"سلق"), "asset:assets/product_images/leafy/leafy_05_chard.png"},
    {QStringLiteral(u"كراث"), "asset:assets/product_images/leafy/leafy_06_leek.png"},
    {QStringLiteral(u"نعناع"), "asset:assets/product_images/leafy/leafy_07_mint.png"},
    {QStringLiteral(u"شبنت"), "asset:assets/product_images/leafy/leafy_08_dill.png"},
    {QStringLiteral(u"ريحان"), "asset:assets/product_images/leafy/leafy_09_basil.png"},
    {QStringLiteral(u"ورق عنب"), "asset:assets/product_images/leafy/leafy_10_grape_leaves.png"},
    {QStringLiteral(u"ملوخية"), "asset:assets/product_images/leafy/leafy_11_molokhia.png"},
    {QStringLiteral(u"شوندر ورق"), "asset:assets/product_images/leafy/leafy_12_beet_leaves.png"},
    {QStringLiteral(u"فجل ورق"), "asset:assets/product_images/leafy/leafy_13_radish_leaves.png"},
    {QStringLiteral(u"كزبرة"), "asset:assets/product_images/leafy/leafy_14_coriander.png"},
};

// Keyword picture names, each checked below to load from assets/products through `picture`.
const char* const kKeywordPictures[] = {
    "tomato", "cucumber", "potato", "onion",    "garlic",      "eggplant", "pepper",     "lemon",
    "carrot", "lettuce",  "parsley", "mint",    "cabbage",     "apple",    "grapes",     "banana",
    "peach",  "dates",    "broccoli", "cauliflower", "ginger", "watermelon", "mango",    "pineapple",
    "corn",   "mushroom", "pumpkin", "vegetables", "celery",   "spinach"};

// Builds the relative path a keyword match resolves to, e.g. "tomato" gives
// "assets/products/tomato.jpg"; it is compared as a string, so the folder and the ".jpg" ending
// must match exactly.
QString picture(const char* name) { return QStringLiteral("assets/products/%1.jpg").arg(QString::fromLatin1(name)); }

// The expected pictures show that several names share one keyword picture. Names with no keyword,
// including the empty name, fall back to "vegetables".
TEST(ProductImage, KeywordsPickTheFirstMatchingPicture) {
  const std::pair<QString, const char*> cases[] = {
      {QStringLiteral(u"طماطة محلية درجة أولى"), "tomato"},  // keyword among other words
      {QStringLiteral(u"خيار وبصل"), "cucumber"},          // both keywords: the earlier row wins
      {QStringLiteral(u"بصل وخيار"), "cucumber"},          // whatever their order in the name
      {QStringLiteral(u"برتقال"), "lemon"},
      {QStringLiteral(u"لالنكي"), "lemon"},
      {QStringLiteral(u"رقي"), "watermelon"},
      {QStringLiteral(u"زهرة"), "cauliflower"},
      {QStringLiteral(u"اناناس"), "pineapple"},
      {QStringLiteral(u"فليفلة"), "pepper"},
      {QStringLiteral(u"شمندر"), "onion"},
      {QStringLiteral(u"باميا"), "vegetables"},            // the catalog's spelling is not a keyword
      {QStringLiteral(u"كمثرى"), "vegetables"},
      {QString(), "vegetables"},
  };
  // The structured binding gives each case's name and expected picture; the name is streamed on
  // failure so the failing row can be found.
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(_productImageFor(name), picture(expected)) << name.toStdString();
  }
}

// A real 8x8 image is saved so that a "file:" token can point at an existing regular file.
TEST(ProductImage, TokenRulesFallBackInOrder) {
  QTemporaryDir dir;
  const QString own = dir.filePath(QStringLiteral("own.png"));
  QImage(8, 8, QImage::Format_RGB32).save(own);
  const QString tomato = QStringLiteral(u"طماطة");
  struct Case {
    QString token;
    ProductImageSource::Kind kind;
    QString path;
  };
  // Each token is paired with the name `tomato`, so every fallback lands on the tomato keyword
  // picture. A well-formed "asset:" token keeps its text after the prefix. An empty payload, a
  // missing file, a folder, the stored default and an upper-case "ASSET:" prefix all fall back to
  // the keyword picture.
  const Case cases[] = {
      {QStringLiteral("asset:assets/product_images/fruits/apple.png"), ProductImageSource::Kind::Asset,
       QStringLiteral("assets/product_images/fruits/apple.png")},
      {QStringLiteral("asset:"), ProductImageSource::Kind::Keyword, picture("tomato")},
      {QStringLiteral("file:") + own, ProductImageSource::Kind::File, own},
      {QStringLiteral("file:"), ProductImageSource::Kind::Keyword, picture("tomato")},
      {QStringLiteral("file:") + dir.filePath(QStringLiteral("gone.png")), ProductImageSource::Kind::Keyword,
       picture("tomato")},
      {QStringLiteral("file:") + dir.path(), ProductImageSource::Kind::Keyword, picture("tomato")},  // a folder
      {QStringLiteral(u"\U0001F343"), ProductImageSource::Kind::Keyword, picture("tomato")},  // the stored default
      {QStringLiteral("ASSET:assets/x.png"), ProductImageSource::Kind::Keyword, picture("tomato")},
  };
  for (const Case& c : cases) {
    // `kind` says which rule won and `path` is what that rule produced.
    const ProductImageSource s = productImageSource(tomato, c.token);
    EXPECT_EQ(s.kind, c.kind) << c.token.toStdString();
    EXPECT_EQ(s.path, c.path) << c.token.toStdString();
  }
  // The bare prefix yields an empty path rather than the assets folder itself.
  EXPECT_EQ(_assetProductImagePath(QStringLiteral("asset:")), QString());
  // For a "file:" token the path is the text after the prefix, unchanged.
  EXPECT_EQ(_customProductImagePath(QStringLiteral("file:") + own), own);
}

// Every picture the rules can name is drawn by the build, and each catalog product has one of
// its own kind: no two products but the two spinach rows share a picture.
TEST(ProductImage, EveryCatalogAndKeywordPictureIsThere) {
  // Pictures are compared by a SHA-256 of their decoded pixels, so two files with identical pixels
  // count once even if their bytes differ.
  QSet<QByteArray> distinct;
  // Each catalog token must resolve by the asset rule, not by falling back to a keyword picture.
  for (const auto& [name, token] : kCatalog) {
    const ProductImageSource s = productImageSource(name, QString::fromLatin1(token));
    ASSERT_EQ(s.kind, ProductImageSource::Kind::Asset);
    // `filePath` is the resolved file on disk, as opposed to the relative `path` checked in the
    // test above.
    const QImage image(s.filePath);
    ASSERT_FALSE(image.isNull()) << s.filePath.toStdString();
    // A picture narrower than 128 pixels fails here.
    EXPECT_GE(image.width(), 128);
    distinct.insert(QCryptographicHash::hash(
        QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()),
        QCryptographicHash::Sha256));
  }
  // 64 catalog rows, of which the two spinach rows may share a picture, so at least 64 - 1 = 63
  // distinct hashes are expected.
  EXPECT_EQ(std::size(kCatalog), 64u);
  EXPECT_GE(distinct.size(), 63);
  // `assetFilePath` maps the relative asset path to a file; a null image means it is missing or
  // unreadable.
  for (const char* name : kKeywordPictures) {
    EXPECT_FALSE(QImage(assetFilePath(picture(name))).isNull()) << name;
  }
  EXPECT_FALSE(QImage(assetFilePath(QStringLiteral("assets/brand/orvane_icon.png"))).isNull());
}

// A pale green box with a green leaf covering a good part of its middle.
bool isPlaceholder(const QPixmap& pixmap) {
  // The placeholder is recognised by an exact pale green at (1, 1) and by counting pixels that
  // equal the leaf green exactly.
  const QImage image = pixmap.toImage();
  int green = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // The comparison is exact, so blended edge pixels of the leaf are not counted.
      green += image.pixel(x, y) == QColor(0xFF42D884).rgb();
    }
  }
  // More than a twentieth of the area must be leaf green; for a 64x64 box that is more than 4096 /
  // 20 = 204 pixels.
  return image.pixel(1, 1) == QColor(0xFFE8FFF2).rgb() && green > image.width() * image.height() / 20;
}

TEST(ProductImage, PicturesCoverTheBoxAndUnreadableOnesShowTheLeaf) {
  // A file that exists but holds text instead of image data, so decoding it fails.
  QTemporaryDir dir;
  const QString broken = dir.filePath(QStringLiteral("broken.png"));
  {
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
  }
  const QString apple = QStringLiteral("asset:assets/product_images/fruits/apple.png");

  // The picture takes the box's exact size, however the source's proportions differ.
  const QPixmap wide = productPicture(QString(), apple, QSize(150, 90));
  EXPECT_EQ(wide.size(), QSize(150, 90));
  EXPECT_FALSE(isPlaceholder(wide));
  // At a device pixel ratio of 2 the pixel size doubles to 300x180 while the device-independent
  // size stays 150x90.
  const QPixmap sharp = productPicture(QString(), apple, QSize(150, 90), 2.0);
  EXPECT_EQ(sharp.size(), QSize(300, 180));
  EXPECT_EQ(sharp.deviceIndependentSize(), QSizeF(150, 90));

  // A missing asset, an undecodable file and the fallback itself all draw the leaf placeholder.
  EXPECT_TRUE(isPlaceholder(productPicture(QString(), QStringLiteral("asset:assets/products/nothing.jpg"), QSize(120, 100))));
  EXPECT_TRUE(isPlaceholder(productPicture(QString(), QStringLiteral("file:") + broken, QSize(120, 100))));
  EXPECT_TRUE(isPlaceholder(_fallback(QSize(64, 64))));
  // A box with zero width gives a null pixmap rather than a placeholder.
  EXPECT_TRUE(productPicture(QString(), apple, QSize(0, 10)).isNull());

  // A product's own file that is replaced shows its new content.
  const QString own = dir.filePath(QStringLiteral("own.png"));
  // A solid red 20x20 file drawn into a 10x10 box; its centre pixel must stay pure red.
  QImage red(20, 20, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(own));
  EXPECT_EQ(productPicture(QString(), QStringLiteral("file:") + own, QSize(10, 10)).toImage().pixel(5, 5), qRgb(255, 0, 0));
  // Also when it was read ahead (start-up) before it was replaced.
  makeImagesAhead({productPictureAhead(QString(), QStringLiteral("file:") + own, QSize(10, 10))});
  // The same file is overwritten with blue after its picture was prepared ahead from the red
  // content.
  QImage blue(20, 20, QImage::Format_RGB32);
  blue.fill(Qt::blue);
  ASSERT_TRUE(blue.save(own));
  {
    QFile f(own);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The modification time is moved 5 seconds ahead so it differs from the time seen at the
    // earlier reads even where file time stamps are coarse.
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
  }
  // Blue here shows that neither the earlier drawing nor the picture made ahead is reused once the
  // file's time has changed.
  EXPECT_EQ(productPicture(QString(), QStringLiteral("file:") + own, QSize(10, 10)).toImage().pixel(5, 5), qRgb(0, 0, 255));
}

// Builds a temporary tree with a picture outside the app folder, one in the app folder but outside
// assets, one inside assets/products, and a FIFO among the products.
TEST(ProductImage, AssetTokensStayInTheAssetsFolderAndOnlyRegularFilesAreRead) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QDir().mkpath(dir.filePath(QStringLiteral("app/assets/products")));
  QImage green(20, 20, QImage::Format_RGB32);
  green.fill(Qt::green);
  // A real picture just outside the assets folder, and one inside it.
  ASSERT_TRUE(green.save(dir.filePath(QStringLiteral("secret.png"))));
  ASSERT_TRUE(green.save(dir.filePath(QStringLiteral("app/inside.png"))));
  ASSERT_TRUE(green.save(dir.filePath(QStringLiteral("app/assets/products/ok.png"))));
  const QString fifo = dir.filePath(QStringLiteral("app/assets/products/pipe.png"));
  // `mkfifo` with mode 0600 creates a named pipe, a path that exists but is not a regular file.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  setProductAssetsBaseFolder(dir.filePath(QStringLiteral("app")));
  // The guard resets the base folder even when an ASSERT ends the test early, so later tests see
  // the default folder.
  const auto restore = qScopeGuard([] { setProductAssetsBaseFolder(QString()); });

  // The picture inside the assets folder must load, showing the base folder is in effect before
  // the rejections are checked.
  EXPECT_FALSE(isPlaceholder(
      productPicture(QString(), QStringLiteral("asset:assets/products/ok.png"), QSize(10, 10))));
  // A path that climbs out of the assets folder with ".." resolves to no file at all.
  EXPECT_EQ(assetFilePath(QStringLiteral("assets/../../secret.png")), QString());
  // Tokens that escape through "..", name an absolute path, stay in the app folder but outside
  // assets, or name the FIFO.
  for (const char* token : {"asset:assets/../../secret.png", "asset:../secret.png",
                            "asset:assets/../inside.png", "asset:/etc/hostname",
                            "asset:assets/products/pipe.png"}) {
    // Shown as the leaf, at once: a FIFO must not hold the screen waiting for a writer.
    EXPECT_TRUE(isPlaceholder(productPicture(QString(), QString::fromLatin1(token), QSize(64, 64))))
        << token;
    // Thumbnails follow the same rules as full pictures.
    EXPECT_TRUE(isPlaceholder(productThumbnail(QString(), QString::fromLatin1(token), QSize(64, 64))))
        << token;
  }
  // A "file:" token naming a FIFO is not read either.
  EXPECT_TRUE(productPicture(QString(), QStringLiteral("file:") + fifo, QSize(10, 10)).size() ==
              QSize(10, 10));
}

}  // namespace
