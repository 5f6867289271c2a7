// Shared conversions of the library: packed BCD, the PLU (LF) code encodings, big-endian
// integers, the 256-byte text block, rounding with a small bias, tests on reply blocks, the
// label-field extent, the weight tables, the packet builders and the system code page.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kvs {

// Every packet and buffer of the link is one of these (indices 0..312).
inline constexpr std::size_t kDataSize = 313;
using TData = std::array<uint8_t, kDataSize>;

using ByteSpan = std::span<const uint8_t>;

// ---- packets ---------------------------------------------------------------------------------

// Copies the head bytes to the start of the packet and writes the 32-bit value little-endian
// right after them.
void SetPacketHead(std::span<uint8_t> packet, ByteSpan head, uint32_t value);

// 16-bit sum of packet[first..last], stored low byte first at position and position + 1.
void SetPacketChecksum(std::span<uint8_t> packet, std::size_t first, std::size_t last,
                       std::size_t position);

// The 16-bit sum (carries dropped) of bytes[first..last].
uint16_t Sum16(ByteSpan bytes, std::size_t first, std::size_t last);

// ---- numbers and BCD -------------------------------------------------------------------------

using Bcd8 = std::array<uint8_t, 8>;

// Packed BCD of |value| in the first ceil(digits / 2) bytes, most significant pair first.
Bcd8 IntToBcd(int64_t value, int digits);
// Reads ceil(digits / 2) bytes, most significant pair first; a nibble above 9 counts as 0.
int64_t BcdToInt(const uint8_t* bytes, int digits);
int BcdByteToInt(uint8_t b);
// The digits of ceil(digits / 2) bytes as characters, leading '0' characters removed.
std::string BcdToDigits(const uint8_t* bytes, int digits);
// Packed BCD of a digit text, right-aligned in ceil(digits / 2) bytes; only the first
// `digits` characters are used.
Bcd8 DigitsToBcd(std::string_view text, int digits);
// Packed BCD from the first byte on; an odd last digit is followed by the nibble 0xF and the
// bytes after the code are 0xFF.
std::array<uint8_t, 16> DigitsToBcdF(std::string_view text);
// Tens digit in the high nibble, units in the low one, of the value's last two digits.
uint8_t DecToBcd(int value);
// Digit pairs from the most significant into consecutive bytes.
Bcd8 IntToBcdBytes(int64_t value, int digits);

// The PLU code in the encoding chosen by LfcodeLen: 10 → 5-byte BCD, 7 → 3-byte big-endian
// binary, other → 3-byte BCD (binary for codes above six digits).
struct LfCodeBytes {
  std::array<uint8_t, 5> bytes{};
  std::size_t size = 3;
  const uint8_t* data() const { return bytes.data(); }
};
LfCodeBytes WriteLfCode(int64_t code, int lfcodeLen);
LfCodeBytes WriteLfCode(int64_t code);  // LfcodeLen of the settings
int64_t ReadLfCode(const uint8_t* bytes, int lfcodeLen);
int64_t ReadLfCode(const uint8_t* bytes);
// The largest PLU code any encoding can hold (ten BCD digits). Codes are 64-bit throughout.
inline constexpr int64_t kMaxLfCode = 9'999'999'999;
// True when a field of `width` bytes (3 or 5) holding the first `width` bytes that WriteLfCode
// lays out reads back, with the rest of the encoding as zero, as `code` itself: a field that
// fails this would make the scale keep another code than the one asked for.
bool LfCodeFits(int64_t code, int lfcodeLen, std::size_t width);

Bcd8 IntToBigEndian(int64_t value, int n);
int64_t BigEndianToInt(const uint8_t* bytes, int n);
uint32_t SwapInt32(uint32_t value);
int64_t IntPower(int64_t base, int exponent);
int64_t CeilDiv(int64_t a, int64_t b);
inline int64_t MinInt(int64_t a, int64_t b) { return a < b ? a : b; }
// Integer part of |x| + 0.0000001 with the sign of x.
int64_t TruncEx(double x);
// |x| + 0.0000001 rounded to the nearest integer, with the sign of x.
int64_t NearestEx(double x);

// ---- texts and blocks ------------------------------------------------------------------------

using MsgBlock = std::array<uint8_t, 256>;

MsgBlock TextToMsgBlock(std::string_view text);
std::string MsgBlockToText(const uint8_t* block);
inline std::string ParseMsgRecord(const uint8_t* block) { return MsgBlockToText(block); }
// Removes trailing CR and LF characters, nothing else.
std::string TrimTrailingCrLf(std::string text);
std::string TrimLeftChar(std::string text, char c);
std::string TrimRightChar(std::string text, char c);
inline void CopyBytes(uint8_t* dest, const uint8_t* source, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dest[i] = source[i];
}

// ---- tests on reply data ---------------------------------------------------------------------

bool IsBitSet(int k, ByteSpan bitmap);
// True when the 21 bytes from start are all 0xFF (on a TData, and on a 256-byte block).
bool IsEndMark(const TData& data, std::size_t start);
bool IsBlockEndMark(ByteSpan block, std::size_t start);
// True when bytes start..start+20 (or to the end of a shorter array) all equal value.
bool IsFilledWith(ByteSpan bytes, std::size_t start, uint8_t value);
bool CheckReplyHeadAndSum(ByteSpan packet, ByteSpan head, std::size_t first, std::size_t last,
                          std::size_t position);

// ---- label fields ----------------------------------------------------------------------------

struct FontScale {
  double horizontal;
  double vertical;
  int extra;
};
extern const std::array<FontScale, 18> FontScaleTable;
int CharWidthOf(int fontCode);
int CharHeightOf(int fontCode);
// Extent in dots of field `index` of a label header (field record k at 6 + 16k).
int LabelFieldExtent(ByteSpan fieldTable, int index);

// ---- weight tables ---------------------------------------------------------------------------

// Scale factor and printf format of a weight value, by weight unit 0..12 (index 7 follows the
// setting WeightRatio_500g). An index outside the table reads as unit 0.
int WeightRatioTable(int unit);
std::string WeightFormatTable(int unit);
// Refreshed from the settings when a settings file is loaded: the ratio of index 7 always, its
// format only when the ratio is 1000 (another value leaves the format as it was).
void RefreshWeightTables(int weightRatio500g);
// Back to the values of a freshly loaded library.
void ResetWeightTables();

// ---- files and code page ---------------------------------------------------------------------

// The folder of the library file itself, with a trailing separator.
std::string GetDllPath();

// Conversions between the system's 8-bit code page (a setting) and UTF-8. Characters that the
// target cannot hold become '?'.
std::string SystemToUtf8(std::string_view text);
std::string Utf8ToSystem(std::string_view text);
std::string SystemToUtf8(std::string_view text, const std::string& codePage);
std::string Utf8ToSystem(std::string_view text, const std::string& codePage);

// JSON handed back to hosts: indented, non-ASCII left unescaped, in the system code page.
std::string JsonToHostText(const nlohmann::ordered_json& value);

// JSON from a host: 8-bit text in the system code page. A null pointer or text that does not
// parse gives a discarded value (value.is_discarded()); callers check is_array()/is_object().
nlohmann::ordered_json ParseHostJson(const char* text);
// Members of a host object: a missing key (or a value of another type) reads as 0, false or
// empty text; numbers with a fraction are cut to their integer part for JsonInt; JsonText
// hands the text back in the system code page.
int64_t JsonInt(const nlohmann::ordered_json& object, const char* key);
double JsonDouble(const nlohmann::ordered_json& object, const char* key);
bool JsonBool(const nlohmann::ordered_json& object, const char* key);
std::string JsonText(const nlohmann::ordered_json& object, const char* key);

}  // namespace kvs
