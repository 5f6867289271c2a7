// Three small settings of the scale, one packet each, in a packet form fixed whatever protocol
// the connect chose: the exchange rate (protocol 2), the salesperson names with their passwords
// and the pack-type function keys (protocol 1; the keys can be read back).
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ScaleComm.h"
#include "kvslabelscale.h"
#include "uCmdHeadTables.h"
#include "uConfig.h"
#include "uPluRecord.h"
#include "uScaleDllExport.h"
#include "uTableJson.h"

using namespace kvs;

namespace {

constexpr std::size_t kRateTextLen = 8;
constexpr std::size_t kVenders = 8;
constexpr std::size_t kVenderLen = 26;
constexpr std::size_t kVenderNameLen = 20;
constexpr std::size_t kPasswordLen = 6;
constexpr std::size_t kPackKeys = 30;
constexpr std::size_t kPackKeyLen = 5;
constexpr std::size_t kPackKeysAt = 4;  // packet byte of the first key

// The rate cut to three decimals, as the shortest text of up to 15 significant digits (7.25,
// 0.123, 1). The decimal mark is a point: the scale reads the text as it stands.
std::string RateText(double rate) {
  const double r = static_cast<double>(TruncEx(rate * 1000)) / 1000;
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::general, 15);
  if (ec != std::errc()) return {};
  return std::string(buf, end);
}

// "KeyValue" as text: a number stands for its decimal text.
std::string KeyValueText(const nlohmann::ordered_json& key) {
  const auto it = key.find("KeyValue");
  if (it == key.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

}  // namespace

extern "C" {

KVS_EXPORT int32_t KVS_STDCALL kvscaleDownloadExchangeRate(int32_t /*reserved*/, double rate) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    // A rate that its 8-byte field cannot hold whole is refused rather than cut to another
    // number.
    if (!std::isfinite(rate) || std::fabs(rate) >= 1e15) return -2;
    const std::string text = RateText(rate);
    if (text.empty() || text.size() > kRateTextLen) return -2;
    TData packet{};
    std::memcpy(packet.data(), heads::ExchangeRate.data(), heads::ExchangeRate.size());
    std::memcpy(packet.data() + 7, text.data(), text.size());
    SetPacketChecksum(packet, 0, 262, 263);
    link.Buffer.fill(0);
    return link.SendDataBuff(packet, spoKALVOR_PV2, kPacketLenPV2) ? 0 : -1;
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadVenderPassWord(int32_t /*reserved*/,
                                                             const char* json) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    std::vector<nlohmann::ordered_json> venders;
    if (!ReadHostObjects(json, kVenders, venders)) return -2;
    const std::string& codePage = GetConfig()->CodePage();
    // The passwords are the host's: they go into the packet and nowhere else.
    link.Buffer.fill(0);
    for (std::size_t i = 0; i < venders.size(); ++i) {
      uint8_t* rec = link.Buffer.data() + kVenderLen * i;
      const std::string name = JsonField(venders[i], "Vender", kVenderNameLen, codePage);
      const std::string password = JsonField(venders[i], "Password", kPasswordLen, codePage);
      std::memcpy(rec, name.data(), name.size());
      std::memcpy(rec + kVenderNameLen, password.data(), password.size());
    }
    const bool ok = link.DownloadDataOld(heads::VenderPassword, 0);
    // No copy of the passwords stays behind in the link's buffers.
    link.Buffer.fill(0);
    link.Data.fill(0);
    link.RecvCommData.fill(0);
    return ok ? 0 : -1;
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadPackTypeFunSet(int32_t /*reserved*/,
                                                             const char* json) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    std::vector<nlohmann::ordered_json> keys;
    if (!ReadHostObjects(json, kPackKeys, keys)) return -2;
    const std::string& codePage = GetConfig()->CodePage();
    TData packet{};
    std::memcpy(packet.data(), heads::PackTypeDownload.data(), heads::PackTypeDownload.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      std::string value = KeyValueText(keys[i]);
      // Padded on the left to five characters, then cut to five bytes.
      const std::size_t chars = Utf16Length(value);
      if (chars < kPackKeyLen) value.insert(0, kPackKeyLen - chars, '0');
      const std::string key = FieldText(value, kPackKeyLen, codePage);
      std::memcpy(packet.data() + kPackKeysAt + kPackKeyLen * i, key.data(), key.size());
    }
    SetPacketChecksum(packet, 0, 258, 259);
    link.Buffer.fill(0);
    return link.SendDataBuff(packet, spoKALVOR_PV1, kPacketLenPV1) ? 0 : -1;
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleUpLoadPackTypeFunSet(int32_t /*reserved*/,
                                                           TDataCallBackProc callback) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    TData request{};
    std::memcpy(request.data(), heads::PackTypeUpload.data(), heads::PackTypeUpload.size());
    if (!link.UploadDataBuff(request, 4, true, spoKALVOR_PV1)) return -1;
    const std::string& codePage = GetConfig()->CodePage();
    nlohmann::ordered_json keys = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < kPackKeys; ++i) {
      // Reply byte 4 + 5i is byte 1 + 5i of the payload; zero bytes stay in the text.
      const auto* key = reinterpret_cast<const char*>(link.Buffer.data() + 1 + kPackKeyLen * i);
      keys.push_back({{"KeyValue", HostToUtf8(std::string_view(key, kPackKeyLen), codePage)}});
    }
    if (callback) {
      const std::string text = HostJson(keys, codePage);
      callback(text.c_str(), 1, 1);
    }
    return 0;
  });
}

}  // extern "C"
