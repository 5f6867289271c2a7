// Custom barcode formats: parsed from the host's format strings and sent to the scale group by
// group, or written as the same protocol-2 packets to a file that a scale can load later.
#include <array>
#include <string>

#include "ScaleComm.h"
#include "kvslabelscale.h"
#include "uCmdHeadTables.h"
#include "uCustomBar.h"
#include "uScaleDllExport.h"

using namespace kvs;

extern "C" {

KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadCustomBar(int32_t /*reserved*/, const char* json) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    BarFormats formats;
    if (!ParseBarFormats(json, formats)) return -2;
    if (link.SCale_Protocol() == spoKALVOR_PV2) {
      for (int g = 0; g < BarGroupsPV2(); ++g) {
        std::array<uint8_t, 7> head{};
        SetPacketHead(head, heads::CustomBarPV2, static_cast<uint32_t>(g));
        if (!link.DownloadDataEx(head, BarGroupData(formats, g), true)) return -1;
      }
      return 0;
    }
    // Protocol 1 has no third group: barcodes 10 to 17 stay unsent.
    if (!link.DownloadDataEx(heads::CustomBarGroup0PV1, BarGroupData(formats, 0), true)) return -1;
    if (!link.DownloadDataEx(heads::CustomBarGroup1PV1, BarGroupData(formats, 1), true)) return -1;
    return 0;
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleGenCustomBarBin(int32_t /*reserved*/, const char* json,
                                                      const char* binPath) {
  // Needs no link: the packets go to the file only.
  return Guarded(int32_t{-1}, [&]() -> int32_t {
    BarFormats formats;
    if (!ParseBarFormats(json, formats)) return -2;
    return AppendBarGroups(formats, binPath ? std::string(binPath) : std::string()) ? 0 : -1;
  });
}

}  // extern "C"
