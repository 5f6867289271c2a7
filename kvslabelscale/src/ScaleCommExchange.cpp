// Serial frames and the exchange primitives of the link: each sends one packet and delivers the
// acknowledgement or the reply packet, with the link's retries.
#include <algorithm>
#include <cstring>

#include "ScaleComm.h"

namespace kvs {

namespace {

// Copies at most count bytes of src into dest, starting at offset at. The count is clipped to what
// src holds and to the room left after at, and an offset at or past the end copies nothing.
// Example: a 10-byte dest, at 8, a 5-byte src and count 4 copy 2 bytes.
void CopyIn(TData& dest, std::size_t at, ByteSpan src, std::size_t count) {
  if (at >= dest.size()) return;
  count = std::min({count, src.size(), dest.size() - at});
  if (count > 0) std::memcpy(dest.data() + at, src.data(), count);
}

// Any protocol other than protocol 2 gets the protocol-1 length.
int PacketLen(TSCale_Protocol p) { return p == spoKALVOR_PV2 ? kPacketLenPV2 : kPacketLenPV1; }

}  // namespace

// ---- checksums -----------------------------------------------------------------------------

void TKVScaleComm::CalcChecksum(uint8_t* AData, int istart, int iEnd, int iCheckbit) {
  // The sum runs over istart..iEnd inclusive and only its low 16 bits are stored, low byte first,
  // so higher carries are lost. Example: bytes 0x80 and 0x90 give 0x110, stored as 0x10 then 0x01.
  uint32_t sum = 0;
  for (int i = istart; i <= iEnd; ++i) sum += AData[i];
  AData[iCheckbit] = static_cast<uint8_t>(sum & 0xFF);
  AData[iCheckbit + 1] = static_cast<uint8_t>((sum >> 8) & 0xFF);
}

void TKVScaleComm::CalcDataChecksum(TSCale_Protocol protocol) {
  // Protocol 2 sums packet bytes 0..262 into 263 and 264; protocol 1 sums 0..258 into 259 and 260.
  if (protocol == spoKALVOR_PV2)
    CalcChecksum(Data.data(), 0, 262, 263);
  else
    CalcChecksum(Data.data(), 0, 258, 259);
}

void TKVScaleComm::CalcReqDataChecksum(TSCale_Protocol protocol) {
  // Same ranges as CalcDataChecksum, applied to the request packet ReqData instead of Data.
  if (protocol == spoKALVOR_PV2)
    CalcChecksum(ReqData.data(), 0, 262, 263);
  else
    CalcChecksum(ReqData.data(), 0, 258, 259);
}

// ---- serial frames -------------------------------------------------------------------------

void TKVScaleComm::PackSerialFramePV1(int n) {
  // The frame is built in RecvCommData, the same array a reply is received into. It must therefore
  // be rebuilt before every send.
  auto& f = RecvCommData;
  f.fill(0);
  f[0] = 0x03;
  if (n == kPacketLenPV1)
    f[300] = 0x04;
  else
    f[301] = 0x04;
  // Packet bytes 0..258 in 37 groups of seven: low seven bits, then a byte of their top bits.
  const int last = std::min(n - 3, 258);
  // Example: packet byte 9 = 0xC5 falls in group 1 (frame base 8) at position 2. Frame byte 11
  // becomes 0x45 and bit 2 of frame byte 16 is set.
  for (int i = 0; i <= last; ++i) {
    const uint8_t b = Data[static_cast<std::size_t>(i)];
    const std::size_t g = static_cast<std::size_t>(i / 7) * 8;
    f[g + static_cast<std::size_t>(i % 7) + 1] = b & 0x7F;
    if (b & 0x80) f[g + 8] |= static_cast<uint8_t>(1u << (i % 7));
  }
  // The checksum bytes follow the 37 groups (frame bytes 1..296), one place later when packet byte
  // 259 takes frame byte 297.
  const std::size_t sumAt = n == kPacketLenPV1 ? 297 : 298;
  if (n > kPacketLenPV1) {
    // The 262-byte packets carry one more data byte (packet byte 259) in frame byte 297; its
    // top bit travels as bit 2 of the checksum's top-bit byte.
    const uint8_t b = Data[259];
    f[297] = b & 0x7F;
    if (b & 0x80) f[300] |= 0x04;
  }
  // The checksum is taken from the last two packet bytes, so the caller must already have computed
  // it into Data.
  const uint8_t lo = Data[static_cast<std::size_t>(n - 2)];
  const uint8_t hi = Data[static_cast<std::size_t>(n - 1)];
  f[sumAt] = lo & 0x7F;
  f[sumAt + 1] = hi & 0x7F;
  // The checksum bytes' top bits travel as bits 0 and 1 of the byte after them.
  if (lo & 0x80) f[sumAt + 2] |= 0x01;
  if (hi & 0x80) f[sumAt + 2] |= 0x02;
  const std::size_t markedTo = n == kPacketLenPV1 ? 299 : 300;
  // Every byte between the markers gets its top bit set, so the 0x03 start byte and the 0x04 end
  // byte are the only ones with it clear.
  for (std::size_t i = 1; i <= markedTo; ++i) f[i] |= 0x80;
}

void TKVScaleComm::PackSerialFramePV2(int /*n*/) {
  auto& f = RecvCommData;
  f.fill(0);
  // Protocol-2 frames carry packet bytes 0..262 unchanged in frame bytes 1..263. n is not used;
  // the layout is fixed.
  std::memcpy(f.data() + 1, Data.data(), 263);
  f[0] = 0x03;
  // The checksum sits at frame bytes 298 and 299, and frame bytes 264..297 stay zero.
  f[298] = Data[263];
  f[299] = Data[264];
  f[300] = 0x04;
  f[301] = 0xFF;
}

void TKVScaleComm::UnpackSerialFramePV1() {
  const auto& f = RecvCommData;
  // Only the protocol-1 packet length is cleared; bytes after it keep what they held.
  std::fill(Data.begin(), Data.begin() + kPacketLenPV1, 0);
  for (int i = 0; i <= 258; ++i) {
    const std::size_t g = static_cast<std::size_t>(i / 7) * 8;
    uint8_t b = f[g + static_cast<std::size_t>(i % 7) + 1] & 0x7F;
    // Reverses the packing loop: the low seven bits come from their place in the group, the top
    // bit from the group's eighth byte.
    if (f[g + 8] & (1u << (i % 7))) b |= 0x80;
    Data[static_cast<std::size_t>(i)] = b;
  }
  Data[259] = static_cast<uint8_t>((f[297] & 0x7F) | ((f[299] & 0x01) ? 0x80 : 0));
  Data[260] = static_cast<uint8_t>((f[298] & 0x7F) | ((f[299] & 0x02) ? 0x80 : 0));
  // The checksum is recomputed over bytes 0..258 and compared with the received one. A mismatch
  // only sets isErrorPackage and nothing here clears it, so the caller must reset it before each
  // attempt.
  const uint16_t sum = Sum16(Data, 0, 258);
  if (Data[259] != (sum & 0xFF) || Data[260] != (sum >> 8)) isErrorPackage = true;
}

void TKVScaleComm::UnpackSerialFramePV2() {
  const auto& f = RecvCommData;
  // Frame bytes 1..265 are copied. Packet bytes 263 and 264 are then replaced by the checksum from
  // frame bytes 298 and 299.
  std::memcpy(Data.data(), f.data() + 1, 265);
  Data[263] = f[298];
  Data[264] = f[299];
  const uint16_t sum = Sum16(Data, 0, 262);
  // The reply is complete at 301 bytes; its trailer byte is checked when it has arrived.
  const bool trailerOk = FRecvCommLen < kSerialFrameLen || f[301] == 0xFF;
  // A frame is good only if all of these hold: the start and end markers are in place, the trailer
  // is right once it has arrived, and the checksum over bytes 0..262 matches.
  const bool good = f[0] == 0x03 && f[300] == 0x04 && trailerOk && Data[263] == (sum & 0xFF) &&
                    Data[264] == (sum >> 8);
  if (!good) isErrorPackage = true;
}

// ---- send and wait -------------------------------------------------------------------------

// A break stops an exchange before it sends, on every transport alike (UDP also looks at it
// between its attempts).
bool TKVScaleComm::BreakRequested() {
  // Setting Error as well makes the retry loops and any caller that tests Error see the break as a
  // failure.
  if (!FIsBreak.load()) return false;
  Error.store(true);
  return true;
}

bool TKVScaleComm::WriteDataPacket(int n) {
  if (BreakRequested()) return false;
  // The length is clamped to 0..312 before any transport uses it.
  n = std::clamp(n, 0, 312);
  if (FMode == TMode::tmUdpIp) {
    const int r = ScaleUdpWrite(Data.data(), n);
    // For UDP, an acknowledgement and a data reply both count as delivered.
    return r == kWaitAck || r == kWaitData;
  }
  if (FMode == TMode::tmTCPIP) {
    const int r = ScaleTcpWrite(Data.data(), n);
    // The TCP write reports delivery as 1 or 2.
    return r == 1 || r == 2;
  }
  for (int attempt = 0;; ++attempt) {
    // Packets longer than 262 bytes go in protocol-2 framing, all others in protocol-1 framing.
    // The frame is rebuilt on each attempt because WaitReply overwrites RecvCommData.
    if (n > 262)
      PackSerialFramePV2(n);
    else
      PackSerialFramePV1(n);
    RecvCommData[301] = 0xFF;
    spCommWrite(RecvCommData.data(), kSerialFrameLen);
    const int r = WaitReply(FRetryInterval);
    if (r == kWaitAck || r == kWaitData) return true;
    // Retries stop when Error is set or attempt reaches FRetryCnt, so at most FRetryCnt + 1 frames
    // go out. With FRetryCnt 3 these are attempts 0 to 3. Error is left set in both cases.
    if (Error.load() || FRetryCnt <= attempt) {
      Error.store(true);
      return false;
    }
  }
}

bool TKVScaleComm::WriteDataPacketAck(int n, int waitMs) {
  // Unlike WriteDataPacket, only an acknowledgement counts here; a data reply is a failure.
  if (BreakRequested()) return false;
  n = std::clamp(n, 0, 312);
  if (FMode == TMode::tmUdpIp) {
    // The given wait replaces FRetryInterval and stays in force after this call.
    FRetryInterval = waitMs;
    return ScaleUdpWrite(Data.data(), n) == kWaitAck;
  }
  if (FMode == TMode::tmTCPIP) {
    FRetryInterval = waitMs;
    // The longer TCP wait is passed through _tcpLongWaitMs only when it exceeds kAckWaitMs. It is
    // reset right after the write, so later exchanges use the normal wait.
    _tcpLongWaitMs = waitMs > kAckWaitMs ? waitMs : 0;
    const bool acknowledged = ScaleTcpWrite(Data.data(), n) == 1;
    _tcpLongWaitMs = 0;
    return acknowledged;
  }
  for (int attempt = 0;; ++attempt) {
    // The serial path always uses protocol-1 framing, whatever n is, and waits waitMs rather than
    // FRetryInterval.
    PackSerialFramePV1(n);
    RecvCommData[301] = 0xFF;
    spCommWrite(RecvCommData.data(), kSerialFrameLen);
    const int r = WaitReply(waitMs);
    if (r == kWaitAck) return true;
    if (Error.load() || FRetryCnt <= attempt) {
      Error.store(true);
      return false;
    }
  }
}

void TKVScaleComm::WriteReqFrame(TSCale_Protocol protocol) {
  // The packers read from Data, so the request is first copied there.
  if (protocol == spoKALVOR_PV2) {
    std::memcpy(Data.data(), ReqData.data(), kPacketLenPV2);
    PackSerialFramePV2(kPacketLenPV2);
  } else {
    std::memcpy(Data.data(), ReqData.data(), kPacketLenPV1);
    PackSerialFramePV1(kPacketLenPV1);
    // Protocol-2 framing already writes 0xFF at byte 301; only the protocol-1 frame gets it here.
    RecvCommData[301] = 0xFF;
  }
  spCommWrite(RecvCommData.data(), kSerialFrameLen);
}

bool TKVScaleComm::RequestReply(TSCale_Protocol protocol) {
  // Data is cleared first, so a break or a network failure leaves a zeroed reply.
  Data.fill(0);
  if (BreakRequested()) return false;
  const int L = PacketLen(protocol);
  // Network transports send ReqData as it is. The reply is copied from RecvCommData: at most L
  // bytes, and no more than FRecvCommLen.
  if (FMode == TMode::tmUdpIp || FMode == TMode::tmTCPIP) {
    const int r = FMode == TMode::tmUdpIp ? ScaleUdpWrite(ReqData.data(), L)
                                          : ScaleTcpWrite(ReqData.data(), L);
    if (r != 1 && r != 2) return false;
    const int n = std::min(FRecvCommLen, L);
    std::memcpy(Data.data(), RecvCommData.data(), static_cast<std::size_t>(n));
    return true;
  }
  for (int attempt = 0;; ++attempt) {
    // Reset on each attempt because the unpackers only ever set it.
    isErrorPackage = false;
    WriteReqFrame(protocol);
    const int r = WaitReply(FRetryInterval);
    if (r == kWaitData) {
      if (protocol == spoKALVOR_PV2)
        UnpackSerialFramePV2();
      else
        UnpackSerialFramePV1();
      // A reply with a bad checksum falls through to the retry check below.
      if (!isErrorPackage) return true;
    } else if (r == kWaitAck) {
      // An acknowledgement instead of data still succeeds. The caller then sees a packet whose
      // byte 0 is 0x02 and all others zero.
      Data.fill(0);
      Data[0] = 0x02;
      return true;
    }
    // Same stop rule as WriteDataPacket: at most FRetryCnt + 1 requests are sent.
    if (Error.load() || FRetryCnt <= attempt) {
      Error.store(true);
      return false;
    }
  }
}

// ---- the primitives ------------------------------------------------------------------------

bool TKVScaleComm::DownloadDataOld(uint8_t DT, uint16_t Addr, int ackWaitMs) {
  Data.fill(0);
  // Protocol-1 layout: the type byte, then the address low byte first (0x1234 gives 0x34, 0x12),
  // then 256 bytes of Buffer at 3..258, then the checksum at 259 and 260.
  Data[0] = DT;
  Data[1] = static_cast<uint8_t>(Addr & 0xFF);
  Data[2] = static_cast<uint8_t>(Addr >> 8);
  std::memcpy(Data.data() + 3, Buffer.data(), 256);
  CalcDataChecksum(spoKALVOR_PV1);
  return WriteDataPacketAck(kPacketLenPV1, ackWaitMs);
}

bool TKVScaleComm::DownloadDataEx(ByteSpan DT, ByteSpan inData, bool isAddChecksum) {
  Data.fill(0);
  // The header is cut to FPackDataLen bytes, and the data fills what remains.
  const std::size_t h = std::min<std::size_t>(DT.size(), static_cast<std::size_t>(FPackDataLen));
  CopyIn(Data, 0, DT, h);
  const std::size_t room = static_cast<std::size_t>(FPackDataLen) - h;
  if (isAddChecksum) {
    // With a checksum, two bytes at the end are kept free for it. Example: a 7-byte head with
    // FPackDataLen 265 leaves 258 bytes; 256 are data at 7..262 and the protocol-2 checksum lands
    // at 263 and 264.
    CopyIn(Data, h, inData, room >= 2 ? room - 2 : 0);
    CalcDataChecksum(FSCale_Protocol);
  } else {
    CopyIn(Data, h, inData, room);
  }
  return WriteDataPacket(FPackDataLen);
}

bool TKVScaleComm::SendDataBuff(ByteSpan buf, TSCale_Protocol ASCale_Protocol, int DataLen) {
  // DataLen 0 means the protocol's full packet length. buf must already carry its checksum, since
  // none is added here.
  const int n = DataLen != 0 ? DataLen : PacketLen(ASCale_Protocol);
  Data.fill(0);
  CopyIn(Data, 0, buf, 312);
  return WriteDataPacket(n);
}

bool TKVScaleComm::UploadData(uint8_t DT, uint16_t Addr) {
  ReqData.fill(0);
  ReqData[0] = DT;
  ReqData[1] = static_cast<uint8_t>(Addr & 0xFF);
  ReqData[2] = static_cast<uint8_t>(Addr >> 8);
  // The request carries FPackDataLen - 5 bytes of Buffer at offset 3, and the same number of reply
  // bytes from offset 3 is copied back.
  const std::size_t m = static_cast<std::size_t>(FPackDataLen - 5);
  std::memcpy(ReqData.data() + 3, Buffer.data(), m);
  CalcReqDataChecksum(FSCale_Protocol);
  const bool ok = RequestReply(FSCale_Protocol);
  // Copied back whether or not the exchange succeeded; only the result tells the caller whether
  // Buffer holds a reply.
  std::memcpy(Buffer.data(), Data.data() + 3, m);
  return ok;
}

namespace {

// The payload of a reply packet into the hand-over buffer: L - 5 bytes from the data offset.
void PayloadToBuffer(TData& buffer, const TData& data, TSCale_Protocol protocol) {
  const std::size_t L = static_cast<std::size_t>(PacketLen(protocol));
  // The payload starts at 7 in protocol 2 and at 3 in protocol 1, so Buffer[0] is payload byte 0
  // either way.
  const std::size_t o = protocol == spoKALVOR_PV2 ? 7 : 3;
  std::memcpy(buffer.data(), data.data() + o, L - 5);
}

}  // namespace

bool TKVScaleComm::UploadDataBuff(ByteSpan buf, int ADataLen, bool isAddChecksum,
                                  TSCale_Protocol ASCale_Protocol) {
  ReqData.fill(0);
  // At most 312 bytes of buf are taken. The checksum is added only on request; otherwise buf must
  // already carry one.
  CopyIn(ReqData, 0, buf, static_cast<std::size_t>(std::clamp(ADataLen, 0, 312)));
  if (isAddChecksum) CalcReqDataChecksum(ASCale_Protocol);
  const bool ok = RequestReply(ASCale_Protocol);
  PayloadToBuffer(Buffer, Data, ASCale_Protocol);
  return ok;
}

bool TKVScaleComm::UploadDataBuffEx(ByteSpan DT, ByteSpan inData, bool isAddChecksum,
                                    TSCale_Protocol ASCale_Protocol) {
  ReqData.fill(0);
  const std::size_t L = static_cast<std::size_t>(PacketLen(ASCale_Protocol));
  // Same layout rules as DownloadDataEx, but sized by the protocol's packet length instead of
  // FPackDataLen.
  const std::size_t h = std::min(DT.size(), L);
  CopyIn(ReqData, 0, DT, h);
  if (isAddChecksum) {
    CopyIn(ReqData, h, inData, L - h >= 2 ? L - h - 2 : 0);
    CalcReqDataChecksum(ASCale_Protocol);
  } else {
    CopyIn(ReqData, h, inData, L - h);
  }
  const bool ok = RequestReply(ASCale_Protocol);
  PayloadToBuffer(Buffer, Data, ASCale_Protocol);
  return ok;
}

bool TKVScaleComm::UploadDataBuffAllData(ByteSpan buf, int ADataLen,
                                         TSCale_Protocol ASCale_Protocol) {
  ReqData.fill(0);
  // No checksum is added, so the caller's packet must carry one.
  CopyIn(ReqData, 0, buf, static_cast<std::size_t>(std::clamp(ADataLen, 0, 312)));
  const bool ok = RequestReply(ASCale_Protocol);
  // Buffer receives the whole reply packet from offset 0, so callers address it by packet offset.
  Buffer.fill(0);
  std::memcpy(Buffer.data(), Data.data(), static_cast<std::size_t>(PacketLen(ASCale_Protocol)));
  return ok;
}

}  // namespace kvs
