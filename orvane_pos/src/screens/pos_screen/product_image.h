// How a product's picture is chosen and drawn: the product's own asset picture, else its own
// picture file, else a picture picked by keywords in its name. The product boards and the back
// office's product list each have their own keyword table. Every picture is decoded once per file
// version and drawn size, and kept in the pixmap cache.
//
// Asset pictures live in the folder "assets" beside the program (drawn there by the build); an
// asset path such as "assets/products/tomato.jpg" is relative to the program's folder.
#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

#include "screens/pos_screen/ahead_images.h"

// The asset path of an "asset:" token with something after the prefix, else empty.
QString _assetProductImagePath(const QString& imageToken);

// The file path of a "file:" token with something after the prefix that names an existing file
// at this moment, else empty.
QString _customProductImagePath(const QString& imageToken);

// The keyword picture for a product name: "assets/products/<picture>.jpg" of the first keyword
// contained in the name, else "assets/products/vegetables.jpg".
QString _productImageFor(const QString& productName);

// The back office's keyword picture (product list and dialog), from its own shorter table:
// "assets/products/<picture>.jpg" of the first keyword contained in the name, else
// "assets/products/vegetables.jpg".
QString _assetForProductName(const QString& productName);

struct ProductImageSource {
  enum class Kind { Asset, File, Keyword };
  Kind kind = Kind::Keyword;
  QString path;      // the asset path or the file path as chosen
  QString filePath;  // where to read it from
};

// The first rule that applies.
ProductImageSource productImageSource(const QString& productName, const QString& imageToken);

// The absolute path of an asset path ("assets/...") in the program's folder; empty when the
// path leads outside the assets folder, or when the program's folder cannot be told.
QString assetFilePath(const QString& assetPath);

// The folder asset paths are relative to; the program's folder unless set (tests, tools), and
// empty when that cannot be told.
QString productAssetsBaseFolder();
void setProductAssetsBaseFolder(const QString& folder);

// The boards' picture of a product scaled to cover a box of `box` device-independent pixels,
// cropping what overflows; the leaf placeholder when the chosen picture cannot be loaded.
QPixmap productPicture(const QString& productName, const QString& imageToken, QSize box,
                       qreal devicePixelRatio = 1.0);

// productPicture with its corners rounded to `radius` (transparent outside), for the tiles and
// rows that show a picture in a rounded box.
QPixmap roundedProductPicture(const QString& productName, const QString& imageToken, QSize box,
                              qreal devicePixelRatio, qreal radius);

// The back office's thumbnail of a product in a box of `box` device-independent pixels: its asset
// picture cropped to cover the box; else its own picture file scaled whole to fit the box (smaller
// than the box when the shapes differ); else the keyword picture of _assetForProductName cropped to
// cover. An own file that is missing or does not read gives the keyword picture; an asset or
// keyword picture that does not read gives the leaf placeholder.
QPixmap productThumbnail(const QString& productName, const QString& imageToken, QSize box,
                         qreal devicePixelRatio = 1.0);

// The brand picture "assets/brand/orvane_icon.png" fitted into a square of `size`
// device-independent pixels; a null pixmap when it cannot be read.
QPixmap brandPicture(int size, qreal devicePixelRatio = 1.0);

// What productPicture(productName, imageToken, box, devicePixelRatio, cropped to cover) and
// brandPicture(size, devicePixelRatio) draw, to be made ahead (see ahead_images.h); the first
// call with the same arguments takes it. A picture file changed in between is read afresh.
ImageAhead productPictureAhead(const QString& productName, const QString& imageToken, QSize box,
                               qreal devicePixelRatio = 1.0);
ImageAhead brandPictureAhead(int size, qreal devicePixelRatio = 1.0);

// The placeholder: a pale green box (0xFFE8FFF2) with a green leaf in its centre.
QPixmap _fallback(QSize box, qreal devicePixelRatio = 1.0);
