// Message family: the numbered texts that PLU records point to. The classic store holds one
// 256-byte text block per message (a long message is a chain of blocks of its own); the newer
// store (memory card) holds up to 1024 bytes per message in four parts, always in protocol 2.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "ScaleComm.h"
#include "kvslabelscale.h"
#include "uCmdHeadText.h"
#include "uConfig.h"
#include "uGlobal.h"
#include "uPluRecord.h"
#include "uScaleDllExport.h"

using namespace kvs;

namespace {

// The classic store is read through a bitmap of 6 blocks (1536 bytes) covering message numbers 0
// to 10999; the card store uses 8 blocks (2048 bytes) for numbers 0 to 15999.
constexpr int kClassicCapacity = 11000;
constexpr int kClassicBitmapBlocks = 6;
constexpr int kCardCapacity = 16000;
constexpr int kCardBitmapBlocks = 8;
// A host text for the classic store is cut to 241 bytes before it becomes a message block.
constexpr std::size_t kClassicTextMax = 241;
constexpr std::size_t kCardTextMax = 1024;
constexpr std::size_t kCardPart = 256;
constexpr int kCardParts = 4;
constexpr std::size_t kLongMessageMax = 1024;
// The first block of a long message spends 6 bytes on its head, leaving 250 text bytes of its 256.
constexpr std::size_t kLongFirstText = 250;
// Reply wait while bitmaps are read, and for the whole card upload.
constexpr int kUploadIntervalMs = 5000;
// Highest number a protocol-1 packet can carry, since its index is 16 bits.
constexpr int32_t kMaxMsgNo = 0xFFFF;

// The link's reply wait for the span of a scope, put back on every way out.
class IntervalScope {
 public:
  // The current wait is saved before the new one is set, so the destructor can restore it.
  IntervalScope(TKVScaleComm& link, int ms) : _link(link), _saved(link.RetryInterval()) {
    link.SetRetryInterval(ms);
  }
  ~IntervalScope() { _link.SetRetryInterval(_saved); }
  IntervalScope(const IntervalScope&) = delete;
  IntervalScope& operator=(const IntervalScope&) = delete;

 private:
  TKVScaleComm& _link;
  int _saved;
};

// The host's text without its trailing line breaks, cut to `max` bytes on a character boundary.
std::string HostText(const char* text, std::size_t max, const std::string& codePage) {
  // A null text reads as empty; CharCut gives the byte length to keep, so a multibyte character is
  // never split.
  std::string s = TrimTrailingCrLf(text ? std::string(text) : std::string());
  s.resize(CharCut(s, max, codePage));
  return s;
}

std::string MsgToJson(const std::string& text, int id, const std::string& codePage) {
  nlohmann::ordered_json j;
  j["MsgText"] = HostToUtf8(text, codePage);
  j["MsgId"] = id;
  return HostJson(j, codePage);
}

void Report(TDataCallBackProc callback, const std::string& text, int id,
            const std::string& codePage) {
  if (!callback) return;
  const std::string json = MsgToJson(text, id, codePage);
  // The callback gets the message number plus one as its index and 0 as its total.
  callback(json.c_str(), id + 1, 0);
}

// Request D2 xx 00 with two 16-bit values (card messages).
TData CardRequest(const std::array<uint8_t, 3>& head, int32_t msgNo, int part) {
  // Bytes 0 to 2 take the head, 3 and 4 the message number, 5 and 6 the part, both low byte first;
  // the rest stays zero. Message 300 (0x012C), part 2, gives 2C 01 02 00.
  TData p{};
  std::memcpy(p.data(), head.data(), head.size());
  p[3] = static_cast<uint8_t>(msgNo & 0xFF);
  p[4] = static_cast<uint8_t>((msgNo >> 8) & 0xFF);
  p[5] = static_cast<uint8_t>(part & 0xFF);
  p[6] = static_cast<uint8_t>((part >> 8) & 0xFF);
  return p;
}

// One block of the in-use bitmap into `bitmap`. False when the read failed.
bool ReadBitmapBlock(TKVScaleComm& link, TSCale_Protocol protocol, int k,
                     std::vector<uint8_t>& bitmap) {
  bool ok = false;
  if (protocol == spoKALVOR_PV2) {
    TData request{};
    SetPacketHead(request, heads::MessageBitmapPV2, static_cast<uint32_t>(k));
    // The block number travels in the protocol-2 head; under protocol 1 it is both the packet
    // index and byte 0 of the buffer.
    ok = link.UploadDataBuff(request, kPacketLenPV2, true, spoKALVOR_PV2);
  } else {
    link.Buffer.fill(0);
    link.Buffer[0] = static_cast<uint8_t>(k & 0xFF);
    ok = link.UploadData(heads::MessageBitmapPV1, static_cast<uint16_t>(k));
  }
  // The reply in link.Buffer lands at offset 256*k; a failed read leaves that block zero.
  if (ok) std::memcpy(bitmap.data() + 256 * static_cast<std::size_t>(k), link.Buffer.data(), 256);
  return ok;
}

// The in-use bitmap, block by block: 1 read, 0 a break before a block (the flag is cleared),
// -1 a block could not be read.
int ReadBitmap(TKVScaleComm& link, TSCale_Protocol protocol, int blocks,
               std::vector<uint8_t>& bitmap) {
  // Zero-filled first, so a partial read never leaves stale bits.
  bitmap.assign(256 * static_cast<std::size_t>(blocks), 0);
  for (int k = 0; k < blocks; ++k) {
    if (link.IsBreak()) {
      link.SetIsBreak(false);
      return 0;
    }
    // A bitmap that cannot be read is a failure, not a store without messages.
    if (!ReadBitmapBlock(link, protocol, k, bitmap)) return -1;
  }
  return 1;
}

// Appends n bytes of a chain block to the long message; a block that begins with six 0xFF
// bytes is empty. Bytes beyond the store's 1024 are dropped.
void AppendLongMessageBlock(const uint8_t* chunk, std::size_t n, std::string& buffer) {
  if (n >= 6 && std::all_of(chunk, chunk + 6, [](uint8_t b) { return b == 0xFF; })) return;
  // Room left under 1024 bytes: with 1000 bytes held and n = 256, only 24 are appended.
  const std::size_t room = kLongMessageMax - std::min(buffer.size(), kLongMessageMax);
  buffer.append(reinterpret_cast<const char*>(chunk), std::min(n, room));
}

bool ReadLongMessage(TKVScaleComm& link, uint16_t first, std::string& text) {
  // The first chain block carries the total text length in bytes 0 and 1, low byte first, and text
  // from byte 6; an all-0xFF head means no message and fails the read.
  if (!link.UploadData(heads::LongMessageUpload, first)) return false;
  const uint8_t* b = link.Buffer.data();
  if (std::all_of(b, b + 6, [](uint8_t x) { return x == 0xFF; })) return false;
  const std::size_t total = b[0] + b[1] * 256u;
  std::string buffer;
  AppendLongMessageBlock(b + 6, kLongFirstText, buffer);
  std::size_t taken = kLongFirstText;
  // Blocks follow while text remains and the store can keep it.
  for (uint16_t k = 1; taken < total && buffer.size() < kLongMessageMax; ++k) {
    if (!link.UploadData(heads::LongMessageUpload, static_cast<uint16_t>(first + k))) return false;
    AppendLongMessageBlock(link.Buffer.data(), std::min<std::size_t>(total - taken, 256), buffer);
    taken += 256;
  }
  // The text ends at its first zero byte, if any.
  text = buffer.substr(0, buffer.find('\0'));
  return true;
}

bool IsLongMessageReference(const uint8_t* rec) {
  // A record whose first two bytes are zero and whose byte 3 is below byte 2 stands for a long
  // message; bytes 4 and 5 then give its first chain block.
  return rec[0] == 0 && rec[1] == 0 && rec[3] < rec[2];
}

int32_t UploadClassic(TKVScaleComm& link, TDataCallBackProc callback, const TConfig& cfg) {
  const TSCale_Protocol protocol = link.SCale_Protocol();
  std::vector<uint8_t> bitmap;
  {
    IntervalScope slowBitmap(link, kUploadIntervalMs);
    const int r = ReadBitmap(link, protocol, kClassicBitmapBlocks, bitmap);
    // 0 passes a break on to the host, -1 a bitmap that could not be read; only the bitmap is read
    // under the long wait.
    if (r <= 0) return r;
  }
  int lastUsed = 0;
  // The highest number in use bounds the empty reports below.
  for (int i = 0; i < kClassicCapacity; ++i)
    if (IsBitSet(i, bitmap)) lastUsed = i;
  int32_t count = 0;
  std::array<uint8_t, 256> rec{};
  for (int i = 0; i < kClassicCapacity; ++i) {
    if (!IsBitSet(i, bitmap)) {
      // A number not in use below the highest used one is reported with an empty text, so the host
      // sees every gap up to the last message; numbers beyond it are not reported.
      if (i < lastUsed) Report(callback, "", i, cfg.CodePage());
      continue;
    }
    bool ok = false;
    if (protocol == spoKALVOR_PV2) {
      TData request{};
      SetPacketHead(request, heads::MessageUploadPV2, static_cast<uint32_t>(i));
      ok = link.UploadDataBuff(request, kPacketLenPV2, true, spoKALVOR_PV2);
    } else {
      ok = link.UploadData(heads::MessageUploadPV1, static_cast<uint16_t>(i));
    }
    if (!ok) return -1;
    // The record is copied out because reading a long message overwrites link.Buffer.
    std::memcpy(rec.data(), link.Buffer.data(), rec.size());
    std::string text;
    if (IsLongMessageReference(rec.data())) {
      if (!ReadLongMessage(link, static_cast<uint16_t>(rec[4] | rec[5] << 8), text)) return -1;
    } else {
      text = MsgBlockToText(rec.data());
    }
    ++count;
    Report(callback, text, i, cfg.CodePage());
  }
  // Only messages in use are counted; the empty reports are not.
  return count;
}

std::string CardText(const std::string& raw) {
  // The raw text is cut at its first zero byte, stripped of control bytes and spaces at both ends,
  // then of trailing 0xFF bytes.
  std::string t = raw.substr(0, raw.find('\0'));
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!t.empty() && blank(t.front())) t.erase(t.begin());
  while (!t.empty() && blank(t.back())) t.pop_back();
  while (!t.empty() && static_cast<unsigned char>(t.back()) == 0xFF) t.pop_back();
  return t;
}

int32_t UploadCard(TKVScaleComm& link, TDataCallBackProc callback, const TConfig& cfg) {
  // Card messages are always read with protocol-2 packets, whatever protocol the link reports, and
  // the long wait covers the whole upload.
  IntervalScope slow(link, kUploadIntervalMs);
  std::vector<uint8_t> bitmap;
  const int r = ReadBitmap(link, spoKALVOR_PV2, kCardBitmapBlocks, bitmap);
  if (r <= 0) return r;
  int32_t count = 0;
  std::string raw(kCardTextMax, '\0');
  for (int i = 0; i < kCardCapacity; ++i) {
    // Unlike the classic upload, numbers not in use are not reported.
    if (!IsBitSet(i, bitmap)) continue;
    // All four 256-byte parts overwrite the reused buffer in full, so nothing carries over from
    // the previous message.
    for (int part = 0; part < kCardParts; ++part) {
      const TData request = CardRequest(heads::CardMessageUpload, i, part);
      if (!link.UploadDataBuff(request, kPacketLenPV2, true, spoKALVOR_PV2)) return -1;
      std::memcpy(raw.data() + kCardPart * static_cast<std::size_t>(part), link.Buffer.data(),
                  kCardPart);
    }
    ++count;
    Report(callback, CardText(raw), i, cfg.CodePage());
  }
  return count;
}

}  // namespace

extern "C" {

KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadMessage(int32_t /*reserved*/, int32_t msgNo,
                                                      const char* text, int32_t /*reserved2*/,
                                                      int32_t* /*pos*/) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    const bool pv2 = link.SCale_Protocol() == spoKALVOR_PV2;
    // Under protocol 2 the number goes into the head as 32 bits, so only negative numbers are
    // refused.
    if (msgNo < 0 || (!pv2 && msgNo > kMaxMsgNo)) return -2;  // no packet could carry it
    link.Buffer.fill(0);
    const MsgBlock block =
        TextToMsgBlock(HostText(text, kClassicTextMax, GetConfig()->CodePage()));
    if (pv2) {
      TData packet{};
      SetPacketHead(packet, heads::MessageDownloadPV2, static_cast<uint32_t>(msgNo));
      // The message block follows the 7-byte head, and the checksum over bytes 0 to 262 is placed
      // from byte 263.
      std::memcpy(packet.data() + 7, block.data(), block.size());
      SetPacketChecksum(packet, 0, 262, 263);
      return link.SendDataBuff(packet, spoKALVOR_PV2, kPacketLenPV2) ? 0 : -1;
    }
    std::memcpy(link.Buffer.data(), block.data(), block.size());
    return link.DownloadDataOld(heads::MessageDownloadPV1, static_cast<uint16_t>(msgNo)) ? 0 : -1;
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleUploadMessage(int32_t /*reserved*/,
                                                    TDataCallBackProc callback) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    return UploadClassic(link, callback, *GetConfig());
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleClearMessage(void) {
  return LinkExport([](TKVScaleComm& link) -> int32_t {
    link.Buffer.fill(0);
    // One packet with a fixed index asks the scale to clear its classic store.
    return link.DownloadDataOld(heads::MessageClearPV1, heads::MessageClearIndexPV1) ? 0 : -1;
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadMessage_NewSDCard(int32_t /*reserved*/,
                                                                int32_t msgNo, const char* text,
                                                                int32_t /*reserved2*/) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    if (msgNo < 0 || msgNo > kMaxMsgNo) return -2;  // the packet carries 16 bits
    link.Buffer.fill(0);
    const std::string body = HostText(text, kCardTextMax, GetConfig()->CodePage());
    // Parts go only while text remains: 600 bytes send parts 0 to 2 (256, 256 and 88 bytes, the
    // last zero-padded), and an empty text sends nothing and still returns 0.
    for (int part = 0; part < kCardParts && kCardPart * static_cast<std::size_t>(part) < body.size();
         ++part) {
      TData packet = CardRequest(heads::CardMessageDownload, msgNo, part);
      const std::size_t from = kCardPart * static_cast<std::size_t>(part);
      const std::size_t n = std::min(kCardPart, body.size() - from);
      std::memcpy(packet.data() + 7, body.data() + from, n);
      SetPacketChecksum(packet, 0, 262, 263);
      if (!link.SendDataBuff(packet, spoKALVOR_PV2, kPacketLenPV2)) return -1;
    }
    return 0;
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleUploadMessage_NewSDCard(int32_t /*reserved*/,
                                                              TDataCallBackProc callback) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    return UploadCard(link, callback, *GetConfig());
  });
}

}  // extern "C"
