/*
 * Converts text between a named code page and UTF-8 with iconv, and decodes single characters of a
 * code page into code points. CodePageToUtf8 and Utf8ToCodePage both call Convert. Convert opens a
 * new iconv descriptor on each call, grows its output buffer as needed and writes '?' for each
 * sequence it cannot convert. CharDecoder keeps one descriptor to UTF-32LE open for its whole
 * life. Its CharLength finds how many leading bytes form one character, and Decode turns those
 * bytes into a code point. Both reset the descriptor's shift state before they convert.
 */
#include <iconv.h>

#include <algorithm>
#include <cerrno>

#include "platform/codepage.h"

namespace kvs::platform {

namespace {

// One conversion with iconv; an input sequence that cannot be converted becomes '?' and the
// conversion goes on after it (one byte, or one UTF-8 character when the input is UTF-8).
std::string Convert(std::string_view text, const char* to, const char* from, bool fromUtf8) {
  if (text.empty()) return {};
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // An unknown code page: keep ASCII, mark everything else.
    std::string out;
    for (unsigned char c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
  }
  std::string out;
  // Four output bytes per input byte plus some slack is enough for most conversions in one pass;
  // on E2BIG the buffer doubles for the rest.
  out.resize(text.size() * 4 + 16);
  // iconv takes a non-const input pointer but only advances it, so the text itself is not written
  // to.
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  while (inLeft > 0) {
    const std::size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    // Any result other than (size_t)-1 means all the remaining input converted, so the loop can
    // stop.
    if (r != static_cast<std::size_t>(-1)) break;
    // The output is full. The written offset is saved before the resize, because the resize may
    // move the buffer, and the same input is then retried.
    if (errno == E2BIG) {
      const std::size_t used = static_cast<std::size_t>(outPtr - out.data());
      out.resize(out.size() * 2);
      outPtr = out.data() + used;
      outLeft = out.size() - used;
      continue;
    }
    // EILSEQ or EINVAL: replace one character and go on.
    std::size_t skip = 1;
    // From UTF-8 the lead byte gives the length of the bad character: 0xF0 and above skip 4 bytes,
    // 0xE0 skips 3, 0xC0 skips 2, anything else 1. A cut-off 0xE4 0xB8 at the end skips 2, because
    // of the min.
    if (fromUtf8) {
      const unsigned char lead = static_cast<unsigned char>(*in);
      skip = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
      skip = std::min(skip, inLeft);
    }
    in += skip;
    inLeft -= skip;
    // The '?' needs one byte of room, and the last conversion may have filled the buffer exactly.
    if (outLeft < 1) {
      const std::size_t used = static_cast<std::size_t>(outPtr - out.data());
      out.resize(out.size() * 2);
      outPtr = out.data() + used;
      outLeft = out.size() - used;
    }
    *outPtr++ = '?';
    --outLeft;
    // Resets the shift state so that a stateful encoding starts clean after the skipped bytes.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  // Trims the slack down to the bytes actually written.
  out.resize(static_cast<std::size_t>(outPtr - out.data()));
  iconv_close(cd);
  return out;
}

}  // namespace

std::string CodePageToUtf8(std::string_view text, const std::string& codePage) {
  // With fromUtf8 false, each bad sequence skips a single byte and gives one '?'.
  return Convert(text, "UTF-8", codePage.c_str(), false);
}

std::string Utf8ToCodePage(std::string_view utf8, const std::string& codePage) {
  // With fromUtf8 true, an unconvertible UTF-8 character is skipped whole and gives a single '?'.
  return Convert(utf8, codePage.c_str(), "UTF-8", true);
}

struct CharDecoder::Native {
  iconv_t cd;
};

// For an unknown code page iconv_open returns (iconv_t)-1. That value is stored as it is, and
// every method checks Ok before using the descriptor.
CharDecoder::CharDecoder(const std::string& codePage)
    : _native(std::make_unique<Native>(Native{iconv_open("UTF-32LE", codePage.c_str())})) {}

CharDecoder::~CharDecoder() {
  // Only a descriptor that actually opened is closed.
  if (Ok()) iconv_close(_native->cd);
}

bool CharDecoder::Ok() const { return _native->cd != reinterpret_cast<iconv_t>(-1); }

std::optional<char32_t> CharDecoder::Decode(const uint8_t* bytes, std::size_t n) {
  if (!Ok() || n == 0) return std::nullopt;
  // Clears any shift state left by an earlier call.
  iconv(_native->cd, nullptr, nullptr, nullptr, nullptr);
  char in[4] = {};
  // At most four bytes are copied; a longer n is cut to four.
  for (std::size_t i = 0; i < n && i < sizeof in; ++i) in[i] = static_cast<char>(bytes[i]);
  char out[16] = {};
  char* inPtr = in;
  char* outPtr = out;
  std::size_t inLeft = std::min(n, sizeof in);
  std::size_t outLeft = sizeof out;
  // Success needs every given byte consumed and exactly one 4-byte UTF-32 unit produced. Two
  // complete characters would give 8 bytes and are refused.
  if (iconv(_native->cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
      inLeft != 0 || sizeof out - outLeft != 4) {
    return std::nullopt;
  }
  const auto* u = reinterpret_cast<const unsigned char*>(out);
  // The bytes are assembled little-endian: bytes 0x41 0x00 0x00 0x00 give U+0041.
  return static_cast<char32_t>(u[0] | (u[1] << 8) | (u[2] << 16) |
                               (static_cast<uint32_t>(u[3]) << 24));
}

std::size_t CharDecoder::CharLength(std::string_view text) {
  // Returns 1 when it cannot tell, so a caller stepping through text always moves forward.
  if (!Ok() || text.empty()) return 1;
  std::size_t len = 1;
  for (; len <= 4 && len <= text.size(); ++len) {
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = len;
    char out[32];
    char* outPtr = out;
    std::size_t outLeft = sizeof out;
    iconv(_native->cd, nullptr, nullptr, nullptr, nullptr);
    const std::size_t r = iconv(_native->cd, &in, &inLeft, &outPtr, &outLeft);
    // The shortest prefix of 1 to 4 bytes that converts fully is the answer. On failure, only
    // EINVAL (an incomplete start) lets the loop try one byte more.
    if (r != static_cast<std::size_t>(-1) && inLeft == 0) return len;
    if (errno != EINVAL) return 1;  // not the start of a character: a byte of its own
  }
  return 1;
}

}  // namespace kvs::platform
