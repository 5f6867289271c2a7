// Protocol-1 PLU records: 64 bytes, four to a 256-byte block, and the second-name records that
// some markets send beside them.
#include <algorithm>
#include <cstring>

#include "uPluRecord.h"

namespace kvs {

namespace {

// Writes the first ceil(digits / 2) bytes of the packed BCD of |value|, so the sign is dropped: 8
// digits fill 4 bytes and 6 digits fill 3.
void PutBcd(uint8_t* dst, int64_t value, int digits) {
  const Bcd8 b = IntToBcd(value, digits);
  std::memcpy(dst, b.data(), static_cast<std::size_t>((digits + 1) / 2));
}

// The first three bytes of the LF code as WriteLfCode lays it out.
void PutLfCode3(uint8_t* dst, int64_t code, const TConfig& cfg) {
  // Only three bytes are kept, so with LfcodeLen 10 (a 5-byte BCD code) the last two bytes of the
  // encoding are not stored.
  const LfCodeBytes b = WriteLfCode(code, cfg.LfcodeLen());
  std::memcpy(dst, b.data(), 3);
}

int64_t ReadLfCode3(const uint8_t* src, const TConfig& cfg) {
  // Only three bytes are stored: the rest of a longer encoding reads as zero.
  uint8_t bytes[5] = {src[0], src[1], src[2], 0, 0};
  return ReadLfCode(bytes, cfg.LfcodeLen());
}

// Fills the five code bytes of a record. For SRI_LANKA these are the raw characters from index 5
// of Code (up to five), zero-padded. Otherwise they are Code as ten packed BCD digits,
// right-aligned.
void PutCodeTail(uint8_t* dst, const TPluRecord& rec, const TConfig& cfg) {
  if (cfg.Nation() == "SRI_LANKA") {
    std::memset(dst, 0, 5);
    if (rec.Code.size() > 5)
      std::memcpy(dst, rec.Code.data() + 5, std::min<std::size_t>(rec.Code.size() - 5, 5));
    return;
  }
  const Bcd8 b = DigitsToBcd(rec.Code, 10);
  std::memcpy(dst, b.data(), 5);
}

// A slot whose first 21 bytes are all 0xFF holds no record and is skipped when reading.
bool IsEmptySlot(const uint8_t* slot) {
  return std::all_of(slot, slot + 21, [](uint8_t b) { return b == 0xFF; });
}

// The sum of bytes 0..last goes low byte first into last + 1 and last + 2. For last = 258 (3 head
// bytes plus 4 × 64), that is bytes 259 and 260.
void FinishPacket(std::span<uint8_t> packet, std::size_t last) {
  SetPacketChecksum(packet, 0, last, last + 1);
}

}  // namespace

// Zeroing first leaves every field that is not written as 0. Offsets: name 0..35, LF code 36..38,
// label 39, rebate 40, department 41, barcode 42, price 43..46, units 47, shelf life 48..49,
// messages 50..51, package weight 52..54, package type 55, tare 56..58, code 59..63.
void PutPluRecordPV1(uint8_t* d, const TPluRecord& rec, const TConfig& cfg) {
  std::memset(d, 0, kPluRecordLenPV1);
  PutNameAreaPV1(d, rec, cfg);
  PutLfCode3(d + 36, rec.LFCode, cfg);
  d[39] = rec.LabelId;
  d[40] = static_cast<uint8_t>(TruncEx(rec.Rebate) & 0xFF);
  d[41] = DeptByte(rec.Deptment, cfg);
  d[42] = static_cast<uint8_t>(rec.BarCode & 0xFF);
  PutBcd(d + 43, rec.UnitPrice, 8);
  // QtyUnit goes in the high nibble and WeightUnit in the low one: QtyUnit 1 with WeightUnit 2
  // gives 0x12. Each must be 0..15 to stay in its nibble.
  d[47] = static_cast<uint8_t>(rec.QtyUnit * 16 + rec.WeightUnit);
  PutShelfLife(d + 48, rec.ShlefTime);
  d[50] = static_cast<uint8_t>(rec.Message1 & 0xFF);
  // With Message2 switched on, byte 51 holds Message2. Otherwise bytes 50..51 are Message1 low
  // byte first.
  d[51] = static_cast<uint8_t>(cfg.isUseMessage2() ? rec.Message2 & 0xFF
                                                   : (rec.Message1 >> 8) & 0xFF);
  // The small bias in NearestEx keeps a product such as 1.2345 × 1000, which is held as
  // 1234.4999…, rounding up to 1235.
  PutBcd(d + 52, NearestEx(rec.PackageWeight * WeightRatioTable(rec.WeightUnit)), 6);
  d[55] = PackageTypeByte(rec.PackageType, rec.Tolerance);
  PutTare(d + 56, rec, cfg);
  PutCodeTail(d + 59, rec, cfg);
}

PacketPV1 BuildPluPacketPV1(int blockNo, std::span<const TPluRecord> records, std::size_t first,
                            const TConfig& cfg) {
  PacketPV1 p{};
  // Block 0 (or a negative number) is headed 0x0B and later blocks 0x01. The block number follows,
  // low byte first, in bytes 1..2.
  p[0] = blockNo <= 0 ? 0x0B : 0x01;
  p[1] = static_cast<uint8_t>(blockNo & 0xFF);
  p[2] = static_cast<uint8_t>((blockNo >> 8) & 0xFF);
  for (std::size_t j = 0; j < 4; ++j) {
    uint8_t* slot = p.data() + 3 + 64 * j;
    // Slots past the end of records stay all zero.
    if (first + j < records.size())
      PutPluRecordPV1(slot, records[first + j], cfg);
  }
  FinishPacket(p, 258);
  return p;
}

// Records are taken from index 0, not from an offset. A missing record is written from a default
// TPluRecord, so each of the four slots gets an LF code and a name line.
PacketPV1 BuildPluName2Packet(std::span<const TPluRecord> records, int blockNo,
                              const TConfig& cfg) {
  PacketPV1 p{};
  p[0] = 0xA2;
  p[1] = static_cast<uint8_t>(blockNo & 0xFF);
  p[2] = static_cast<uint8_t>((blockNo >> 8) & 0xFF);
  const std::string& cp = cfg.CodePage();
  for (std::size_t j = 0; j < 4; ++j) {
    uint8_t* slot = p.data() + 3 + 64 * j;
    const TPluRecord empty;
    const TPluRecord& rec = j < records.size() ? records[j] : empty;
    PutLfCode3(slot, rec.LFCode, cfg);
    const std::string line = SecondNameLine(rec.PluName, cp);
    // Only 16 bytes of the second line are stored after the 3-byte code, so slot bytes 19..63 stay
    // zero.
    std::memcpy(slot + 3, line.data(), 16);
  }
  FinishPacket(p, 258);
  return p;
}

TPluRecord ReadPluRecordPV1(const uint8_t* s, const TConfig& cfg, const NameValueList& names2,
                            const NameValueList& hotKeys) {
  TPluRecord rec;
  rec.PluName = ReadNameAreaLine1(s, rec, cfg);
  rec.LFCode = ReadLfCode3(s + 36, cfg);
  const std::string lf = std::to_string(rec.LFCode);
  if (cfg.IsDownloadPLUName2UKR() && rec.PluName.size() == 36) {
    if (const std::string* name2 = names2.Value(lf)) rec.PluName += name2->substr(0, 36);
  }
  if (const std::string* key = hotKeys.Value(lf)) rec.HotKey = std::atoi(key->c_str());
  rec.LabelId = s[39];
  rec.Rebate += s[40];
  rec.Deptment = ReadDept(s[41], cfg);
  // Bit 7 of byte 42 is the lock flag and the low seven bits are the barcode type.
  rec.IsLock = (s[42] & 0x80) != 0;
  rec.BarCode = s[42] & 0x7F;
  rec.UnitPrice = static_cast<int32_t>(BcdToInt(s + 43, 8));
  rec.WeightUnit = s[47] & 0x0F;
  rec.QtyUnit = static_cast<uint8_t>(s[47] >> 4);
  rec.ShlefTime = GetShelfLife(s + 48);
  if (cfg.isUseMessage2()) {
    rec.Message1 = s[50];
    rec.Message2 = s[51];
  } else {
    // For example, bytes 0x34 and 0x12 give 0x1234, which is 4660.
    rec.Message1 = s[50] + s[51] * 256;
  }
  rec.PackageWeight =
      static_cast<double>(BcdToInt(s + 52, 6)) / DecodeRatio(rec.WeightUnit);
  DecodePackageTypeByte(s[55], rec.PackageType, rec.Tolerance);
  GetTare(s + 56, rec, cfg);
  // The Sri Lanka code is read as text up to the first zero byte, at most five characters.
  if (cfg.Nation() == "SRI_LANKA") {
    std::size_t len = 0;
    while (len < 5 && s[59 + len] != 0) ++len;
    rec.Code.append(reinterpret_cast<const char*>(s + 59), len);
  } else {
    rec.Code = BcdToDigits(s + 59, 10);
  }
  return rec;
}

// Each slot is numbered blockNo × 4 + j + 1, counting skipped slots, and the return value is the
// count after this block. Block 2 numbers its slots 9..12 and returns 12.
int ParsePluBlockPV1(const uint8_t* block, int blockNo, TDataCallBackProc callback,
                     const NameValueList& names2, const NameValueList& hotKeys,
                     const TConfig& cfg) {
  for (int j = 0; j < 4; ++j) {
    const uint8_t* slot = block + 64 * j;
    if (IsEmptySlot(slot)) continue;
    const TPluRecord rec = ReadPluRecordPV1(slot, cfg, names2, hotKeys);
    if (callback) {
      const std::string text = PluToJson(rec, cfg);
      callback(text.c_str(), blockNo * 4 + j + 1, 0);
    }
  }
  return blockNo * 4 + 4;
}

void ParsePluNames2Block(const uint8_t* block, NameValueList& list, const TConfig& cfg) {
  for (int j = 0; j < 4; ++j) {
    const uint8_t* slot = block + 64 * j;
    if (IsEmptySlot(slot)) continue;
    const int64_t lf = ReadLfCode3(slot, cfg);
    std::string text(reinterpret_cast<const char*>(slot + 3), 16);
    // The text ends at its first zero byte, and one of only spaces becomes empty.
    text.resize(std::strlen(text.c_str()));
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    list.Add(std::to_string(lf), text);
  }
}

}  // namespace kvs
