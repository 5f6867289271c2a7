// Text between the code page the settings name ("CP1256", "UTF-8", "GBK", ...) and UTF-8, and
// single characters of a code page. Linux: iconv. Windows: MultiByteToWideChar and
// WideCharToMultiByte with the code page's number (CP1256 → 1256).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kvs::platform {

// A character that cannot be converted becomes '?' and the conversion goes on after it (one
// byte, or one UTF-8 character from UTF-8). An unknown code page keeps ASCII and marks every
// other byte with '?'.
std::string CodePageToUtf8(std::string_view text, const std::string& codePage);
std::string Utf8ToCodePage(std::string_view utf8, const std::string& codePage);

// Characters of one code page, one at a time.
class CharDecoder {
 public:
  explicit CharDecoder(const std::string& codePage);
  ~CharDecoder();
  CharDecoder(const CharDecoder&) = delete;
  CharDecoder& operator=(const CharDecoder&) = delete;
  // False for a code page the system does not know.
  bool Ok() const;
  // The one character the bytes make; none when they make no character or several.
  std::optional<char32_t> Decode(const uint8_t* bytes, std::size_t n);
  // Bytes of the character that starts `text`: the shortest run (at most 4) that makes one
  // whole character; 1 for a byte that cannot start one.
  std::size_t CharLength(std::string_view text);

  struct Native;

 private:
  std::unique_ptr<Native> _native;
};

}  // namespace kvs::platform
