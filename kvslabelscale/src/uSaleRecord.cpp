/*
 * Decodes the 128-byte sale records a scale logs into TSaleRecord and turns them into JSON text.
 * ParseSaleSlot chooses one of three layouts: the SINGAPORE one, where code 990000 marks a tax
 * record; a ten-digit-code one whose fields sit two bytes later; and the default. Prices are BCD
 * divided by 10 to the power DecimalDigits, weights are scaled by their unit, and sale times that
 * do not form a real date become the zero date-time.
 */
#include "uSaleRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "uGlobal.h"
#include "uPluRecord.h"

namespace kvs {

namespace {

// Gregorian rule: 2000 is a leap year, 1900 is not.
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

bool ValidDateTime(const SaleDateTime& t) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before kDays is indexed, so month 0 or 13 never reads outside the table.
  if (t.month < 1 || t.month > 12 || t.day < 1) return false;
  // For example February 2024 allows 29 days, February 2023 allows 28.
  const int days = kDays[t.month - 1] + (t.month == 2 && IsLeap(t.year) ? 1 : 0);
  return t.day <= days && t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 &&
         t.second >= 0 && t.second < 60;
}

// none is false, so this value prints as 18991230000000 instead of counting as missing.
SaleDateTime ZeroDateTime() { return {1899, 12, 30, 0, 0, 0, false}; }

// Month, day, hour, minute (packed BCD), second (low six bits), year - 2000 (packed BCD).
SaleDateTime ReadSaleTime(const uint8_t* b) {
  SaleDateTime t;
  t.none = false;
  t.month = BcdByteToInt(b[0]);
  t.day = BcdByteToInt(b[1]);
  t.hour = BcdByteToInt(b[2]);
  t.minute = BcdByteToInt(b[3]);
  // Seconds use only the low six bits, so raw values 60 to 63 are read as 0.
  t.second = b[4] & 0x3F;
  if (t.second >= 60) t.second = 0;
  t.year = 2000 + BcdByteToInt(b[5]);
  // Here an invalid date becomes the zero date-time; ReadOnlineDate returns none instead.
  return ValidDateTime(t) ? t : ZeroDateTime();
}

// Month, day, year - 2000: none when the month or the day is 0 (or the date is not valid).
SaleDateTime ReadOnlineDate(const uint8_t* b) {
  SaleDateTime t;
  // A raw zero month or day means no online date, and the default SaleDateTime is none.
  if (b[0] == 0 || b[1] == 0) return t;
  t.month = BcdByteToInt(b[0]);
  t.day = BcdByteToInt(b[1]);
  t.year = 2000 + BcdByteToInt(b[2]);
  t.none = false;
  if (!ValidDateTime(t)) return SaleDateTime{};
  return t;
}

double PriceDivisor(const TConfig& cfg) {
  // DecimalDigits is clamped to 0..9; with 2, BCD 12345 reads as 123.45.
  return std::pow(10.0, std::clamp(cfg.DecimalDigits(), 0, 9));
}

int UnitOf(uint8_t b) {
  const int u = b & 0x0F;
  // Only the low nibble is used, and unit values 13 to 15 are read as unit 4.
  return u > 12 ? 4 : u;
}

// The weight of a raw value w logged in weight unit u.
double WeightOf(int w, int u) {
  const double ratio = DecodeRatio(u);
  double weight = 0;
  // Unit 2 multiplies the raw value by 10 and unit 3 by 100 before dividing by the ratio. Other
  // units below 9 divide directly, and units 9 to 12 take the raw value as thousandths.
  if (u == 2)
    weight = w * 10.0 / ratio;
  else if (u == 3)
    weight = w * 100.0 / ratio;
  else if (u < 9)
    weight = w / ratio;
  else
    weight = w / 1000.0;
  // The weight is scaled by 1000, passed through TruncEx and divided back, so only thousandths
  // remain.
  return static_cast<double>(TruncEx(weight * 1000)) / 1000;
}

int64_t ReadCode3(const uint8_t* b, const TConfig& cfg) {
  // Three bytes hold the code in these layouts, whatever LfcodeLen says.
  const int len = cfg.LfcodeLen() == 10 ? 6 : cfg.LfcodeLen();
  return ReadLfCode(b, len);
}

std::string SaleName(const uint8_t* b) { return FixedText(b, 36); }

}  // namespace

// Default layout: user id in bytes 0-2, code 3-5, unit price 6-9, total 10-14, unit 15, weight
// 16-17, time 18-23, rebate 24, then 25-27, quantity 28, clerk 29, further 30, name from 32.
TSaleRecord ParseSaleRecords(const uint8_t* r, const TConfig& cfg) {
  TSaleRecord s;
  const double d = PriceDivisor(cfg);
  s.UserID = static_cast<int32_t>(BcdToInt(r, 6));
  s.LFCode = ReadCode3(r + 3, cfg);
  s.UnitPrice = static_cast<double>(BcdToInt(r + 6, 8)) / d;
  s.TotalPrice = static_cast<double>(BcdToInt(r + 10, 10)) / d;
  s.WeightUnit = UnitOf(r[15]);
  // Weight is big-endian: bytes 0x01 0xF4 give 500 before unit scaling.
  s.Weight = WeightOf(r[16] * 256 + r[17], s.WeightUnit);
  s.SaleTime = ReadSaleTime(r + 18);
  s.Rebate = r[24];
  // Bytes 25-27 hold either a ticket number in 25-26 or the online date, depending on the setting.
  if (cfg.IsShowTickNo())
    s.SerialNum = r[25] * 256 + r[26];
  else
    s.OnlineTime = ReadOnlineDate(r + 25);
  s.Quantity = r[28];
  s.Clerk = r[29];
  s.Further = r[30];
  s.PluName = SaleName(r + 32);
  return s;
}

TSaleRecord ParseSaleRecordsLf10(const uint8_t* r, const TConfig& cfg) {
  TSaleRecord s;
  const double d = PriceDivisor(cfg);
  s.UserID = static_cast<int32_t>(BcdToInt(r, 6));
  // Ten-digit codes take five bytes (3-7), which shifts every later field two bytes on; no online
  // date is read, so OnlineTime stays none.
  s.LFCode = ReadLfCode(r + 3, 10);
  s.UnitPrice = static_cast<double>(BcdToInt(r + 8, 8)) / d;
  s.TotalPrice = static_cast<double>(BcdToInt(r + 12, 10)) / d;
  s.WeightUnit = UnitOf(r[17]);
  s.Weight = WeightOf(r[18] * 256 + r[19], s.WeightUnit);
  s.SaleTime = ReadSaleTime(r + 20);
  s.Rebate = r[26];
  if (cfg.IsShowTickNo()) s.SerialNum = r[27] * 256 + r[28];
  s.Quantity = r[30];
  s.Clerk = r[31];
  s.Further = r[32];
  s.PluName = SaleName(r + 34);
  return s;
}

TSaleRecord ParseSaleRecordsSG(const uint8_t* r, const TConfig& cfg) {
  constexpr int64_t kTaxRecord = 990000;
  TSaleRecord s;
  const double d = PriceDivisor(cfg);
  s.UserID = static_cast<int32_t>(BcdToInt(r, 6));
  s.LFCode = ReadCode3(r + 3, cfg);
  if (s.LFCode == kTaxRecord) {
    // In a tax record, bytes 6-9 hold two big-endian cent amounts (0x01 0x2C is 3.00), and
    // UnitPrice stays 0.
    s.SGSTMoney = (r[6] * 256 + r[7]) / 100.0;
    s.CGSTMoney = (r[8] * 256 + r[9]) / 100.0;
  } else {
    s.UnitPrice = static_cast<double>(BcdToInt(r + 6, 8)) / d;
  }
  s.TotalPrice = static_cast<double>(BcdToInt(r + 10, 10)) / d;
  s.WeightUnit = UnitOf(r[15]);
  // The clerk shares byte 15 with the unit, in its high nibble; nibble 15 reads as no clerk (0).
  s.Clerk = (r[15] >> 4) == 15 ? 0 : r[15] >> 4;
  s.Weight = WeightOf(r[16] * 256 + r[17], s.WeightUnit);
  s.SaleTime = ReadSaleTime(r + 18);
  s.Rebate = r[24];
  s.SerialNum = r[25] * 256 + r[26];
  if (s.LFCode == kTaxRecord)
    s.GstRounding = (r[27] & 0x80) ? (r[27] & 0x7F) / 100.0 : -r[27] / 100.0;
  else
    s.DeptId = r[30];
  s.Quantity = r[31];
  s.PluName = SaleName(r + 32);
  return s;
}

TSaleRecord ParseSaleSlot(const uint8_t* block, int slot, const TConfig& cfg) {
  // Slot 1 starts 128 bytes into the block.
  const uint8_t* r = block + kSaleRecordLen * static_cast<std::size_t>(slot);
  // The company check comes first, so the SINGAPORE layout is used even when LfcodeLen is 10.
  if (cfg.CompanyID() == "SINGAPORE") return ParseSaleRecordsSG(r, cfg);
  if (cfg.LfcodeLen() == 10) return ParseSaleRecordsLf10(r, cfg);
  return ParseSaleRecords(r, cfg);
}

std::vector<TSaleRecord> ParseSaleBlock(const uint8_t* block, int count, const TConfig& cfg) {
  std::vector<TSaleRecord> out;
  // At most two records are read whatever count says; zero or a negative count gives an empty
  // list.
  for (int k = 0; k < count && k < 2; ++k) out.push_back(ParseSaleSlot(block, k, cfg));
  return out;
}

std::string SaleTimeText(const SaleDateTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return buf;
}

std::string SaleToJson(const TSaleRecord& s, const TConfig& cfg) {
  const std::string& cp = cfg.CodePage();
  // ordered_json keeps insertion order, so the keys come out in the order written here.
  nlohmann::ordered_json j;
  j["UserID"] = s.UserID;
  j["PluName"] = HostToUtf8(s.PluName, cp);
  j["LFCode"] = s.LFCode;
  j["UnitPrice"] = s.UnitPrice;
  j["WeightUnit"] = s.WeightUnit;
  j["TotalPrice"] = s.TotalPrice;
  j["Weight"] = s.Weight;
  // A missing sale time prints as the zero date-time, while a missing online time is empty text.
  j["SaleTime"] = SaleTimeText(s.SaleTime.none ? SaleDateTime{1899, 12, 30, 0, 0, 0, false}
                                               : s.SaleTime);
  j["Rebate"] = s.Rebate;
  j["OnlineTime"] = s.OnlineTime.none ? std::string() : SaleTimeText(s.OnlineTime);
  j["Quantity"] = s.Quantity;
  j["Clerk"] = s.Clerk;
  j["PackWeight"] = s.PackWeight;
  j["ErrorWeight"] = s.ErrorWeight;
  j["SerialNum"] = s.SerialNum;
  j["GstRounding"] = s.GstRounding;
  j["DeptId"] = s.DeptId;
  j["SGSTMoney"] = s.SGSTMoney;
  j["CGSTMoney"] = s.CGSTMoney;
  return HostJson(j, cp);
}

}  // namespace kvs
