// The parts of the PLU codec that both protocols share: texts in the system code page, the
// host's JSON read into the working record, the field codes used by both record layouts, the
// JSON text of a PLU read back, and the hot-key table as text lines.
#include "uPluRecord.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/codepage.h"

namespace kvs {

// ---- name=value lines ------------------------------------------------------------------------

void NameValueList::Add(std::string name, std::string value) {
  // The line is built before the moves; _lines keeps every pair in order, duplicates included,
  // while try_emplace leaves an earlier value under the same name in place.
  _lines.push_back(name + "=" + value);
  _first.try_emplace(std::move(name), std::move(value));
}

const std::string* NameValueList::Value(const std::string& name) const {
  const auto it = _first.find(name);
  return it == _first.end() ? nullptr : &it->second;
}

// ---- texts in the system code page -----------------------------------------------------------

namespace {

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::size_t CharCut(std::string_view text, std::size_t n, const std::string& codePage) {
  if (text.size() <= n) return text.size();
  // When the first n+1 bytes are ASCII, every byte is a character, so byte n is a boundary and no
  // decoder is needed.
  if (IsAscii(text.substr(0, n + 1))) return n;
  platform::CharDecoder chars(codePage);
  // A code page the decoder cannot open falls back to a plain byte cut.
  if (!chars.Ok()) return n;
  // Walk the text one character at a time: a byte that cannot start one counts as a character
  // of its own.
  std::size_t pos = 0;
  std::size_t lastBoundary = 0;
  // Stops before the first character that would end past n. With 2-byte characters and n = 5, pos
  // runs 0 → 2 → 4; the next character would end at 6, so the result is 4.
  while (pos < text.size() && pos <= n) {
    const std::size_t len = chars.CharLength(text.substr(pos));
    if (pos + len > n) break;
    pos += len;
    lastBoundary = pos;
  }
  return lastBoundary;
}

std::string FieldText(std::string_view utf8, std::size_t n, const std::string& codePage) {
  std::string sys = IsAscii(utf8) ? std::string(utf8) : Utf8ToSystem(utf8, codePage);
  sys.resize(CharCut(sys, n, codePage));
  return sys;
}

std::string HostToUtf8(std::string_view text, const std::string& codePage) {
  return IsAscii(text) ? std::string(text) : SystemToUtf8(text, codePage);
}

std::string HostJson(const nlohmann::ordered_json& value, const std::string& codePage) {
  // Indent 2, non-ASCII left unescaped, and invalid UTF-8 replaced instead of throwing.
  std::string text =
      value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  return IsAscii(text) ? text : Utf8ToSystem(text, codePage);
}

nlohmann::json ParseHostJson(const char* text, const std::string& codePage) {
  // A null pointer gives the same discarded value that a parse failure gives, because parse is
  // called with exceptions off.
  if (!text) return nlohmann::json(nlohmann::json::value_t::discarded);
  return nlohmann::json::parse(HostToUtf8(text, codePage), nullptr, false);
}

// ---- JSON to record --------------------------------------------------------------------------

namespace {

// The largest magnitude a real number of a PLU may have: beyond it no field can hold it, and
// the conversions to integers would lose their meaning.
constexpr double kMaxReal = 1e12;

// The readers take both kinds of parsed host JSON (the PLU exports keep no key order, the other
// families read ordered objects), so that every family reads a member the same way.
template <class Json>
const Json* Find(const Json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  const auto it = obj.find(key);
  // A JSON null counts as a missing key.
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

// A whole number: a JSON integer, a real without a fraction, a Boolean (0 or 1) or a text of
// decimal digits; a fraction, any other text or kind, or a value outside lo..hi is refused.
template <class Json>
bool ReadInt64(const Json& obj, const char* key, int64_t lo, int64_t hi, int64_t& out) {
  out = 0;
  const auto* v = Find(obj, key);
  if (!v) return true;
  int64_t n = 0;
  if (v->is_boolean()) {
    n = v->template get<bool>() ? 1 : 0;
  } else if (v->is_number_unsigned()) {
    const auto u = v->template get<uint64_t>();
    // An unsigned value above hi is refused before the cast, so a value past the int64 range
    // cannot wrap to a negative number.
    if (u > static_cast<uint64_t>(hi)) return false;
    n = static_cast<int64_t>(u);
  } else if (v->is_number_integer()) {
    n = v->template get<int64_t>();
  } else if (v->is_number_float()) {
    const double d = v->template get<double>();
    // The 9e15 bound keeps the double inside the range of exact integers before the cast: 3.0
    // reads as 3, and 3.5 is refused.
    if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 9e15) return false;
    n = static_cast<int64_t>(d);
  } else if (v->is_string()) {
    const auto& s = v->template get_ref<const std::string&>();
    // The whole text must be consumed, and std::from_chars takes no leading blank or '+': "12"
    // passes, while "12a", " 12" and "+12" are refused.
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || p != s.data() + s.size()) return false;
  } else {
    return false;
  }
  if (n < lo || n > hi) return false;
  out = n;
  return true;
}

template <class Json>
bool ReadInt(const Json& obj, const char* key, int64_t lo, int64_t hi, int32_t& out) {
  int64_t n = 0;
  const bool ok = ReadInt64(obj, key, lo, hi, n);
  // ReadInt64 leaves n at 0 on failure, so out is 0 then. The narrowing is exact when the caller's
  // range lies within int32.
  out = static_cast<int32_t>(n);
  return ok;
}

template <class Json>
bool ReadInt(const Json& obj, const char* key, int32_t& out) {
  return ReadInt(obj, key, std::numeric_limits<int32_t>::min(),
                 std::numeric_limits<int32_t>::max(), out);
}

bool ReadByte(const nlohmann::json& obj, const char* key, uint8_t& out) {
  int32_t v = 0;
  if (!ReadInt(obj, key, v)) return false;
  // 300 becomes 44, and -1 becomes 255.
  out = static_cast<uint8_t>(v & 0xFF);  // byte fields keep the low byte
  return true;
}

bool ReadReal(const nlohmann::json& obj, const char* key, double& out) {
  out = 0;
  const auto* v = Find(obj, key);
  if (!v) return true;
  double d = 0;
  if (v->is_boolean()) {
    d = v->get<bool>() ? 1 : 0;
  } else if (v->is_number()) {
    d = v->get<double>();
  } else if (v->is_string()) {
    const auto& s = v->get_ref<const std::string&>();
    // Locale-independent. "1e3" reads as 1000; "inf" and "nan" parse here but are refused by the
    // finiteness check below.
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (ec != std::errc() || p != s.data() + s.size()) return false;
  } else {
    return false;
  }
  // The bound applies to Booleans, numbers and texts alike.
  if (!std::isfinite(d) || std::fabs(d) > kMaxReal) return false;
  out = d;
  return true;
}

// A text (UTF-8): a JSON text, or a whole number given in its place (a code, a telephone
// number) as its decimal digits; any other kind is refused.
template <class Json>
bool ReadText(const Json& obj, const char* key, std::string& out) {
  out.clear();
  const auto* v = Find(obj, key);
  if (!v) return true;
  if (v->is_string()) {
    out = v->template get<std::string>();
    return true;
  }
  if (v->is_number_integer() || v->is_number_unsigned()) {
    // dump() of an integer gives its decimal digits, sign included: -5 reads as "-5".
    out = v->dump();  // a code given as a number
    return true;
  }
  return false;
}

bool ReadBool(const nlohmann::json& obj, const char* key, bool& out) {
  out = false;
  const auto* v = Find(obj, key);
  if (!v) return true;
  if (v->is_boolean()) {
    out = v->get<bool>();
    return true;
  }
  if (v->is_number()) {
    // Any nonzero number reads as true, 0.5 included.
    out = v->get<double>() != 0;
    return true;
  }
  return false;
}

std::string Trimmed(std::string s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  // An all-blank text returns empty, from the npos branch above.
  return s.substr(first, last - first + 1);
}

}  // namespace

bool PluFromJson(const nlohmann::json& obj, const TConfig& cfg, TPluRecord& rec) {
  rec = TPluRecord{};
  if (!obj.is_object()) return false;
  const std::string& cp = cfg.CodePage();
  std::string name, name2, code;
  // The && chain stops at the first refused member; later members are never read and keep their
  // zero values.
  bool ok = ReadText(obj, "PluName", name) && ReadText(obj, "PluName2", name2) &&
            ReadText(obj, "Code", code) && JsonLfCode(obj, "LFCode", rec.LFCode) &&
            ReadInt(obj, "UnitPrice", rec.UnitPrice) && ReadInt(obj, "BarCode", rec.BarCode) &&
            ReadInt(obj, "WeightUnit", rec.WeightUnit) && ReadByte(obj, "QtyUnit", rec.QtyUnit) &&
            ReadInt(obj, "Deptment", rec.Deptment) && ReadReal(obj, "Tare", rec.Tare) &&
            ReadInt(obj, "ShlefTime", -32767, 32767, rec.ShlefTime) &&
            ReadInt(obj, "PackageType", rec.PackageType) &&
            ReadReal(obj, "PackageWeight", rec.PackageWeight) &&
            ReadInt(obj, "Tolerance", rec.Tolerance) && ReadInt(obj, "Message1", rec.Message1) &&
            ReadInt(obj, "Message2", rec.Message2) && ReadInt(obj, "Message3", rec.Message3) &&
            ReadByte(obj, "LabelId", rec.LabelId) && ReadReal(obj, "Rebate", rec.Rebate) &&
            ReadReal(obj, "Ice", rec.Ice) && ReadReal(obj, "VAT", rec.VAT) &&
            ReadInt(obj, "DisCountPrice", rec.DisCountPrice) &&
            ReadBool(obj, "isChgPrice", rec.isChgPrice);
  if (!ok) return false;
  // Tare and package weight are sent in steps of the unit's ratio: a unit outside the table, or
  // a ratio that is not positive, has no such step.
  if (rec.WeightUnit < 0 || rec.WeightUnit > 12 || WeightRatioTable(rec.WeightUnit) <= 0)
    return false;
  rec.PluName = FieldText(name, kPluNameLen, cp);
  // Only the second name is trimmed of blanks before the cut.
  rec.PluName2 = FieldText(Trimmed(std::move(name2)), kPluName2Len, cp);
  rec.Code = FieldText(code, kPluCodeLen, cp);
  return true;
}

bool JsonInt(const nlohmann::json& obj, const char* key, int32_t& out) {
  return ReadInt(obj, key, out);
}

bool JsonInt(const nlohmann::ordered_json& obj, const char* key, int32_t& out) {
  return ReadInt(obj, key, out);
}

bool JsonLfCode(const nlohmann::json& obj, const char* key, int64_t& out) {
  return ReadInt64(obj, key, 0, kMaxLfCode, out);
}

bool JsonLfCode(const nlohmann::ordered_json& obj, const char* key, int64_t& out) {
  return ReadInt64(obj, key, 0, kMaxLfCode, out);
}

bool JsonString(const nlohmann::ordered_json& obj, const char* key, std::string& out) {
  return ReadText(obj, key, out);
}

int DecodeRatio(int weightUnit) {
  if (weightUnit < 0 || weightUnit > 12) return 1;
  const int r = WeightRatioTable(weightUnit);
  return r > 0 ? r : 1;
}

// ---- shared field codes ----------------------------------------------------------------------

uint8_t PackageTypeByte(int packageType, int tolerance) {
  static constexpr uint8_t kCode[8] = {0x00, 0x40, 0x80, 0xC0, 0x20, 0xA0, 0x60, 0xE0};
  // Types 0..7 come from the table; any other type is multiplied by 64 and wrapped to a byte. The
  // tolerance is added on top: type 1 with tolerance 3 gives 0x43.
  const uint8_t code = packageType >= 0 && packageType <= 7
                           ? kCode[packageType]
                           : static_cast<uint8_t>(static_cast<uint32_t>(packageType) * 64u);
  return static_cast<uint8_t>(code + static_cast<uint32_t>(tolerance));
}

void DecodePackageTypeByte(uint8_t b, int32_t& packageType, int32_t& tolerance) {
  // Tested in this order; 0x43 fails the first four tests and falls through to 0x43 >> 6 = 1, with
  // tolerance 0x43 & 31 = 3.
  if ((b >> 5) == 5)
    packageType = 5;
  else if ((b >> 4) == 6)
    packageType = 6;
  else if ((b >> 5) == 7)
    packageType = 7;
  else if ((b >> 3) == 4)
    packageType = 4;
  else
    packageType = b >> 6;
  tolerance = b & 31;
}

void PutShelfLife(uint8_t* dst, int32_t shelf) {
  // Sign and magnitude, low byte first: -5 becomes bytes 0x05 0x80. The magnitude keeps 15 bits.
  uint32_t v = static_cast<uint32_t>(std::abs(shelf)) & 0x7FFF;
  if (shelf < 0) v |= 0x8000;
  dst[0] = static_cast<uint8_t>(v & 0xFF);
  dst[1] = static_cast<uint8_t>(v >> 8);
}

int32_t GetShelfLife(const uint8_t* src) {
  const int32_t v = src[0] | (src[1] << 8);
  return (v & 0x8000) ? -(v & 0x7FFF) : v;
}

namespace {

void PutBcd(uint8_t* dst, int64_t value, int digits) {
  const Bcd8 b = IntToBcd(value, digits);
  // (digits+1)/2 bytes are copied: 6 digits fill 3 bytes, 8 fill 4.
  std::memcpy(dst, b.data(), static_cast<std::size_t>((digits + 1) / 2));
}

void PutLE(uint8_t* dst, int64_t value, int n) {
  const auto v = static_cast<uint64_t>(value);
  for (int i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>(v >> (8 * i));
}

int64_t GetLE(const uint8_t* src, int n) {
  int64_t v = 0;
  // Little-endian: the last byte is shifted in first.
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | src[i];
  return v;
}

}  // namespace

void PutTare(uint8_t* dst, const TPluRecord& rec, const TConfig& cfg) {
  // The tare is sent in steps of the unit's ratio: Tare 1.5 with ratio 1000 gives 1500 before
  // NearestEx.
  const int64_t tare = NearestEx(rec.Tare * WeightRatioTable(rec.WeightUnit));
  if (!cfg.isShowIce()) {
    PutBcd(dst, tare, 6);
    return;
  }
  // The tare takes the low 14 bits and Ice × 10 starts at bit 14, in 3 little-endian bytes: tare
  // 500 with Ice 2.5 gives 25 × 16384 + 500 = 410100.
  PutLE(dst, tare + NearestEx(rec.Ice * 10) * 16384, 3);
}

void GetTare(const uint8_t* src, TPluRecord& rec, const TConfig& cfg) {
  // DecodeRatio keeps the divisor at least 1 whatever WeightUnit the scale returns.
  const double ratio = DecodeRatio(rec.WeightUnit);
  if (!cfg.isShowIce()) {
    rec.Tare = static_cast<double>(BcdToInt(src, 6)) / ratio;
    return;
  }
  const int64_t v = GetLE(src, 3);
  rec.Tare = static_cast<double>(v & 0x3FFF) / ratio;
  rec.Ice = static_cast<double>((v >> 14) & 0x3FF) / 10;
}

uint8_t DeptByte(int32_t dept, const TConfig& cfg) {
  // A DeptLen above 2 sends the low byte in binary; otherwise the department is packed as two BCD
  // digits by IntToBcd. ReadDept splits on the same length.
  if (cfg.DeptLen() > 2) return static_cast<uint8_t>(dept & 0xFF);
  return IntToBcd(dept, 2)[0];
}

int32_t ReadDept(uint8_t b, const TConfig& cfg) {
  if (cfg.DeptLen() < 3) return static_cast<int32_t>(BcdToInt(&b, 2));
  return b;
}

void PutPluName(uint8_t* dst, std::string_view text, std::size_t n, const std::string& codePage) {
  const std::size_t used = CharCut(text, n, codePage);
  // The rest is padded with spaces, so a character cut off at n leaves no partial bytes.
  std::memcpy(dst, text.data(), used);
  std::memset(dst + used, ' ', n - used);
}

bool HasNameAreaSwitch(const TConfig& cfg) {
  // The same five switches that PutNameAreaPV1 and ReadNameAreaLine1 test.
  return cfg.Nation() == "SRI_LANKA" || cfg.isShowRecomdays() || cfg.IsShowPackPrice() ||
         cfg.IsShowNgTolerance() || cfg.isShowDisDecPoint();
}

namespace {

int64_t RebateFraction(double rebate) {
  // Only the fractional part is kept, times 10000: 12.25 gives 2500.
  return TruncEx((rebate - std::trunc(rebate)) * 10000);
}

}  // namespace

void PutNameAreaPV1(uint8_t* dst, const TPluRecord& rec, const TConfig& cfg) {
  if (rec.PluName.empty()) return;  // the area stays zero, whatever the switch
  const std::string& cp = cfg.CodePage();
  const std::string_view name = rec.PluName;
  // The first switch that is on decides the layout; ReadNameAreaLine1 tests them in the same
  // order, so it reads back the same layout.
  if (cfg.Nation() == "SRI_LANKA") {
    PutPluName(dst, name, 30, cp);
    std::memset(dst + 30, 0, 5);
    // Zeroing first pads a code shorter than 5 bytes with zeros, where RawText stops reading back.
    std::memcpy(dst + 30, rec.Code.data(), std::min<std::size_t>(rec.Code.size(), 5));
    dst[35] = 0x01;
  } else if (cfg.isShowRecomdays()) {
    PutPluName(dst, name, 34, cp);
    // Recomdays 300 is stored as 0xA1, 0x2C; ReadNameAreaLine1 subtracts the 0xA0 again.
    dst[34] = static_cast<uint8_t>(0xA0 + ((rec.Recomdays >> 8) & 0xFF));
    dst[35] = static_cast<uint8_t>(rec.Recomdays & 0xFF);
  } else if (cfg.IsShowPackPrice()) {
    PutPluName(dst, name, 32, cp);
    // PackPrice 12.5 with 2 decimal digits gives 1250, stored as 8 BCD digits in bytes 32..35.
    const double scale = std::pow(10.0, std::clamp(cfg.DecimalDigits(), 0, 8));
    PutBcd(dst + 32, TruncEx(rec.PackPrice * scale), 8);
  } else if (cfg.IsShowNgTolerance()) {
    PutPluName(dst, name, 35, cp);
    dst[35] = rec.NgTolerance;
  } else if (cfg.isShowDisDecPoint()) {
    PutPluName(dst, name, 31, cp);
    // VAT 0.13 is stored as 1300 in 3 little-endian bytes (31..33); the rebate fraction goes in
    // bytes 34 and 35, high byte first.
    PutLE(dst + 31, TruncEx(rec.VAT * 10000), 3);
    const int64_t f = RebateFraction(rec.Rebate);
    dst[34] = static_cast<uint8_t>((f >> 8) & 0xFF);
    dst[35] = static_cast<uint8_t>(f & 0xFF);
  } else {
    PutPluName(dst, name, 36, cp);
  }
}

std::string SecondNameLine(std::string_view name, const std::string& codePage) {
  // The second line begins where a first line of 36 bytes ends (on a character boundary).
  const std::string_view rest = name.substr(CharCut(name, 36, codePage));
  std::string line(36, ' ');
  const std::size_t used = CharCut(rest, 36, codePage);
  std::memcpy(line.data(), rest.data(), used);
  return line;
}

std::string FixedText(const uint8_t* src, std::size_t n) {
  std::size_t len = 0;
  while (len < n && src[len] != 0) ++len;
  while (len > 0 && src[len - 1] == ' ') --len;
  return std::string(reinterpret_cast<const char*>(src), len);
}

namespace {

std::string RawText(const uint8_t* src, std::size_t n) {
  std::size_t len = 0;
  while (len < n && src[len] != 0) ++len;
  return std::string(reinterpret_cast<const char*>(src), len);
}

}  // namespace

std::string ReadNameAreaLine1(const uint8_t* area, TPluRecord& rec, const TConfig& cfg) {
  std::size_t n = 36;
  if (cfg.Nation() == "SRI_LANKA") {
    n = 30;
    rec.Code = RawText(area + 30, 5);
  } else if (cfg.isShowRecomdays()) {
    n = 34;
    // In this branch only Recomdays is read back; the pack-price and tolerance branches only
    // shorten the name.
    rec.Recomdays = (area[34] - 0xA0) * 256 + area[35];
  } else if (cfg.IsShowPackPrice()) {
    n = 32;
  } else if (cfg.IsShowNgTolerance()) {
    n = 35;
  } else if (cfg.isShowDisDecPoint()) {
    n = 31;
    rec.VAT = static_cast<double>(GetLE(area + 31, 3)) / 10000;
    // The fraction is added to what Rebate already holds, so its whole part is kept.
    rec.Rebate += (area[34] * 256 + area[35]) / 10000.0;
  }
  return FixedText(area, n);
}

// ---- back to JSON ------------------------------------------------------------------------------

nlohmann::ordered_json PluToJsonValue(const TPluRecord& rec, const std::string& codePage) {
  nlohmann::ordered_json j;
  // ordered_json keeps insertion order, so the keys appear in the JSON text in this order.
  j["HotKey"] = rec.HotKey;
  j["PluName"] = HostToUtf8(rec.PluName, codePage);
  j["LFCode"] = rec.LFCode;
  j["Code"] = HostToUtf8(rec.Code, codePage);
  j["BarCode"] = rec.BarCode;
  j["UnitPrice"] = rec.UnitPrice;
  j["WeightUnit"] = rec.WeightUnit;
  j["QtyUnit"] = rec.QtyUnit;
  j["Deptment"] = rec.Deptment;
  j["Tare"] = rec.Tare;
  j["ShlefTime"] = rec.ShlefTime;
  j["PackageType"] = rec.PackageType;
  j["PackageWeight"] = rec.PackageWeight;
  j["Tolerance"] = rec.Tolerance;
  j["Message1"] = rec.Message1;
  j["Message2"] = rec.Message2;
  j["LabelId"] = rec.LabelId;
  j["Rebate"] = rec.Rebate;
  j["IsLock"] = rec.IsLock;
  j["Ice"] = rec.Ice;
  j["Recomdays"] = rec.Recomdays;
  j["VAT"] = rec.VAT;
  j["DisCountPrice"] = rec.DisCountPrice;
  j["AddInfoId"] = rec.AddInfoId;
  j["Message3"] = rec.Message3;
  j["PluName2"] = HostToUtf8(rec.PluName2, codePage);
  j["isChgPrice"] = rec.isChgPrice;
  return j;
}

std::string PluToJson(const TPluRecord& rec, const TConfig& cfg) {
  return HostJson(PluToJsonValue(rec, cfg.CodePage()), cfg.CodePage());
}

std::size_t PluCodeWidth(const TConfig& cfg, bool protocol2) {
  // Only protocol 2 with a ten-digit code gets 5 bytes.
  return protocol2 && cfg.LfcodeLen() == 10 ? 5 : 3;
}

// ---- hot keys ----------------------------------------------------------------------------------

int HotkeysPerPage(const TConfig& cfg) { return cfg.LfcodeLen() == 10 ? 50 : 84; }

void HotkeyTableToText(const uint8_t* pageData, int page, NameValueList& list,
                       const TConfig& cfg) {
  const int per = HotkeysPerPage(cfg);
  // The width matches the count from HotkeysPerPage: 50 × 5 = 250 or 84 × 3 = 252 bytes per page.
  const int w = cfg.LfcodeLen() == 10 ? 5 : 3;
  for (int j = 0; j < per; ++j) {
    const int64_t code = ReadLfCode(pageData + j * w, cfg.LfcodeLen());
    // Key numbers run on across pages from 1: with 84 keys per page, page 1 and j = 0 give key 85.
    const int key = page * per + j + 1;
    // Code 0 (an unassigned key) and keys above kHotkeyLastReported are skipped. The code is the
    // name, so Value(code) returns the first key found for that code.
    if (code > 0 && key <= kHotkeyLastReported) list.Add(std::to_string(code), std::to_string(key));
  }
}

}  // namespace kvs
