// PLU family: PLU records to the scale and back, price updates, clearing the PLU table.
#include <array>
#include <cstring>

#include "ScaleComm.h"
#include "kvslabelscale.h"
#include "uCmdHeadPlu.h"
#include "uConfig.h"
#include "uPluTransfer.h"
#include "uScaleDllExport.h"

using namespace kvs;

namespace {

// Records per block; JSON items past the fourth are ignored, so an array of 6 items sends only the
// first 4.
constexpr std::size_t kPlusPerBlock = 4;
// The largest block number a packet can carry (two bytes on protocol 1).
constexpr int32_t kMaxBlockNo = 0xFFFF;

}  // namespace

extern "C" {

// Returns -2 for input that cannot be sent: JSON that is not an array, a block number outside
// 0..65535, or a record that fails to convert or whose code does not fit. Otherwise it returns
// what SendPluPackets returns.
KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadPLU(int32_t /*reserved*/, const char* json,
                                                  int32_t blockNo) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    const auto cfg = GetConfig();
    const auto items = ParseHostJson(json, cfg->CodePage());
    if (!items.is_array()) return -2;
    if (blockNo < 0 || blockNo > kMaxBlockNo) return -2;
    const std::size_t count = std::min(items.size(), kPlusPerBlock);
    std::array<TPluRecord, kPlusPerBlock> records;
    // A code the record cannot carry would be kept by the scale as another code: the block is
    // refused whole and nothing is sent.
    const std::size_t codeWidth = PluCodeWidth(*cfg, link.SCale_Protocol() == spoKALVOR_PV2);
    // Every record is converted and checked before anything goes out, so a bad record at any
    // position stops the whole block.
    for (std::size_t i = 0; i < count; ++i) {
      if (!PluFromJson(items[i], *cfg, records[i])) return -2;
      if (!LfCodeFits(records[i].LFCode, cfg->LfcodeLen(), codeWidth)) return -2;
    }
    return SendPluPackets(link, records, blockNo, count, *cfg);
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleUploadPluData(int32_t /*reserved*/,
                                                    TDataCallBackProc callback) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    const auto cfg = GetConfig();
    return link.SCale_Protocol() == spoKALVOR_PV2 ? UploadPluPV2(link, callback, *cfg)
                                                  : UploadPluPV1(link, callback, *cfg);
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleUpDatePrice(int32_t /*reserved*/, const char* json) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    const auto cfg = GetConfig();
    const auto items = ParseHostJson(json, cfg->CodePage());
    if (!items.is_array()) return -2;
    // An LFCode length of 10 selects 5-byte codes. Each item is then 5+4 = 9 bytes and 28 items
    // fill 252 bytes. Otherwise each item is 3+4 = 7 bytes and 36 items also fill 252 bytes, so
    // both layouts fit the 256-byte area.
    const bool wide = cfg->LfcodeLen() == 10;
    const std::size_t limit = wide ? 28 : 36;
    const std::size_t lfWidth = wide ? 5 : 3;
    const std::size_t itemLen = lfWidth + 4;
    std::array<uint8_t, 256> area{};
    // Items past the limit are ignored. A bad item returns -2 before the packet is sent, so no
    // prices change.
    for (std::size_t i = 0; i < items.size() && i < limit; ++i) {
      const auto& item = items[i];
      int64_t lf = 0;
      int32_t price = 0;
      if (!item.is_object() || !JsonLfCode(item, "LFCode", lf) ||
          !JsonInt(item, "UnitPrice", price) || !LfCodeFits(lf, cfg->LfcodeLen(), lfWidth))
        return -2;
      uint8_t* at = area.data() + itemLen * i;
      const LfCodeBytes code = WriteLfCode(lf, cfg->LfcodeLen());
      std::memcpy(at, code.data(), lfWidth);
      // The price is written as 8 BCD digits, which take the 4 bytes after the code.
      const Bcd8 bcd = IntToBcd(price, 8);
      std::memcpy(at + lfWidth, bcd.data(), 4);
    }
    // The whole 256-byte area travels in one packet, and unused item slots stay zero.
    const bool ok = link.SCale_Protocol() == spoKALVOR_PV2
                        ? link.DownloadDataEx(heads::PriceUpdatePV2, area, true)
                        : link.DownloadDataEx(heads::PriceUpdatePV1, area, true);
    return ok ? 0 : -1;
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleClearPLUData(int32_t /*reserved*/) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    // Clearing carries no data: the head alone selects the command, with a zero-filled data area.
    const std::array<uint8_t, 256> zero{};
    const bool ok = link.SCale_Protocol() == spoKALVOR_PV2
                        ? link.DownloadDataEx(heads::PluClearPV2, zero, true)
                        : link.DownloadDataEx(heads::PluClearPV1, zero, true);
    return ok ? 0 : -1;
  });
}

}  // extern "C"
