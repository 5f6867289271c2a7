// The font generator's rasterizer on Windows: GDI, as the scale's own tools draw. A request is a
// LOGFONT: a cell height is a positive lfHeight (ascent + descent), an em height a negative one,
// a width the average character width, at the screen's 96 dots per inch. Glyphs are drawn
// without smoothing into a one-bit bitmap and copied into the canvas.
#include <windows.h>

#include <map>
#include <stdexcept>
#include <tuple>

#include "platform/wide_text_windows.h"
#include "uCreateFont.h"

namespace kvs {

namespace {

std::wstring Utf16(char32_t ch) {
  if (ch < 0x10000) return std::wstring(1, static_cast<wchar_t>(ch));
  return {static_cast<wchar_t>(0xD800 + ((ch - 0x10000) >> 10)),
          static_cast<wchar_t>(0xDC00 + ((ch - 0x10000) & 0x3FF))};
}

}  // namespace

struct TFontRasterizer::Impl {
  HDC dc = nullptr;
  HGDIOBJ firstFont = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ firstBitmap = nullptr;
  uint8_t* bits = nullptr;
  int bitmapWidth = 0;
  int bitmapHeight = 0;
  std::map<std::tuple<std::string, int, int, int, int, bool>, HFONT> fonts;

  Impl() {
    dc = CreateCompatibleDC(nullptr);
    if (!dc) throw std::runtime_error("GDI gave no drawing context");
    SetMapMode(dc, MM_TEXT);
    SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
  }
  ~Impl() {
    if (firstFont) SelectObject(dc, firstFont);
    if (firstBitmap) SelectObject(dc, firstBitmap);
    for (auto& [key, font] : fonts) DeleteObject(font);
    if (bitmap) DeleteObject(bitmap);
    DeleteDC(dc);
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // Selects the request's font into the drawing context.
  void Select(const TFontRequest& f) {
    const auto key = std::make_tuple(f.face, f.weight, f.charset, f.width, f.height, f.cellHeight);
    auto it = fonts.find(key);
    if (it == fonts.end()) {
      LOGFONTW lf{};
      lf.lfHeight = f.cellHeight ? f.height : -f.height;
      lf.lfWidth = f.width;
      lf.lfWeight = f.weight;
      lf.lfCharSet = static_cast<BYTE>(f.charset);
      lf.lfOutPrecision = OUT_TT_PRECIS;
      lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
      lf.lfQuality = NONANTIALIASED_QUALITY;
      lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
      const std::wstring face = platform::WideFrom(f.face).substr(0, LF_FACESIZE - 1);
      face.copy(lf.lfFaceName, face.size());
      it = fonts.emplace(key, CreateFontIndirectW(&lf)).first;
    }
    const HGDIOBJ old = SelectObject(dc, it->second);
    if (!firstFont) firstFont = old;
  }

  // Whether the selected font has a glyph of its own for ch.
  bool HasGlyph(char32_t ch) {
    if (ch < 0x20 || ch == 0x7F) return false;
    const std::wstring text = Utf16(ch);
    WORD index[2] = {0, 0};
    if (text.size() == 1) {
      if (GetGlyphIndicesW(dc, text.c_str(), 1, index, GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR)
        return false;
      return index[0] != 0xFFFF;
    }
    return true;  // beyond the basic plane: GDI tells by drawing
  }

  // A white one-bit bitmap of at least width × height selected into the context.
  void Surface(int width, int height) {
    if (width > bitmapWidth || height > bitmapHeight) {
      if (bitmap) {
        SelectObject(dc, firstBitmap);
        DeleteObject(bitmap);
        bitmap = nullptr;
      }
      struct {
        BITMAPINFOHEADER header;
        RGBQUAD colors[2];
      } info{};
      info.header.biSize = sizeof info.header;
      info.header.biWidth = width;
      info.header.biHeight = -height;  // top-down rows
      info.header.biPlanes = 1;
      info.header.biBitCount = 1;
      info.header.biCompression = BI_RGB;
      // WHITENESS sets every bit of a one-bit bitmap: bit 1 is white, bit 0 black (ink).
      info.colors[0] = {0, 0, 0, 0};
      info.colors[1] = {255, 255, 255, 0};
      void* pixels = nullptr;
      bitmap = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &pixels,
                                nullptr, 0);
      if (!bitmap) throw std::runtime_error("GDI gave no bitmap");
      bits = static_cast<uint8_t*>(pixels);
      bitmapWidth = width;
      bitmapHeight = height;
      const HGDIOBJ old = SelectObject(dc, bitmap);
      if (!firstBitmap) firstBitmap = old;
    }
    PatBlt(dc, 0, 0, bitmapWidth, bitmapHeight, WHITENESS);
  }

  bool Ink(int x, int y) const {
    const int stride = ((bitmapWidth + 31) / 32) * 4;
    return (bits[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x / 8)] &
            (0x80 >> (x % 8))) == 0;
  }
};

TFontRasterizer::TFontRasterizer() : _impl(std::make_unique<Impl>()) {}
TFontRasterizer::~TFontRasterizer() = default;

TFontRasterizer::Extent TFontRasterizer::Measure(const TFontRequest& font, char32_t ch) {
  Extent e;
  if (font.height <= 0) return e;
  _impl->Select(font);
  TEXTMETRICW tm{};
  if (GetTextMetricsW(_impl->dc, &tm)) e.height = tm.tmHeight;
  if (!_impl->HasGlyph(ch)) return e;
  const std::wstring text = Utf16(ch);
  SIZE size{};
  if (GetTextExtentPoint32W(_impl->dc, text.c_str(), static_cast<int>(text.size()), &size))
    e.width = size.cx;
  return e;
}

void TFontRasterizer::Draw(const TFontRequest& font, char32_t ch, TGlyphCanvas& canvas, int x,
                           int y) {
  if (font.height <= 0) return;
  _impl->Select(font);
  if (!_impl->HasGlyph(ch)) return;
  TEXTMETRICW tm{};
  GetTextMetricsW(_impl->dc, &tm);
  const std::wstring text = Utf16(ch);
  SIZE size{};
  GetTextExtentPoint32W(_impl->dc, text.c_str(), static_cast<int>(text.size()), &size);
  // A margin of one cell on every side keeps overhanging strokes (italics, wide glyphs).
  const int margin = std::max<int>(tm.tmHeight, 1);
  const int width = size.cx + tm.tmOverhang + 2 * margin;
  const int height = tm.tmHeight + 2 * margin;
  _impl->Surface(width, height);
  TextOutW(_impl->dc, margin, margin, text.c_str(), static_cast<int>(text.size()));
  GdiFlush();
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col)
      if (_impl->Ink(col, row)) canvas.SetInk(x + col - margin, y + row - margin);
}

std::string TFontRasterizer::FaceFile(const TFontRequest& font, int* faceIndex) {
  // GDI names the face it chose, not its file.
  _impl->Select(font);
  wchar_t face[LF_FACESIZE] = {};
  const int n = GetTextFaceW(_impl->dc, LF_FACESIZE, face);
  if (faceIndex) *faceIndex = 0;
  if (n <= 0) return {};
  return platform::Utf8From(face);
}

}  // namespace kvs
