// Sale-record family: the scale's sale log read record by record to the host, then cleared on
// request.
#include <array>
#include <cstring>
#include <limits>

#include "ScaleComm.h"
#include "kvslabelscale.h"
#include "uCmdHeadPlu.h"
#include "uConfig.h"
#include "uSaleRecord.h"
#include "uScaleDllExport.h"

using namespace kvs;

namespace {

// Rounds of "read the count again, read what came in" before the log is left uncleared: a scale
// that keeps selling faster than the link reads keeps its records.
constexpr int kMaxClearRounds = 8;

class SaleLog {
 public:
  SaleLog(TKVScaleComm& link, const TConfig& cfg, TDataCallBackProc callback)
      : _link(link), _cfg(cfg), _callback(callback), _protocol(link.SCale_Protocol()) {}

  bool ReadCount(int64_t& count) {
    TData request{};
    const auto& head = _protocol == spoKALVOR_PV2 ? heads::SaleCountPV2 : heads::SaleCountPV1;
    std::memcpy(request.data(), head.data(), head.size());
    if (!_link.UploadDataBuff(request, _link.PackDataLen(), true, _protocol)) return false;
    const auto n = static_cast<uint32_t>(BigEndianToInt(_link.Buffer.data() + 4, 4));
    count = std::min<int64_t>(n, std::numeric_limits<int32_t>::max());
    return true;
  }

  // Reads records delivered() .. to - 1 and hands each to the callback with `total`.
  bool ReadTo(int64_t to, int64_t total) {
    std::array<uint8_t, 256> block{};
    while (_delivered < to) {
      const int64_t b = _delivered / 2;
      if (!ReadBlock(static_cast<uint32_t>(b))) return false;
      std::memcpy(block.data(), _link.Buffer.data(), block.size());
      for (int slot = static_cast<int>(_delivered % 2); slot < 2 && 2 * b + slot < to; ++slot) {
        const TSaleRecord rec = ParseSaleSlot(block.data(), slot, _cfg);
        ++_delivered;
        if (_callback) {
          const std::string text = SaleToJson(rec, _cfg);
          _callback(text.c_str(), static_cast<int32_t>(_delivered), static_cast<int32_t>(total));
        }
      }
    }
    return true;
  }

  bool Clear() {
    if (_protocol == spoKALVOR_PV2) {
      const std::array<uint8_t, 256> zero{};
      return _link.DownloadDataEx(heads::SaleClearPV2, zero, true);
    }
    _link.Buffer.fill(0);
    return _link.DownloadDataOld(heads::SaleClearPV1, 0);
  }

  int64_t delivered() const { return _delivered; }

 private:
  bool ReadBlock(uint32_t b) {
    TData request{};
    if (_protocol == spoKALVOR_PV2) {
      SetPacketHead(request, heads::SaleBlockPV2, b);
    } else {
      request[0] = heads::SaleBlockPV1;
      for (int k = 0; k < 4; ++k) request[1 + static_cast<std::size_t>(k)] = static_cast<uint8_t>(b >> (8 * k));
    }
    return _link.UploadDataBuff(request, _link.PackDataLen(), true, _protocol);
  }

  TKVScaleComm& _link;
  const TConfig& _cfg;
  TDataCallBackProc _callback;
  TSCale_Protocol _protocol;
  int64_t _delivered = 0;
};

}  // namespace

extern "C" {

KVS_EXPORT int32_t KVS_STDCALL kvscaleUploadSaleData(int32_t /*reserved*/, KVS_BOOL clearAfter,
                                                     TDataCallBackProc callback) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    const auto cfg = GetConfig();
    SaleLog log(link, *cfg, callback);
    int64_t count = 0;
    if (!log.ReadCount(count)) return -1;
    if (!log.ReadTo(count, count)) return -1;
    link.Buffer.fill(0);
    if (!clearAfter) return static_cast<int32_t>(count);
    // The scale sells on while the log is read: the log is cleared only once a fresh count
    // shows that every record in it has reached the host.
    for (int round = 0; round < kMaxClearRounds; ++round) {
      int64_t now = 0;
      if (!log.ReadCount(now)) return -1;
      if (now == log.delivered()) return log.Clear() ? static_cast<int32_t>(now) : -1;
      if (now < log.delivered()) return -1;  // the log changed under the upload: keep it
      if (!log.ReadTo(now, now)) return -1;
      link.Buffer.fill(0);
    }
    return -1;
  });
}

}  // extern "C"
