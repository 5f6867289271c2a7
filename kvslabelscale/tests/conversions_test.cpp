// Conversions and text blocks shared by every export family.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "uConfig.h"
#include "uGlobal.h"

using namespace kvs;

namespace {

// Copies the first n bytes into a vector so that EXPECT_EQ can compare them and print them.
std::vector<uint8_t> Head(const uint8_t* p, std::size_t n) { return {p, p + n}; }

}  // namespace

// Five digits pack into three bytes aligned to the right, so the unused high nibble is 0: 5678
// becomes 00 56 78. For 0x1A 0xF2, the digits 1, A, F, 2 read as 1, 0, 0, 2, giving 1002.
TEST(Bcd, PackedDigitsBothWays) {
  EXPECT_EQ(Head(IntToBcd(5678, 5).data(), 3), (std::vector<uint8_t>{0x00, 0x56, 0x78}));
  EXPECT_EQ(BcdToInt(IntToBcd(5678, 5).data(), 5), 5678);
  // Ten digits need 64 bits.
  EXPECT_EQ(Head(IntToBcd(9876543210LL, 10).data(), 5),
            (std::vector<uint8_t>{0x98, 0x76, 0x54, 0x32, 0x10}));
  EXPECT_EQ(BcdToInt(IntToBcd(9876543210LL, 10).data(), 10), 9876543210LL);
  const uint8_t badNibbles[] = {0x1A, 0xF2};
  EXPECT_EQ(BcdToInt(badNibbles, 4), 1002);  // a nibble above 9 counts as 0
  EXPECT_EQ(BcdByteToInt(0x47), 47);

  // DigitsToBcd aligns "987" to the right of ten nibbles, but with "123456" and a width of 4 it
  // keeps the first four digits, 12 34. BcdToDigits drops the leading zeros.
  EXPECT_EQ(Head(DigitsToBcd("987", 10).data(), 5),
            (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x09, 0x87}));
  EXPECT_EQ(Head(DigitsToBcd("123456", 4).data(), 2), (std::vector<uint8_t>{0x12, 0x34}));
  const uint8_t digits[] = {0x00, 0x09, 0x87};
  EXPECT_EQ(BcdToDigits(digits, 6), "987");

  // DigitsToBcdF aligns to the left instead: 98 7F, with every following nibble up to 16 bytes set
  // to F. DecToBcd keeps only the last two digits: 2024 gives 0x24.
  std::vector<uint8_t> f(16, 0xFF);
  f[0] = 0x98;
  f[1] = 0x7F;
  const auto bcdf = DigitsToBcdF("987");
  EXPECT_EQ(std::vector<uint8_t>(bcdf.begin(), bcdf.end()), f);
  EXPECT_EQ(DecToBcd(2024), 0x24);
}

// An LfcodeLen of 6 stores up to six digits as 3-byte BCD. Above six digits it switches to binary:
// 1234567 is 0x12D687. A length of 10 uses 5-byte BCD, and a length of 7 uses binary: 70000 is
// 0x011170. AA AA 01 is not BCD, so it reads back as the binary value 0xAAAA01.
TEST(LfCode, EncodingFollowsLfcodeLen) {
  struct Case {
    int64_t code;
    int lfcodeLen;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {5678, 6, {0x00, 0x56, 0x78}},
      {1234567, 6, {0x12, 0xD6, 0x87}},  // above six digits: 3-byte binary
      {5678, 10, {0x00, 0x00, 0x00, 0x56, 0x78}},
      {9999999999LL, 10, {0x99, 0x99, 0x99, 0x99, 0x99}},
      {70000, 7, {0x01, 0x11, 0x70}},
  };
  for (const auto& c : cases) {
    const auto b = WriteLfCode(c.code, c.lfcodeLen);
    EXPECT_EQ(std::vector<uint8_t>(b.data(), b.data() + b.size), c.bytes) << c.code;
  }
  EXPECT_EQ(ReadLfCode(WriteLfCode(5678, 6).data(), 6), 5678);
  EXPECT_EQ(ReadLfCode(WriteLfCode(9999999999LL, 10).data(), 10), 9999999999LL);
  EXPECT_EQ(ReadLfCode(WriteLfCode(70000, 7).data(), 7), 70000);
  const uint8_t marked[] = {0xAA, 0xAA, 0x01};
  EXPECT_EQ(ReadLfCode(marked, 6), 0xAAAA01);
}

// A field three bytes wide keeps the first three of the five BCD bytes. So 1234560000 (12 34 56 00
// 00) fits because the dropped bytes are zero, while 1 (…00 01) does not. At length 7 the limit is
// the 3-byte binary maximum, 16777215. Negative codes and codes of eleven digits never fit.
TEST(LfCode, AFieldCarriesOnlyCodesThatReadBackWhole) {
  struct Case {
    int64_t code;
    int lfcodeLen;
    std::size_t width;
    bool fits;
  };
  const Case cases[] = {
      {9999999999LL, 10, 5, true},   {1, 10, 5, true},
      {9999999999LL, 10, 3, false},  {1, 10, 3, false},  // three of five bytes
      {1234560000LL, 10, 3, true},   {999999, 6, 3, true},
      {1234567, 6, 3, false},        // binary, read back as BCD
      {0xAAAA05, 6, 3, true},        // a custom key's code
      {16777215, 7, 3, true},        {16777216, 7, 3, false},
      {-1, 6, 3, false},             {10000000000LL, 10, 5, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LfCodeFits(c.code, c.lfcodeLen, c.width), c.fits) << c.code << "/" << c.width;
}

// IntPower returns 0 for a negative exponent. TruncEx cuts toward zero, and NearestEx rounds
// halves away from zero. CeilDiv returns 0 for zero or a negative count.
TEST(Numbers, BigEndianRoundingAndDivision) {
  EXPECT_EQ(Head(IntToBigEndian(0x01020304, 4).data(), 4),
            (std::vector<uint8_t>{1, 2, 3, 4}));
  const uint8_t be[] = {0x02, 0x54, 0x0B, 0xE3, 0xFF};
  EXPECT_EQ(BigEndianToInt(be, 5), 0x02540BE3FFLL);
  EXPECT_EQ(SwapInt32(0x11223344u), 0x44332211u);
  EXPECT_EQ(IntPower(10, 3), 1000);
  EXPECT_EQ(IntPower(10, -1), 0);
  EXPECT_EQ(TruncEx(12.5), 12);
  EXPECT_EQ(TruncEx(-1.5), -1);
  EXPECT_EQ(TruncEx(0.29 * 100), 29);  // the bias rescues 28.999999999999996
  EXPECT_EQ(NearestEx(2.5), 3);
  EXPECT_EQ(NearestEx(-2.5), -3);
  EXPECT_EQ(NearestEx(1.4), 1);
  EXPECT_EQ(CeilDiv(0, 256), 0);
  EXPECT_EQ(CeilDiv(256, 256), 1);
  EXPECT_EQ(CeilDiv(257, 256), 2);
  EXPECT_EQ(CeilDiv(-5, 256), 0);
}

// Byte 0 = 7 + 2 ("AB") + 2 (the FF FF mark) = 11, the offset where "CD" starts; byte 1 is zero
// because there is no third line.
TEST(MsgBlock, TextWithLineBreaksRoundTrips) {
  const std::string text = "AB\r\nCD";
  const auto block = TextToMsgBlock(text);
  EXPECT_EQ(block[0], 11);
  EXPECT_EQ(std::vector<uint8_t>(block.begin() + 7, block.begin() + 13),
            (std::vector<uint8_t>{0x41, 0x42, 0xFF, 0xFF, 0x43, 0x44}));
  EXPECT_EQ(block[1], 0);
  EXPECT_EQ(MsgBlockToText(block.data()), text);
}

// Ten lines fill the line table in bytes 0 to 6 and continue it from byte 248, after the text
// area. A single line leaves byte 248 at zero, so 400 'x' characters fill only offsets 7 to 247,
// which is 241 bytes.
TEST(MsgBlock, EmptyTextAndManyLines) {
  const auto empty = TextToMsgBlock("");
  EXPECT_EQ(empty[0], 0xFF);
  for (std::size_t i = 1; i < 256; ++i) ASSERT_EQ(empty[i], 0) << i;
  EXPECT_EQ(MsgBlockToText(empty.data()), "");

  // Ten lines use both parts of the line table and read back whole.
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += "L" + std::to_string(i) + (i < 9 ? "\r\n" : "");
  const auto block = TextToMsgBlock(ten);
  EXPECT_NE(block[6], 0);
  EXPECT_NE(block[248], 0);
  EXPECT_EQ(MsgBlockToText(block.data()), ten);

  // A text longer than the block is cut at the end of the text area, never beyond it.
  const auto full = TextToMsgBlock(std::string(400, 'x'));
  EXPECT_EQ(full[247], 'x');
  EXPECT_EQ(full[248], 0);
}

// Every trailing CR and LF is removed, but a break inside the text stays.
TEST(Texts, TrimsAndTests) {
  EXPECT_EQ(TrimTrailingCrLf("ABC\n"), "ABC");
  EXPECT_EQ(TrimTrailingCrLf("ABC\r\n\r\n"), "ABC");
  EXPECT_EQ(TrimTrailingCrLf("A\r\nB"), "A\r\nB");
  EXPECT_EQ(TrimLeftChar("00120", '0'), "120");
  EXPECT_EQ(TrimRightChar("  x  ", ' '), "  x");

  // Bits count from the top bit of byte 0: bit 0 is 0x80 of byte 0, and bit 15 is 0x01 of byte 1.
  const uint8_t bitmap[] = {0x80, 0x01};
  EXPECT_TRUE(IsBitSet(0, bitmap));
  EXPECT_FALSE(IsBitSet(1, bitmap));
  EXPECT_TRUE(IsBitSet(15, bitmap));
  EXPECT_FALSE(IsBitSet(16, bitmap));

  // An end mark is 21 bytes of 0xFF starting at the given offset. It is false at offset 6, whose
  // byte is 0, and false when fewer than 21 bytes remain.
  TData d{};
  std::fill(d.begin() + 7, d.begin() + 28, 0xFF);
  EXPECT_TRUE(IsEndMark(d, 7));
  EXPECT_FALSE(IsEndMark(d, 6));
  EXPECT_FALSE(IsEndMark(d, 300));  // not 21 bytes left
  std::vector<uint8_t> shortArray(5, 0xEE);
  EXPECT_TRUE(IsFilledWith(shortArray, 2, 0xEE));

  // The sum of bytes 0 to 4 is 0xD2 + 0x1A + 0 + 5 + 6 = 247. It is stored low byte first in bytes
  // 5 and 6 (F7 00). Flipping a summed byte makes the check fail.
  std::vector<uint8_t> packet = {0xD2, 0x1A, 0x00, 5, 6, 0, 0};
  SetPacketChecksum(packet, 0, 4, 5);
  EXPECT_EQ(packet[5], (0xD2 + 0x1A + 5 + 6) & 0xFF);
  EXPECT_EQ(packet[6], (0xD2 + 0x1A + 5 + 6) >> 8);
  const uint8_t head[] = {0xD2, 0x1A};
  EXPECT_TRUE(CheckReplyHeadAndSum(packet, head, 0, 4, 5));
  packet[4] ^= 1;
  EXPECT_FALSE(CheckReplyHeadAndSum(packet, head, 0, 4, 5));

  // The three head bytes are copied, then the value is written low byte first into bytes 3 to 6.
  std::vector<uint8_t> p(12, 0);
  const uint8_t h[] = {0xD2, 0x03, 0x00};
  SetPacketHead(p, h, 0x01020304);
  EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 7),
            (std::vector<uint8_t>{0xD2, 0x03, 0x00, 0x04, 0x03, 0x02, 0x01}));
}

// After a reset, index 7 has ratio 1 and the format "%6.0f"; an index outside the table, such as
// 99, gives ratio 1.
TEST(WeightTables, IndexSevenFollowsTheSetting) {
  ResetWeightTables();
  EXPECT_EQ(WeightRatioTable(4), 1000);
  EXPECT_EQ(WeightFormatTable(5), "%6.1f");
  EXPECT_EQ(WeightRatioTable(7), 1);
  EXPECT_EQ(WeightFormatTable(7), "%6.0f");
  EXPECT_EQ(WeightRatioTable(99), 1);
}

// Each of these letters is two bytes in UTF-8 and one byte in CP1256, giving 4 bytes. A character
// CP1256 lacks becomes '?'.
TEST(CodePage, ArabicRoundTripsAndUnmappableBecomesQuestionMark) {
  const std::string arabic = "\xD8\xAA\xD9\x81\xD8\xA7\xD8\xAD";  // four Arabic letters
  const std::string cp = Utf8ToSystem(arabic, "CP1256");
  EXPECT_EQ(cp.size(), 4u);
  EXPECT_EQ(SystemToUtf8(cp, "CP1256"), arabic);
  EXPECT_EQ(Utf8ToSystem("a\xE4\xB8\xADz", "CP1256"), "a?z");  // a Chinese character
}

// The header holds the label width at bytes 2–3, then 16-byte field records from offset 6:
// character count at +6, line count at +8, font at +10, kind at +12. Traced results: kind 1 with
// font 4 gives 2*71/4 + 71 = 106; 10 characters in font 0 give 480/3 = 160; font 2 gives 16*5 =
// 80; -1 characters in font 3 give 24*(480/24) = 480; kind 2 with 3 lines gives 32*3 = 96.
TEST(LabelField, ExtentByKindAndFont) {
  std::vector<uint8_t> header(968, 0);
  auto put16 = [&](std::size_t at, int v) {
    header[at] = static_cast<uint8_t>(v & 0xFF);
    header[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
  };
  put16(2, 480);  // A: label width
  put16(4, 320);  // B
  auto field = [&](int k, int chars, int lines, int font, int kind) {
    const std::size_t r = 6 + 16 * static_cast<std::size_t>(k);
    put16(r + 6, chars);
    put16(r + 8, lines);
    put16(r + 10, font);
    header[r + 12] = static_cast<uint8_t>(kind);
  };
  field(0, 9, 0, 4, 1);
  field(1, 10, 0, 0, 0);
  field(3, 5, 0, 2, 0);
  field(4, -1, 0, 3, 0);
  field(7, 5, 3, 2, 2);
  EXPECT_EQ(LabelFieldExtent(header, 0), (4 - 2) * 71 / 4 + 71);
  EXPECT_EQ(LabelFieldExtent(header, 1), 480 / 3);
  EXPECT_EQ(LabelFieldExtent(header, 3), 16 * 5);
  EXPECT_EQ(LabelFieldExtent(header, 4), 24 * (480 / 24));
  EXPECT_EQ(LabelFieldExtent(header, 7), 32 * 3);
  EXPECT_EQ(CharWidthOf(40), 8);
}

// The name is passed in CP1256 bytes and JsonText returns the same bytes. JsonInt cuts 12.75 to
// 12. Missing keys give 0, "" or false, and malformed or null input gives a discarded value.
TEST(HostJson, MissingKeysReadAsZeroFalseOrEmpty) {
  const std::string arabicCp = Utf8ToSystem("\xD8\xAA\xD9\x81\xD8\xA7\xD8\xAD", "CP1256");
  const std::string text = "[{\"LFCode\": 9876543210, \"Price\": 12.75, \"Name\": \"" +
                           arabicCp + "\", \"Lock\": true}]";
  const auto j = ParseHostJson(text.c_str());
  ASSERT_TRUE(j.is_array());
  const auto& o = j[0];
  EXPECT_EQ(JsonInt(o, "LFCode"), 9876543210LL);
  EXPECT_EQ(JsonInt(o, "Price"), 12);
  EXPECT_DOUBLE_EQ(JsonDouble(o, "Price"), 12.75);
  EXPECT_EQ(JsonText(o, "Name"), arabicCp);
  EXPECT_TRUE(JsonBool(o, "Lock"));
  EXPECT_EQ(JsonInt(o, "Missing"), 0);
  EXPECT_EQ(JsonText(o, "Missing"), "");
  EXPECT_FALSE(JsonBool(o, "Missing"));
  EXPECT_TRUE(ParseHostJson("{").is_discarded());
  EXPECT_TRUE(ParseHostJson(nullptr).is_discarded());
  EXPECT_TRUE(ParseHostJson("{}").is_object());

  // The output keeps the keys in insertion order with a two-space indent, and its text appears in
  // CP1256 bytes, not UTF-8.
  nlohmann::ordered_json out;
  out["MsgText"] = SystemToUtf8(arabicCp);
  out["MsgId"] = 3;
  EXPECT_EQ(JsonToHostText(out), "{\n  \"MsgText\": \"" + arabicCp + "\",\n  \"MsgId\": 3\n}");
}
