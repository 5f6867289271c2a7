// ZEVO PLU records of production data: one record per numbered slot, written, and read back
// block by block until the second end mark. Always protocol-2 packets.
#include <array>
#include <cstring>
#include <string>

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

struct ZevoField {
  const char* key;
  std::size_t at;     // from the record's start (packet byte 7)
  std::size_t width;  // bytes
};

// After the three-byte PLU code.
constexpr std::array<ZevoField, 9> kFields = {{
    {"BatchNo", 3, 2},
    {"Specs", 5, 20},
    {"Storageconditions", 25, 20},
    {"Processingplace", 45, 20},
    {"Processors", 65, 64},
    {"ProcessingID", 129, 32},
    {"Origin", 161, 30},
    {"Reserve1", 191, 30},
    {"Reserve2", 221, 30},
}};

constexpr int kMaxBlocks = 10240;

// A field as the host gets it: up to its first zero byte, without its 0xFF fill and blanks.
std::string HostField(const uint8_t* field, std::size_t width) {
  std::string text = FieldBytes(field, width);
  while (!text.empty() && static_cast<uint8_t>(text.back()) == 0xFF) text.pop_back();
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool EndMark(const uint8_t* record) {
  for (int i = 0; i < 21; ++i)
    if (record[i] != 0xFF) return false;
  return true;
}

}  // namespace

extern "C" {

KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoad_ZEVOPLUaddInfo(int32_t /*reserved*/,
                                                              int32_t recordNo, const char* json) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    const auto input = ParseHostJson(json);
    if (input.is_discarded() || !input.is_object()) return -2;
    const auto cfg = GetConfig();
    PacketPV2 packet{};
    std::memcpy(packet.data(), heads::ZevoWrite.data(), heads::ZevoWrite.size());
    PutLE16(packet.data() + 5, static_cast<uint32_t>(recordNo));
    uint8_t* record = packet.data() + 7;
    int64_t code = 0;
    if (!JsonLfCode(input, "LFCode", code) || !PutLfCode3(record, code, cfg->LfcodeLen())) return -2;
    for (const ZevoField& f : kFields) {
      std::string text;
      if (!TextMember(input, f.key, cfg->CodePage(), text)) return -2;
      PutText(record + f.at, text, f.width, cfg->CodePage());
    }
    link.Buffer.fill(0);
    return SendPV2(link, packet) ? 0 : -1;
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleUpload_ZEVOPLUaddInfo(int32_t /*reserved*/,
                                                            TDataCallBackProc callback) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    if (link.IsBreak()) {
      link.SetIsBreak(false);
      return -1;
    }
    const auto cfg = GetConfig();
    int32_t result = -1;
    int endMarks = 0;
    for (int block = 0; block < kMaxBlocks; ++block) {
      std::array<uint8_t, 7> head{};
      std::memcpy(head.data(), heads::ZevoRead.data(), heads::ZevoRead.size());
      PutLE16(head.data() + 3, static_cast<uint32_t>(block));
      const std::array<uint8_t, 256> zeros{};
      link.Buffer.fill(0);
      if (!link.UploadDataBuffEx(head, zeros, true, spoKALVOR_PV2)) return -1;
      const uint8_t* record = link.Buffer.data();
      // One end-marked block is stepped over; the second ends the store.
      if (EndMark(record)) {
        if (++endMarks == 2) break;
        continue;
      }
      nlohmann::ordered_json out;
      out["LFCode"] = GetLfCode3(record, cfg->LfcodeLen());
      for (const ZevoField& f : kFields) {
        out[f.key] = SystemToUtf8(HostField(record + f.at, f.width), cfg->CodePage());
      }
      if (callback) {
        const std::string text = HostJson(out, cfg->CodePage());
        callback(text.c_str(), block, 0);
      }
      result = block;
    }
    return result;
  });
}

}  // extern "C"
