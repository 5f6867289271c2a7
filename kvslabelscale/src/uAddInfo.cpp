/*
 * Provides the helpers the additional-information families share: fixed-width text fields,
 * three-byte PLU codes, little-endian ids, and protocol-2 packets with their checksum. PutLfCode3
 * builds bytes with WriteLfCode and accepts them only if GetLfCode3 reads the same code back, so
 * the two readings must agree for every LfcodeLen.
 */
#include "uAddInfo.h"

#include <cstring>

#include "uGlobal.h"
#include "uPluRecord.h"

namespace kvs::addinfo {

std::size_t PutText(uint8_t* field, std::string_view text, std::size_t width,
                    const std::string& codePage) {
  // `field` must have `width` bytes. CharCut returns the byte count that fits without splitting a
  // character, and bytes past it keep their old values.
  const std::size_t n = CharCut(text, width, codePage);
  std::memcpy(field, text.data(), n);
  return n;
}

std::string FieldBytes(const uint8_t* field, std::size_t width) {
  // With no zero byte in the field, all `width` bytes are returned.
  std::size_t n = 0;
  while (n < width && field[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(field), n);
}

namespace {

// True only when both nibbles of each byte are 0 to 9; zero bytes count as BCD.
bool IsPackedBcd(const uint8_t* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if ((bytes[i] >> 4) > 9 || (bytes[i] & 0x0F) > 9) return false;
  return true;
}

}  // namespace

bool PutLfCode3(uint8_t* at, int64_t code, int lfcodeLen) {
  if (code < 0 || code > kMaxLfCode) return false;
  const LfCodeBytes bytes = WriteLfCode(code, lfcodeLen);
  if (GetLfCode3(bytes.data(), lfcodeLen) != code) return false;
  // Copying happens only after the round trip matched, so a refused code leaves `at` untouched.
  std::memcpy(at, bytes.data(), 3);
  return true;
}

int64_t GetLfCode3(const uint8_t* at, int lfcodeLen) {
  // Only for LfcodeLen other than 7 or 10 do non-BCD bytes take the binary path; every other case
  // goes to ReadLfCode.
  if (lfcodeLen != 7 && lfcodeLen != 10 && !IsPackedBcd(at, 3)) return BigEndianToInt(at, 3);
  // ReadLfCode gets a zero-padded 8-byte copy, so any byte it looks at past the third is zero.
  std::array<uint8_t, 8> bytes{};
  std::memcpy(bytes.data(), at, 3);
  return ReadLfCode(bytes.data(), lfcodeLen);
}

bool TextMember(const nlohmann::ordered_json& obj, const char* key, const std::string& codePage,
                std::string& out) {
  std::string utf8;
  if (!JsonString(obj, key, utf8)) return false;
  out = Utf8ToSystem(utf8, codePage);
  return true;
}

// Bits above 16 are dropped: 0x12345 writes 45 23.
void PutLE16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value & 0xFF);
  at[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

void PutLE24(uint8_t* at, uint32_t value) {
  PutLE16(at, value);
  at[2] = static_cast<uint8_t>((value >> 16) & 0xFF);
}

uint32_t GetLE24(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16;
}

bool SendPV2(TKVScaleComm& link, PacketPV2& packet) {
  SetPacketChecksum(packet, 0, kPacketLenPV2 - 3, kPacketLenPV2 - 2);
  return link.SendDataBuff(packet, spoKALVOR_PV2, kPacketLenPV2);
}

// `reply` must hold at least kPacketLenPV2 bytes.
bool ReplyOk(const uint8_t* reply, const std::array<uint8_t, 3>& head) {
  if (std::memcmp(reply, head.data(), head.size()) != 0) return false;
  const ByteSpan packet(reply, kPacketLenPV2);
  // Uses the same range SendPV2 sums, offset 0 with length kPacketLenPV2 - 3. The low byte sits at
  // kPacketLenPV2 - 2 and the high byte last.
  const uint16_t sum = Sum16(packet, 0, kPacketLenPV2 - 3);
  return reply[kPacketLenPV2 - 2] == (sum & 0xFF) && reply[kPacketLenPV2 - 1] == (sum >> 8);
}

}  // namespace kvs::addinfo
