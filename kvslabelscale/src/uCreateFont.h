// The font-library generator: the scale's bitmap font files rendered on the PC from the fonts
// installed here (fontconfig picks the face, FreeType draws it), the double-byte code list, the
// rare-character font with its index, and the custom fonts. Font files have no header: a file is
// its glyphs one after another.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kvslabelscale.h"

namespace kvs {

// What one drawing asks of the rasterizer, as a Windows font does: face (UTF-8), weight on the
// 0..1000 scale, Windows character set, and either a cell height (ascent + descent) with an
// average character width (0: the face's own proportions) or, after a point size was set, an em
// height. The character set and `lang` only steer the choice of face.
struct TFontRequest {
  std::string face;
  int weight = 400;
  int charset = 1;
  int width = 0;
  int height = 16;
  bool cellHeight = true;
  std::string lang;  // a language the face must cover when the character set names none
};

// Pixels of a point size at 96 dots per inch, rounded to the nearest (12 points are 16 pixels).
int PointsToPixels(int points);

// The drawing surface, black on white: each pixel is ink or white.
class TGlyphCanvas {
 public:
  // New size, every pixel white.
  void Resize(int width, int height);
  void Clear();
  int Width() const { return _width; }
  int Height() const { return _height; }
  // Pixels outside the surface read as white.
  bool Ink(int x, int y) const;
  void SetInk(int x, int y);

 private:
  int _width = 0;
  int _height = 0;
  std::vector<uint8_t> _pixels;
};

// Glyph packings of the top-left width × height pixels of the canvas.
// Rows: per pixel row ceil(width / 8) bytes, the most significant bit leftmost.
std::vector<uint8_t> PackRows(const TGlyphCanvas& canvas, int width, int height);
// Columns: per pixel column ceil(height / 8) bytes; bit j of byte k is the pixel of row 8k + j.
std::vector<uint8_t> PackColumns(const TGlyphCanvas& canvas, int width, int height);
// Columns stored two bytes later: two zero bytes first, the last two column bytes dropped.
std::vector<uint8_t> PackShiftedColumns(const TGlyphCanvas& canvas, int width, int height);

// Faces resolved through fontconfig and drawn with FreeType in one bit per pixel. One object
// serves one run; it is not shared between threads.
class TFontRasterizer {
 public:
  TFontRasterizer();
  ~TFontRasterizer();
  TFontRasterizer(const TFontRasterizer&) = delete;
  TFontRasterizer& operator=(const TFontRasterizer&) = delete;

  struct Extent {
    int width = 0;   // advance of the character
    int height = 0;  // cell height of the font
  };
  // A character the face has no glyph for (and a control character) measures 0 wide and draws
  // nothing.
  Extent Measure(const TFontRequest& font, char32_t ch);
  // Draws ch in black with the top-left corner of its cell at (x, y).
  void Draw(const TFontRequest& font, char32_t ch, TGlyphCanvas& canvas, int x, int y);
  // The font file fontconfig chose for the font, and its face index within the file.
  std::string FaceFile(const TFontRequest& font, int* faceIndex = nullptr);

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

// ---- the font library ----

struct TFontLibEntry {
  const char* name;
  int width;
  int height;
};
extern const std::array<TFontLibEntry, 10> FontLibTable;

// Capacity of the double-byte code table.
inline constexpr std::size_t kHzCodeCapacity = 30722;
// Reads "HzwordFull.dat" (isFull) or "Hzword.dat" from the font folder; false when missing.
bool LoadHzCodeTable(bool isFull);
std::vector<uint16_t> HzCodeTable();
void ClearHzCodeTable();

// Renders table indices FntStart..FntEnd into the font folder. False when a file could not be
// written (the run goes on with the next index) or the rare-character list outgrew its index.
bool BuildFontLibrary(const std::string& DoubleFontName, const std::string& SingleFontName,
                      int SingleFntCharSet, int DoubleFntCharSet, int DoubleWeight,
                      bool isDownDoubleFont, int SingleWeight, int FntStart, int FntEnd,
                      TDataCallBackProc callback);

// Rare characters the index file can address: offsets are 16-bit (630 × 104 = 65,520).
inline constexpr int kRareCharSlots = 631;

// ---- custom fonts and downloads ----

struct TFontFileEntry {
  const char* name;
  int width;
  int height;
  uint8_t command;  // 0 not sent, 0x5F custom-font block packet, else a protocol-1 block command
  int base;         // first block number, or the font number of 0x5F packets
  bool bold;
  bool generated;
};
extern const std::array<TFontFileEntry, 27> FontFileTable;
extern const std::array<TFontFileEntry, 4> RareFontTable;

// Renders every generated row of the font-file table with the face `fontName` (UTF-8). False
// when a file could not be written.
bool BuildCustomFonts(const std::string& fontName, TDataCallBackProc callback);

// The folder of the font files and code lists, with a trailing separator.
std::string FontFolder();

// The generator runs one at a time (the code table and the files are shared).
class FontGeneratorLock {
 public:
  FontGeneratorLock();
  ~FontGeneratorLock();
  FontGeneratorLock(const FontGeneratorLock&) = delete;
  FontGeneratorLock& operator=(const FontGeneratorLock&) = delete;
};

}  // namespace kvs
