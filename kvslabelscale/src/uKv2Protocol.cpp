// Protocol-2 PLU records: 124 bytes, two to a packet, with a 72-byte name area and the wider
// fields that the settings switch on.
#include <algorithm>
#include <cstring>

#include "uPluRecord.h"

namespace kvs {

namespace {

// Writes ceil(digits / 2) bytes of the BCD of |value|: 8 digits give 4 bytes and 6 give 3.
void PutBcd(uint8_t* dst, int64_t value, int digits) {
  const Bcd8 b = IntToBcd(value, digits);
  std::memcpy(dst, b.data(), static_cast<std::size_t>((digits + 1) / 2));
}

// Only the low 16 bits are stored, low byte first.
void PutLE16(uint8_t* dst, int32_t v) {
  dst[0] = static_cast<uint8_t>(v & 0xFF);
  dst[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

int32_t GetLE16(const uint8_t* src) { return src[0] | (src[1] << 8); }

// Bytes of `text` (at most n, on a character boundary) padded with zero bytes.
void PutZeroPadded(uint8_t* dst, std::string_view text, std::size_t n,
                   const std::string& codePage) {
  std::memset(dst, 0, n);
  std::memcpy(dst, text.data(), CharCut(text, n, codePage));
}

// The name area of a record that splits its name at the separator character.
void PutSeparatedName(uint8_t* d, const TPluRecord& rec, const TConfig& cfg) {
  const std::string& cp = cfg.CodePage();
  const std::string_view name = rec.PluName;
  const std::string_view head = name.substr(0, CharCut(name, 36, cp));
  std::size_t p = std::string_view::npos;
  if (!cfg.PluSeparator().empty()) {
    // Only a whole character is a separator (a trail byte of a double-byte character is not).
    const char sep = cfg.PluSeparator()[0];
    for (std::size_t pos = 0; pos < head.size();) {
      if (head[pos] == sep) {
        p = pos;
        break;
      }
      // On to the next character: the shortest run of bytes that ends on a boundary.
      const std::string_view rest = head.substr(pos);
      std::size_t len = 1;
      while (len < rest.size() && CharCut(rest, len, cp) != len) ++len;
      pos += len;
    }
  }
  if (p != std::string_view::npos && p >= 1 && p <= 35) {
    PutPluName(d, name.substr(0, p), 36, cp);
    PutZeroPadded(d + 36, name.substr(p + 1), 36, cp);
    return;
  }
  PutZeroPadded(d, name, 36, cp);
  PutZeroPadded(d + 36, name.substr(head.size()), 36, cp);
}

// Chooses one of three layouts. With the two-name setting, PluName and PluName2 fill the lines.
// With the separator setting, the name is split by PutSeparatedName. Otherwise, or when
// HasNameAreaSwitch holds, the protocol-1 first line is followed by SecondNameLine. In the first
// two layouts an empty PluName leaves the whole 72-byte area zero.
void PutNameAreaPV2(uint8_t* d, const TPluRecord& rec, const TConfig& cfg) {
  const std::string& cp = cfg.CodePage();
  if (!HasNameAreaSwitch(cfg) && cfg.isUsePluName2()) {
    if (rec.PluName.empty()) return;
    PutZeroPadded(d, rec.PluName, 36, cp);
    PutZeroPadded(d + 36, rec.PluName2, 36, cp);
    return;
  }
  if (!HasNameAreaSwitch(cfg) && cfg.isPluSeparator()) {
    if (rec.PluName.empty()) return;
    PutSeparatedName(d, rec, cfg);
    return;
  }
  PutNameAreaPV1(d, rec, cfg);  // the first line is laid out as protocol 1 lays it out
  const std::string line2 = SecondNameLine(rec.PluName, cp);
  std::memcpy(d + 36, line2.data(), 36);
}

bool IsEmptySlot(const uint8_t* slot) {
  return std::all_of(slot, slot + 21, [](uint8_t b) { return b == 0xFF; });
}

}  // namespace

// The name takes bytes 0..71 and the LF code starts at 72. Every later field is addressed through
// e, which moves two bytes later for a 5-byte code: e[80] is d[80] with a 3-byte code and d[82]
// with a 5-byte one.
void PutPluRecordPV2(uint8_t* d, const TPluRecord& rec, const TConfig& cfg) {
  std::memset(d, 0, kPluRecordLenPV2);
  PutNameAreaPV2(d, rec, cfg);
  const LfCodeBytes lf = WriteLfCode(rec.LFCode, cfg.LfcodeLen());
  // Only LfcodeLen 10 takes five bytes; every other setting stores three.
  const std::size_t L = cfg.LfcodeLen() == 10 ? 5 : 3;
  std::memcpy(d + 72, lf.data(), L);
  uint8_t* e = d + L - 3;  // every later offset moves with the width of the LF code
  if (cfg.Nation() == "SRI_LANKA") {
    if (rec.Code.size() > 5)
      std::memcpy(e + 75, rec.Code.data() + 5, std::min<std::size_t>(rec.Code.size() - 5, 5));
  } else {
    const Bcd8 b = DigitsToBcd(rec.Code, 10);
    std::memcpy(e + 75, b.data(), 5);
  }
  e[80] = static_cast<uint8_t>(rec.BarCode & 0xFF);
  PutBcd(e + 81, rec.UnitPrice, 8);
  e[85] = static_cast<uint8_t>(rec.QtyUnit * 16 + rec.WeightUnit);
  e[86] = DeptByte(rec.Deptment, cfg);
  PutTare(e + 87, rec, cfg);
  PutShelfLife(e + 90, rec.ShlefTime);
  e[92] = PackageTypeByte(rec.PackageType, rec.Tolerance);
  PutBcd(e + 93, NearestEx(rec.PackageWeight * WeightRatioTable(rec.WeightUnit)), 6);
  // Either new message switch makes Message1 a full 16-bit value. Otherwise bytes 96..97 follow
  // the protocol-1 rule.
  if (cfg.isNewUseMessage2() || cfg.isUseMessage3()) {
    PutLE16(e + 96, rec.Message1);
  } else {
    e[96] = static_cast<uint8_t>(rec.Message1 & 0xFF);
    e[97] = static_cast<uint8_t>(cfg.isUseMessage2() ? rec.Message2 & 0xFF
                                                     : (rec.Message1 >> 8) & 0xFF);
  }
  e[98] = rec.LabelId;
  e[99] = static_cast<uint8_t>(TruncEx(rec.Rebate) & 0xFF);
  // With CodeLen 13, a 14-digit BCD code fills e+100..106 in place of the discount price and the
  // add-info number. Otherwise the discount price takes e+100..103 and the add-info number (or
  // Message1 under AI) takes e+104..106.
  if (cfg.CodeLen() == 13) {
    const Bcd8 b = DigitsToBcd(rec.Code, 14);
    std::memcpy(e + 100, b.data(), 7);
  } else {
    PutBcd(e + 100, rec.DisCountPrice, 8);
    PutBcd(e + 104, cfg.isUseAI() ? rec.Message1 : rec.AddInfoId, 6);
  }
  const bool messageSwitch = cfg.isNewUseMessage2() || cfg.isUseMessage3();
  // Message2 and Message3 are written 16-bit at e+107..110, only under the new message switches.
  if (cfg.isNewUseMessage2()) {
    PutLE16(e + 107, rec.Message2);
  } else if (cfg.isUseMessage3()) {
    PutLE16(e + 107, rec.Message2);
    PutLE16(e + 109, rec.Message3);
  }
  // Under AI, Message2 and Message3 go as 6-digit BCD at e+111..116 when no message switch is on.
  // VAT and the price-change flag are not written.
  if (cfg.isUseAI()) {
    if (!messageSwitch) {
      PutBcd(e + 111, rec.Message2, 6);
      PutBcd(e + 114, rec.Message3, 6);
    }
    return;
  }
  if (!cfg.isShowDisDecPoint()) {
    // VAT is scaled by 10000 and stored in three bytes, low first: 0.17 gives 1700, written as
    // 0xA4 0x06 0x00.
    const auto vat = static_cast<uint64_t>(TruncEx(rec.VAT * 10000));
    for (int i = 0; i < 3; ++i) e[111 + i] = static_cast<uint8_t>(vat >> (8 * i));
  }
  e[114] = rec.isChgPrice ? 1 : 0;
}

// The header is D2 02 00, followed by pairNo as 32 bits low byte first in 3..6. The two 124-byte
// records sit at 7 and 131, bytes 255..262 stay zero, and the sum of 0..262 goes to 263..264.
PacketPV2 BuildPluPacketPV2(int pairNo, std::span<const TPluRecord> records, std::size_t first,
                            const TConfig& cfg) {
  PacketPV2 p{};
  p[0] = 0xD2;
  p[1] = 0x02;
  p[2] = 0x00;
  const auto n = static_cast<uint32_t>(pairNo);
  for (int i = 0; i < 4; ++i) p[3 + static_cast<std::size_t>(i)] = static_cast<uint8_t>(n >> (8 * i));
  for (std::size_t j = 0; j < 2; ++j) {
    if (first + j < records.size())
      PutPluRecordPV2(p.data() + 7 + 124 * j, records[first + j], cfg);
  }
  SetPacketChecksum(p, 0, 262, 263);
  return p;
}

TPluRecord ReadPluRecordPV2(const uint8_t* s, const TConfig& cfg, const NameValueList& hotKeys) {
  TPluRecord rec;
  const std::string line1 = ReadNameAreaLine1(s, rec, cfg);
  const std::string line2 = FixedText(s + 36, 36);
  rec.PluName = line1;
  if (cfg.isUsePluName2()) {
    rec.PluName2 = line2;
  } else if (cfg.isPluSeparator() && line1.size() < 36 && !line2.empty()) {
    const std::string sep = cfg.PluSeparator().empty() ? "^" : cfg.PluSeparator().substr(0, 1);
    rec.PluName = line1 + sep + line2;
  } else if (line1.size() == 36) {
    rec.PluName += line2;  // shows only when the first line fills its 36 characters
  }
  const std::size_t L = cfg.LfcodeLen() == 10 ? 5 : 3;
  uint8_t lf[5] = {};
  std::memcpy(lf, s + 72, L);
  rec.LFCode = ReadLfCode(lf, cfg.LfcodeLen());
  if (const std::string* key = hotKeys.Value(std::to_string(rec.LFCode)))
    rec.HotKey = std::atoi(key->c_str());
  const uint8_t* e = s + L - 3;
  if (cfg.Nation() == "SRI_LANKA") {
    std::size_t len = 0;
    while (len < 5 && e[75 + len] != 0) ++len;
    rec.Code.append(reinterpret_cast<const char*>(e + 75), len);
  } else {
    rec.Code = BcdToDigits(e + 75, 10);
  }
  rec.IsLock = (e[80] & 0x80) != 0;
  rec.BarCode = e[80] & 0x7F;
  rec.UnitPrice = static_cast<int32_t>(BcdToInt(e + 81, 8));
  rec.WeightUnit = e[85] & 0x0F;
  rec.QtyUnit = static_cast<uint8_t>(e[85] >> 4);
  rec.Deptment = ReadDept(e[86], cfg);
  GetTare(e + 87, rec, cfg);
  rec.ShlefTime = GetShelfLife(e + 90);
  DecodePackageTypeByte(e[92], rec.PackageType, rec.Tolerance);
  rec.PackageWeight = static_cast<double>(BcdToInt(e + 93, 6)) / DecodeRatio(rec.WeightUnit);
  // Message1 is read 16-bit in both the switch and the default case. Only the old Message2 setting
  // reads the two bytes apart.
  if (cfg.isNewUseMessage2() || cfg.isUseMessage3()) {
    rec.Message1 = GetLE16(e + 96);
  } else if (cfg.isUseMessage2()) {
    rec.Message1 = e[96];
    rec.Message2 = e[97];
  } else {
    rec.Message1 = GetLE16(e + 96);
  }
  rec.LabelId = e[98];
  rec.Rebate += e[99];
  if (cfg.CodeLen() == 13) {
    // The 14-digit code replaces the one read at e+75.
    rec.Code = BcdToDigits(e + 100, 14);
  } else {
    rec.DisCountPrice = static_cast<int32_t>(BcdToInt(e + 100, 8));
    rec.AddInfoId = static_cast<int32_t>(BcdToInt(e + 104, 6));
  }
  if (cfg.isNewUseMessage2()) {
    rec.Message2 = GetLE16(e + 107);
  } else if (cfg.isUseMessage3()) {
    rec.Message2 = GetLE16(e + 107);
    rec.Message3 = GetLE16(e + 109);
  }
  if (!cfg.isUseAI()) {
    if (!cfg.isShowDisDecPoint())
      rec.VAT = static_cast<double>(e[111] | (e[112] << 8) | (e[113] << 16)) / 10000;
    rec.isChgPrice = e[114] == 1;
  }
  return rec;
}

// Slots are numbered blockNo × 2 + j + 1, counting skipped ones, and the return value is the count
// after this block: block 3 gives 7..8 and returns 8.
int ParsePluBlockPV2(const uint8_t* block, int blockNo, TDataCallBackProc callback,
                     const NameValueList& hotKeys, const TConfig& cfg) {
  for (int j = 0; j < 2; ++j) {
    const uint8_t* slot = block + 124 * j;
    if (IsEmptySlot(slot)) continue;
    const TPluRecord rec = ReadPluRecordPV2(slot, cfg, hotKeys);
    if (callback) {
      const std::string text = PluToJson(rec, cfg);
      callback(text.c_str(), blockNo * 2 + j + 1, 0);
    }
  }
  return blockNo * 2 + 2;
}

}  // namespace kvs
