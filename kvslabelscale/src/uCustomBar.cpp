/*
 * Turns the host's barcode layouts into the code bytes the scale expects and appends them to a
 * file as protocol-2 packets. ParseBarFormats reads each JSON object into a BarFormatRequest.
 * ParseBarFormat then maps the format's characters onto kinds from BarCodeKinds, a fixed table
 * built once on first use, and fills up to 15 fields per barcode. BarGroupData turns each field
 * into one byte through BarFieldCode and lays the barcodes out by group. BarGroupPacketPV2 adds
 * the head and checksum, and AppendBarGroups writes BarGroupsPV2() packets in a row, undoing the
 * write if it fails.
 */
#include "uCustomBar.h"

#include "platform/files.h"
#include "uCmdHeadTables.h"
#include "uConfig.h"
#include "uGlobal.h"
#include "uTableJson.h"

namespace kvs {

namespace {

// Names of kinds 49..74: entry k belongs to the bracketed letter 'A' + k.
constexpr std::array<const char*, 26> kExtendNames = {
    "Extend_A", "Extend_B", "Extend_C", "Extend_D", "Extend_E", "Extend_F", "Extend_G",
    "Extend_H", "Extend_I", "Extend_J", "Extend_K", "Extend_L", "Extend_M", "Extend_N",
    "Extend_O", "Extend_P", "Extend_Q", "Extend_R", "Extend_S", "Extend_T", "Extend_U",
    "Extend_V", "Extend_W", "Extend_X", "Extend_Y", "Extend_Z"};

// Code bytes of the bracketed letters A..Z: A and B, then C..J, K..R and S..Z in runs of eight.
constexpr uint8_t ExtendCode(int letter) {
  if (letter == 0) return 0x6E;
  if (letter == 1) return 0x6F;
  // Worked values: letter 4 ('E') gives 0x78 + 2 = 0x7A, letter 10 ('K') gives 0x98, and letter 18
  // ('S') gives 0xA8.
  if (letter < 10) return static_cast<uint8_t>(0x78 + (letter - 2));
  if (letter < 18) return static_cast<uint8_t>(0x98 + (letter - 10));
  return static_cast<uint8_t>(0xA8 + (letter - 18));
}

constexpr uint8_t kEuro = 0x80;  // the euro sign in the 8-bit code pages the scales use

// Kind n is stored at index n - 1, and KindOf, ParseBarFormat and BarFieldCode all index the table
// that way. The lambda sets five members, and only kind 1 also gets isOffset. Some code bytes
// repeat (kinds 2 and 13 both use 4, kinds 9 and 75 both use 0x0B), so only the id tells kinds
// apart.
std::array<TSetBarCode, 75> BuildKinds() {
  std::array<TSetBarCode, 75> t{};
  auto row = [&](int id, const char* name, uint8_t value, int maxLen, bool isUse) {
    auto& r = t[static_cast<std::size_t>(id - 1)];
    r.id = id;
    r.name = name;
    r.value = value;
    r.maxLen = maxLen;
    r.IsUse = isUse;
  };
  row(1, "QtyWeight", 0, 6, true);
  t[0].isOffset = true;
  row(2, "Deptment", 4, 3, true);
  row(3, "Code", 5, 10, true);
  row(4, "TotalPrice", 6, 7, true);
  row(5, "UnitPrice", 7, 7, true);
  row(6, "Const", 8, 9, false);
  row(7, "CheckSum", 9, 1, true);
  row(8, "LfCode", 0x0A, 6, true);
  row(9, "Discount", 0x0B, 2, true);
  row(10, "Const2", 0x0C, 9, true);
  row(11, "CalcPrice", 0xE0, 1, false);
  row(12, "NO.", 15, 5, false);
  row(13, "Date", 4, 6, false);
  row(14, "NULL", 0, 1, false);
  row(15, "3103WWW.WWW", 0x08, 6, true);
  row(16, "13YYMMDD", 0x09, 6, true);
  row(17, "93IIIII", 0x0A, 5, true);
  row(18, "#", 0x18, 1, true);
  row(19, "!", 0x19, 1, false);
  row(20, "$", 0x1A, 1, true);
  row(21, "%", 0x1B, 1, true);
  row(22, "&", 0x1C, 1, true);
  row(23, "(", 0x1D, 1, false);
  row(24, ")", 0x1E, 1, false);
  row(25, "*", 0x1F, 1, false);
  row(26, "+", 0x28, 1, true);
  row(27, "-", 0x29, 1, false);
  row(28, "/", 0x2A, 1, false);
  row(29, "<", 0x2B, 1, false);
  row(30, "=", 0x2C, 1, false);
  row(31, ">", 0x2D, 1, false);
  row(32, "?", 0x2E, 1, false);
  row(33, "@", 0x2F, 1, true);
  row(34, "[", 0x38, 1, false);
  row(35, "\\", 0x39, 1, false);
  row(36, "]", 0x3A, 1, false);
  row(37, "^", 0x3B, 1, false);
  row(38, "_", 0x3C, 1, false);
  row(39, "{", 0x3D, 1, false);
  row(40, "}", 0x3E, 1, false);
  // The name is the single byte kEuro, the same character KindOf maps to kind 41.
  row(41, "\x80", 0x3F, 1, true);
  row(42, "PT", 0x48, 5, true);
  row(43, "CheckSum2", 0x4E, 1, true);
  row(44, "Date_DD", 0x4F, 1, true);
  row(45, "Date_MMDD", 0x6A, 1, true);
  row(46, "Date_YYMMDD", 0x6B, 1, true);
  row(47, "FixLfcode_13", 0x6C, 1, true);
  row(48, "FixWeight_8", 0x6D, 1, true);
  // Ids 49..74, each of length 1. ParseBarFormat finds a bracketed letter at index 48 + (c - 'A'),
  // so this order must match kExtendNames and ExtendCode.
  for (int k = 0; k < 26; ++k)
    row(49 + k, kExtendNames[static_cast<std::size_t>(k)], ExtendCode(k), 1, true);
  row(75, ",", 0x0B, 1, true);
  return t;
}

// The kind that a format character selects outside brackets (digits excepted), or none.
const TSetBarCode* KindOf(unsigned char c) {
  int id = 0;
  switch (c) {
    case 'W': id = 1; break;
    case 'D': id = 2; break;
    case 'I': id = 3; break;
    case 'P': id = 4; break;
    case 'U': id = 5; break;
    case 'C': id = 7; break;
    case 'L': id = 8; break;
    case 'R': id = 9; break;
    case 'A': id = 15; break;
    case 'Y': id = 16; break;
    case 'B': id = 17; break;
    case '#': id = 18; break;
    case '$': id = 20; break;
    case '%': id = 21; break;
    case '&': id = 22; break;
    case '+': id = 26; break;
    case '@': id = 33; break;
    case kEuro: id = 41; break;
    case 'T': id = 42; break;
    case 'J': id = 43; break;
    case 'E': id = 44; break;
    case 'F': id = 45; break;
    case 'G': id = 46; break;
    case 'H': id = 47; break;
    case 'K': id = 48; break;
    case ',': id = 75; break;
    default: return nullptr;
  }
  // The pointer points into the static table. Kinds the switch does not name, such as 10 and
  // 49..74, come only from digits and bracketed letters in ParseBarFormat.
  return &BarCodeKinds()[static_cast<std::size_t>(id - 1)];
}

// Also true for an empty text, because find_first_not_of then returns npos.
bool AllZeroDigits(const std::string& text) {
  return text.find_first_not_of('0') == std::string::npos;
}

}  // namespace

const std::array<TSetBarCode, 75>& BarCodeKinds() {
  static const std::array<TSetBarCode, 75> kinds = BuildKinds();
  return kinds;
}

bool ParseBarFormat(const BarFormatRequest& request, BarFields& fields) {
  // Resetting first leaves every unused slot with id 0, which BarGroupData reads as the end of the
  // barcode.
  fields = {};
  const std::string& format = request.BarFormat;
  if (format.empty()) return true;
  // A format made only of '0's whose length equals BarKind (for example thirteen zeros with
  // BarKind 13) yields no fields at all.
  if (static_cast<int64_t>(format.size()) == request.BarKind && AllZeroDigits(format)) return true;
  const auto& kinds = BarCodeKinds();
  // f is the index of the last field filled; -1 means none yet.
  int f = -1;
  bool bracket = false;
  int previous = -1;  // the last character that started a field of its own kind
  // A field beyond the fifteenth has no slot: the format is read no further.
  auto nextField = [&]() -> TSetBarCode* {
    if (f + 1 >= kCustomBarFields) return nullptr;
    return &fields[static_cast<std::size_t>(++f)];
  };
  for (std::size_t i = 0; i < format.size(); ++i) {
    const auto c = static_cast<unsigned char>(format[i]);
    // With BarKind 13, a 'C' in the thirteenth position is passed over and takes no field.
    if (request.BarKind == 13 && i + 1 == 13 && c == 'C') continue;  // the check character
    if (c == '[' || c == ']') {
      // The bracket characters take no field themselves; '[' switches bracket mode on and ']'
      // switches it off.
      bracket = c == '[';
      continue;
    }
    if (bracket) {
      TSetBarCode* field = nextField();
      if (!field) break;
      // Anything but a capital letter leaves the field empty, which ends the barcode there.
      if (c >= 'A' && c <= 'Z') {
        *field = kinds[static_cast<std::size_t>(48 + (c - 'A'))];
        field->curLen = 1;
      }
      continue;
    }
    if (c >= '0' && c <= '9') {
      TSetBarCode* field = nextField();
      if (!field) break;
      *field = kinds[9];
      field->curLen = static_cast<uint8_t>(c - '0');
      continue;
    }
    // A repeat of the character that began the last kind field lengthens that field up to maxLen,
    // and further repeats are dropped. For example, twelve 'I's give one code field of length 10.
    if (static_cast<int>(c) == previous) {
      TSetBarCode& field = fields[static_cast<std::size_t>(f)];
      if (field.curLen < field.maxLen) ++field.curLen;
      continue;
    }
    const TSetBarCode* kind = KindOf(c);
    // Returning false leaves the fields filled so far in place.
    if (!kind) return false;
    TSetBarCode* field = nextField();
    if (!field) break;
    *field = *kind;
    field->curLen = 1;
    // Only kind 1 carries isOffset, so only the weight field takes the request's OffsetLen, cut to
    // 32 bits.
    if (kind->isOffset) field->OffsetLen = static_cast<int32_t>(static_cast<uint32_t>(request.OffsetLen));
    previous = c;
  }
  return true;
}

// The tests run in order and the first match decides. Plain kinds that have IsUse send their table
// byte. For the other kinds the length is added to a base: "TTTTT" gives 0x48 + 5 = 0x4D. Kind 1
// with OffsetLen 2 and length 5 gives 0x25. A digit field "5" gives 0xC5. Six 'I's give 5 * 16 + 6
// = 0x56. Each result is cut to 8 bits.
uint8_t BarFieldCode(const TSetBarCode& field) {
  const int id = field.id;
  if (id == 0) return 0;
  if (((id >= 15 && id <= 41) || (id >= 43 && id <= 75)) && field.IsUse) return field.value;
  if (id == 42) return static_cast<uint8_t>(field.value + field.curLen);
  const TSetBarCode* row = id >= 1 && id <= 75 ? &BarCodeKinds()[static_cast<std::size_t>(id - 1)] : nullptr;
  if (row && row->isOffset)
    return static_cast<uint8_t>(static_cast<uint32_t>(field.OffsetLen) * 16 + field.curLen);
  if (id == 10 && field.IsUse) return static_cast<uint8_t>(0xC0 + field.curLen);
  if (id == 11 && field.IsUse) return 0xE0;
  const uint32_t value = row ? row->value : 0;
  return static_cast<uint8_t>(value * 16 + field.curLen);
}

// Object i becomes barcode i, and barcodes with no object keep no fields. A missing key reads as
// an empty text or 0. Parsing stops at the first format that fails, and barcodes parsed before it
// stay filled.
bool ParseBarFormats(const char* json, BarFormats& formats) {
  formats = {};
  std::vector<nlohmann::ordered_json> items;
  if (!ReadHostObjects(json, kCustomBarCount, items)) return false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    BarFormatRequest request;
    request.BarFormat = JsonText(items[i], "BarFormat");
    request.BarKind = JsonInt(items[i], "BarKind");
    request.OffsetLen = JsonInt(items[i], "OffsetLen");
    if (!ParseBarFormat(request, formats[i])) return false;
  }
  return true;
}

// Groups 0 and 1 send five barcodes of 6 bytes each (30 bytes), and only the first 6 fields of
// each barcode count. Group 2 sends barcodes 10..17 at 15 bytes each (120 bytes). The first field
// with id 0 ends a barcode, so its remaining bytes and the rest of the 256 stay 0.
std::array<uint8_t, 256> BarGroupData(const BarFormats& formats, int group) {
  std::array<uint8_t, 256> data{};
  const int first = group * 5;
  const int count = group < 2 ? 5 : kCustomBarCount - 10;
  const int perBar = group < 2 ? 6 : kCustomBarFields;
  for (int j = 0; j < count; ++j) {
    const BarFields& fields = formats[static_cast<std::size_t>(first + j)];
    for (int k = 0; k < perBar; ++k) {
      const TSetBarCode& field = fields[static_cast<std::size_t>(k)];
      if (field.id == 0) break;
      data[static_cast<std::size_t>(j * perBar + k)] = BarFieldCode(field);
    }
  }
  return data;
}

std::array<uint8_t, 265> BarGroupPacketPV2(const BarFormats& formats, int group) {
  std::array<uint8_t, 265> packet{};
  // The head is followed by the group number as four bytes, low byte first.
  SetPacketHead(packet, heads::CustomBarPV2, static_cast<uint32_t>(group));
  const auto data = BarGroupData(formats, group);
  std::copy(data.begin(), data.end(), packet.begin() + 7);
  // The sum covers bytes 0..262 and is stored in bytes 263 and 264, low byte first.
  SetPacketChecksum(packet, 0, 262, 263);
  return packet;
}

// The setting is read again on every call.
int BarGroupsPV2() { return GetConfig()->IsExtendNewCusBar() ? 3 : 2; }

// An empty path fails before any file is touched. All packets are built before the file is opened,
// and the size taken before appending is what a failed write is cut back to. A failure to close
// also counts as a failed write.
bool AppendBarGroups(const BarFormats& formats, const std::string& path) {
  if (path.empty()) return false;
  std::vector<uint8_t> bytes;
  for (int g = 0; g < BarGroupsPV2(); ++g) {
    const auto packet = BarGroupPacketPV2(formats, g);
    bytes.insert(bytes.end(), packet.begin(), packet.end());
  }
  bool created = false;
  platform::File file;
  if (!file.OpenAppend(path, created)) return false;
  const uint64_t before = file.Size();
  bool ok = file.Append(bytes.data(), bytes.size());
  if (!file.Close()) ok = false;
  // Nothing half-written stays: a file this call created goes again, an existing one is cut
  // back to what it held.
  if (!ok) {
    if (created) {
      platform::RemoveFile(path);
    } else if (!platform::TruncateFile(path, before)) {
      // Nothing more can be done about it: the result already reports the failure.
    }
  }
  return ok;
}

}  // namespace kvs
