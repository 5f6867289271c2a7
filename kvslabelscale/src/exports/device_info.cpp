// Device family: a device text answered with "SUCCESS", the printer information read as JSON,
// and the IoT credentials written to the scale. The credentials are secrets: they go to the
// scale and nowhere else, and no copy of them stays in the library's buffers.
#include <array>
#include <cstring>
#include <string>
#include <string_view>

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

constexpr std::size_t kDeviceTextLen = 256;
constexpr std::size_t kCredentialLen = 64;

std::string Trimmed(std::string text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

uint32_t LE32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

// Overwrites a buffer in a way the compiler may not drop.
void Wipe(void* data, std::size_t n) {
  volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
  for (std::size_t i = 0; i < n; ++i) p[i] = 0;
}

void Wipe(std::string& text) {
  Wipe(text.data(), text.size());
  text.clear();
}

}  // namespace

extern "C" {

KVS_EXPORT KVS_BOOL KVS_STDCALL kvscaleDownLoadDevice(int32_t /*reserved*/, const char* text) {
  return LinkExportBool([&](TKVScaleComm& link) {
    PacketPV2 packet{};
    std::memcpy(packet.data(), heads::DeviceText.data(), heads::DeviceText.size());
    // At most 256 bytes, cut on a character boundary of the code page.
    if (text) {
      PutText(packet.data() + 7, std::string_view(text, strnlen(text, kDeviceTextLen + 1)),
              kDeviceTextLen, GetConfig()->CodePage());
    }
    if (!link.UploadDataBuff(packet, kPacketLenPV2, true, spoKALVOR_PV2)) return false;
    // Only the seven letters are compared; what follows them does not matter.
    return std::memcmp(link.Buffer.data(), "SUCCESS", 7) == 0;
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleUpload_PrnInfo(int32_t /*reserved*/, uint8_t* outBuf) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    if (!outBuf) return -2;
    const std::array<uint8_t, 256> zeros{};
    if (!link.UploadDataBuffEx(heads::PrinterInfo, zeros, true, spoKALVOR_PV2)) return -1;
    const std::string codePage = GetConfig()->CodePage();
    const uint8_t* data = link.Buffer.data();
    nlohmann::ordered_json info;
    info["DeviceNo"] = SystemToUtf8(Trimmed(FieldBytes(data, 20)), codePage);
    info["Version"] = SystemToUtf8(Trimmed(FieldBytes(data + 20, 20)), codePage);
    info["Mileage"] = LE32(data + 40);
    info["PaperCnt"] = LE32(data + 44);
    const std::string text = HostJson(info, codePage);
    // The host's buffer holds the text without a terminating zero (it passes no length).
    std::memcpy(outBuf, text.data(), text.size());
    return 0;
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadProductKeySN(int32_t /*reserved*/, const char* json) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    const auto input = ParseHostJson(json);
    if (input.is_discarded() || !input.is_object()) return -2;
    const std::string codePage = GetConfig()->CodePage();
    std::string key = JsonText(input, "ProductKey");
    std::string name = JsonText(input, "DeviceName");
    std::string secret = JsonText(input, "DeviceSecret");
    PacketPV1 packet{};
    std::memcpy(packet.data(), heads::DeviceCredentials.data(), heads::DeviceCredentials.size());
    PutText(packet.data() + 3, key, kCredentialLen, codePage);
    PutText(packet.data() + 67, name, kCredentialLen, codePage);
    PutText(packet.data() + 131, secret, kCredentialLen, codePage);
    SetPacketChecksum(packet, 0, kPacketLenPV1 - 3, kPacketLenPV1 - 2);
    link.Buffer.fill(0);
    const bool ok = link.SendDataBuff(packet, spoKALVOR_PV1, kPacketLenPV1);
    Wipe(packet.data(), packet.size());
    Wipe(link.Data.data(), link.Data.size());
    Wipe(link.RecvCommData.data(), link.RecvCommData.size());
    Wipe(key);
    Wipe(name);
    Wipe(secret);
    return ok ? 0 : -1;
  });
}

}  // extern "C"
