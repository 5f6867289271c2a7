// Hot-key family: writing a page of the hot-key table, and the custom keys read back as JSON.
#include <array>
#include <charconv>
#include <cstring>

#include "ScaleComm.h"
#include "kvslabelscale.h"
#include "uCmdHeadPlu.h"
#include "uConfig.h"
#include "uPluTransfer.h"
#include "uScaleDllExport.h"

using namespace kvs;

namespace {

// Custom keys carry the codes 0xAAAA00 + n, n from 1 to 255 (written AA AA n). A PLU code
// beyond that range (a ten-digit code, a seven-digit binary one) is a PLU on its key.
constexpr int64_t kCustomKeyBase = 0xAAAA00;
constexpr int64_t kCustomKeyLast = 0xAAAAFF;

int64_t LeadingInt(std::string_view text) {
  int64_t v = 0;
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return ec == std::errc() && p == text.data() + text.size() ? v : 0;
}

}  // namespace

extern "C" {

KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadHotkey(int32_t /*reserved*/, const int32_t* keys,
                                                     int32_t page) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    if (!keys || page < 0 || page > 0xFFFF - kHotkeyFirstBlock) return -1;
    const auto cfg = GetConfig();
    const int per = HotkeysPerPage(*cfg);
    const std::size_t w = cfg->LfcodeLen() == 10 ? 5 : 3;
    std::array<uint8_t, 256> data{};
    for (int j = 0; j < per; ++j) {
      const LfCodeBytes code = WriteLfCode(keys[j], cfg->LfcodeLen());
      std::memcpy(data.data() + w * static_cast<std::size_t>(j), code.data(), w);
    }
    const int block = kHotkeyFirstBlock + page;
    if (link.SCale_Protocol() == spoKALVOR_PV2) {
      std::array<uint8_t, 7> head{};
      SetPacketHead(head, heads::HotkeyDownloadPV2, static_cast<uint32_t>(block));
      return link.DownloadDataEx(head, data, true) ? 0 : -1;
    }
    link.Buffer.fill(0);
    std::memcpy(link.Buffer.data(), data.data(), data.size());
    return link.DownloadDataOld(heads::HotkeyDownloadPV1, static_cast<uint16_t>(block)) ? 0 : -1;
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleUploadCustomHotkey(int32_t /*reserved*/,
                                                         TDataCallBackProc callback) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    const auto cfg = GetConfig();
    NameValueList lines;
    const bool ok = link.SCale_Protocol() == spoKALVOR_PV2 ? UploadHotkeyPV2(link, lines, *cfg)
                                                           : UploadHotkeyPV1(link, lines, *cfg);
    nlohmann::ordered_json keys = nlohmann::ordered_json::array();
    for (const std::string& line : lines.Lines()) {
      const auto eq = line.find('=');
      const int64_t code = LeadingInt(std::string_view(line).substr(0, eq));
      const int64_t key =
          eq == std::string::npos ? 0 : LeadingInt(std::string_view(line).substr(eq + 1));
      if (code <= kCustomKeyBase || code > kCustomKeyLast) continue;
      nlohmann::ordered_json item;
      item["HotKey"] = key;
      item["KeyValue"] = code;
      keys.push_back(std::move(item));
    }
    if (callback) {
      const std::string text = HostJson(keys, cfg->CodePage());
      callback(text.c_str(), 1, 1);
    }
    // The keys read so far are reported; the result tells the host that the table is not whole.
    return ok ? 0 : -1;
  });
}

}  // extern "C"
