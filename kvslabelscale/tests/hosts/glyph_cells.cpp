// Prints the glyphs the system's rasterizer draws for the printable ASCII characters of a face:
// one line per character, its code, advance and cell height, and the HEIGHT-wide area of
// HEIGHT + 8 rows under the cell's top (so that a glyph set lower stays in view) packed in rows,
// in hexadecimal.
// Built for Linux (FreeType) and for Windows (GDI), so that the two renderings can be compared.
//   kvslabelscale_glyph_cells FACE HEIGHT [em]
// HEIGHT is the cell height (ascent + descent), or with "em" the em height.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "uCreateFont.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s FACE HEIGHT [em]\n", argv[0]);
    return 2;
  }
  kvs::TFontRequest font;
  font.face = argv[1];
  font.height = std::atoi(argv[2]);
  font.cellHeight = argc == 3;
  kvs::TFontRasterizer raster;
  kvs::TGlyphCanvas canvas;
  for (char32_t c = 0x21; c < 0x7F; ++c) {
    const auto extent = raster.Measure(font, c);
    canvas.Resize(font.height * 2, font.height * 2);
    raster.Draw(font, c, canvas, 0, 0);
    std::printf("%02X %d %d ", static_cast<unsigned>(c), extent.width, extent.height);
    for (uint8_t b : kvs::PackRows(canvas, font.height, font.height + 8)) std::printf("%02X", b);
    std::printf("\n");
  }
  return 0;
}
