// Nutrition family: the scale's table of twelve nutrient names, the nutrition records of PLUs
// (four per packet) and clearing those records. Nothing here is read back.
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ScaleComm.h"
#include "kvslabelscale.h"
#include "uCmdHeadText.h"
#include "uConfig.h"
#include "uGlobal.h"
#include "uPluRecord.h"
#include "uScaleDllExport.h"
#include "uTableJson.h"

using namespace kvs;
using json = nlohmann::ordered_json;

namespace {

constexpr std::size_t kNutrients = 12;
constexpr std::size_t kNameLen = 14;
constexpr std::size_t kTitleLen = 12;
constexpr std::size_t kRecordsPerPacket = 4;
constexpr std::size_t kRecordLen = 64;
// PLU codes of nutrition records are six BCD digits whatever the PLU code setting.
constexpr int64_t kMaxNutritionLf = 999999;
// Beyond this no field can hold a figure and the integer conversions would lose their meaning.
constexpr double kMaxFigure = 1e12;
constexpr int kClearIntervalMs = 8000;

struct NutrientName {
  std::string Name;  // system code page, cut to 14 bytes
  int32_t iUnit = 0;
};

struct PluNutrition {
  std::string GroupTitle;  // system code page, cut to 12 bytes
  int64_t LFCode = 0;
  std::array<bool, kNutrients> isPrint{};
  std::array<double, kNutrients> percent{};
  std::array<double, kNutrients> value{};
};

// ---- reading the host's JSON: a missing key or null reads as empty, 0 or false; a value of
// another kind refuses the whole text. Codes, numbers and texts are read as every family reads
// them (JsonLfCode, JsonInt, JsonString) ----

const json* Member(const json& obj, const char* key) {
  const auto it = obj.find(key);
  return it == obj.end() || it->is_null() ? nullptr : &*it;
}

bool ReadText(const json& obj, const char* key, std::size_t n, const std::string& codePage,
              std::string& out) {
  std::string utf8;
  if (!JsonString(obj, key, utf8)) return false;
  out = FieldText(utf8, n, codePage);
  return true;
}

bool ReadFigure(const json& v, double& out) {
  if (v.is_null()) return true;
  if (!v.is_number()) return false;
  out = v.get<double>();
  return std::isfinite(out) && std::fabs(out) <= kMaxFigure;
}

bool ReadFlag(const json& v, bool& out) {
  if (v.is_null()) return true;
  if (v.is_boolean()) {
    out = v.get<bool>();
    return true;
  }
  if (!v.is_number()) return false;
  out = v.get<double>() != 0;
  return true;
}

// Up to twelve entries of an array member; entries beyond the twelfth are ignored.
template <class T, class Read>
bool ReadArray(const json& obj, const char* key, std::array<T, kNutrients>& out, Read read) {
  const json* v = Member(obj, key);
  if (!v) return true;
  if (!v->is_array()) return false;
  for (std::size_t k = 0; k < kNutrients && k < v->size(); ++k)
    if (!read((*v)[k], out[k])) return false;
  return true;
}

bool NameFromJson(const json& obj, const std::string& cp, NutrientName& out) {
  return obj.is_object() && ReadText(obj, "Name", kNameLen, cp, out.Name) &&
         JsonInt(obj, "iUnit", out.iUnit);
}

bool PluNutritionFromJson(const json& obj, const std::string& cp, PluNutrition& out) {
  return obj.is_object() && ReadText(obj, "GroupTitle", kTitleLen, cp, out.GroupTitle) &&
         JsonLfCode(obj, "LFCode", out.LFCode) && out.LFCode <= kMaxNutritionLf &&
         ReadArray(obj, "isPrint", out.isPrint, ReadFlag) &&
         ReadArray(obj, "percent", out.percent, ReadFigure) &&
         ReadArray(obj, "value", out.value, ReadFigure);
}

// ---- records ----

// A text field: the text, then (when shorter) one zero byte and spaces; an empty text is all
// spaces.
void PutPaddedText(uint8_t* dst, const std::string& text, std::size_t n) {
  std::memset(dst, ' ', n);
  std::memcpy(dst, text.data(), text.size());
  if (!text.empty() && text.size() < n) dst[text.size()] = 0;
}

void Put16(uint8_t* dst, int64_t v) {
  dst[0] = static_cast<uint8_t>(v & 0xFF);
  dst[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

std::array<uint8_t, 256> BuildNutritionTable(const std::array<NutrientName, kNutrients>& rows) {
  std::array<uint8_t, 256> data{};
  for (std::size_t i = 0; i < kNutrients; ++i) {
    uint8_t* row = data.data() + 16 * i;
    row[0] = static_cast<uint8_t>(i + 1);
    PutPaddedText(row + 1, rows[i].Name, kNameLen);
    row[15] = static_cast<uint8_t>(rows[i].iUnit & 0xFF);
  }
  return data;
}

std::array<uint8_t, 256> BuildNutritionPacket(
    const std::array<PluNutrition, kRecordsPerPacket>& records, std::size_t count) {
  std::array<uint8_t, 256> data{};
  for (std::size_t j = 0; j < count; ++j) {
    const PluNutrition& r = records[j];
    uint8_t* rec = data.data() + kRecordLen * j;
    const Bcd8 lf = IntToBcd(r.LFCode, 6);
    std::memcpy(rec, lf.data(), 3);
    rec[3] = 0;
    PutPaddedText(rec + 4, r.GroupTitle, kTitleLen);
    for (std::size_t k = 0; k < kNutrients; ++k) {
      const int64_t pct = TruncEx(r.percent[k] * 100);
      // With the print flag the percentage keeps 15 bits.
      Put16(rec + 16 + 2 * k, r.isPrint[k] ? ((pct & 0x7FFF) | 0x8000) : pct);
      Put16(rec + 40 + 2 * k, TruncEx(r.value[k]));
    }
  }
  return data;
}

bool Send(TKVScaleComm& link, const std::array<uint8_t, 3>& headPV1,
          const std::array<uint8_t, 7>& headPV2, const std::array<uint8_t, 256>& data) {
  return link.SCale_Protocol() == spoKALVOR_PV2 ? link.DownloadDataEx(headPV2, data, true)
                                                : link.DownloadDataEx(headPV1, data, true);
}

// The retry settings of one long call (a single attempt with a long wait), put back on every
// way out: the wait as it was, the attempts at their usual 3.
class ClearRetries {
 public:
  explicit ClearRetries(TKVScaleComm& link) : _link(link), _interval(link.RetryInterval()) {
    link.SetRetryInterval(kClearIntervalMs);
    link.SetRetryCnt(0);
  }
  ~ClearRetries() {
    _link.SetRetryCnt(3);
    _link.SetRetryInterval(_interval);
  }
  ClearRetries(const ClearRetries&) = delete;
  ClearRetries& operator=(const ClearRetries&) = delete;

 private:
  TKVScaleComm& _link;
  int _interval;
};

}  // namespace

extern "C" {

KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadNutritionTable(int32_t /*reserved*/,
                                                             const char* text) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    const auto cfg = GetConfig();
    std::vector<json> items;
    if (!ReadHostObjects(text, kNutrients, items)) return -2;
    std::array<NutrientName, kNutrients> rows{};
    for (std::size_t i = 0; i < items.size(); ++i)
      if (!NameFromJson(items[i], cfg->CodePage(), rows[i])) return -2;
    return Send(link, heads::NutrientNamesPV1, heads::NutrientNamesPV2, BuildNutritionTable(rows))
               ? 0
               : -1;
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadPluNutrition(int32_t /*reserved*/, const char* text) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    const auto cfg = GetConfig();
    std::vector<json> items;
    if (!ReadHostObjects(text, kRecordsPerPacket, items)) return -2;
    std::array<PluNutrition, kRecordsPerPacket> records{};
    const std::size_t count = items.size();
    for (std::size_t j = 0; j < count; ++j)
      if (!PluNutritionFromJson(items[j], cfg->CodePage(), records[j])) return -2;
    return Send(link, heads::PluNutritionPV1, heads::PluNutritionPV2,
                BuildNutritionPacket(records, count))
               ? 0
               : -1;
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleClearPluNutritionData(int32_t /*reserved*/) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    // The scale erases every record before it answers: one attempt, a long wait.
    ClearRetries retries(link);
    const std::array<uint8_t, 256> zero{};
    return Send(link, heads::PluNutritionClearPV1, heads::PluNutritionClearPV2, zero) ? 0 : -1;
  });
}

}  // extern "C"
