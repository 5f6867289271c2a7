// Drawing for the font generator: the canvas and the glyph packings. The rasterizer that draws
// a face into the canvas is the system's (platform/glyph_raster_*.cpp).
#include <algorithm>

#include "uCreateFont.h"

namespace kvs {

// Scales by 96/72 in 64 bits, so a large point size cannot overflow the product.
int PointsToPixels(int points) {
  // MulDiv(points, 96, 72): rounded to the nearest, halves away from zero.
  const long long n = static_cast<long long>(points) * 96;
  // Adding half the divisor before the division rounds the magnitude: 10 points gives 960, and
  // (960 + 36) / 72 = 13. The negative branch rounds -n and puts the sign back, so -10 gives -13.
  return static_cast<int>(n >= 0 ? (n + 36) / 72 : -((-n + 36) / 72));
}

// ---- canvas and packings ----

void TGlyphCanvas::Resize(int width, int height) {
  _width = std::max(0, width);
  _height = std::max(0, height);
  // Every pixel is reset to 0, so earlier ink is lost. Negative sizes give an empty canvas, and
  // the multiply is done in size_t.
  _pixels.assign(static_cast<std::size_t>(_width) * static_cast<std::size_t>(_height), 0);
}

void TGlyphCanvas::Clear() { std::fill(_pixels.begin(), _pixels.end(), 0); }

bool TGlyphCanvas::Ink(int x, int y) const {
  // Reading outside the canvas gives no ink, so the packers' padding bits come out 0.
  if (x < 0 || y < 0 || x >= _width || y >= _height) return false;
  return _pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(_width) +
                 static_cast<std::size_t>(x)] != 0;
}

void TGlyphCanvas::SetInk(int x, int y) {
  // Writes outside the canvas are ignored, so a glyph may be drawn partly off the edge.
  if (x < 0 || y < 0 || x >= _width || y >= _height) return;
  _pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(_width) +
          static_cast<std::size_t>(x)] = 1;
}

// Packs row by row, each row padded to whole bytes, with the leftmost pixel in 0x80. For width 10
// each row takes 2 bytes, and pixels 8 and 9 land in 0x80 and 0x40 of the second byte.
std::vector<uint8_t> PackRows(const TGlyphCanvas& canvas, int width, int height) {
  const int perRow = (width + 7) / 8;
  std::vector<uint8_t> out(static_cast<std::size_t>(perRow) * static_cast<std::size_t>(height));
  std::size_t i = 0;
  for (int y = 0; y < height; ++y) {
    for (int k = 0; k < perRow; ++k, ++i) {
      uint8_t byte = 0;
      for (int bit = 0; bit < 8; ++bit) {
        if (canvas.Ink(8 * k + bit, y)) byte = static_cast<uint8_t>(byte | (0x80 >> bit));
      }
      out[i] = byte;
    }
  }
  return out;
}

// Packs column by column, top to bottom, with the top pixel of each eight in bit 0. For height 20
// each column takes 3 bytes, and the last byte uses bits 0..3.
std::vector<uint8_t> PackColumns(const TGlyphCanvas& canvas, int width, int height) {
  const int perColumn = (height + 7) / 8;
  std::vector<uint8_t> out(static_cast<std::size_t>(perColumn) * static_cast<std::size_t>(width));
  std::size_t i = 0;
  for (int x = 0; x < width; ++x) {
    for (int k = 0; k < perColumn; ++k, ++i) {
      uint8_t byte = 0;
      for (int bit = 0; bit < 8; ++bit) {
        if (canvas.Ink(x, 8 * k + bit)) byte = static_cast<uint8_t>(byte | (1 << bit));
      }
      out[i] = byte;
    }
  }
  return out;
}

// The same bytes as PackColumns, moved two places later: the first two bytes are 0 and the last
// two column bytes are dropped, so the size stays the same.
std::vector<uint8_t> PackShiftedColumns(const TGlyphCanvas& canvas, int width, int height) {
  const std::vector<uint8_t> columns = PackColumns(canvas, width, height);
  std::vector<uint8_t> out(columns.size(), 0);
  for (std::size_t i = 2; i < out.size(); ++i) out[i] = columns[i - 2];
  return out;
}

}  // namespace kvs
