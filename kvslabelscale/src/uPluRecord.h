// The PLU working record and its codec: a host's JSON object read into TPluRecord, the
// protocol-1 record (64 bytes, four per block) and the protocol-2 record (124 bytes, two per
// packet) built from it, and the reverse direction, in which a block read back from the scale
// becomes one JSON text per PLU. The layout variants follow the settings in force when a record
// is built or read.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "kvslabelscale.h"
#include "uConfig.h"
#include "uGlobal.h"

namespace kvs {

// Texts hold bytes of the system code page, already cut to their fields.
struct TPluRecord {
  std::string PluName;  // 72 bytes at most: 1..36 the first line, 37..72 the second
  int64_t LFCode = 0;  // up to ten digits
  std::string Code;  // digits, 14 bytes at most
  int32_t BarCode = 0;
  int32_t UnitPrice = 0;
  int32_t WeightUnit = 0;
  uint8_t QtyUnit = 0;
  int32_t Deptment = 0;
  double Tare = 0;
  int32_t ShlefTime = 0;
  int32_t PackageType = 0;
  double PackageWeight = 0;
  int32_t Tolerance = 0;
  int32_t Message1 = 0;
  int32_t Message2 = 0;
  uint8_t LabelId = 0;
  double Rebate = 0;
  int32_t Recomdays = 0;
  double Ice = 0;
  double PackPrice = 0;
  uint8_t NgTolerance = 0;
  double VAT = 0;
  int32_t DisCountPrice = 0;
  int32_t AddInfoId = 0;
  int32_t Message3 = 0;
  std::string PluName2;  // 36 bytes at most
  bool isChgPrice = false;
  // Only read back from the scale.
  int32_t HotKey = 0;
  bool IsLock = false;
};

inline constexpr std::size_t kPluNameLen = 72;
inline constexpr std::size_t kPluName2Len = 36;
inline constexpr std::size_t kPluCodeLen = 14;
inline constexpr std::size_t kPluRecordLenPV1 = 64;
inline constexpr std::size_t kPluRecordLenPV2 = 124;

using PacketPV1 = std::array<uint8_t, 261>;
using PacketPV2 = std::array<uint8_t, 265>;

// Lines "name=value" as the scale's tables are read (second names, hot keys), with the first
// value of each name at hand.
class NameValueList {
 public:
  void Add(std::string name, std::string value);
  // The first value added under `name`, or nullptr.
  const std::string* Value(const std::string& name) const;
  const std::vector<std::string>& Lines() const { return _lines; }
  std::size_t Count() const { return _lines.size(); }

 private:
  std::vector<std::string> _lines;
  std::unordered_map<std::string, std::string> _first;
};

// ---- texts in the system code page -----------------------------------------------------------

// The length of the longest prefix of `text` (system code page) of at most `n` bytes that ends
// on a character boundary.
std::size_t CharCut(std::string_view text, std::size_t n, const std::string& codePage);
// A UTF-8 text in the system code page, cut to at most `n` bytes on a character boundary.
std::string FieldText(std::string_view utf8, std::size_t n, const std::string& codePage);
// System code page to UTF-8, without a conversion for plain ASCII.
std::string HostToUtf8(std::string_view text, const std::string& codePage);
// JSON for the host (indented, non-ASCII unescaped, system code page).
std::string HostJson(const nlohmann::ordered_json& value, const std::string& codePage);
// The host's 8-bit JSON text parsed; a discarded value when it does not parse.
nlohmann::json ParseHostJson(const char* text, const std::string& codePage);

// ---- JSON to record --------------------------------------------------------------------------

// Fills a zeroed record from one JSON object of the host. False when a value cannot be used: not
// an object, a value of the wrong kind or out of range, or a weight unit whose ratio is outside
// WeightRatioTable or not positive (nothing could be encoded from it without a wrong figure).
bool PluFromJson(const nlohmann::json& obj, const TConfig& cfg, TPluRecord& rec);

// The members of a host's JSON object, read the one way every export family shares: a missing
// key or null reads as 0 or empty text; a value of the wrong kind is refused (false), so that
// the export refuses the input before anything is sent.
//
// One integer: a whole number (a JSON number without a fraction, or a text of decimal digits)
// within the range of a 32-bit Integer.
bool JsonInt(const nlohmann::json& obj, const char* key, int32_t& out);
bool JsonInt(const nlohmann::ordered_json& obj, const char* key, int32_t& out);
// A PLU code: a whole number from 0 to kMaxLfCode, given as a number or as a text of digits;
// "123456.9" or 123456.9 is refused, never sent as 123456. Whether a record can carry it is
// LfCodeFits.
bool JsonLfCode(const nlohmann::json& obj, const char* key, int64_t& out);
bool JsonLfCode(const nlohmann::ordered_json& obj, const char* key, int64_t& out);
// A text member (UTF-8): a JSON text, or a whole number given in its place as its digits
// ("SUPTEL": 790000000 reads "790000000"); a real, a Boolean, an array or an object is refused.
bool JsonString(const nlohmann::ordered_json& obj, const char* key, std::string& out);

// Weight-unit ratio for decoding: a unit outside the table or a ratio that is not positive
// reads as 1, so that no record can make the library divide by zero.
int DecodeRatio(int weightUnit);

// ---- shared field codes ----------------------------------------------------------------------

uint8_t PackageTypeByte(int packageType, int tolerance);
void DecodePackageTypeByte(uint8_t b, int32_t& packageType, int32_t& tolerance);
void PutShelfLife(uint8_t* dst, int32_t shelf);
int32_t GetShelfLife(const uint8_t* src);
void PutTare(uint8_t* dst, const TPluRecord& rec, const TConfig& cfg);
void GetTare(const uint8_t* src, TPluRecord& rec, const TConfig& cfg);
uint8_t DeptByte(int32_t dept, const TConfig& cfg);
int32_t ReadDept(uint8_t b, const TConfig& cfg);
// The first `n` characters of the text, padded with spaces to `n` bytes.
void PutPluName(uint8_t* dst, std::string_view text, std::size_t n, const std::string& codePage);
// The 36 bytes of the first name area as the five protocol-1 switches (or none) lay it out.
void PutNameAreaPV1(uint8_t* dst, const TPluRecord& rec, const TConfig& cfg);
// True when one of the five switches that share the protocol-1 name area is on.
bool HasNameAreaSwitch(const TConfig& cfg);
// The second name line: the text after the first line, padded with spaces to 36 bytes.
std::string SecondNameLine(std::string_view name, const std::string& codePage);
// Reads line 1 (and what the switches put beside it) from the 36-byte name area.
std::string ReadNameAreaLine1(const uint8_t* area, TPluRecord& rec, const TConfig& cfg);
// Bytes up to the first zero, trailing spaces removed.
std::string FixedText(const uint8_t* src, std::size_t n);

// ---- protocol 1 --------------------------------------------------------------------------------

void PutPluRecordPV1(uint8_t* dst, const TPluRecord& rec, const TConfig& cfg);
PacketPV1 BuildPluPacketPV1(int blockNo, std::span<const TPluRecord> records, std::size_t first,
                            const TConfig& cfg);
PacketPV1 BuildPluName2Packet(std::span<const TPluRecord> records, int blockNo,
                              const TConfig& cfg);
// One record of a protocol-1 block (64 bytes) decoded.
TPluRecord ReadPluRecordPV1(const uint8_t* src, const TConfig& cfg, const NameValueList& names2,
                            const NameValueList& hotKeys);
int ParsePluBlockPV1(const uint8_t* block, int blockNo, TDataCallBackProc callback,
                     const NameValueList& names2, const NameValueList& hotKeys,
                     const TConfig& cfg);
void ParsePluNames2Block(const uint8_t* block, NameValueList& list, const TConfig& cfg);

// ---- protocol 2 --------------------------------------------------------------------------------

void PutPluRecordPV2(uint8_t* dst, const TPluRecord& rec, const TConfig& cfg);
PacketPV2 BuildPluPacketPV2(int pairNo, std::span<const TPluRecord> records, std::size_t first,
                            const TConfig& cfg);
TPluRecord ReadPluRecordPV2(const uint8_t* src, const TConfig& cfg, const NameValueList& hotKeys);
int ParsePluBlockPV2(const uint8_t* block, int blockNo, TDataCallBackProc callback,
                     const NameValueList& hotKeys, const TConfig& cfg);

// ---- back to JSON ------------------------------------------------------------------------------

nlohmann::ordered_json PluToJsonValue(const TPluRecord& rec, const std::string& codePage);
std::string PluToJson(const TPluRecord& rec, const TConfig& cfg);

// The bytes a record gives the PLU code: protocol 2 with LfcodeLen 10 has five, every other
// record three (a protocol-1 record keeps only the first three of a ten-digit code's five).
std::size_t PluCodeWidth(const TConfig& cfg, bool protocol2);

// ---- hot keys ----------------------------------------------------------------------------------

// Codes per page and their width: 50 of 5 bytes with LfcodeLen 10, else 84 of 3 bytes.
int HotkeysPerPage(const TConfig& cfg);
inline constexpr int kHotkeyFirstBlock = 1016;
inline constexpr int kHotkeyLastReported = 224;
// Adds one line "code=key number" per assigned key of the page.
void HotkeyTableToText(const uint8_t* pageData, int page, NameValueList& list, const TConfig& cfg);

}  // namespace kvs
