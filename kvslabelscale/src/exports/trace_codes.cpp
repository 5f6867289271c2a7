// Trace codes: a block of up to 13 per-PLU trace records, or one stall record. Always a
// protocol-2 packet with the head D2 33 00.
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

constexpr std::size_t kRecords = 13;
constexpr std::size_t kRecordLen = 19;
constexpr std::size_t kCodeDigits = 30;

bool AllDigits(const std::string& text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The trace-record block: records at 7 + 19·i, everything else 0xFF. -2 for input that cannot
// be put on the wire as it stands (a code its three bytes cannot carry, a trace code that is
// not digits).
int32_t SendTraceRecords(TKVScaleComm& link, const nlohmann::ordered_json& input, uint16_t blockNo) {
  if (!input.is_array()) return -2;
  const auto cfg = GetConfig();
  PacketPV2 packet;
  packet.fill(0xFF);
  std::memcpy(packet.data(), heads::TraceCodes.data(), heads::TraceCodes.size());
  PutLE16(packet.data() + 3, blockNo);
  const std::size_t n = std::min(input.size(), kRecords);
  for (std::size_t i = 0; i < n; ++i) {
    const auto& item = input[i];
    if (!item.is_object()) return -2;
    int64_t code = 0;
    int32_t batch = 0;
    std::string digits;
    if (!JsonLfCode(item, "LFCode", code) || !JsonInt(item, "BathNo", batch) ||
        !TextMember(item, "Code", cfg->CodePage(), digits))
      return -2;
    if (digits.size() > kCodeDigits) digits.resize(kCodeDigits);
    // An empty record ends the list: it and the records after it are not written.
    if (code == 0 && digits.empty()) break;
    if (!AllDigits(digits)) return -2;
    uint8_t* record = packet.data() + 7 + kRecordLen * i;
    if (!PutLfCode3(record, code, cfg->LfcodeLen())) return -2;
    record[3] = static_cast<uint8_t>(batch & 0xFF);
    const auto bcd = DigitsToBcdF(digits);
    std::memcpy(record + 4, bcd.data(), kRecordLen - 4);
  }
  link.Buffer.fill(0);
  return SendPV2(link, packet) ? 0 : -1;
}

// The stall record: scale number, stall and a free trace-code text, zero-filled.
int32_t SendStallTraceCode(TKVScaleComm& link, const nlohmann::ordered_json& input, uint16_t blockNo) {
  if (!input.is_object()) return -2;
  const std::string codePage = GetConfig()->CodePage();
  PacketPV2 packet{};
  std::memcpy(packet.data(), heads::TraceCodes.data(), heads::TraceCodes.size());
  PutLE16(packet.data() + 3, blockNo);
  packet[5] = 0x01;
  packet[6] = 0x00;
  std::string scaleNo, stall, traceCode;
  if (!TextMember(input, "SCaleNo", codePage, scaleNo) ||
      !TextMember(input, "Stall", codePage, stall) ||
      !TextMember(input, "TraceCode", codePage, traceCode))
    return -2;
  PutText(packet.data() + 7, scaleNo, 20, codePage);
  PutText(packet.data() + 27, stall, 20, codePage);
  // The checksum takes bytes 263..264: 216 bytes of the trace code travel.
  PutText(packet.data() + 47, traceCode, 216, codePage);
  link.Buffer.fill(0);
  return SendPV2(link, packet) ? 0 : -1;
}

}  // namespace

extern "C" {

KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadTraceCode(int32_t /*reserved*/, const char* json,
                                                        int32_t blockNo, int32_t mode) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    const auto input = ParseHostJson(json);
    if (input.is_discarded()) return -2;
    const auto block = static_cast<uint16_t>(blockNo & 0xFFFF);
    return mode == 1 ? SendStallTraceCode(link, input, block) : SendTraceRecords(link, input, block);
  });
}

}  // extern "C"
