/*
 * Moves PLU records and the hot-key table between the host and the scale over one link, and every
 * exchange shares link.Buffer, so a reply must be used before the next request overwrites it.
 * Downloads build one or two fixed-length packets per block and stop at the first unacknowledged
 * send. Uploads first read the hot-key table, and for protocol 1 also the second names when the
 * setting asks, because the block parser takes both lists. They then request numbered blocks one
 * at a time and stop after the second end-marked reply or at the block limit of the protocol.
 */
#include "uPluTransfer.h"

#include <cstring>

#include "uCmdHeadPlu.h"

namespace kvs {

namespace {

// Upper bounds on the block loops: a read stops here even when a second end mark never came.
constexpr int kMaxBlocksPV1 = 5120;
constexpr int kMaxBlocksPV2 = 10240;

// Little-endian bytes of v, for example 300 gives {0x2C, 0x01, 0x00, 0x00}.
std::array<uint8_t, 4> LE32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

}  // namespace

int SendPluPackets(TKVScaleComm& link, std::span<const TPluRecord> records, int blockNo,
                   std::size_t count, const TConfig& cfg) {
  // The shared buffer is cleared so nothing from an earlier exchange is left in it.
  link.Buffer.fill(0);
  if (link.SCale_Protocol() == spoKALVOR_PV2) {
    // Protocol 2 numbers packets in pairs: block 3 goes out as packets 6 and 7, the second built
    // from record index 2 on.
    const PacketPV2 first = BuildPluPacketPV2(blockNo * 2, records, 0, cfg);
    if (!link.SendDataBuff(first, spoKALVOR_PV2, kPacketLenPV2)) return -1;
    // With fewer than three records the first packet carries them all, so the second packet is
    // never sent.
    if (count < 3) return 0;
    const PacketPV2 second = BuildPluPacketPV2(blockNo * 2 + 1, records, 2, cfg);
    return link.SendDataBuff(second, spoKALVOR_PV2, kPacketLenPV2) ? 0 : -1;
  }
  const PacketPV1 packet = BuildPluPacketPV1(blockNo, records, 0, cfg);
  if (!link.SendDataBuff(packet, spoKALVOR_PV1, kPacketLenPV1)) return -1;
  // A second-name packet follows the record packet only when the setting asks for it.
  if (!cfg.IsDownloadPLUName2UKR()) return 0;
  const PacketPV1 names = BuildPluName2Packet(records, blockNo, cfg);
  return link.SendDataBuff(names, spoKALVOR_PV1, kPacketLenPV1) ? 0 : -1;
}

int ReadPluNames2(TKVScaleComm& link, NameValueList& list, const TConfig& cfg) {
  int endMarks = 0;
  // Each request is a head byte followed by the block number in four little-endian bytes.
  for (int blockNo = 0; blockNo < kMaxBlocksPV1; ++blockNo) {
    uint8_t request[5] = {heads::PluName2UploadPV1};
    const auto b = LE32(static_cast<uint32_t>(blockNo));
    std::memcpy(request + 1, b.data(), 4);
    if (!link.UploadDataBuff(request, 5, true, spoKALVOR_PV1)) return -1;
    if (IsEndMark(link.Buffer, 0)) {
      // End marks are counted over the whole read, not in a row, so blocks between a first and a
      // second mark are still parsed.
      if (++endMarks == 2) break;
      continue;
    }
    ParsePluNames2Block(link.Buffer.data(), list, cfg);
  }
  return 0;
}

int UploadPluPV1(TKVScaleComm& link, TDataCallBackProc callback, const TConfig& cfg) {
  // A break asked for while nothing ran is meant for this upload: it ends before any exchange
  // (an exchange would fail on the flag and leave it set for ever).
  if (link.IsBreak()) {
    link.SetIsBreak(false);
    return 0;
  }
  NameValueList hotKeys;
  NameValueList names2;
  // Without the hot-key table no read can be trusted; 0 would tell the host the scale is empty.
  if (!UploadHotkeyPV1(link, hotKeys, cfg)) return -1;
  if (cfg.IsDownloadPLUName2UKR()) ReadPluNames2(link, names2, cfg);
  int result = 0;
  int endMarks = 0;
  // Only the first 256 bytes of the reply are parsed, copied out before the next request reuses
  // link.Buffer.
  std::array<uint8_t, 256> block{};
  for (int blockNo = 0; blockNo < kMaxBlocksPV1; ++blockNo) {
    // The block number travels in two bytes, low first; kMaxBlocksPV1 (5120) fits in 16 bits.
    const uint8_t data[3] = {static_cast<uint8_t>(blockNo & 0xFF),
                             static_cast<uint8_t>((blockNo >> 8) & 0xFF), heads::PluBlockMark};
    if (!link.UploadDataBuffEx(heads::TableUploadPV1, data, true, spoKALVOR_PV1)) return -1;
    if (IsEndMark(link.Buffer, 0)) {
      if (++endMarks == 2) break;
      continue;
    }
    std::memcpy(block.data(), link.Buffer.data(), block.size());
    // Each parsed block overwrites result, so the value returned is from the last block parsed, or
    // 0 when none was.
    result = ParsePluBlockPV1(block.data(), blockNo, callback, names2, hotKeys, cfg);
  }
  return result;
}

int UploadPluPV2(TKVScaleComm& link, TDataCallBackProc callback, const TConfig& cfg) {
  // A pending break is cleared and reported as -1 before any exchange.
  if (link.IsBreak()) {
    link.SetIsBreak(false);
    return -1;
  }
  NameValueList hotKeys;
  if (!UploadHotkeyPV2(link, hotKeys, cfg)) return -1;
  // Starts at -1 and stays there when no block is parsed, so an empty table reads as -1.
  int result = -1;
  int endMarks = 0;
  // Protocol-2 blocks are copied with 260 bytes, four more than protocol 1.
  std::array<uint8_t, 260> block{};
  for (int blockNo = 0; blockNo < kMaxBlocksPV2; ++blockNo) {
    uint8_t data[5] = {};
    const auto b = LE32(static_cast<uint32_t>(blockNo));
    std::memcpy(data, b.data(), 4);
    data[4] = heads::PluBlockMark;
    if (!link.UploadDataBuffEx(heads::PluUploadPV2, data, true, spoKALVOR_PV2)) return -1;
    if (IsEndMark(link.Buffer, 0)) {
      if (++endMarks == 2) break;
      continue;
    }
    std::memcpy(block.data(), link.Buffer.data(), block.size());
    result = ParsePluBlockPV2(block.data(), blockNo, callback, hotKeys, cfg);
  }
  return result;
}

bool UploadHotkeyPV1(TKVScaleComm& link, NameValueList& list, const TConfig& cfg) {
  for (int page = 0; page < 3; ++page) {
    // Pages are consecutive blocks starting at kHotkeyFirstBlock, each number written into
    // Buffer[0..1] low byte first on a zeroed buffer.
    const int block = kHotkeyFirstBlock + page;
    link.Buffer.fill(0);
    link.Buffer[0] = static_cast<uint8_t>(block & 0xFF);
    link.Buffer[1] = static_cast<uint8_t>(block >> 8);
    if (!link.UploadData(heads::HotkeyUploadPV1, heads::HotkeyUploadIndexPV1)) return false;
    // Lines are added page by page, so a later failure leaves the earlier pages' lines in the
    // list.
    HotkeyTableToText(link.Buffer.data(), page, list, cfg);
  }
  return true;
}

bool UploadHotkeyPV2(TKVScaleComm& link, NameValueList& list, const TConfig& cfg) {
  // Ten-digit codes need five hot-key pages; every other length uses three.
  const int pages = cfg.LfcodeLen() == 10 ? 5 : 3;
  for (int page = 0; page < pages; ++page) {
    const auto b = LE32(static_cast<uint32_t>(kHotkeyFirstBlock + page));
    if (!link.UploadDataBuffEx(heads::HotkeyUploadPV2, b, true, spoKALVOR_PV2)) return false;
    HotkeyTableToText(link.Buffer.data(), page, list, cfg);
  }
  return true;
}

}  // namespace kvs
