// Prints the glyph cells the system's rasterizer draws for the printable ASCII characters of a
// face: one line per character, its code and its 16 × 16 cell packed in rows, in hexadecimal.
// Built for Linux (FreeType) and for Windows (GDI), so that the two renderings can be compared.
//   kvslabelscale_glyph_cells FACE CELL_HEIGHT
#include <cstdio>
#include <cstdlib>
#include <string>

#include "uCreateFont.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FACE CELL_HEIGHT\n", argv[0]);
    return 2;
  }
  kvs::TFontRequest font;
  font.face = argv[1];
  font.height = std::atoi(argv[2]);
  kvs::TFontRasterizer raster;
  kvs::TGlyphCanvas canvas;
  for (char32_t c = 0x21; c < 0x7F; ++c) {
    const auto extent = raster.Measure(font, c);
    canvas.Resize(font.height * 2, font.height * 2);
    raster.Draw(font, c, canvas, 0, 0);
    std::printf("%02X %d %d ", static_cast<unsigned>(c), extent.width, extent.height);
    for (uint8_t b : kvs::PackRows(canvas, font.height, font.height)) std::printf("%02X", b);
    std::printf("\n");
  }
  return 0;
}
