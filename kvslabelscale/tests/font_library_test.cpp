// The font generator as a host drives it: font files rendered into a folder of the test's own,
// checked for their sizes and offsets, and glyphs compared bit for bit with cells the test draws
// itself with FreeType for the same face and size, so that a wrong packing fails here.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "font_folder.h"
#include "kvslabelscale.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

using kvsim::g_progress;

// ---- the test's own drawing: fontconfig for the face, FreeType for the pixels ----

struct Cell {
  int width = 0;
  int height = 0;
  std::vector<bool> ink;
  bool at(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height &&
           ink[static_cast<std::size_t>(y * width + x)];
  }
};

class Reference {
 public:
  Reference() { FT_Init_FreeType(&_lib); }
  ~Reference() {
    if (_face) FT_Done_Face(_face);
    FT_Done_FreeType(_lib);
  }
  // The face fontconfig picks for a family at a weight for a language.
  bool Open(const char* family, int weight, const char* lang) {
    FcInit();
    FcPattern* p = FcPatternCreate();
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddDouble(p, FC_WEIGHT, FcWeightFromOpenTypeDouble(weight));
    if (lang) FcPatternAddString(p, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
    FcPatternAddBool(p, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult r;
    FcPattern* m = FcFontMatch(nullptr, p, &r);
    FcPatternDestroy(p);
    if (!m) return false;
    FcChar8* file = nullptr;
    int index = 0;
    FcPatternGetString(m, FC_FILE, 0, &file);
    FcPatternGetInteger(m, FC_INDEX, 0, &index);
    const bool ok = file && FT_New_Face(_lib, reinterpret_cast<const char*>(file), index, &_face) == 0;
    FcPatternDestroy(m);
    return ok;
  }
  // A Windows-style size: the cell (typographic ascent + descent) `height` pixels high and the
  // average character width `width` (0: the face's proportions), or an em of `height` pixels.
  void Size(int width, int height, bool cell) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(_face, FT_SFNT_OS2));
    const double upem = _face->units_per_EM;
    _ascent = os2 ? os2->sTypoAscender : _face->ascender;
    const double cellUnits = os2 ? os2->sTypoAscender - os2->sTypoDescender
                                 : static_cast<double>(_face->ascender) - _face->descender;
    const double emY = cell ? height * upem / cellUnits : height;
    const double emX = width > 0 && os2 && os2->xAvgCharWidth > 0 ? width * upem / os2->xAvgCharWidth : emY;
    FT_Set_Char_Size(_face, std::lround(emX * 64), std::lround(emY * 64), 72, 72);
  }
  int Advance(char32_t ch) {
    if (FT_Load_Char(_face, ch, FT_LOAD_TARGET_MONO) != 0) return 0;
    return static_cast<int>((_face->glyph->advance.x + 32) >> 6);
  }
  // The character in black on a white cell, the top of its line at y = 0 and its origin at x.
  Cell Draw(char32_t ch, int width, int height, int x = 0) {
    Cell c{width, height, std::vector<bool>(static_cast<std::size_t>(width * height))};
    if (FT_Load_Char(_face, ch, FT_LOAD_TARGET_MONO | FT_LOAD_RENDER) != 0) return c;
    const double pxPerUnit = static_cast<double>(_face->size->metrics.y_scale) / 65536.0 / 64.0;
    const int ascent = static_cast<int>(std::lround(_ascent * pxPerUnit));
    const FT_Bitmap& b = _face->glyph->bitmap;
    for (unsigned row = 0; row < b.rows; ++row)
      for (unsigned col = 0; col < b.width; ++col) {
        if (!(b.buffer[row * static_cast<unsigned>(b.pitch) + col / 8] & (0x80 >> (col % 8)))) continue;
        const int px = x + _face->glyph->bitmap_left + static_cast<int>(col);
        const int py = ascent - _face->glyph->bitmap_top + static_cast<int>(row);
        if (px >= 0 && py >= 0 && px < width && py < height)
          c.ink[static_cast<std::size_t>(py * width + px)] = true;
      }
    return c;
  }

 private:
  FT_Library _lib = nullptr;
  FT_Face _face = nullptr;
  double _ascent = 0;
};

// The packings, written from the layout tables.
Bytes Rows(const Cell& c, int w, int h) {
  Bytes out;
  for (int y = 0; y < h; ++y)
    for (int k = 0; k < (w + 7) / 8; ++k) {
      uint8_t b = 0;
      for (int bit = 0; bit < 8; ++bit)
        if (c.at(8 * k + bit, y)) b |= static_cast<uint8_t>(0x80 >> bit);
      out.push_back(b);
    }
  return out;
}
Bytes Columns(const Cell& c, int w, int h) {
  Bytes out;
  for (int x = 0; x < w; ++x)
    for (int k = 0; k < (h + 7) / 8; ++k) {
      uint8_t b = 0;
      for (int bit = 0; bit < 8; ++bit)
        if (c.at(x, 8 * k + bit)) b |= static_cast<uint8_t>(1 << bit);
      out.push_back(b);
    }
  return out;
}
Bytes Shifted(const Cell& c, int w, int h) {
  Bytes col = Columns(c, w, h);
  Bytes out(col.size(), 0);
  std::copy(col.begin(), col.end() - 2, out.begin() + 2);
  return out;
}
int InkBits(const Bytes& b) {
  int n = 0;
  for (uint8_t v : b) n += __builtin_popcount(v);
  return n;
}

class FontLibrary : public ::testing::Test {
 protected:
  void Settings(const std::string& more, const std::string& folder = "") { _fonts.Settings(more, folder); }
  Bytes Read(const std::string& name) const { return _fonts.Read(name); }
  void Write(const std::string& name, const std::string& bytes) const { _fonts.Write(name, bytes); }
  bool Exists(const std::string& name) const { return fs::exists(_dir / name); }
  static std::string Request(int start, int end, const std::string& more = "") {
    return R"({"SingleFontName":"Noto Sans","DoubleFontName":"Noto Sans CJK SC",)"
           R"("SingleFntCharSet":134,"DoubleFntCharSet":134,"SingleWeight":4,"DoubleWeight":4,)"
           R"("isDownDoubleFont":false,"FntStart":)" +
           std::to_string(start) + R"(,"FntEnd":)" + std::to_string(end) + more + "}";
  }
  int Build(int start, int end) { return kvscaleCreateFontLib(Request(start, end).c_str(), kvsim::RecordProgress); }
  // A code list of n GB2312 codes (the first n of B0A1 onwards), one per line.
  void CodeList(const std::string& name, int n) const {
    std::string text;
    for (int i = 0; i < n; ++i) {
      text += static_cast<char>(0xB0 + i / 94);
      text += static_cast<char>(0xA1 + i % 94);
      text += "\r\n";
    }
    Write(name, text);
  }
  kvsim::FontFolder _fonts;
  const fs::path& _dir = _fonts.path();
};

TEST_F(FontLibrary, FileSizesFollowTheTableAndTheArea) {
  struct Case {
    std::string area;
    int index;
    const char* file;
    std::size_t size;
  };
  const Case cases[] = {
      {"", 0, "8x16.fnt", 4096},       {"india", 0, "8x16.fnt", 6144},  // any letter case
      {"", 3, "12x24.fnt", 256 * 48},  {"", 4, "8H16.fnt", 4096},
      {"", 8, "12L24.FNT", 256 * 36},  {"", 5, "16H16.fnt", 8178 * 32},
      {"", 7, "24L24.FNT", 8178 * 72}, {"Taiwan", 5, "16H16.fnt", 13973 * 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.area);
    Settings(c.area.empty() ? "" : "Area=" + c.area + "\n");
    fs::remove(_dir / c.file);
    ASSERT_EQ(Build(c.index, c.index), 0);
    EXPECT_EQ(Read(c.file).size(), c.size);
  }
  // Only the index asked for is written.
  EXPECT_FALSE(Exists("8x24.fnt"));
  EXPECT_FALSE(Exists("HZWORD.FNT"));
}

TEST_F(FontLibrary, ProgressNamesTheFileAndCountsItsCodes) {
  ASSERT_EQ(Build(4, 4), 0);
  ASSERT_EQ(g_progress.size(), 256u);
  EXPECT_EQ(g_progress.front().text, "8H16.fnt");
  EXPECT_EQ(g_progress[17].index, 17);
  EXPECT_EQ(g_progress.back().index, 255);
  EXPECT_EQ(g_progress.back().total, 255);

  g_progress.clear();
  ASSERT_EQ(Build(5, 5), 0);
  ASSERT_EQ(g_progress.size(), 87u);  // one per first byte A1..F7
  EXPECT_EQ(g_progress.back().index, 86);
  EXPECT_EQ(g_progress.back().total, 86);
}

TEST_F(FontLibrary, GlyphsArePackedAsTheScaleReadsThem) {
  // GB2312 16 × 16: the Song face at 12 points (16 pixels), shifted columns.
  ASSERT_EQ(Build(5, 5), 0);
  const Bytes gb = Read("16H16.fnt");
  Reference song;
  ASSERT_TRUE(song.Open("宋体", 400, "zh-cn"));
  song.Size(0, 16, false);
  for (int i = 0; i < 8178; ++i) {
    ASSERT_EQ(gb[static_cast<std::size_t>(i) * 32], 0);
    ASSERT_EQ(gb[static_cast<std::size_t>(i) * 32 + 1], 0);
  }
  const std::pair<int, char32_t> gbGlyphs[] = {{0xB0A1, U'啊'}, {0xD6D0, U'中'}, {0xA3C1, U'Ａ'}};
  for (const auto& [code, ch] : gbGlyphs) {
    SCOPED_TRACE(code);
    const std::size_t at = static_cast<std::size_t>(((code >> 8) - 0xA1) * 94 + ((code & 0xFF) - 0xA1)) * 32;
    const Bytes expected = Shifted(song.Draw(ch, 66, 66), 16, 16);
    EXPECT_GT(InkBits(expected), 10);
    EXPECT_EQ(Bytes(gb.begin() + static_cast<long>(at), gb.begin() + static_cast<long>(at + 32)), expected);
  }

  // Big5 16 × 16 (Area TAIWAN): the double-byte face with average width 16 and cell 16,
  // columns; second bytes 40..7E then A1..FE, 157 glyphs per first byte.
  Settings("Area=TAIWAN\n");
  ASSERT_EQ(Build(5, 5), 0);
  const Bytes big5 = Read("16H16.fnt");
  Reference tc;
  ASSERT_TRUE(tc.Open("Noto Sans CJK SC", 400, "zh-tw"));
  tc.Size(16, 16, true);
  const std::pair<int, char32_t> big5Glyphs[] = {{0xA440, U'一'}, {0xA4A4, U'中'}};
  for (const auto& [code, ch] : big5Glyphs) {
    SCOPED_TRACE(code);
    const int second = code & 0xFF;
    const int column = second <= 0x7E ? second - 0x40 : 63 + second - 0xA1;
    const std::size_t at = static_cast<std::size_t>(((code >> 8) - 0xA1) * 157 + column) * 32;
    const Bytes expected = Columns(tc.Draw(ch, 66, 66), 16, 16);
    EXPECT_GT(InkBits(expected), 10);
    EXPECT_EQ(Bytes(big5.begin() + static_cast<long>(at), big5.begin() + static_cast<long>(at + 32)), expected);
  }
  Settings("");

  // The code-table font: the loaded codes in order, cell 24 and average width 12, rows.
  CodeList("Hzword.dat", 3);
  ASSERT_TRUE(kvscaleLoadHZCode(0));
  ASSERT_EQ(Build(9, 9), 0);
  const Bytes table = Read("HZWORD.FNT");
  ASSERT_EQ(table.size(), 3u * 72);
  Reference cjk;
  ASSERT_TRUE(cjk.Open("Noto Sans CJK SC", 400, "zh-cn"));
  cjk.Size(12, 24, true);
  const char32_t tableChars[] = {U'啊', U'阿', U'埃'};  // B0A1, B0A2, B0A3
  for (int i = 0; i < 3; ++i) {
    const Bytes expected = Rows(cjk.Draw(tableChars[i], 74, 74), 24, 24);
    EXPECT_GT(InkBits(expected), 10);
    EXPECT_EQ(Bytes(table.begin() + i * 72, table.begin() + (i + 1) * 72), expected) << i;
  }
}

TEST_F(FontLibrary, RareCharactersAndTheirIndex) {
  // Three characters and a blank fourth line: 3 × 104 bytes, index offsets 0, 104, 208.
  Write("OTHERHZ.dat", "\xB0\xA1\r\n\xD6\xD0\r\n  \xB9\xFA  \r\n\r\n\xC8\xCB\r\n");
  ASSERT_EQ(kvscaleCreateRarewords(kvsim::RecordProgress), 0);
  const Bytes font = Read("OTHERHZ.FNT");
  ASSERT_EQ(font.size(), 312u);
  EXPECT_EQ(Read("OTHERHZ.Hex"),
            (Bytes{0xB0, 0xA1, 0, 0, 0xD6, 0xD0, 0, 104, 0xB9, 0xFA, 0, 208}));
  EXPECT_EQ(g_progress.front().index, 1);
  EXPECT_EQ(g_progress.front().total, 5);

  // Each character: 24 × 24 in rows, then 16 × 16 in columns, of the Song face by cell height.
  Reference song;
  ASSERT_TRUE(song.Open("宋体", 400, "zh-cn"));
  const char32_t chars[] = {U'啊', U'中', U'国'};
  for (int i = 0; i < 3; ++i) {
    song.Size(0, 24, true);
    const Bytes rows = Rows(song.Draw(chars[i], 74, 74), 24, 24);
    song.Size(0, 16, true);
    const Bytes columns = Columns(song.Draw(chars[i], 66, 66), 16, 16);
    const auto base = font.begin() + i * 104;
    EXPECT_EQ(Bytes(base, base + 72), rows) << i;
    EXPECT_EQ(Bytes(base + 72, base + 104), columns) << i;
    EXPECT_GT(InkBits(rows), 10);
  }

  // Lists from other editors: lines ended by a lone CR, or LF, and a DOS end-of-file mark
  // (a control character, trimmed like a blank) on the last line.
  const std::pair<const char*, std::size_t> lists[] = {
      {"\xB0\xA1\r\xD6\xD0\r\xB9\xFA\r", 3},
      {"\xB0\xA1\n\xD6\xD0\n\x1A", 2},
  };
  for (const auto& [text, count] : lists) {
    SCOPED_TRACE(count);
    Write("OTHERHZ.dat", text);
    ASSERT_EQ(kvscaleCreateRarewords(nullptr), 0);
    EXPECT_EQ(Read("OTHERHZ.FNT").size(), count * 104);
    EXPECT_EQ(Read("OTHERHZ.Hex").size(), count * 4);
  }
}

TEST_F(FontLibrary, RareListBeyondItsIndexKeepsWhatFitsAndFails) {
  std::string list;
  for (int i = 0; i < 640; ++i) {
    list += static_cast<char>(0xB0 + i / 94);
    list += static_cast<char>(0xA1 + i % 94);
    list += "\n";
  }
  Write("OTHERHZ.dat", list);
  EXPECT_EQ(kvscaleCreateRarewords(nullptr), -1);
  EXPECT_EQ(Read("OTHERHZ.FNT").size(), 631u * 104);
  const Bytes index = Read("OTHERHZ.Hex");
  ASSERT_EQ(index.size(), 631u * 4);
  EXPECT_EQ((index[630 * 4 + 2] << 8) | index[630 * 4 + 3], 630 * 104);  // the last one, unwrapped
}

TEST_F(FontLibrary, MissingRareListLeavesAnEmptyFont) {
  ASSERT_EQ(Build(6, 6), 0);
  EXPECT_TRUE(Exists("OTHERHZ.FNT"));
  EXPECT_TRUE(Read("OTHERHZ.FNT").empty());
  EXPECT_FALSE(Exists("OTHERHZ.Hex"));
}

TEST_F(FontLibrary, CodeTableFontFillsEvery910Glyphs) {
  CodeList("HzwordFull.dat", 1000);
  CodeList("Hzword.dat", 910);
  ASSERT_TRUE(kvscaleLoadHZCode(1));
  ASSERT_EQ(Build(9, 9), 0);
  const Bytes full = Read("HZWORD.FNT");
  ASSERT_EQ(full.size(), 72016u);
  // The filler repeats the first 16 bytes of glyph 909.
  EXPECT_EQ(Bytes(full.begin() + 910 * 72, full.begin() + 910 * 72 + 16),
            Bytes(full.begin() + 909 * 72, full.begin() + 909 * 72 + 16));
  EXPECT_EQ(g_progress.back().index, 1000);
  EXPECT_EQ(g_progress.back().total, 1000);

  ASSERT_TRUE(kvscaleLoadHZCode(0));
  ASSERT_EQ(Build(9, 9), 0);
  EXPECT_EQ(Read("HZWORD.FNT").size(), 65520u);  // no filler after the last glyph
}

TEST_F(FontLibrary, CodeListLoader) {
  // ASCII, blanks and line ends are skipped; a byte above 0x80 takes the next one with it.
  Write("Hzword.dat", std::string("A\r\n\xB0\xA1", 5));
  ASSERT_TRUE(kvscaleLoadHZCode(0));
  ASSERT_EQ(Build(9, 9), 0);
  EXPECT_EQ(Read("HZWORD.FNT").size(), 72u);
  Write("Hzword.dat", "\xB0\xA1\xB0\xA2 x\xB0\xA3\r\n");  // several characters on one line
  ASSERT_TRUE(kvscaleLoadHZCode(0));
  ASSERT_EQ(Build(9, 9), 0);
  EXPECT_EQ(Read("HZWORD.FNT").size(), 3u * 72);

  // A list longer than the table: the rest is ignored.
  std::string longList;
  for (int i = 0; i < 30800; ++i) longList += "\xB0\xA1";
  Write("HzwordFull.dat", longList);
  ASSERT_TRUE(kvscaleLoadHZCode(1));
  g_progress.clear();
  ASSERT_EQ(Build(9, 9), 0);
  EXPECT_EQ(g_progress.back().total, 30722);

  // A missing list empties the table: an empty font, and still the one last progress call.
  fs::remove(_dir / "Hzword.dat");
  EXPECT_FALSE(kvscaleLoadHZCode(0));
  g_progress.clear();
  ASSERT_EQ(Build(9, 9), 0);
  EXPECT_TRUE(Read("HZWORD.FNT").empty());
  ASSERT_EQ(g_progress.size(), 1u);
  EXPECT_EQ(g_progress[0].text, "HZWORD.FNT");
  EXPECT_EQ(g_progress[0].index, 0);
  EXPECT_EQ(g_progress[0].total, 0);
}

TEST_F(FontLibrary, RequestsOutsideTheTableOrNotAnObject) {
  EXPECT_EQ(kvscaleCreateFontLib("[1,2]", nullptr), -1);
  EXPECT_EQ(kvscaleCreateFontLib("{not json", nullptr), -1);
  EXPECT_EQ(kvscaleCreateFontLib(nullptr, nullptr), -1);
  EXPECT_EQ(std::distance(fs::directory_iterator(_dir), fs::directory_iterator()), 1);  // SYSTEM.CFG

  // Indices outside 0..9 have no file and are skipped.
  EXPECT_EQ(Build(-3, 0), 0);
  EXPECT_EQ(Build(9, 12), 0);
  EXPECT_EQ(Build(12, 40), 0);
  EXPECT_EQ(Build(5, 2), 0);  // start after end: nothing
  EXPECT_TRUE(Exists("8x16.fnt"));
  EXPECT_TRUE(Exists("HZWORD.FNT"));
  EXPECT_EQ(std::distance(fs::directory_iterator(_dir), fs::directory_iterator()), 3);
}

TEST_F(FontLibrary, UnwritableFolderFails) {
  const fs::path notAFolder = _dir / "plain_file";
  Write("plain_file", "x");
  Settings("", notAFolder.string());
  EXPECT_EQ(Build(4, 4), -1);
  EXPECT_FALSE(kvscaleCreateCustomFont("Noto Sans", nullptr));
  EXPECT_EQ(kvscaleCreateRarewords(nullptr), -1);
}

TEST_F(FontLibrary, FittedGlyphsAreCentredInTheirCell) {
  ASSERT_EQ(Build(2, 2), 0);
  const Bytes font = Read("16x32.fnt");
  ASSERT_EQ(font.size(), 256u * 64);
  Reference sans;
  ASSERT_TRUE(sans.Open("Noto Sans", 400, nullptr));
  sans.Size(16, 32, true);
  for (char32_t ch : {U'i', U'.', U'l', U'1'}) {
    const int advance = sans.Advance(ch);
    ASSERT_LE(advance, 16) << static_cast<char>(ch);
    const int offset = advance > 0 && 16 - advance > 2 ? (16 - advance) / 2 : 0;
    const Bytes expected = Rows(sans.Draw(ch, 16 + 100, 32 + 100, offset), 16, 32);
    const auto at = font.begin() + static_cast<long>(ch) * 64;
    EXPECT_EQ(Bytes(at, at + 64), expected) << static_cast<char>(ch);
    EXPECT_GT(InkBits(expected), 4);
  }
  // Control characters draw nothing.
  EXPECT_EQ(InkBits(Bytes(font.begin(), font.begin() + 32 * 64)), 0);
}

TEST_F(FontLibrary, CustomFontsAndTheCharsetDialog) {
  ASSERT_TRUE(kvscaleCreateCustomFont("Noto Sans", kvsim::RecordProgress));
  int files = 0;
  for (const auto& e : fs::directory_iterator(_dir)) files += e.path().extension() == ".fnt";
  EXPECT_EQ(files, 17);
  EXPECT_EQ(Read("8x16_b.fnt").size(), 4096u);
  EXPECT_EQ(Read("12X24_b.fnt").size(), 256u * 48);
  EXPECT_EQ(Read("32x24.fnt").size(), 256u * 96);
  EXPECT_GT(InkBits(Read("8x16_b.fnt")), InkBits(Read("8x16.fnt")));  // bold is bolder
  EXPECT_EQ(g_progress.size(), 17u * 256);

  // No font dialog on Linux: the answer of a cancelled one, the charset untouched.
  int32_t charset = 134;
  EXPECT_FALSE(kvscaleGetFontCharset("Noto Sans", &charset));
  EXPECT_EQ(charset, 134);
  EXPECT_FALSE(kvscaleGetFontCharset(nullptr, &charset));
  EXPECT_FALSE(kvscaleGetFontCharset("Noto Sans", nullptr));
  EXPECT_EQ(charset, 134);
}

}  // namespace
