// Code pages through MultiByteToWideChar and WideCharToMultiByte. The settings name code pages
// the way iconv does ("CP1256", "UTF-8", "GBK"); Windows wants their numbers.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/codepage.h"
#include "platform/wide_text_windows.h"

namespace kvs::platform {

namespace {

// The Windows number of a code page name; 0 when there is none.
UINT CodePageNumber(std::string name) {
  // Names are matched upper-case with underscores removed, so "shift_jis" becomes "SHIFTJIS" and
  // matches.
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  name.erase(std::remove(name.begin(), name.end(), '_'), name.end());
  static const std::pair<const char*, UINT> kNamed[] = {
      {"UTF-8", CP_UTF8},   {"UTF8", CP_UTF8},      {"ASCII", 20127},    {"US-ASCII", 20127},
      {"GBK", 936},         {"GB2312", 936},        {"EUC-CN", 936},     {"GB18030", 54936},
      {"BIG5", 950},        {"BIG-5", 950},         {"BIG5-HKSCS", 950}, {"SHIFT-JIS", 932},
      {"SHIFTJIS", 932},    {"SJIS", 932},          {"EUC-JP", 20932},   {"EUC-KR", 949},
      {"UHC", 949},         {"KOI8-R", 20866},      {"KOI8-U", 21866},   {"TIS-620", 874},
      {"LATIN1", 28591},
  };
  // The fixed names are checked first, before any prefix parsing.
  for (const auto& [n, cp] : kNamed)
    if (name == n) return cp;
  std::string digits;
  // The first matching prefix is stripped: "CP1256" gives digits "1256". The empty prefix matches
  // any name, so a bare "1256" keeps all its digits.
  for (const char* prefix : {"WINDOWS-", "CP", "MS", "IBM", ""}) {
    const std::string p = prefix;
    if (name.rfind(p, 0) == 0) {
      digits = name.substr(p.size());
      break;
    }
  }
  // ISO-8859-n maps to 28590 + n, so "ISO-8859-6" gives 28596. This case ignores the digits found
  // above.
  if (name.rfind("ISO-8859-", 0) == 0 || name.rfind("ISO8859-", 0) == 0) {
    const std::string n = name.substr(name.find_last_of('-') + 1);
    if (!n.empty() && n.size() <= 2 && n.find_first_not_of("0123456789") == std::string::npos)
      return 28590 + static_cast<UINT>(std::stoi(n));
    return 0;
  }
  // Only one to five decimal digits make a number, so "UTF-16" and a bare "CP" both give 0.
  if (digits.empty() || digits.size() > 5 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return 0;
  return static_cast<UINT>(std::stoul(digits));
}

// Both 0 and a number that Windows does not accept as a valid code page count as unknown.
bool Known(UINT cp) { return cp != 0 && IsValidCodePage(cp); }

// The fallback for an unknown code page: ASCII bytes are kept and every other byte becomes '?'.
std::string MarkNonAscii(std::string_view text) {
  std::string out;
  for (unsigned char c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// Characters that decode whole, one at a time; '?' for a byte that starts none.
std::string DecodeEach(std::string_view text, const std::string& codePage) {
  // Called from CodePageToUtf8 only after the whole-text conversion has failed, so that the valid
  // characters around a bad byte survive.
  CharDecoder chars(codePage);
  std::wstring wide;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // CharLength returns at least 1, so pos always advances and the loop ends.
    const std::size_t len = chars.CharLength(text.substr(pos));
    const auto ch = chars.Decode(reinterpret_cast<const uint8_t*>(text.data() + pos), len);
    // A byte sequence that decodes to nothing becomes '?'.
    const char32_t c = ch ? *ch : U'?';
    // Code points above U+FFFF become a UTF-16 surrogate pair: U+1F600 gives 0xD83D 0xDE00.
    if (c >= 0x10000) {
      wide += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
      wide += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      wide += static_cast<wchar_t>(c);
    }
    pos += len;
  }
  return Utf8From(wide);
}

}  // namespace

std::string CodePageToUtf8(std::string_view text, const std::string& codePage) {
  if (text.empty()) return {};
  const UINT cp = CodePageNumber(codePage);
  if (!Known(cp)) return MarkNonAscii(text);
  const int n = static_cast<int>(text.size());
  // This first call, with no buffer, returns the needed length in UTF-16 units.
  // MB_ERR_INVALID_CHARS makes it return 0 if any sequence is invalid.
  const int size = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, text.data(), n, nullptr, 0);
  if (size <= 0) return DecodeEach(text, codePage);  // an invalid sequence somewhere
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, text.data(), n, wide.data(), size);
  // The wide buffer has an explicit length and is not read as null-terminated.
  return Utf8From(std::wstring_view(wide.data(), static_cast<std::size_t>(size)));
}

std::string Utf8ToCodePage(std::string_view utf8, const std::string& codePage) {
  if (utf8.empty()) return {};
  const UINT cp = CodePageNumber(codePage);
  if (!Known(cp)) return MarkNonAscii(utf8);
  // An invalid UTF-8 sequence becomes U+FFFD here, which no 8-bit code page holds: '?' below.
  const std::wstring wide = WideFrom(utf8);
  const int size = static_cast<int>(wide.size());
  // A UTF-8 target goes round through UTF-16, which puts U+FFFD in place of invalid input.
  if (cp == CP_UTF8) return Utf8From(wide);
  // No best-fit mapping: a character the code page lacks is '?', never a look-alike.
  const DWORD flags = cp == 54936 ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* fallback = cp == 54936 ? nullptr : "?";
  const int outSize =
      WideCharToMultiByte(cp, flags, wide.data(), size, nullptr, 0, fallback, nullptr);
  // A failed size query returns 0, which leaves the result empty.
  std::string out(static_cast<std::size_t>(std::max(outSize, 0)), '\0');
  WideCharToMultiByte(cp, flags, wide.data(), size, out.data(), outSize, fallback, nullptr);
  return out;
}

struct CharDecoder::Native {
  UINT cp = 0;
};

CharDecoder::CharDecoder(const std::string& codePage) : _native(std::make_unique<Native>()) {
  const UINT cp = CodePageNumber(codePage);
  // An unknown name leaves 0, which Ok reads as unusable.
  _native->cp = Known(cp) ? cp : 0;
}

CharDecoder::~CharDecoder() = default;

bool CharDecoder::Ok() const { return _native->cp != 0; }

std::optional<char32_t> CharDecoder::Decode(const uint8_t* bytes, std::size_t n) {
  // More than four bytes is refused outright, as is an empty input.
  if (!Ok() || n == 0 || n > 4) return std::nullopt;
  wchar_t w[4] = {};
  const int got = MultiByteToWideChar(_native->cp, MB_ERR_INVALID_CHARS,
                                      reinterpret_cast<const char*>(bytes), static_cast<int>(n),
                                      w, 4);
  // A single UTF-16 unit that is not a surrogate is the code point itself.
  if (got == 1 && (w[0] < 0xD800 || w[0] > 0xDFFF)) return static_cast<char32_t>(w[0]);
  // A high surrogate followed by a low one combines into one code point: 0xD83D 0xDE00 gives
  // U+1F600.
  if (got == 2 && w[0] >= 0xD800 && w[0] <= 0xDBFF && w[1] >= 0xDC00 && w[1] <= 0xDFFF)
    return static_cast<char32_t>(0x10000 + ((w[0] - 0xD800) << 10) + (w[1] - 0xDC00));
  // Any other result is refused: two characters from the bytes, a lone surrogate, or a failed
  // conversion.
  return std::nullopt;
}

std::size_t CharDecoder::CharLength(std::string_view text) {
  if (!Ok()) return 1;
  // Returns the shortest prefix of up to four bytes that decodes to exactly one character, or 1
  // when no prefix does.
  for (std::size_t len = 1; len <= 4 && len <= text.size(); ++len)
    if (Decode(reinterpret_cast<const uint8_t*>(text.data()), len)) return len;
  return 1;
}

}  // namespace kvs::platform
