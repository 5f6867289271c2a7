// Advertisement-line family: the shop-wide head and tail lines that the scale prints, one
// 256-byte text block each, kept in the table blocks just before the hot-key pages.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "ScaleComm.h"
#include "kvslabelscale.h"
#include "uCmdHeadText.h"
#include "uConfig.h"
#include "uGlobal.h"
#include "uPluRecord.h"
#include "uScaleDllExport.h"

using namespace kvs;

namespace {

// The longest text, in bytes, taken for one block.
constexpr std::size_t kAdTextMax = 241;

int32_t DownloadAd(TKVScaleComm& link, uint16_t block, const uint8_t* data, int32_t len) {
  // A null pointer is refused only when it would be read. A len of zero or less sends an empty
  // text.
  if (len > 0 && !data) return -1;
  // The text ends at its first zero byte, within what one block holds.
  std::string text(reinterpret_cast<const char*>(data),
                   static_cast<std::size_t>(std::clamp<int32_t>(len, 0, kAdTextMax)));
  // The text is cut at its first zero byte. find returns npos when there is none, and min then
  // keeps the whole string.
  text.resize(std::min(text.find('\0'), text.size()));
  // CharCut shortens the text again for the configured code page before it becomes a message
  // block.
  text.resize(CharCut(text, kAdTextMax, GetConfig()->CodePage()));
  const MsgBlock body = TextToMsgBlock(text);
  TData packet{};
  const bool pv2 = link.SCale_Protocol() == spoKALVOR_PV2;
  // Protocol 2 puts the head and block number at 0, the body at 7 and the checksum over 0..262.
  // Protocol 1 puts one head byte first, the block number low byte first at 1 and 2, the body at 3
  // and the checksum over 0..258.
  if (pv2) {
    SetPacketHead(packet, heads::AdDownloadPV2, block);
    std::memcpy(packet.data() + 7, body.data(), body.size());
    SetPacketChecksum(packet, 0, 262, 263);
  } else {
    packet[0] = heads::AdDownloadPV1;
    packet[1] = static_cast<uint8_t>(block & 0xFF);
    packet[2] = static_cast<uint8_t>(block >> 8);
    std::memcpy(packet.data() + 3, body.data(), body.size());
    SetPacketChecksum(packet, 0, 258, 259);
  }
  // The packet already carries its checksum, so SendDataBuff sends it as built, at the protocol's
  // full length.
  return link.SendDataBuff(packet, link.SCale_Protocol(), 0) ? 0 : -1;
}

int32_t UploadAd(TKVScaleComm& link, uint16_t block, uint8_t* outBuf) {
  // outBuf must hold 256 bytes, since all of them are written.
  if (!outBuf) return -1;
  TData request{};
  const TSCale_Protocol protocol = link.SCale_Protocol();
  if (protocol == spoKALVOR_PV2) {
    SetPacketHead(request, heads::AdUploadPV2, block);
  } else {
    std::memcpy(request.data(), heads::AdUploadPV1.data(), heads::AdUploadPV1.size());
    request[3] = static_cast<uint8_t>(block & 0xFF);
    request[4] = static_cast<uint8_t>(block >> 8);
  }
  // UploadDataBuff adds the request's checksum and leaves the reply's payload at Buffer[0].
  if (!link.UploadDataBuff(request, link.PackDataLen(), true, protocol)) return -1;
  std::array<uint8_t, 256> area{};
  const std::string text = MsgBlockToText(link.Buffer.data());
  // Text longer than 256 bytes is cut, and shorter text is padded with zeros.
  std::memcpy(area.data(), text.data(), std::min(text.size(), area.size()));
  std::memcpy(outBuf, area.data(), area.size());
  return 0;
}

}  // namespace

extern "C" {

KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadAdHead(int32_t /*reserved*/, const uint8_t* data,
                                                     int32_t len) {
  // Head and tail lines differ only in the block number they use.
  return LinkExport(
      [&](TKVScaleComm& link) { return DownloadAd(link, heads::AdHeadBlock, data, len); });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadAdTail(int32_t /*reserved*/, const uint8_t* data,
                                                     int32_t len) {
  return LinkExport(
      [&](TKVScaleComm& link) { return DownloadAd(link, heads::AdTailBlock, data, len); });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleUploadDataAdHead(int32_t /*reserved*/, uint8_t* outBuf) {
  return LinkExport([&](TKVScaleComm& link) { return UploadAd(link, heads::AdHeadBlock, outBuf); });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleUploadDataAdTail(int32_t /*reserved*/, uint8_t* outBuf) {
  return LinkExport([&](TKVScaleComm& link) { return UploadAd(link, heads::AdTailBlock, outBuf); });
}

}  // extern "C"
