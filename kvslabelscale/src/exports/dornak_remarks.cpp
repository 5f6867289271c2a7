// DORNAK PLU remarks: the eight remarks of a PLU in two blocks, written, read back as one JSON
// object per PLU, and cleared. Always protocol-1 packets.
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

constexpr std::size_t kRemarkWidth = 62;
constexpr std::array<std::size_t, 4> kRemarkAt = {4, 66, 128, 190};
constexpr std::array<const char*, 8> kRemarkKeys = {"RemarkA", "RemarkB", "RemarkC", "RemarkD",
                                                    "RemarkE", "RemarkF", "RemarkG", "RemarkH"};
// Clearing the store takes the scale a long time.
constexpr int kClearWaitMs = 80000;

}  // namespace

extern "C" {

KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadDORNAKPLUAddinfo(int32_t /*reserved*/,
                                                               const char* json, int32_t index) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    const auto input = ParseHostJson(json);
    if (input.is_discarded() || !input.is_object()) return -2;
    const auto cfg = GetConfig();
    int64_t code = 0;
    if (!JsonLfCode(input, "LFCode", code)) return -2;
    std::array<std::array<uint8_t, 256>, 2> blocks;
    for (int half = 0; half < 2; ++half) {
      auto& area = blocks[static_cast<std::size_t>(half)];
      area.fill(0xFF);
      area[0] = static_cast<uint8_t>(half);
      if (!PutLfCode3(area.data() + 1, code, cfg->LfcodeLen())) return -2;
      for (std::size_t r = 0; r < 4; ++r) {
        std::string remark;
        if (!TextMember(input, kRemarkKeys[static_cast<std::size_t>(half) * 4 + r], cfg->CodePage(),
                        remark))
          return -2;
        // The remark, then a zero byte when it is shorter than its field, then 0xFF.
        const std::size_t n =
            PutText(area.data() + kRemarkAt[r], remark, kRemarkWidth, cfg->CodePage());
        if (n < kRemarkWidth) area[kRemarkAt[r] + n] = 0;
      }
    }
    for (int half = 0; half < 2; ++half) {
      std::memcpy(link.Buffer.data(), blocks[static_cast<std::size_t>(half)].data(), 256);
      const uint32_t block = (2 * static_cast<uint32_t>(index) + static_cast<uint32_t>(half)) & 0xFFFF;
      if (!link.DownloadDataOld(heads::DornakWrite, static_cast<uint16_t>(block))) return -1;
    }
    return 0;
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleUploadDORNAKPLUAddinfo(int32_t /*reserved*/,
                                                             TDataCallBackProc callback) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    const auto cfg = GetConfig();
    int32_t result = 0;
    nlohmann::ordered_json plu = nlohmann::ordered_json::object();
    // The read ends at the scale's end mark, a failure or a break; the block number is 16-bit on
    // the wire, so no store holds more blocks than that.
    for (uint32_t block = 0; !link.IsBreak() && block <= 0xFFFF; ++block) {
      const std::array<uint8_t, 3> head = {heads::DornakRead, static_cast<uint8_t>(block & 0xFF),
                                           static_cast<uint8_t>(block >> 8)};
      const std::array<uint8_t, 256> zeros{};
      if (!link.UploadDataBuffEx(head, zeros, true, spoKALVOR_PV1)) return -1;
      const uint8_t* area = link.Buffer.data();
      if (area[0] == 0xFF) break;
      const bool firstHalf = area[0] == 0;
      // Each PLU's object starts empty: a second half never carries the first half of another.
      if (firstHalf) plu = nlohmann::ordered_json::object();
      plu["LFCode"] = GetLfCode3(area + 1, cfg->LfcodeLen());
      for (std::size_t r = 0; r < 4; ++r) {
        plu[kRemarkKeys[(firstHalf ? 0 : 4) + r]] =
            SystemToUtf8(FieldBytes(area + kRemarkAt[r], kRemarkWidth), cfg->CodePage());
      }
      if (!firstHalf) {
        if (callback) {
          const std::string text = HostJson(plu, cfg->CodePage());
          callback(text.c_str(), static_cast<int32_t>(block / 2), 0);
        }
        plu = nlohmann::ordered_json::object();
      }
      result = static_cast<int32_t>(block / 2 + 1);
    }
    return result;
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleClearDORNAKPLUAddinfo(int32_t /*reserved*/) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    const bool ok = link.DownloadDataOld(heads::DornakClear, 0, kClearWaitMs);
    link.SetRetryInterval(kAckWaitMs);
    return ok ? 0 : -1;
  });
}

}  // extern "C"
