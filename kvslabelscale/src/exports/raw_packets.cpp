// Raw packets: the host builds the whole packet (head, data, checksum); the library frames it
// for the transport and hands back the reply.
#include <algorithm>
#include <cstring>

#include "ScaleComm.h"
#include "kvslabelscale.h"
#include "uScaleDllExport.h"

using namespace kvs;

namespace {

// The host's packet in a zeroed packet buffer; at most 312 bytes are taken.
bool CopyPacket(TData& packet, const uint8_t* buf, int32_t len, int& used) {
  packet.fill(0);
  used = std::clamp<int32_t>(len, 0, 312);
  if (used > 0 && !buf) return false;
  if (used > 0) std::memcpy(packet.data(), buf, static_cast<std::size_t>(used));
  return true;
}

}  // namespace

extern "C" {

KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadData(int32_t /*reserved*/, const uint8_t* buf,
                                                   int32_t len) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    TData packet;
    int used = 0;
    if (!CopyPacket(packet, buf, len, used)) return -1;
    link.Buffer.fill(0);
    return link.SendDataBuff(packet, link.SCale_Protocol(), 0) ? 0 : -1;
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleUploadData(int32_t /*reserved*/, const uint8_t* buf,
                                                 int32_t len, uint8_t* outBuf) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    TData request;
    int used = 0;
    if (!CopyPacket(request, buf, len, used) || !outBuf) return -1;
    link.Buffer.fill(0);
    if (!link.UploadDataBuffAllData(request, used, link.SCale_Protocol())) return -1;
    std::memcpy(outBuf, link.Buffer.data(), static_cast<std::size_t>(link.PackDataLen()));
    return 0;
  });
}

}  // extern "C"
