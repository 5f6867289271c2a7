// AI additional-information family: records written in chunks, read back one by one, deleted by
// id or cleared, and the per-PLU other data and trace code. Always protocol-2 packets.
#include <cctype>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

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

constexpr std::size_t kChunk = 256;         // record bytes per write
constexpr std::size_t kReadChunk = 252;     // record bytes per read reply
constexpr int kMaxChunks = 255;             // the chunk number is one byte
constexpr uint32_t kNoMoreRecords = 0xFFFFFF;
constexpr uint32_t kMaxRecords = 0xFFFFFF;
// A record holds at most 255 written chunks; its read takes this many replies.
constexpr int kMaxReadChunks = static_cast<int>((kMaxChunks * kChunk + kReadChunk - 1) / kReadChunk);
constexpr std::size_t kIdsPerDelete = 85;   // 3 bytes each from byte 7 to 261
// The per-PLU records carry the code as a 24-bit binary number, whatever LfcodeLen says.
constexpr int64_t kMaxAiCode = 0xFFFFFF;

// One id of the host's list: decimal, or hexadecimal after $, x or 0x; leading blanks and a sign
// allowed; anything else reads as 0.
int64_t ReadId(std::string item) {
  std::size_t i = 0;
  while (i < item.size() && std::isspace(static_cast<unsigned char>(item[i]))) ++i;
  bool negative = false;
  if (i < item.size() && (item[i] == '+' || item[i] == '-')) negative = item[i++] == '-';
  int base = 10;
  if (i < item.size() && (item[i] == '$' || item[i] == 'x' || item[i] == 'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < item.size() && item[i] == '0' && (item[i + 1] == 'x' || item[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  int64_t value = 0;
  const char* first = item.data() + i;
  const char* last = item.data() + item.size();
  const auto [p, ec] = std::from_chars(first, last, value, base);
  if (ec != std::errc() || p != last || first == last) return 0;
  return negative ? -value : value;
}

// The items of a delimited list: commas and blanks separate, double quotes may enclose an item
// (a doubled quote inside stands for one).
std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  std::size_t i = 0;
  const auto blank = [](char c) { return c > 0 && c <= ' '; };
  while (i < text.size()) {
    while (i < text.size() && blank(text[i])) ++i;
    if (i >= text.size()) break;
    std::string item;
    if (text[i] == '"') {
      ++i;
      while (i < text.size()) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
      while (i < text.size() && text[i] != ',' && !blank(text[i])) item += text[i++];
    } else {
      while (i < text.size() && text[i] != ',' && !blank(text[i])) item += text[i++];
    }
    items.push_back(item);
    while (i < text.size() && blank(text[i])) ++i;
    if (i < text.size() && text[i] == ',') ++i;
  }
  return items;
}

PacketPV2 Packet(const std::array<uint8_t, 3>& head, uint8_t fill) {
  PacketPV2 packet;
  packet.fill(fill);
  std::memcpy(packet.data(), head.data(), head.size());
  return packet;
}

}  // namespace

extern "C" {

KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadAIAddInfo(int32_t /*reserved*/, int32_t addInfoId,
                                                        const uint8_t* data, int32_t dataLen) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    if (dataLen <= 0) return 0;
    // The chunk number is one byte: a longer record cannot be written whole.
    if (!data || static_cast<std::size_t>(dataLen) > kMaxChunks * kChunk) return -2;
    std::size_t offset = 0;
    for (int chunk = 1; offset < static_cast<std::size_t>(dataLen); ++chunk, offset += kChunk) {
      link.Buffer.fill(0);
      PacketPV2 packet = Packet(heads::AiRecordWrite, 0);
      PutLE24(packet.data() + 3, static_cast<uint32_t>(addInfoId));
      packet[6] = static_cast<uint8_t>(chunk);
      std::memcpy(packet.data() + 7, data + offset,
                  std::min(kChunk, static_cast<std::size_t>(dataLen) - offset));
      if (!SendPV2(link, packet)) return -1;
    }
    return 0;
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleUploadAIAddInfo(int32_t /*reserved*/,
                                                      TDataCallBackProc callback) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    const std::string codePage = GetConfig()->CodePage();
    int32_t records = 0;
    uint32_t nextId = 1;
    // The first request of the read asks for the first chunk; later ones carry the chunk byte
    // of the reply before them.
    uint8_t chunkByte = 1;
    while (nextId != kNoMoreRecords && static_cast<uint32_t>(records) < kMaxRecords) {
      std::string text;
      uint32_t currentId = 0;
      int chunks = 0;
      do {
        currentId = nextId;
        PacketPV2 request = Packet(heads::AiRecordRead, 0);
        PutLE24(request.data() + 3, currentId);
        request[6] = chunkByte;
        SetPacketChecksum(request, 0, kPacketLenPV2 - 3, kPacketLenPV2 - 2);
        bool good = false;
        for (int attempt = 0; attempt < 2 && !good; ++attempt) {
          if (!link.UploadDataBuffAllData(request, kPacketLenPV2, spoKALVOR_PV2)) return -1;
          good = ReplyOk(link.Buffer.data(), heads::AiRecordRead);
        }
        if (!good) return -1;
        const uint8_t* reply = link.Buffer.data();
        nextId = GetLE24(reply + 7);
        chunkByte = reply[10];
        text += FieldBytes(reply + 11, kReadChunk);
        ++chunks;
      } while (nextId == currentId && chunkByte != 0xFF && chunks < kMaxReadChunks);

      nlohmann::ordered_json record;
      record["MsgText"] = SystemToUtf8(text, codePage);
      record["MsgId"] = currentId;
      if (callback) {
        const std::string json = HostJson(record, codePage);
        callback(json.c_str(), records + 1, 0);
      }
      ++records;
    }
    return records;
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleDeleteAddInfo(int32_t /*reserved*/, const char* idList) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    std::vector<uint32_t> ids;
    for (const std::string& item : SplitList(idList ? idList : "")) {
      const int64_t id = ReadId(item);
      if (id > 0) ids.push_back(static_cast<uint32_t>(id));
    }
    // One packet holds 85 ids; a longer list goes in as many packets as it needs. An empty
    // list still sends its (empty) packet.
    std::size_t at = 0;
    do {
      PacketPV2 packet = Packet(heads::AiClearOrDelete, 0);
      for (std::size_t k = 0; k < kIdsPerDelete && at < ids.size(); ++k, ++at) {
        PutLE24(packet.data() + 7 + 3 * k, ids[at]);
      }
      link.Buffer.fill(0);
      if (!SendPV2(link, packet)) return -1;
    } while (at < ids.size());
    return 0;
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleClearAllAddInfo(int32_t /*reserved*/) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    PacketPV2 packet = Packet(heads::AiClearOrDelete, 0);
    packet[3] = 0x01;
    link.Buffer.fill(0);
    return SendPV2(link, packet) ? 0 : -1;
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadAIPLUOther(int32_t /*reserved*/, const char* json) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    const auto input = ParseHostJson(json);
    if (input.is_discarded() || !input.is_object()) return -2;
    const std::string codePage = GetConfig()->CodePage();
    int64_t code = 0;
    std::string storage, edible, origin;
    if (!JsonLfCode(input, "LFCode", code) || code > kMaxAiCode ||
        !TextMember(input, "StorageConditions", codePage, storage) ||
        !TextMember(input, "EdibleCondit", codePage, edible) ||
        !TextMember(input, "Origin", codePage, origin))
      return -2;
    PacketPV2 packet = Packet(heads::AiPluOther, 0xFF);
    packet[3] = 0;
    PutLE24(packet.data() + 4, static_cast<uint32_t>(code));
    PutText(packet.data() + 7, storage, 40, codePage);
    PutText(packet.data() + 47, edible, 40, codePage);
    PutText(packet.data() + 87, origin, 40, codePage);
    link.Buffer.fill(0);
    return SendPV2(link, packet) ? 0 : -1;
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadAITraceCode(int32_t /*reserved*/, const char* json) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    const auto input = ParseHostJson(json);
    if (input.is_discarded() || !input.is_object()) return -2;
    const std::string codePage = GetConfig()->CodePage();
    int64_t code = 0;
    std::string traceCode;
    if (!JsonLfCode(input, "LFCode", code) || code > kMaxAiCode ||
        !TextMember(input, "TraceCode", codePage, traceCode))
      return -2;
    PacketPV2 packet = Packet(heads::AiPluTraceCode, 0xFF);
    std::memset(packet.data() + 3, 0, 4);
    PutLE24(packet.data() + 7, static_cast<uint32_t>(code));
    PutText(packet.data() + 10, traceCode, 100, codePage);
    link.Buffer.fill(0);
    return SendPV2(link, packet) ? 0 : -1;
  });
}

}  // extern "C"
