// The font generator's rasterizer on Linux: faces chosen by fontconfig and drawn by FreeType.
// Sizes follow the Windows font model the scale's fonts were designed with: a cell height is ascent + descent and a width is the average character width (OS/2
// xAvgCharWidth), each scaling its own axis. Ascent and descent are the face's typographic ones
// (OS/2 sTypo): the faces that stand in for the scale's designed fonts (the CJK ones above all)
// have win metrics far taller than their glyphs, which would shrink and lower every character,
// while their typographic line is the em box those fonts were drawn in.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <map>
#include <mutex>
#include <stdexcept>
#include <tuple>

#include "uCreateFont.h"

namespace kvs {

// ---- faces ----

namespace {

// The language a Windows character set stands for, so that fontconfig picks a face that covers
// its script.
const char* LangOfCharset(int charset) {
  switch (charset) {
    case 128: return "ja";
    case 129: return "ko";
    case 134: return "zh-cn";
    case 136: return "zh-tw";
    case 161: return "el";
    case 162: return "tr";
    case 177: return "he";
    case 178: return "ar";
    case 204: return "ru";
    case 222: return "th";
    default: return nullptr;
  }
}

std::once_flag g_fcInit;

// Ascent and ascent + descent in font units: the typographic line of the OS/2 table, else the
// horizontal header's.
std::pair<double, double> LineMetrics(FT_Face face) {
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
    if (os2->version != 0xFFFF && os2->sTypoAscender - os2->sTypoDescender > 0) {
      return {static_cast<double>(os2->sTypoAscender),
              static_cast<double>(os2->sTypoAscender) - os2->sTypoDescender};
    }
  }
  const double cell = static_cast<double>(face->ascender) - face->descender;
  return {static_cast<double>(face->ascender), cell > 0 ? cell : face->units_per_EM};
}

}  // namespace

struct TFontRasterizer::Impl {
  struct Resolved {
    FT_Face face = nullptr;
    bool embolden = false;
    std::string file;
    int index = 0;
  };

  FT_Library library = nullptr;
  // One FreeType face per file and index; several requests may share it.
  std::map<std::pair<std::string, int>, FT_Face> faces;
  // The size last set on each face.
  std::map<FT_Face, std::tuple<int, int, bool>> sizes;

  Impl() {
    std::call_once(g_fcInit, [] { FcInit(); });
    if (FT_Init_FreeType(&library) != 0) throw std::runtime_error("FreeType did not start");
  }
  // What fontconfig offers for one face request: the best face first, then the faces that stand
  // in for characters it lacks, best first (as Windows falls back to linked fonts).
  struct Candidates {
    FcPattern* pattern = nullptr;
    FcFontSet* sorted = nullptr;
    Resolved best;
    std::map<char32_t, Resolved> byChar;
  };
  std::map<std::tuple<std::string, int, std::string>, Candidates> candidates;

  ~Impl() {
    for (auto& [key, c] : candidates) {
      if (c.sorted) FcFontSetDestroy(c.sorted);
      if (c.pattern) FcPatternDestroy(c.pattern);
    }
    for (auto& [key, face] : faces) FT_Done_Face(face);
    FT_Done_FreeType(library);
  }

  FT_Face OpenFace(const std::string& file, int index) {
    auto key = std::make_pair(file, index);
    auto it = faces.find(key);
    if (it == faces.end()) {
      FT_Face face = nullptr;
      if (FT_New_Face(library, file.c_str(), index, &face) != 0) face = nullptr;
      it = faces.emplace(key, face).first;
    }
    return it->second;
  }

  // The face of a font fontconfig listed, prepared for the request (synthetic bold included).
  Resolved FromFont(FcPattern* request, FcPattern* font) {
    Resolved r;
    FcPattern* prepared = FcFontRenderPrepare(nullptr, request, font);
    if (!prepared) return r;
    FcChar8* file = nullptr;
    FcBool embolden = FcFalse;
    if (FcPatternGetString(prepared, FC_FILE, 0, &file) == FcResultMatch && file) {
      r.file = reinterpret_cast<const char*>(file);
    }
    FcPatternGetInteger(prepared, FC_INDEX, 0, &r.index);
    // fontconfig asks for a synthetic bold when the family has no face of that weight, as
    // Windows draws one.
    FcPatternGetBool(prepared, FC_EMBOLDEN, 0, &embolden);
    r.embolden = embolden == FcTrue;
    FcPatternDestroy(prepared);
    if (!r.file.empty()) r.face = OpenFace(r.file, r.index);
    return r;
  }

  Candidates& Lookup(const TFontRequest& font) {
    const char* lang = LangOfCharset(font.charset);
    const std::string language = lang ? lang : font.lang;
    auto key = std::make_tuple(font.face, font.weight, language);
    if (auto it = candidates.find(key); it != candidates.end()) return it->second;
    Candidates& c = candidates[key];
    c.pattern = FcPatternCreate();
    if (!font.face.empty())
      FcPatternAddString(c.pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(font.face.c_str()));
    FcPatternAddDouble(c.pattern, FC_WEIGHT, FcWeightFromOpenTypeDouble(font.weight));
    if (!language.empty())
      FcPatternAddString(c.pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language.c_str()));
    FcPatternAddBool(c.pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, c.pattern, FcMatchPattern);
    FcDefaultSubstitute(c.pattern);
    FcResult result = FcResultNoMatch;
    c.sorted = FcFontSort(nullptr, c.pattern, FcTrue, nullptr, &result);
    if (c.sorted && c.sorted->nfont > 0) c.best = FromFont(c.pattern, c.sorted->fonts[0]);
    return c;
  }

  // The face for a font; with `cover`, the first of the stand-in faces that has that character.
  Resolved& Resolve(const TFontRequest& font, char32_t cover = 0) {
    Candidates& c = Lookup(font);
    if (cover == 0) return c.best;
    if (auto it = c.byChar.find(cover); it != c.byChar.end()) return it->second;
    Resolved found;
    for (int i = 0; c.sorted && i < c.sorted->nfont; ++i) {
      FcCharSet* chars = nullptr;
      if (FcPatternGetCharSet(c.sorted->fonts[i], FC_CHARSET, 0, &chars) == FcResultMatch &&
          FcCharSetHasChar(chars, cover)) {
        found = FromFont(c.pattern, c.sorted->fonts[i]);
        break;
      }
    }
    return c.byChar.emplace(cover, found).first->second;
  }

  // Sets the request's size on the face; false when the face cannot take it.
  bool ApplySize(FT_Face face, const TFontRequest& font) {
    const auto wanted = std::make_tuple(font.width, font.height, font.cellHeight);
    if (auto it = sizes.find(face); it != sizes.end() && it->second == wanted) return true;
    if (font.height <= 0 || !FT_IS_SCALABLE(face)) return false;
    const double upem = face->units_per_EM;
    double cell = LineMetrics(face).second;
    double average = 0;
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
      average = os2->xAvgCharWidth;
    }
    if (cell <= 0) cell = upem;
    const double emY = font.cellHeight ? font.height * upem / cell : font.height;
    const double emX = font.width > 0 && average > 0 ? font.width * upem / average : emY;
    // Sizes in 26.6 points at 72 dots per inch: one point is one pixel.
    const FT_F26Dot6 w = static_cast<FT_F26Dot6>(std::lround(emX * 64));
    const FT_F26Dot6 h = static_cast<FT_F26Dot6>(std::lround(emY * 64));
    if (w <= 0 || h <= 0 || FT_Set_Char_Size(face, w, h, 72, 72) != 0) {
      sizes.erase(face);
      return false;
    }
    sizes[face] = wanted;
    return true;
  }

  // Loads the glyph of ch at the request's size; the face's slot holds it. False for characters
  // the face lacks and for control characters.
  FT_Face Load(const TFontRequest& font, char32_t ch, bool& embolden) {
    if (ch < 0x20 || ch == 0x7F) return nullptr;
    Resolved* r = &Resolve(font);
    FT_UInt glyph = r->face ? FT_Get_Char_Index(r->face, ch) : 0;
    if (glyph == 0) {
      r = &Resolve(font, ch);
      glyph = r->face ? FT_Get_Char_Index(r->face, ch) : 0;
    }
    if (glyph == 0 || !ApplySize(r->face, font)) return nullptr;
    if (FT_Load_Glyph(r->face, glyph, FT_LOAD_TARGET_MONO) != 0) return nullptr;
    embolden = r->embolden && font.weight >= 600;
    if (embolden) FT_GlyphSlot_Embolden(r->face->glyph);
    return r->face;
  }

  // Cell height and ascent in pixels of the request's size on its face.
  std::pair<int, int> CellAndAscent(const TFontRequest& font) {
    Resolved& r = Resolve(font);
    if (!r.face || !ApplySize(r.face, font)) return {font.cellHeight ? font.height : 0, 0};
    const FT_Size_Metrics& m = r.face->size->metrics;
    const auto [ascent, cell] = LineMetrics(r.face);
    const double pixelsPerUnit = static_cast<double>(m.y_scale) / 65536.0 / 64.0;
    return {static_cast<int>(std::lround(cell * pixelsPerUnit)),
            static_cast<int>(std::lround(ascent * pixelsPerUnit))};
  }
};

TFontRasterizer::TFontRasterizer() : _impl(std::make_unique<Impl>()) {}
TFontRasterizer::~TFontRasterizer() = default;

TFontRasterizer::Extent TFontRasterizer::Measure(const TFontRequest& font, char32_t ch) {
  Extent e;
  e.height = _impl->CellAndAscent(font).first;
  bool embolden = false;
  if (FT_Face face = _impl->Load(font, ch, embolden)) {
    e.width = static_cast<int>((face->glyph->advance.x + 32) >> 6);
  }
  return e;
}

void TFontRasterizer::Draw(const TFontRequest& font, char32_t ch, TGlyphCanvas& canvas, int x,
                           int y) {
  const int ascent = _impl->CellAndAscent(font).second;
  bool embolden = false;
  FT_Face face = _impl->Load(font, ch, embolden);
  if (!face || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0) return;
  const FT_Bitmap& bitmap = face->glyph->bitmap;
  const int left = x + face->glyph->bitmap_left;
  const int top = y + ascent - face->glyph->bitmap_top;
  for (unsigned row = 0; row < bitmap.rows; ++row) {
    const unsigned char* line = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
    for (unsigned col = 0; col < bitmap.width; ++col) {
      if (line[col >> 3] & (0x80 >> (col & 7))) {
        canvas.SetInk(left + static_cast<int>(col), top + static_cast<int>(row));
      }
    }
  }
}

std::string TFontRasterizer::FaceFile(const TFontRequest& font, int* faceIndex) {
  const Impl::Resolved& r = _impl->Resolve(font);
  if (faceIndex) *faceIndex = r.index;
  return r.file;
}

}  // namespace kvs
