// The font-library generator and the custom fonts: which codes each font file holds, in which
// order, drawn how and packed how. The drawing itself is in uCreateFontRaster.cpp.
#include "uCreateFont.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>

#include "platform/codepage.h"
#include "platform/files.h"
#include "uConfig.h"
#include "uGlobal.h"

namespace kvs {

const std::array<TFontLibEntry, 10> FontLibTable = {{
    {"8x16.fnt", 8, 16},
    {"8x24.fnt", 8, 24},
    {"16x32.fnt", 16, 32},
    {"12x24.fnt", 12, 24},
    {"8H16.fnt", 8, 16},
    {"16H16.fnt", 16, 16},
    {"OTHERHZ.FNT", 24, 24},
    {"24L24.FNT", 24, 24},
    {"12L24.FNT", 12, 24},
    {"HZWORD.FNT", 12, 24},
}};

const std::array<TFontFileEntry, 27> FontFileTable = {{
    {"8x16.fnt", 8, 16, 0x03, 256, false, true},
    {"8x24.fnt", 8, 24, 0x04, 272, false, true},
    {"16x32.fnt", 16, 32, 0x05, 960, false, true},
    {"24x72.fnt", 24, 72, 0, 0, false, false},
    {"16x16.fnt", 16, 16, 0, 0, false, false},
    {"16x24.fnt", 16, 24, 0x5F, 1, false, true},
    {"32x32.fnt", 32, 32, 0, 0, false, false},
    {"32x24.fnt", 32, 24, 0x5F, 2, false, true},
    {"16x64.fnt", 16, 64, 0x5F, 4, false, true},
    {"16x48.fnt", 16, 48, 0x5F, 3, false, true},
    {"32x64.fnt", 32, 64, 0, 0, false, false},
    {"16x96.fnt", 16, 96, 0, 0, false, false},
    {"16x72.fnt", 16, 72, 0, 0, false, false},
    {"32x96.fnt", 32, 96, 0, 0, false, false},
    {"14x24.fnt", 14, 24, 0x5F, 5, false, true},
    {"48x48.fnt", 48, 48, 0, 0, false, false},
    {"24x12.fnt", 24, 12, 0, 0, false, false},
    {"16x24_b.fnt", 16, 24, 0x5F, 6, true, true},
    {"32x24_b.fnt", 32, 24, 0x5F, 7, true, true},
    {"16x48_b.fnt", 16, 48, 0x5F, 8, true, true},
    {"16x64_b.fnt", 16, 64, 0x5F, 9, true, true},
    {"14x24_b.fnt", 14, 24, 0x5F, 10, true, true},
    {"8x16_b.fnt", 8, 16, 0x5F, 11, true, true},
    {"8x24_b.fnt", 8, 24, 0x5F, 12, true, true},
    {"16x32_b.fnt", 16, 32, 0x5F, 13, true, true},
    {"12X24_b.fnt", 12, 24, 0x5F, 14, true, true},
    {"8H16.fnt", 8, 16, 0x95, 0, true, false},
}};

const std::array<TFontFileEntry, 4> RareFontTable = {{
    {"OTHERHZ.Hex", 24, 24, 0x92, 0, false, true},
    {"OTHERHZ.FNT", 24, 24, 0x93, 0, false, true},
    {"OTHERHZ.Hex", 24, 24, 0x12, 0, false, true},
    {"OTHERHZ.FNT", 24, 24, 0x13, 0, false, true},
}};

std::string FontFolder() { return GetConfig()->FontFolder(); }

namespace {

std::mutex g_generatorMutex;
std::mutex g_codesMutex;
std::vector<uint16_t> g_codes;

// The face the scale's Chinese fonts are designed with; fontconfig stands in its best match.
const std::string kSongFace = "宋体";

using platform::CharDecoder;

// The language of a double-byte code page, so that the face drawn covers its script.
std::string LangOfCodePage(std::string codePage) {
  for (char& c : codePage) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (codePage == "CP936" || codePage == "GBK" || codePage == "GB2312" || codePage == "GB18030")
    return "zh-cn";
  if (codePage == "CP950" || codePage.rfind("BIG5", 0) == 0) return "zh-tw";
  if (codePage == "CP932" || codePage == "SHIFT_JIS" || codePage == "SJIS") return "ja";
  if (codePage == "CP949" || codePage == "EUC-KR" || codePage == "UHC") return "ko";
  return {};
}

// Double-byte codes named by the system code page. The code lists are written for a Chinese
// system; where the configured code page is a single-byte one (two bytes make two characters),
// GB2312 reads them.
class SystemDoubleDecoder {
 public:
  SystemDoubleDecoder()
      : _lang(LangOfCodePage(GetConfig()->CodePage())), _system(GetConfig()->CodePage()), _gb("CP936") {}
  // `lang` is set to the script's language when the font does not name one.
  std::optional<char32_t> Decode(uint8_t first, uint8_t second, std::string& lang) {
    const uint8_t bytes[2] = {first, second};
    if (auto ch = _system.Decode(bytes, 2)) {
      if (lang.empty()) lang = _lang;
      return ch;
    }
    if (lang.empty()) lang = "zh-cn";
    return _gb.Decode(bytes, 2);
  }

 private:
  std::string _lang;
  CharDecoder _system;
  CharDecoder _gb;
};

// One font file, gathered in memory and written whole: a file that cannot be written is
// removed rather than left half-written.
class FontFile {
 public:
  explicit FontFile(std::string path) : _path(std::move(path)) {}
  void Append(const std::vector<uint8_t>& bytes) { _bytes.insert(_bytes.end(), bytes.begin(), bytes.end()); }
  void Append(const uint8_t* bytes, std::size_t n) { _bytes.insert(_bytes.end(), bytes, bytes + n); }
  const std::vector<uint8_t>& Bytes() const { return _bytes; }
  bool Save() const {
    std::ofstream out(platform::NativePath(_path), std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(_bytes.data()), static_cast<std::streamsize>(_bytes.size()));
    out.close();
    if (out) return true;
    platform::RemoveFile(_path);
    return false;
  }

 private:
  std::string _path;
  std::vector<uint8_t> _bytes;
};

void Progress(TDataCallBackProc callback, const std::string& name, int index, int total) {
  if (callback) callback(name.c_str(), index, total);
}

// One run of the generator: the drawing surface, the faces, and the settings in force.
struct Run {
  TFontRasterizer raster;
  TGlyphCanvas canvas;
  TDataCallBackProc callback = nullptr;
  std::string folder = FontFolder();
  std::shared_ptr<const TConfig> cfg = GetConfig();
  CharDecoder single{GetConfig()->CodePage()};
};

// The fitted drawing of one single-byte character: the font is narrowed until the character's
// advance fits the glyph width, centred when more than two pixels are left, lowered until its
// cell fits the height, and drawn at the top. `fitted` receives the font the fitting ended
// with. False when no width or height fits (the canvas is then blank).
bool DrawCharBitmap(Run& run, uint8_t code, const std::string& face, int weight, int width,
                    int height, TFontRequest& fitted) {
  TFontRequest font;
  font.face = face;
  font.weight = weight;
  font.charset = 1;
  font.width = width;
  font.height = height;
  fitted = font;
  const std::optional<char32_t> ch = run.single.Decode(&code, 1);
  const char32_t c = ch.value_or(0);
  TFontRasterizer::Extent e = run.raster.Measure(font, c);
  while (e.width > width) {
    if (--font.width <= 0) return false;
    e = run.raster.Measure(font, c);
  }
  const int offset = e.width > 0 && width - e.width > 2 ? (width - e.width) / 2 : 0;
  e = run.raster.Measure(font, c);
  while (e.height > height) {
    if (--font.height <= 0) return false;
    e = run.raster.Measure(font, c);
  }
  fitted = font;
  run.canvas.Resize(e.width + 100, e.height + 100);
  run.raster.Draw(font, c, run.canvas, offset, 0);
  return true;
}

enum class Packing { Rows, Columns, ShiftedColumns };

std::vector<uint8_t> Pack(const TGlyphCanvas& canvas, Packing packing, int width, int height) {
  switch (packing) {
    case Packing::Rows: return PackRows(canvas, width, height);
    case Packing::Columns: return PackColumns(canvas, width, height);
    case Packing::ShiftedColumns: return PackShiftedColumns(canvas, width, height);
  }
  return {};
}

// A single-byte font of 256 glyphs by fitted drawing. A character that does not fit keeps its
// slot blank, so every later glyph stays at its own offset. `last` receives the font the
// fitting of code 255 left.
void WriteSingleByteFont(Run& run, FontFile& file, const std::string& name, const std::string& face,
                         int weight, int width, int height, Packing packing, TFontRequest& last) {
  for (int c = 0; c < 256; ++c) {
    Progress(run.callback, name, c, 255);
    if (!DrawCharBitmap(run, static_cast<uint8_t>(c), face, weight, width, height, last)) {
      run.canvas.Resize(width, height);
    }
    file.Append(Pack(run.canvas, packing, width, height));
  }
}

// Double-byte drawing: a white surface a little larger than the glyph, the character at the top
// left, no fitting.
void DrawDouble(Run& run, const TFontRequest& font, std::optional<char32_t> ch, int width, int height) {
  run.canvas.Resize(height + 50, width + 50);
  if (ch) run.raster.Draw(font, *ch, run.canvas, 0, 0);
}

// GB2312: first bytes A1..F7, second bytes A1..FE.
void WriteGb2312Font(Run& run, FontFile& file, const std::string& name, TFontRequest font, int width,
                     int height) {
  CharDecoder gb("CP936");
  if (font.lang.empty()) font.lang = "zh-cn";
  for (int first = 0xA1; first <= 0xF7; ++first) {
    Progress(run.callback, name, first - 0xA1, 86);
    for (int second = 0xA1; second <= 0xFE; ++second) {
      const uint8_t bytes[2] = {static_cast<uint8_t>(first), static_cast<uint8_t>(second)};
      DrawDouble(run, font, gb.Decode(bytes, 2), width, height);
      file.Append(PackShiftedColumns(run.canvas, width, height));
    }
  }
}

// Big5: first bytes A1..F9, second bytes 40..7E then A1..FE.
void WriteBig5Font(Run& run, FontFile& file, const std::string& name, TFontRequest font, int width,
                   int height, Packing packing) {
  CharDecoder big5("CP950");
  if (font.lang.empty()) font.lang = "zh-tw";
  for (int first = 0xA1; first <= 0xF9; ++first) {
    Progress(run.callback, name, first - 0xA1, 88);
    for (int second = 0x40; second <= 0xFE; ++second) {
      if (second > 0x7E && second < 0xA1) continue;
      const uint8_t bytes[2] = {static_cast<uint8_t>(first), static_cast<uint8_t>(second)};
      DrawDouble(run, font, big5.Decode(bytes, 2), width, height);
      file.Append(Pack(run.canvas, packing, width, height));
    }
  }
}

// The code-table font: the loaded codes in order, 24 × 24 in rows, with 16 filler bytes (the
// first 16 bytes of the glyph before) after every 910 glyphs, so that 910 glyphs and the filler
// make 65,536 bytes.
void WriteCodeTableFont(Run& run, FontFile& file, const std::string& name, TFontRequest font) {
  const std::vector<uint16_t> codes = HzCodeTable();
  const int count = static_cast<int>(codes.size());
  SystemDoubleDecoder decoder;
  std::vector<uint8_t> previous;
  for (int i = 0; i < count; ++i) {
    if (i % 10 == 0) Progress(run.callback, name, i, count);
    if (i > 0 && i % 910 == 0) file.Append(previous.data(), std::min<std::size_t>(16, previous.size()));
    TFontRequest drawn = font;
    const auto ch = decoder.Decode(static_cast<uint8_t>(codes[static_cast<std::size_t>(i)] >> 8),
                                   static_cast<uint8_t>(codes[static_cast<std::size_t>(i)] & 0xFF),
                                   drawn.lang);
    DrawDouble(run, drawn, ch, 24, 24);
    previous = PackRows(run.canvas, 24, 24);
    file.Append(previous);
  }
  // The last call comes also for an empty table: it tells the host this font is done.
  Progress(run.callback, name, count, count);
}

// Reads a whole file; none when it cannot be opened.
std::optional<std::vector<uint8_t>> ReadFile(const std::string& path) {
  std::ifstream in(platform::NativePath(path), std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Blanks and control characters (a DOS end-of-file mark among them) removed at both ends.
std::string Trim(const std::string& text) {
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && blank(text[first])) ++first;
  while (last > first && blank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// The rare-character font: one character per line of "OTHERHZ.dat", each drawn 24 pixels high
// in rows and 16 pixels high in columns (104 bytes), and the index "OTHERHZ.Hex" of 4-byte
// entries (first byte, second byte, offset high byte first). False when the list holds more
// characters than a 16-bit offset can address; the characters that fit are kept.
bool WriteRareFont(Run& run, FontFile& file, const std::string& name, const TFontRequest& font) {
  const auto list = ReadFile(run.folder + "OTHERHZ.dat");
  if (!list) return true;
  // Lines end at CR LF, LF or a lone CR (no double-byte character has either byte).
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t k = 0; k < list->size(); ++k) {
    const uint8_t b = (*list)[k];
    if (b == '\r' || b == '\n') {
      lines.push_back(line);
      line.clear();
      if (b == '\r' && k + 1 < list->size() && (*list)[k + 1] == '\n') ++k;
    } else {
      line.push_back(static_cast<char>(b));
    }
  }
  if (!line.empty()) lines.push_back(line);

  SystemDoubleDecoder decoder;
  std::vector<uint8_t> index;
  bool fits = true;
  const int count = static_cast<int>(lines.size());
  for (int i = 0; i < count; ++i) {
    Progress(run.callback, name, i + 1, count);
    const std::string text = Trim(lines[static_cast<std::size_t>(i)]);
    if (text.empty()) break;
    if (i >= kRareCharSlots) {
      fits = false;
      break;
    }
    // The index names the line's first two bytes, and the glyph drawn is that same character.
    const uint8_t first = static_cast<uint8_t>(text[0]);
    const uint8_t second = text.size() > 1 ? static_cast<uint8_t>(text[1]) : 0;
    TFontRequest glyph = font;
    const auto ch = decoder.Decode(first, second, glyph.lang);
    glyph.cellHeight = true;
    glyph.width = 0;
    glyph.height = 24;
    DrawDouble(run, glyph, ch, 24, 24);
    file.Append(PackRows(run.canvas, 24, 24));
    glyph.height = 16;
    DrawDouble(run, glyph, ch, 16, 16);
    file.Append(PackColumns(run.canvas, 16, 16));
    const int offset = (i * 104) & 0xFFFF;
    const uint8_t entry[4] = {first, second, static_cast<uint8_t>(offset >> 8),
                              static_cast<uint8_t>(offset & 0xFF)};
    index.insert(index.end(), entry, entry + 4);
  }
  if (!index.empty()) {
    FontFile hex(run.folder + "OTHERHZ.Hex");
    hex.Append(index);
    if (!hex.Save()) return false;
  }
  return fits;
}

}  // namespace

FontGeneratorLock::FontGeneratorLock() { g_generatorMutex.lock(); }
FontGeneratorLock::~FontGeneratorLock() { g_generatorMutex.unlock(); }

bool LoadHzCodeTable(bool isFull) {
  std::lock_guard<std::mutex> lock(g_codesMutex);
  g_codes.clear();
  const auto bytes = ReadFile(FontFolder() + (isFull ? "HzwordFull.dat" : "Hzword.dat"));
  if (!bytes) return false;
  // A byte above 0x80 begins a code and takes the next byte with it; everything else (ASCII,
  // blanks, line ends) is skipped. Codes beyond the table's capacity are ignored.
  for (std::size_t i = 0; i < bytes->size(); ++i) {
    const uint8_t b = (*bytes)[i];
    if (b <= 0x80) continue;
    if (i + 1 >= bytes->size()) break;
    const uint8_t second = (*bytes)[++i];
    if (g_codes.size() < kHzCodeCapacity) g_codes.push_back(static_cast<uint16_t>(b << 8 | second));
  }
  return true;
}

std::vector<uint16_t> HzCodeTable() {
  std::lock_guard<std::mutex> lock(g_codesMutex);
  return g_codes;
}

void ClearHzCodeTable() {
  std::lock_guard<std::mutex> lock(g_codesMutex);
  g_codes.clear();
  g_codes.shrink_to_fit();
}

bool BuildFontLibrary(const std::string& DoubleFontName, const std::string& SingleFontName,
                      int SingleFntCharSet, int DoubleFntCharSet, int DoubleWeight,
                      bool isDownDoubleFont, int SingleWeight, int FntStart, int FntEnd,
                      TDataCallBackProc callback) {
  Run run;
  run.callback = callback;
  run.canvas.Resize(32, 72);
  const bool taiwan = run.cfg->Area() == "TAIWAN";
  const bool india = run.cfg->Area() == "INDIA";
  // The Big5 fonts: the double-byte face made for a Big5 character set, with the average width
  // and cell height of the glyph.
  const auto big5Font = [&](int width, int height) {
    TFontRequest big5;
    big5.face = DoubleFontName;
    big5.weight = DoubleWeight * 100;
    big5.charset = 136;
    big5.width = width;
    big5.height = height;
    return big5;
  };
  bool ok = true;
  // Indices outside the table have no file: they are skipped.
  for (int i = std::max(FntStart, 0); i <= std::min(FntEnd, 9); ++i) {
    const TFontLibEntry& entry = FontLibTable[static_cast<std::size_t>(i)];
    const std::string name = entry.name;
    FontFile file(run.folder + name);

    TFontRequest font;
    if ((isDownDoubleFont && i >= 5 && i <= 7) || i == 6) {
      font.face = DoubleFontName;
      font.weight = DoubleWeight * 100;
      font.charset = DoubleFntCharSet;
      // A point size replaces the cell and width the font was made with.
      font.cellHeight = false;
      font.width = 0;
      font.height = PointsToPixels(DoubleWeight + 6);
      if (i == 6) {
        font.face = kSongFace;
        font.cellHeight = true;
        font.height = 24;
      }
    } else {
      font.face = SingleFontName;
      font.weight = SingleWeight * 100;
      font.charset = SingleFntCharSet;
      font.width = entry.width;
      font.height = entry.height;
    }

    TFontRequest last;
    switch (i) {
      case 0:
      case 1:
      case 2:
      case 3:
        WriteSingleByteFont(run, file, name, SingleFontName, SingleWeight * 100, entry.width,
                            entry.height, Packing::Rows, last);
        if (india) {
          for (char32_t ch = 0x900; ch <= 0x97F; ++ch) {
            Progress(run.callback, name, static_cast<int>(ch - 0x900), 127);
            run.canvas.Clear();
            run.raster.Draw(last, ch, run.canvas, 0, 0);
            file.Append(PackRows(run.canvas, entry.width, entry.height));
          }
        }
        break;
      case 4:
      case 8:
        WriteSingleByteFont(run, file, name, SingleFontName, SingleWeight * 100, entry.width,
                            entry.height, Packing::Columns, last);
        break;
      case 5:
        if (taiwan) {
          WriteBig5Font(run, file, name, big5Font(16, 16), 16, 16, Packing::Columns);
        } else {
          font.face = kSongFace;
          font.cellHeight = false;
          font.width = 0;
          font.height = PointsToPixels(12);
          WriteGb2312Font(run, file, name, font, 16, 16);
        }
        break;
      case 6:
        if (!WriteRareFont(run, file, name, font)) ok = false;
        break;
      case 7:
        WriteGb2312Font(run, file, name, font, 24, 24);
        break;
      case 9:
        if (taiwan) {
          WriteBig5Font(run, file, name, big5Font(24, 24), 24, 24, Packing::Rows);
        } else {
          TFontRequest table;
          table.face = DoubleFontName;
          table.weight = DoubleWeight * 100;
          table.charset = SingleFntCharSet;
          table.width = 12;
          table.height = 24;
          WriteCodeTableFont(run, file, name, table);
        }
        break;
      default:
        break;
    }
    if (!file.Save()) ok = false;
  }
  return ok;
}

bool BuildCustomFonts(const std::string& fontName, TDataCallBackProc callback) {
  Run run;
  run.callback = callback;
  bool ok = true;
  for (const TFontFileEntry& row : FontFileTable) {
    if (!row.generated) continue;
    FontFile file(run.folder + row.name);
    TFontRequest last;
    WriteSingleByteFont(run, file, row.name, fontName, row.bold ? 700 : 400, row.width, row.height,
                        Packing::Rows, last);
    if (!file.Save()) ok = false;
  }
  return ok;
}

}  // namespace kvs
