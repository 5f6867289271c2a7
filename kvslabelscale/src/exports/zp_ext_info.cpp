// ZP PLU extension records: one record per numbered block, written, read back until the store
// ends, and cleared. Always protocol-1 packets.
#include <array>
#include <cstring>

#include "ScaleComm.h"
#include "kvslabelscale.h"
#include "uAddInfo.h"
#include "uCmdHeadAddInfo.h"
#include "uConfig.h"
#include "uGlobal.h"
#include "uPluRecord.h"
#include "uScaleDllExport.h"

using namespace kvs;
using namespace kvs::addinfo;

namespace {

struct ZpField {
  const char* key;
  std::size_t at;     // in the 256-byte data area
  std::size_t width;  // bytes on the wire
};

// After the three-byte PLU code; bytes 238..255 stay 0xFF.
constexpr std::array<ZpField, 9> kFields = {{
    {"SupName", 3, 30},
    {"SUPADDRESS", 33, 40},
    {"SUPTEL", 73, 15},
    {"CDNAME", 88, 40},
    {"PL", 128, 30},
    {"CCFS", 158, 30},
    {"WJYNAME", 188, 10},
    {"SalesUnit", 198, 10},
    {"SYFS", 208, 30},
}};

// Writing the first block, and clearing, make the scale prepare its whole store.
constexpr int kLongWaitMs = 15000;
constexpr int kMaxBlocks = 10000;

}  // namespace

extern "C" {

KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadZPPLUExtInfo(int32_t /*reserved*/, const char* json,
                                                           int32_t blockNo) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    const auto input = ParseHostJson(json);
    if (input.is_discarded() || !input.is_object()) return -2;
    const auto cfg = GetConfig();
    std::array<uint8_t, 256> area;
    area.fill(0xFF);
    int64_t code = 0;
    if (!JsonLfCode(input, "LFCode", code) || !PutLfCode3(area.data(), code, cfg->LfcodeLen()))
      return -2;
    // A record whose first byte is 0xFF reads as the end of the store: it and every record
    // after it would never come back. Binary codes from 0xFF0000 on cannot be stored here.
    if (area[0] == 0xFF) return -2;
    for (const ZpField& f : kFields) {
      std::string text;
      if (!TextMember(input, f.key, cfg->CodePage(), text)) return -2;
      // Zero-padded to its width; a text that fills its field goes without a terminator.
      std::memset(area.data() + f.at, 0, f.width);
      PutText(area.data() + f.at, text, f.width, cfg->CodePage());
    }
    std::memcpy(link.Buffer.data(), area.data(), area.size());
    const bool ok = link.DownloadDataOld(heads::ZpWrite, static_cast<uint16_t>(blockNo & 0xFFFF),
                                         blockNo == 0 ? kLongWaitMs : kAckWaitMs);
    link.SetRetryInterval(kAckWaitMs);
    return ok ? 0 : -1;
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleUpLoadZPPLUExtInfo(int32_t /*reserved*/,
                                                         TDataCallBackProc callback) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    const auto cfg = GetConfig();
    int32_t result = 0;
    for (int block = 0; !link.IsBreak() && block < kMaxBlocks; ++block) {
      const std::array<uint8_t, 3> head = {heads::ZpRead, static_cast<uint8_t>(block & 0xFF),
                                           static_cast<uint8_t>(block >> 8)};
      const std::array<uint8_t, 256> zeros{};
      if (!link.UploadDataBuffEx(head, zeros, true, spoKALVOR_PV1)) return -1;
      const uint8_t* area = link.Buffer.data();
      bool empty = true;
      for (int i = 0; i < 20 && empty; ++i) empty = area[i] == 0;
      if (area[0] == 0xFF || empty) break;
      nlohmann::ordered_json record;
      record["LFCode"] = GetLfCode3(area, cfg->LfcodeLen());
      for (const ZpField& f : kFields) {
        record[f.key] = SystemToUtf8(FieldBytes(area + f.at, f.width), cfg->CodePage());
      }
      if (callback) {
        const std::string text = HostJson(record, cfg->CodePage());
        callback(text.c_str(), block, 0);
      }
      result = block + 1;
    }
    return result;
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleClearZPPLUExtInfo(int32_t /*reserved*/) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    const bool ok = link.DownloadDataOld(heads::ZpClear, 0, kLongWaitMs);
    link.SetRetryInterval(kAckWaitMs);
    return ok ? 0 : -1;
  });
}

}  // extern "C"
