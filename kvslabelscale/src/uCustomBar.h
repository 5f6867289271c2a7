// Custom barcode formats: the scale composes a barcode's digits from fields (PLU code, weight,
// price, check digit, constants ...). The host describes up to 18 layouts as format strings, one
// character per digit position; they are parsed into field kinds and sent as one code byte per
// field, in three groups of barcodes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kvs {

// One field kind of the table, and one field of a parsed barcode.
struct TSetBarCode {
  int32_t id = 0;  // kind number 1..75; 0 = no field (ends a barcode's field list)
  std::string_view name;
  uint8_t value = 0;   // the kind's code byte
  int32_t maxLen = 0;  // longest run of the kind's letter that counts
  uint8_t curLen = 0;  // field length (digits)
  bool isOffset = false;
  int32_t OffsetLen = 0;
  bool IsUse = false;  // the kind is sent as its plain code byte
};

inline constexpr int kCustomBarCount = 18;
inline constexpr int kCustomBarFields = 15;

// The fixed table of the 75 field kinds, ids 1..75 at index id - 1.
const std::array<TSetBarCode, 75>& BarCodeKinds();

using BarFields = std::array<TSetBarCode, kCustomBarFields>;
using BarFormats = std::array<BarFields, kCustomBarCount>;

// One host object: the format string (system code page), its length kind and the offset length
// put into the weight field.
struct BarFormatRequest {
  std::string BarFormat;
  int64_t BarKind = 0;
  int64_t OffsetLen = 0;
};

// Parses one format into its fields (at most 15; the rest of the format is ignored). False for a
// character outside brackets that selects no field kind: such a format has no meaning.
bool ParseBarFormat(const BarFormatRequest& request, BarFields& fields);

// The code byte of one parsed field.
uint8_t BarFieldCode(const TSetBarCode& field);

// The host's JSON array (system code page) read into the 18 barcodes; false for text that is
// not an array of objects or a format that cannot be parsed.
bool ParseBarFormats(const char* json, BarFormats& formats);

// Group g (0: barcodes 0..4, 1: 5..9, each 6 fields; 2: 10..17, 15 fields): its data bytes.
std::array<uint8_t, 256> BarGroupData(const BarFormats& formats, int group);

// The 265-byte protocol-2 packet of group g, checksum included.
std::array<uint8_t, 265> BarGroupPacketPV2(const BarFormats& formats, int group);

// The number of groups sent in protocol 2: 3 with the setting IsExtendNewCusBar, else 2.
int BarGroupsPV2();

// Appends the protocol-2 packets of the groups to the file (created when missing). False when
// the file cannot be opened or written; the file is then left as it was.
bool AppendBarGroups(const BarFormats& formats, const std::string& path);

}  // namespace kvs
