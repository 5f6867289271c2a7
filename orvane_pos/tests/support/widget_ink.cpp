/*
 * Scans every pixel of the widget's grabbed image for colours that differ from the background
 * sample, keeping the smallest and largest such x, then scales both back to logical pixels.
 */
#include "widget_ink.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

QPair<int, int> inkColumns(QWidget* widget, QPoint backgroundAt) {
  const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const double dpr = image.devicePixelRatio();
  // The sample point is given in logical pixels, so it is scaled to the image's device pixels
  // before it is read.
  const QRgb fill = image.pixel(backgroundAt * dpr);
  int left = image.width(), right = -1;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb px = image.pixel(x, y);
      const int distance = std::abs(qRed(px) - qRed(fill)) + std::abs(qGreen(px) - qGreen(fill)) +
                           std::abs(qBlue(px) - qBlue(fill)) + std::abs(qAlpha(px) - qAlpha(fill));
      // Channel differences add up, so 90 is reached, for example, by a difference of 30 in each
      // of three channels.
      if (distance > 90) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  }
  return {static_cast<int>(left / dpr), static_cast<int>(right / dpr)};
}
