// The pictures the program ships, each drawn from emoji of the Noto Color Emoji font (recoloured
// or combined where a product has no emoji of its own) and a few painted shapes.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

struct PictureJob {
  QString path;  // relative to the assets folder, e.g. "product_images/fruits/apple.png"
  QSize size;
  std::function<QImage(QSize)> render;
};

std::vector<PictureJob> allPictures();
