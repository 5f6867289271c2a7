/*
 * Shared helpers for talking to the scale. They cover packet heads and 16-bit sums, BCD and
 * big-endian number codings (among them the LfCode field, whose width follows the configured
 * length), and rounding of doubles that tolerates binary error. They also handle the 256-byte
 * message block that holds multi-line texts, checks on reply data, label field extents taken from
 * per-font cell tables, and weight ratio and format tables per unit whose entries for unit 7 can
 * be changed at run time. The JSON and code-page helpers convert between the host's code page and
 * UTF-8. Functions without an explicit length or code page read GetConfig() on each call.
 */
#include "uGlobal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/codepage.h"
#include "platform/files.h"
#include "uConfig.h"

namespace kvs {

// ---- packets ---------------------------------------------------------------------------------

uint16_t Sum16(ByteSpan bytes, std::size_t first, std::size_t last) {
  // The range is inclusive and clipped to the span, and the sum wraps at 65536. A range with first
  // > last gives 0.
  uint32_t sum = 0;
  for (std::size_t i = first; i <= last && i < bytes.size(); ++i) sum += bytes[i];
  return static_cast<uint16_t>(sum & 0xFFFF);
}

// After the head, value is written as four bytes, low byte first, so 2 becomes 02 00 00 00.
// Nothing is written past the end of the packet.
void SetPacketHead(std::span<uint8_t> packet, ByteSpan head, uint32_t value) {
  std::size_t i = 0;
  for (; i < head.size() && i < packet.size(); ++i) packet[i] = head[i];
  for (int k = 0; k < 4 && i < packet.size(); ++k, ++i)
    packet[i] = static_cast<uint8_t>(value >> (8 * k));
}

void SetPacketChecksum(std::span<uint8_t> packet, std::size_t first, std::size_t last,
                       std::size_t position) {
  // The sum is stored low byte first. Nothing is written when the two bytes would not fit.
  if (position + 1 >= packet.size()) return;
  const uint16_t sum = Sum16(packet, first, last);
  packet[position] = static_cast<uint8_t>(sum & 0xFF);
  packet[position + 1] = static_cast<uint8_t>(sum >> 8);
}

// ---- numbers and BCD -------------------------------------------------------------------------

namespace {

// Two digits fit in each byte, rounded up and capped at 8 bytes. For example, 5 digits need 3
// bytes and 0 digits need 0.
int BytesFor(int digits) {
  if (digits < 1) return 0;
  return std::min(8, (digits + 1) / 2);
}

uint64_t Magnitude(int64_t v) {
  // Negating in unsigned arithmetic also gives the magnitude of INT64_MIN without overflow.
  return v < 0 ? uint64_t(0) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

}  // namespace

// Digits fill the field from its last byte backwards and the sign is dropped. For example, 12345
// with 5 digits gives 3 bytes, 01 23 45. Digits that do not fit are lost: 1234567 with 6 digits
// gives 23 45 67.
Bcd8 IntToBcd(int64_t value, int digits) {
  Bcd8 out{};
  const int n = BytesFor(digits);
  uint64_t v = Magnitude(value);
  for (int i = n - 1; i >= 0; --i) {
    const unsigned lo = static_cast<unsigned>(v % 10);
    v /= 10;
    const unsigned hi = static_cast<unsigned>(v % 10);
    v /= 10;
    out[static_cast<std::size_t>(i)] = static_cast<uint8_t>((hi << 4) | lo);
  }
  return out;
}

Bcd8 IntToBcdBytes(int64_t value, int digits) { return IntToBcd(value, digits); }

// Reads the field's bytes high nibble first, so 01 23 45 gives 12345. A nibble above 9 counts as
// 0.
int64_t BcdToInt(const uint8_t* bytes, int digits) {
  const int n = BytesFor(digits);
  int64_t v = 0;
  for (int i = 0; i < n; ++i) {
    const int hi = bytes[i] >> 4;
    const int lo = bytes[i] & 0x0F;
    v = v * 10 + (hi > 9 ? 0 : hi);
    v = v * 10 + (lo > 9 ? 0 : lo);
  }
  return v;
}

int BcdByteToInt(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }

// Leading zeros are stripped, so 00 12 30 gives "1230". An all-zero field gives an empty string.
std::string BcdToDigits(const uint8_t* bytes, int digits) {
  const int n = BytesFor(digits);
  std::string s;
  for (int i = 0; i < n; ++i) {
    s += static_cast<char>('0' + (bytes[i] >> 4));
    s += static_cast<char>('0' + (bytes[i] & 0x0F));
  }
  const auto first = s.find_first_not_of('0');
  return first == std::string::npos ? std::string() : s.substr(first);
}

namespace {

uint8_t DigitValue(char c) {
  return (c >= '0' && c <= '9') ? static_cast<uint8_t>(c - '0') : 0;
}

}  // namespace

// Only the first `digits` characters are used, aligned to the right, and a non-digit counts as 0.
// For example, "123" with 4 digits fills nibbles 3, 2 and 1 and leaves nibble 0 at 0, giving 01
// 23. When the text has more digits than the field has nibbles, the last digits are kept.
Bcd8 DigitsToBcd(std::string_view text, int digits) {
  Bcd8 out{};
  const int n = BytesFor(digits);
  if (n == 0) return out;
  std::string_view used = text.substr(0, static_cast<std::size_t>(std::max(digits, 0)));
  // Right-aligned: the last digit goes to the low nibble of the last byte.
  int nibble = 2 * n - 1;
  for (std::size_t k = used.size(); k-- > 0 && nibble >= 0; --nibble) {
    const uint8_t d = DigitValue(used[k]);
    auto& b = out[static_cast<std::size_t>(nibble / 2)];
    b = (nibble % 2) ? static_cast<uint8_t>((b & 0xF0) | d) : static_cast<uint8_t>((b & 0x0F) | (d << 4));
  }
  return out;
}

// Digits are aligned to the left, up to 32 of them, and every unused nibble is 0xF. For example,
// "123" gives 12 3F FF and so on.
std::array<uint8_t, 16> DigitsToBcdF(std::string_view text) {
  std::array<uint8_t, 16> out;
  out.fill(0xFF);
  const std::size_t count = std::min<std::size_t>(text.size(), 32);
  for (std::size_t k = 0; k < count; ++k) {
    auto& b = out[k / 2];
    const uint8_t d = DigitValue(text[k]);
    b = (k % 2 == 0) ? static_cast<uint8_t>((d << 4) | 0x0F) : static_cast<uint8_t>((b & 0xF0) | d);
  }
  return out;
}

uint8_t DecToBcd(int value) {
  // The sign is dropped and only the last two digits are kept: 123 gives 0x23.
  const int v = std::abs(value) % 100;
  return static_cast<uint8_t>(((v / 10) << 4) | (v % 10));
}

// Length 10 gives 5 BCD bytes. Any other length gives 3 bytes: binary, high byte first, for length
// 7 or for codes above 999999, and 6-digit BCD otherwise. For example, 123456 gives 12 34 56, and
// 1234567 (0x12D687) gives 12 D6 87.
LfCodeBytes WriteLfCode(int64_t code, int lfcodeLen) {
  LfCodeBytes out;
  if (lfcodeLen == 10) {
    const Bcd8 b = IntToBcd(code, 10);
    std::memcpy(out.bytes.data(), b.data(), 5);
    out.size = 5;
    return out;
  }
  out.size = 3;
  if (lfcodeLen == 7 || Magnitude(code) > 999999) {
    const Bcd8 b = IntToBigEndian(code, 3);
    std::memcpy(out.bytes.data(), b.data(), 3);
  } else {
    const Bcd8 b = IntToBcd(code, 6);
    std::memcpy(out.bytes.data(), b.data(), 3);
  }
  return out;
}

LfCodeBytes WriteLfCode(int64_t code) { return WriteLfCode(code, GetConfig()->LfcodeLen()); }

int64_t ReadLfCode(const uint8_t* bytes, int lfcodeLen) {
  if (lfcodeLen == 10) return BcdToInt(bytes, 10);
  if (lfcodeLen == 7) return BigEndianToInt(bytes, 3);
  // For lengths other than 10 and 7, a field starting AA AA is read as binary and any other field
  // as BCD. A binary code without that prefix is therefore read back wrongly, and LfCodeFits
  // catches that.
  if (bytes[0] == 0xAA && bytes[1] == 0xAA) return BigEndianToInt(bytes, 3);
  return BcdToInt(bytes, 6);
}

int64_t ReadLfCode(const uint8_t* bytes) { return ReadLfCode(bytes, GetConfig()->LfcodeLen()); }

// The code is written, at most `width` bytes are kept (the rest read as zero), and it is read
// back. Only an identical result counts. With length 6, 1234567 is written as 12 D6 87 but read
// back as BCD, giving 120687, so it does not fit.
bool LfCodeFits(int64_t code, int lfcodeLen, std::size_t width) {
  if (code < 0 || code > kMaxLfCode) return false;
  const LfCodeBytes written = WriteLfCode(code, lfcodeLen);
  uint8_t field[5] = {};
  std::memcpy(field, written.data(), std::min<std::size_t>({width, written.size, sizeof field}));
  return ReadLfCode(field, lfcodeLen) == code;
}

Bcd8 IntToBigEndian(int64_t value, int n) {
  Bcd8 out{};
  n = std::clamp(n, 0, 8);
  // Keeps the low n bytes, most significant first. A negative value gives its two's-complement
  // bytes.
  const uint64_t v = static_cast<uint64_t>(value);
  for (int i = 0; i < n; ++i)
    out[static_cast<std::size_t>(i)] = static_cast<uint8_t>(v >> (8 * (n - 1 - i)));
  return out;
}

int64_t BigEndianToInt(const uint8_t* bytes, int n) {
  n = std::clamp(n, 0, 8);
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | bytes[i];
  // Eight bytes with the top bit set give a negative value.
  return static_cast<int64_t>(v);
}

uint32_t SwapInt32(uint32_t value) {
  // Reverses the byte order: 0x11223344 becomes 0x44332211.
  return ((value & 0xFF) << 24) | ((value & 0xFF00) << 8) | ((value >> 8) & 0xFF00) |
         (value >> 24);
}

int64_t IntPower(int64_t base, int exponent) {
  if (exponent >= 0) {
    int64_t r = 1;
    for (int i = 0; i < exponent; ++i) r *= base;
    return r;
  }
  const int64_t d = IntPower(base, -exponent);
  // With a negative exponent the integer quotient 1 / d is nonzero only when the base is 1 or -1.
  // IntPower(10, -2) is 0, and base 0 also gives 0.
  return d == 0 ? 0 : 1 / d;
}

int64_t CeilDiv(int64_t a, int64_t b) {
  // Zero or negative numerators and a zero divisor give 0. For example, 7 / 2 rounds up to 4.
  if (a < 1 || b == 0) return 0;
  return a / b + (a % b != 0 ? 1 : 0);
}

namespace {

// NaN and infinity give 0. Values beyond ±9.2e18, just inside ±2^63, saturate, which keeps the
// cast defined.
int64_t ClampToInt64(double v) {
  if (!std::isfinite(v)) return 0;
  constexpr double kMax = 9.2e18;
  if (v > kMax) return std::numeric_limits<int64_t>::max();
  if (v < -kMax) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

}  // namespace

int64_t TruncEx(double x) {
  // The 1e-7 bias lifts a value that lands just short in binary: 0.29 * 100 is 28.999999999999996
  // and truncates to 29. The sign is put back afterwards.
  const int64_t m = ClampToInt64(std::trunc(std::fabs(x) + 0.0000001));
  return x <= 0 ? -m : m;
}

int64_t NearestEx(double x) {
  // Half away from zero on the magnitude. The bias of 1e-7, the same as TruncEx's, keeps a
  // figure written with a half from falling short in binary: 1.005 × 100 is 100.49999...,
  // and the scale is to be sent 101.
  const int64_t m = ClampToInt64(std::floor(std::fabs(x) + 0.0000001 + 0.5));
  // Rounding the magnitude makes -2.5 give -3.
  return x < 0 ? -m : m;
}

// ---- texts and blocks ------------------------------------------------------------------------

namespace {

constexpr std::size_t kTextStart = 7;
// The text area is bytes 7..247, 241 bytes in all. The bytes around it hold the line-start table.
constexpr std::size_t kTextEnd = 248;  // first byte after the text area

// The stored position is the byte just after a 0xFF 0xFF pair, that is, where the next line
// starts. Breaks past the fifteenth are not recorded.
void StoreLineEntry(MsgBlock& block, int k, std::size_t position) {
  // k counts line breaks from 1; entries 1-7 in bytes 0..6, 8-15 in bytes 248..255.
  if (k >= 1 && k <= 7)
    block[static_cast<std::size_t>(k - 1)] = static_cast<uint8_t>(position);
  else if (k >= 8 && k <= 15)
    block[static_cast<std::size_t>(248 + k - 8)] = static_cast<uint8_t>(position);
}

}  // namespace

// Copying stops at a NUL pair, at the end of the text, or at byte 248. For example, "AB\r\nC" puts
// A at 7, B at 8 and FF FF at 9-10, records entry 1 = 11, and puts C at 11. A lone '\n' is copied
// as it is. A CR LF that no longer fits ends the text there.
MsgBlock TextToMsgBlock(std::string_view text) {
  MsgBlock block{};
  std::size_t pos = kTextStart;
  int breaks = 0;
  std::size_t i = 0;
  while (i < text.size() && pos < kTextEnd) {
    if (text[i] == '\0' && i + 1 < text.size() && text[i + 1] == '\0') break;
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      if (pos + 2 > kTextEnd) break;
      block[pos++] = 0xFF;
      block[pos++] = 0xFF;
      StoreLineEntry(block, ++breaks, pos);
      i += 2;
      continue;
    }
    block[pos++] = static_cast<uint8_t>(text[i++]);
  }
  if (pos == kTextStart) block[0] = 0xFF;  // nothing written: the empty text
  return block;
}

// Follows the line-start table, then copies the tail. For the block above, entry 0 is 11: A and B
// are copied, the FF FF at byte 9 becomes "\r\n", and pos jumps to 11. Entry 1 is 0, so the table
// ends. The tail copies C and stops at the 00 00 pair, giving "AB\r\nC".
std::string MsgBlockToText(const uint8_t* block) {
  std::string out;
  std::size_t pos = kTextStart;
  auto copyLine = [&](std::size_t until) {
    while (pos < until && pos < 256) {
      if (pos + 1 < 256 && block[pos] == 0xFF && block[pos + 1] == 0xFF) {
        out += "\r\n";
        break;
      }
      out += static_cast<char>(block[pos++]);
    }
    // Moves pos at least to the entry's position, which skips the FF FF pair. pos never moves
    // backwards.
    pos = std::max(pos, std::min<std::size_t>(until, 256));
  };
  bool allSeven = true;
  for (std::size_t e = 0; e < 7; ++e) {
    if (block[e] == 0) {
      allSeven = false;
      break;
    }
    copyLine(block[e]);
  }
  // The second table at 248.. is read only when all seven first entries are nonzero, and a 0 or
  // 0xFF there ends it.
  if (allSeven) {
    for (std::size_t e = 248; e < 256; ++e) {
      if (block[e] == 0 || block[e] == 0xFF) break;
      copyLine(block[e]);
    }
  }
  // Stopping below 253 keeps every pair test inside the 256-byte block.
  while (pos < 253) {
    if (block[pos] == 0xFF && block[pos + 1] == 0xFF) break;
    if (block[pos] == 0x00 && block[pos + 1] == 0x00) break;
    out += static_cast<char>(block[pos++]);
  }
  // The text ends at its first NUL: the host is handed a zero-terminated text, so what follows
  // a lone 0x00 (the copy above stops only at a pair) could never reach it.
  const auto nul = out.find('\0');
  if (nul != std::string::npos) out.resize(nul);
  return out;
}

std::string TrimTrailingCrLf(std::string text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  return text;
}

// A text made only of c gives an empty string, as it does in TrimRightChar.
std::string TrimLeftChar(std::string text, char c) {
  const auto first = text.find_first_not_of(c);
  return first == std::string::npos ? std::string() : text.substr(first);
}

std::string TrimRightChar(std::string text, char c) {
  const auto last = text.find_last_not_of(c);
  return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

// ---- tests on reply data ---------------------------------------------------------------------

bool IsBitSet(int k, ByteSpan bitmap) {
  // Bits run from the top bit down: bit 0 is 0x80 of byte 0, and bit 9 is 0x40 of byte 1. An index
  // out of range gives false.
  if (k < 0) return false;
  const std::size_t byte = static_cast<std::size_t>(k) / 8;
  if (byte >= bitmap.size()) return false;
  return (bitmap[byte] & (0x80 >> (k % 8))) != 0;
}

bool IsBlockEndMark(ByteSpan block, std::size_t start) {
  // The end mark is 21 bytes of 0xFF from start. A span too short to hold them gives false.
  if (start + 21 > block.size()) return false;
  for (std::size_t i = start; i < start + 21; ++i)
    if (block[i] != 0xFF) return false;
  return true;
}

bool IsEndMark(const TData& data, std::size_t start) { return IsBlockEndMark(data, start); }

// Unlike IsBlockEndMark, fewer than 21 bytes are accepted when the span ends first. Only a start
// at or past the end gives false.
bool IsFilledWith(ByteSpan bytes, std::size_t start, uint8_t value) {
  if (start >= bytes.size()) return false;
  const std::size_t end = std::min(bytes.size(), start + 21);
  for (std::size_t i = start; i < end; ++i)
    if (bytes[i] != value) return false;
  return true;
}

bool CheckReplyHeadAndSum(ByteSpan packet, ByteSpan head, std::size_t first, std::size_t last,
                          std::size_t position) {
  // Lengths are checked before any byte is read. The sum is then compared low byte first, as
  // SetPacketChecksum writes it.
  if (head.size() > packet.size() || position + 1 >= packet.size() || last >= packet.size())
    return false;
  for (std::size_t i = 0; i < head.size(); ++i)
    if (packet[i] != head[i]) return false;
  const uint16_t sum = Sum16(packet, first, last);
  return packet[position] == (sum & 0xFF) && packet[position + 1] == (sum >> 8);
}

// ---- label fields ----------------------------------------------------------------------------

const std::array<FontScale, 18> FontScaleTable = {{
    {1, 1, 0}, {1, 1, 0}, {1, 1, 0}, {1, 1, 0}, {2, 1, 0}, {2, 1, 0},
    {2, 1, 0}, {4, 1, 0}, {1, 2, 0}, {2, 2, 0}, {2, 2, 0}, {1, 3, 0},
    {2, 3, 0}, {2, 3, 0}, {1, 1, 0}, {2, 2, 0}, {1, 0.5, 0}, {1.5, 2, 0},
}};

namespace {

// Cell sizes in pixels for font codes 0..17, with the code as the index. FontScaleTable follows
// the same order.
constexpr std::array<int, 18> kCellWidth = {8,  8,  16, 24, 16, 16, 32, 32, 16,
                                            16, 32, 16, 16, 32, 24, 48, 24, 48};
constexpr std::array<int, 18> kCellHeight = {16, 24, 32, 72, 16, 24, 32, 24, 64,
                                             48, 64, 96, 72, 96, 24, 48, 12, 128};

bool FontInTable(int code) { return code >= 0 && code < 18; }

int16_t ReadI16(ByteSpan t, std::size_t at) {
  // Two bytes, low byte first, read as signed. Reading past the end gives 0.
  if (at + 1 >= t.size()) return 0;
  return static_cast<int16_t>(t[at] | (t[at + 1] << 8));
}

}  // namespace

int CharWidthOf(int fontCode) {
  return FontInTable(fontCode) ? kCellWidth[static_cast<std::size_t>(fontCode)] : 8;
}

int CharHeightOf(int fontCode) {
  // A font outside the table gives width 8 and height 1.
  return FontInTable(fontCode) ? kCellHeight[static_cast<std::size_t>(fontCode)] : 1;
}

// Record `index` starts at 6 + 16 * index. Its count is at +6, its line count at +8, its font at
// +10, and its kind in the low nibble of +12. A and B come from bytes 2 and 4.
int LabelFieldExtent(ByteSpan fieldTable, int index) {
  constexpr int K = 71;
  if (index < 0) return 0;
  const std::size_t rec = 6 + 16 * static_cast<std::size_t>(index);
  int charCount = ReadI16(fieldTable, rec + 6);
  const int lineCount = static_cast<uint16_t>(ReadI16(fieldTable, rec + 8));
  const int font = static_cast<uint16_t>(ReadI16(fieldTable, rec + 10));
  const int kind = (rec + 12 < fieldTable.size() ? fieldTable[rec + 12] : 0) & 0x0F;
  const int A = static_cast<uint16_t>(ReadI16(fieldTable, 2));
  const int B = static_cast<uint16_t>(ReadI16(fieldTable, 4));

  if (index == 1 && (kind == 0 || kind == 1)) return A / 3;
  if (index == 0) {
    if (kind == 1 || kind == 2) {
      const int code = (font >= 0 && font <= 6) ? font : 0;
      // With K = 71: code 0 gives 71, code 1 gives 53, code 2 gives 35, code 3 gives 17 + 71 = 88,
      // and code 6 gives 142. Codes outside 0..6 count as 0.
      return code < 3 ? (4 - code) * K / 4 : (code - 2) * K / 4 + K;
    }
    return charCount;
  }
  const int cellWidth = FontInTable(font) ? kCellWidth[static_cast<std::size_t>(font)] : 1;
  // A count of -1 (bytes FF FF) means as many cells as A holds. The extent is cell width times
  // count: font 2 with 5 characters gives 16 * 5 = 80.
  if (charCount == -1) charCount = A / CharWidthOf(font);
  int n = charCount;
  if (index == 2 && GetConfig()->IsPrintWeightUnitPrice()) n += 3;
  if (n < 1) n = 1;
  int extent = cellWidth * n;
  // Kinds 2 and 3 measure height instead. The +1 in the divisor below keeps it from ever being 0.
  // For other indexes the count is the truncated horizontal scale: font 4 gives 2, so 16 * 2 = 32.
  if (kind == 2 || kind == 3) {
    const int cellHeight = CharHeightOf(font);
    if (index == 1) {
      n = charCount / (B / CharWidthOf(font) + 1) + 1;
    } else if (index == 7 || index == 8 || index == 10 || index == 11) {
      n = lineCount;
    } else {
      n = static_cast<int>(
          TruncEx(FontInTable(font) ? FontScaleTable[static_cast<std::size_t>(font)].horizontal : 1));
    }
    extent = cellHeight * n;
  }
  return extent;
}

// ---- weight tables ---------------------------------------------------------------------------

namespace {

// Ratio and printf format for units 0..12. Unit 7 is served from the atomics below instead of
// these entries.
constexpr std::array<int, 13> kWeightRatio = {1, 1, 1, 1, 1000, 10, 1000, 1, 1, 1, 1000, 10, 1000};
constexpr std::array<const char*, 13> kWeightFormat = {
    "%6.0f", "%6.0f", "%6.0f", "%6.0f", "%6.3f", "%6.1f", "%6.3f",
    "%6.0f", "%6.0f", "%6.0f", "%6.3f", "%6.1f", "%6.3f"};

// Each value is read and written atomically. The two are set separately, so a reader may see one
// update without the other.
std::atomic<int> g_ratio7{1};
std::atomic<bool> g_format7ThreeDecimals{false};

}  // namespace

int WeightRatioTable(int unit) {
  // An out-of-range unit is served as unit 0, here and in WeightFormatTable.
  if (unit < 0 || unit >= 13) unit = 0;
  return unit == 7 ? g_ratio7.load() : kWeightRatio[static_cast<std::size_t>(unit)];
}

std::string WeightFormatTable(int unit) {
  if (unit < 0 || unit >= 13) unit = 0;
  if (unit == 7 && g_format7ThreeDecimals.load()) return "%6.3f";
  return kWeightFormat[static_cast<std::size_t>(unit)];
}

// The ratio is always replaced, but the three-decimal format is only ever switched on here. After
// Refresh(1000) and then Refresh(10), the ratio is 10 while the format stays "%6.3f" until
// ResetWeightTables.
void RefreshWeightTables(int weightRatio500g) {
  g_ratio7.store(weightRatio500g);
  if (weightRatio500g == 1000) g_format7ThreeDecimals.store(true);
}

void ResetWeightTables() {
  g_ratio7.store(1);
  g_format7ThreeDecimals.store(false);
}

// ---- files and code page ---------------------------------------------------------------------

std::string GetDllPath() { return platform::LibraryFolder(); }

std::string SystemToUtf8(std::string_view text, const std::string& codePage) {
  return platform::CodePageToUtf8(text, codePage);
}

std::string Utf8ToSystem(std::string_view text, const std::string& codePage) {
  return platform::Utf8ToCodePage(text, codePage);
}

// These overloads read the configured code page again on every call.
std::string SystemToUtf8(std::string_view text) {
  return SystemToUtf8(text, GetConfig()->CodePage());
}

std::string Utf8ToSystem(std::string_view text) {
  return Utf8ToSystem(text, GetConfig()->CodePage());
}

std::string JsonToHostText(const nlohmann::ordered_json& value) {
  // Indents by 2 and replaces invalid UTF-8 instead of throwing. The result is then converted to
  // the system code page.
  return Utf8ToSystem(value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

nlohmann::ordered_json ParseHostJson(const char* text) {
  // A null text and any parse error both give a discarded value, since parsing runs with
  // exceptions off. The input is converted to UTF-8 first.
  if (!text) return nlohmann::ordered_json::value_t::discarded;
  return nlohmann::ordered_json::parse(SystemToUtf8(text), nullptr, false);
}

namespace {

const nlohmann::ordered_json* Member(const nlohmann::ordered_json& object, const char* key) {
  // Gives null for a value that is not an object or a key that is missing, so every Json* getter
  // falls back to its default.
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

}  // namespace

// Floats are truncated toward zero and saturated, booleans give 1 or 0, and strings, null and
// missing keys give 0.
int64_t JsonInt(const nlohmann::ordered_json& object, const char* key) {
  const auto* v = Member(object, key);
  if (!v) return 0;
  if (v->is_number_integer()) return v->get<int64_t>();
  if (v->is_number_unsigned()) return static_cast<int64_t>(v->get<uint64_t>());
  if (v->is_number_float()) return ClampToInt64(std::trunc(v->get<double>()));
  if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
  return 0;
}

double JsonDouble(const nlohmann::ordered_json& object, const char* key) {
  const auto* v = Member(object, key);
  if (!v || !v->is_number()) return 0.0;
  return v->get<double>();
}

// A nonzero number counts as true. A string counts as false.
bool JsonBool(const nlohmann::ordered_json& object, const char* key) {
  const auto* v = Member(object, key);
  if (!v) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0.0;
  return false;
}

// Anything but a string gives an empty text. A string is converted to the system code page.
std::string JsonText(const nlohmann::ordered_json& object, const char* key) {
  const auto* v = Member(object, key);
  if (!v || !v->is_string()) return {};
  return Utf8ToSystem(v->get_ref<const std::string&>());
}

}  // namespace kvs
